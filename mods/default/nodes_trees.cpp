// Tree and bush nodes: trunks, planks, leaves, saplings, the apple and its marker, bush stems
// and leaves, and the blueberry bush. Their growth and decay logic lives in trees.cpp; the
// callbacks here reach it through the package table at the moment they run.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::Aabb;
using engine::DropEntry;
using engine::Groups;
using engine::ItemStack;
using engine::NodeBox;
using engine::NodeDef;
using engine::NodeDrop;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

namespace {

// "default_" + the name after the colon + `suffix`.
std::string texture_of(const std::string& name, const char* suffix = ".png") {
  // With "_top.png", "default:tree" becomes default_tree_top.png. A name without a colon is used
  // whole, since npos + 1 wraps to 0.
  return "default_" + name.substr(name.find(':') + 1) + suffix;
}

// A centred selection box from the node's floor.
NodeBox floor_box(double half_width, double top) {
  // Coordinates count from the centre of the node, so `top` is not a height above the floor: 2/16
  // gives a box 10/16 tall, and 0.5 reaches the full height.
  return NodeBox::of_fixed({Aabb(-half_width, -0.5, -half_width, half_width, top, half_width)});
}

// One entry of at most one: `rare` with chance 1 in `rarity`, else `otherwise`.
NodeDrop rare_or(const std::string& rare, int rarity, const std::string& otherwise) {
  // The rare entry has to stand first: the limit is one item and the second entry has no rarity,
  // so in the other order it would take the only place.
  return NodeDrop::of_list(1, {DropEntry::of(rare, rarity), DropEntry::of(otherwise)});
}

// Saplings, apple markers and picked blueberry bushes come back after 300 to 1500 s.
void start_random_timer(Default& d, Pos pos) {
  // The timer belongs to the position, so callers that replace a node set the new one first and
  // start the timer afterwards.
  d.server().map().get_node_timer(pos).start(double(d.server().random().next(300, 1500)));
}

// The after-place callback of leaves: marks them placed, through the table at call time.
std::function<bool(Pos, ObjectRef, ItemStack&, const PointedThing&)> mark_placed(Default& d) {
  // The callback holds `d` by reference, so the package must outlive the registered nodes. That
  // holds for the other callbacks here too.
  return [&d](Pos pos, ObjectRef placer, ItemStack& stack, const PointedThing& pointed) {
    d.after_place_leaves(pos, placer, stack, pointed);
    return false;
  };
}

// ---- trunks and planks ----

struct Wood {
  const char* name;
  const char* description;
  // One number serves two groups, so changing it alters both how the wood is chopped and how it
  // burns.
  int choppy_flammable;  // 2, or 3 for pine and aspen
};
constexpr Wood TRUNKS[] = {
    {"default:tree", "Apple Tree", 2},       {"default:jungletree", "Jungle Tree", 2},
    {"default:pine_tree", "Pine Tree", 3},   {"default:acacia_tree", "Acacia Tree", 2},
    {"default:aspen_tree", "Aspen Tree", 3},
};
constexpr Wood PLANKS[] = {
    {"default:wood", "Apple Wood Planks", 2},
    {"default:junglewood", "Jungle Wood Planks", 2},
    {"default:pine_wood", "Pine Wood Planks", 3},
    {"default:acacia_wood", "Acacia Wood Planks", 2},
    {"default:aspen_wood", "Aspen Wood Planks", 3},
};

// Trunks take their direction from the way they are placed, which the facedir param2 stores;
// planks share the facedir type but are placed with a fixed value.
void register_trunks(Default& d) {
  for (const Wood& t : TRUNKS) {
    NodeDef def;
    def.description = d.get_translator(t.description);
    const std::string top = texture_of(t.name, "_top.png"), side = texture_of(t.name);
    // Top and bottom share the first texture, and the last tile given covers the remaining four
    // sides.
    def.tiles = {top, top, side};
    def.paramtype2 = "facedir";
    def.is_ground_content = false;
    def.groups = {{"tree", 1},
                  {"choppy", t.choppy_flammable},
                  {"oddly_breakable_by_hand", 1},
                  {"flammable", t.choppy_flammable}};
    def.sounds = Default::node_sound_wood_defaults();
    def.on_place = [&d](ItemStack stack, ObjectRef placer,
                        const PointedThing& pointed) -> std::optional<ItemStack> {
      return engine::rotate_node(d.server(), stack, placer, pointed);
    };
    d.server().content().register_node(t.name, std::move(def));
  }
}

void register_planks(Default& d) {
  for (const Wood& p : PLANKS) {
    NodeDef def;
    def.description = d.get_translator(p.description);
    def.tiles = {texture_of(p.name)};
    def.paramtype2 = "facedir";
    // Overrides the direction that placing would otherwise give, so planks laid from different
    // sides line up. The facedir type still lets them be turned later.
    def.place_param2 = 0;
    def.is_ground_content = false;
    def.groups = {{"choppy", p.choppy_flammable},
                  {"oddly_breakable_by_hand", 2},
                  {"flammable", p.choppy_flammable},
                  {"wood", 1}};
    def.sounds = Default::node_sound_wood_defaults();
    d.server().content().register_node(p.name, std::move(def));
  }
}

// ---- tree leaves ----

struct Leaves {
  const char* name;
  const char* description;
  // The texture for the simplified leaf drawing.
  const char* simple;  // "" = none
  // The rare drop of the leaves, which must name a node from the sapling table below.
  const char* sapling;
};
constexpr Leaves TREE_LEAVES[] = {
    {"default:leaves", "Apple Tree Leaves", "default_leaves_simple.png", "default:sapling"},
    {"default:jungleleaves", "Jungle Tree Leaves", "default_jungleleaves_simple.png",
     "default:junglesapling"},
    {"default:pine_needles", "Pine Needles", "", "default:pine_sapling"},
    {"default:acacia_leaves", "Acacia Tree Leaves", "default_acacia_leaves_simple.png",
     "default:acacia_sapling"},
    {"default:aspen_leaves", "Aspen Tree Leaves", "", "default:aspen_sapling"},
};

void register_tree_leaves(Default& d) {
  for (const Leaves& l : TREE_LEAVES) {
    NodeDef def;
    def.description = d.get_translator(l.description);
    def.drawtype = "allfaces_optional";
    def.waving = 1;
    def.tiles = {texture_of(l.name)};
    // Tests the first character, so a row with an empty name leaves the special tiles unset.
    if (*l.simple) def.special_tiles = {l.simple};
    def.paramtype = "light";
    def.is_ground_content = false;
    def.groups = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}};
    // A sapling in 1 of 20 digs on average, otherwise the leaves themselves, never both.
    def.drop = rare_or(l.sapling, 20, l.name);
    def.sounds = Default::node_sound_leaves_defaults();
    def.after_place_node = mark_placed(d);
    d.server().content().register_node(l.name, std::move(def));
  }
}

// ---- saplings ----

struct Sapling {
  const char* name;
  const char* description;
  double half_width, top;  // the selection box
  int flammable;
  // Offsets from the sapling's own position, both ends included. The apple tree's {-3, 1, -3} to
  // {3, 6, 3} is 7 by 6 by 7 nodes starting just above the sapling; the emergent jungle tree also
  // reaches 5 nodes below it. If a grown tree gets larger, its box here has to grow as well.
  Pos minp, maxp;  // the box the grown tree takes, around the sapling
  // A larger step tests fewer points, so the small bush boxes use 2 where the trees use 4.
  int interval;    // the protection test's step through that box
};
constexpr Sapling SAPLINGS[] = {
    {"default:sapling", "Apple Tree Sapling", 4 / 16., 7 / 16., 2, {-3, 1, -3}, {3, 6, 3}, 4},
    {"default:junglesapling", "Jungle Tree Sapling", 4 / 16., 7 / 16., 2, {-2, 1, -2}, {2, 15, 2}, 4},
    {"default:emergent_jungle_sapling", "Emergent Jungle Tree Sapling", 4 / 16., 7 / 16., 2,
     {-3, -5, -3}, {3, 31, 3}, 4},
    {"default:pine_sapling", "Pine Tree Sapling", 4 / 16., 7 / 16., 3, {-2, 1, -2}, {2, 14, 2}, 4},
    {"default:acacia_sapling", "Acacia Tree Sapling", 4 / 16., 7 / 16., 2, {-4, 1, -4}, {4, 7, 4}, 4},
    {"default:aspen_sapling", "Aspen Tree Sapling", 3 / 16., 0.5, 3, {-2, 1, -2}, {2, 12, 2}, 4},
    {"default:bush_sapling", "Bush Sapling", 4 / 16., 2 / 16., 2, {-1, 0, -1}, {1, 1, 1}, 2},
    {"default:blueberry_bush_sapling", "Blueberry Bush Sapling", 4 / 16., 2 / 16., 2, {-1, 0, -1},
     {1, 1, 1}, 2},
    {"default:acacia_bush_sapling", "Acacia Bush Sapling", 3 / 16., 2 / 16., 2, {-1, 0, -1},
     {1, 1, 1}, 2},
    {"default:pine_bush_sapling", "Pine Bush Sapling", 4 / 16., 2 / 16., 2, {-1, 0, -1},
     {1, 1, 1}, 2},
};

// A sapling's life runs through three callbacks: placing hands the row's box to the shared
// placement check, construction starts the random timer, and the timer hands over to the growth
// code.
void register_saplings(Default& d) {
  for (const Sapling& s : SAPLINGS) {
    NodeDef def;
    def.description = d.get_translator(s.description);
    def.drawtype = "plantlike";
    def.tiles = {texture_of(s.name)};
    def.inventory_image = def.wield_image = texture_of(s.name);
    def.paramtype = "light";
    def.sunlight_propagates = true;
    def.walkable = false;
    def.selection_box = floor_box(s.half_width, s.top);
    def.groups = {{"snappy", 2},
                  {"dig_immediate", 3},
                  {"flammable", s.flammable},
                  {"attached_node", 1},
                  {"sapling", 1}};
    def.sounds = Default::node_sound_leaves_defaults();
    // Hooked to construction and not to placing by a player, so a sapling set by code gets its
    // timer as well.
    def.on_construct = [&d](Pos pos) { start_random_timer(d, pos); };
    // The false result means the engine does not repeat the timer by itself. Growth code that
    // wants another try has to start a new one.
    def.on_timer = [&d](Pos pos, double) {
      d.grow_sapling(pos);  // through the table, at call time
      return false;
    };
    // The row is copied into the callback, so each sapling node carries its own name, box and
    // step.
    def.on_place = [&d, s](ItemStack stack, ObjectRef placer,
                           const PointedThing& pointed) -> std::optional<ItemStack> {
      return d.sapling_on_place(stack, placer, pointed, s.name, s.minp, s.maxp, s.interval);
    };
    d.server().content().register_node(s.name, std::move(def));
  }
}

// ---- the apple and its marker ----

void register_apple(Default& d) {
  NodeDef def;
  def.description = d.get_translator("Apple");
  def.drawtype = "plantlike";
  def.tiles = {"default_apple.png"};
  def.inventory_image = "default_apple.png";
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.walkable = false;
  def.is_ground_content = false;
  def.selection_box =
      NodeBox::of_fixed({Aabb(-3 / 16., -7 / 16., -3 / 16., 3 / 16., 4 / 16., 3 / 16.)});
  def.groups = {{"fleshy", 3},    {"dig_immediate", 3},  {"flammable", 2},
                {"leafdecay", 3}, {"leafdecay_drop", 1}, {"food_apple", 1}};
  def.on_use = engine::item_eat(d.server(), 2);
  def.sounds = Default::node_sound_leaves_defaults();
  // A placed apple is marked, so that it never decays and leaves no marker.
  def.after_place_node = [&d](Pos pos, ObjectRef, ItemStack&, const PointedThing&) {
    // The third argument is param2, and 1 is the mark. The node just placed is set again because
    // the placing itself does not write this value.
    d.server().map().set_node(pos, engine::Node("default:apple", 0, 1));
    return false;
  };
  def.after_dig_node = [&d](Pos pos, const engine::Node& oldnode, const engine::NodeMetaSnapshot&,
                            ObjectRef) {
    // `oldnode` is the apple as it was before digging, so its mark can still be read here. With
    // param2 1 the spot stays empty; with 0 the marker takes the apple's place and starts its
    // wait.
    if (oldnode.param2 != 0) return;
    d.server().map().set_node(pos, engine::Node("default:apple_mark"));
    start_random_timer(d, pos);
  };
  d.server().content().register_node("default:apple", std::move(def));
}

// The marker holds the place of a picked apple without getting in the way: it cannot be seen,
// pointed at or walked into, and building replaces it, which also ends the regrowth at that spot.
void register_apple_marker(Default& d) {
  NodeDef def;
  def.description = d.get_translator("Apple Marker");
  def.inventory_image = def.wield_image = "default_apple.png^default_invisible_node_overlay.png";
  def.drawtype = "airlike";
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.walkable = false;
  def.pointable = false;
  def.diggable = false;
  def.buildable_to = true;
  def.drop = NodeDrop::nothing();
  def.groups = {{"not_in_creative_inventory", 1}};
  // The apple grows back in daylight while leaves are near; without leaves the marker goes.
  def.on_timer = [&d](Pos pos, double) {
    engine::Map& map = d.server().map();
    // Only apple tree leaves within one node count, diagonals included. This test comes before the
    // light test, so a marker whose leaves are gone disappears at night too and does not keep
    // waiting.
    if (!map.find_node_near(pos, 1, {"default:leaves"})) {
      map.remove_node(pos);
    } else if (map.get_node_light(pos, d.server().time_of_day()).value_or(0) < 11) {
      // Reached at light 10 or lower; 11 is enough to grow. An unknown light level counts as 0, so
      // it also leads to another wait of 200 s.
      map.get_node_timer(pos).start(200);
    } else {
      // Set without the mark, so this apple counts as grown: picking it leaves a marker again and
      // the cycle goes on.
      map.set_node(pos, engine::Node("default:apple"));
    }
    return false;
  };
  d.server().content().register_node("default:apple_mark", std::move(def));
}

// ---- bushes ----

struct Stem {
  const char* name;
  const char* description;
};
constexpr Stem BUSH_STEMS[] = {
    {"default:bush_stem", "Bush Stem"},
    {"default:acacia_bush_stem", "Acacia Bush Stem"},
    {"default:pine_bush_stem", "Pine Bush Stem"},
};

struct BushLeaves {
  const char* name;
  const char* description;
  // Given in full because several bush leaves borrow a tree's texture, so it cannot be derived
  // from the node name as elsewhere.
  const char* texture;
  const char* sapling;
};
constexpr BushLeaves BUSH_LEAVES[] = {
    {"default:bush_leaves", "Bush Leaves", "default_leaves_simple.png", "default:bush_sapling"},
    {"default:acacia_bush_leaves", "Acacia Bush Leaves", "default_acacia_leaves_simple.png",
     "default:acacia_bush_sapling"},
    {"default:pine_bush_needles", "Pine Bush Needles", "default_pine_needles.png",
     "default:pine_bush_sapling"},
    {"default:blueberry_bush_leaves", "Blueberry Bush Leaves", "default_blueberry_bush_leaves.png",
     "default:blueberry_bush_sapling"},
};
// Ties the two blueberry forms together: it picks the table row that gets the regrowth timer and
// is the node left after picking. It must stay equal to the name in that row, or no node gets the
// timer.
constexpr const char* BLUEBERRY_LEAVES = "default:blueberry_bush_leaves";

void register_bush_stems(Default& d) {
  for (const Stem& stem : BUSH_STEMS) {
    NodeDef def;
    def.description = d.get_translator(stem.description);
    def.drawtype = "plantlike";
    def.visual_scale = 1.41;
    def.tiles = {texture_of(stem.name)};
    def.inventory_image = def.wield_image = texture_of(stem.name);
    def.paramtype = "light";
    def.sunlight_propagates = true;
    // Covers nearly the whole node. Unlike the saplings, stems are not set to be walked through.
    def.selection_box = floor_box(7 / 16., 0.5);
    def.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}};
    def.sounds = Default::node_sound_wood_defaults();
    d.server().content().register_node(stem.name, std::move(def));
  }
}

// The common part of all bush leaves, with or without berries. Drops and callbacks are left to the
// caller. There is no leafdecay group here, unlike on the tree leaves.
NodeDef bush_leaves(Default& d, const char* description, const char* texture) {
  NodeDef def;
  def.description = d.get_translator(description);
  def.drawtype = "allfaces_optional";
  def.tiles = {texture};
  def.paramtype = "light";
  def.groups = {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}};
  def.sounds = Default::node_sound_leaves_defaults();
  return def;
}

void register_bush_leaves(Default& d) {
  for (const BushLeaves& b : BUSH_LEAVES) {
    NodeDef def = bush_leaves(d, b.description, b.texture);
    // Saplings are likelier than from trees, 1 in 5 against 1 in 20, and the leaves drop
    // themselves otherwise.
    def.drop = rare_or(b.sapling, 5, b.name);
    def.after_place_node = mark_placed(d);
    // Compared as a string_view because == on two char pointers would compare addresses and not
    // the text.
    if (std::string_view(b.name) == BLUEBERRY_LEAVES) {
      // Berries come back in daylight; in the dark the leaves wait in 200 s steps.
      def.on_timer = [&d](Pos pos, double) {
        engine::Map& map = d.server().map();
        // Light 11 or more brings the berries, as with the apple marker, and an unknown level
        // counts as dark. The timer that leads here is started when berries are picked.
        if (map.get_node_light(pos, d.server().time_of_day()).value_or(0) < 11)
          map.get_node_timer(pos).start(200);
        else
          map.set_node(pos, engine::Node("default:blueberry_bush_leaves_with_berries"));
        return false;
      };
    }
    d.server().content().register_node(b.name, std::move(def));
  }
  // The form with berries is registered apart from the table because digging it works differently:
  // it yields berries and falls back to plain leaves, so it needs neither the sapling drop nor the
  // placed mark.
  NodeDef def = bush_leaves(d, "Blueberry Bush Leaves with Berries",
                            "default_blueberry_bush_leaves.png^default_blueberry_overlay.png");
  // Added to the groups from the helper, not in place of them, so the node stays snappy and
  // flammable but comes off at once.
  def.groups["dig_immediate"] = 3;
  def.drop = NodeDrop::of_text("default:blueberries");
  // Lets the client show the bare leaves at once instead of a gap until the server's own change
  // arrives. It has to name the same node as the callback below sets.
  def.node_dig_prediction = BLUEBERRY_LEAVES;
  def.after_dig_node = [&d](Pos pos, const engine::Node&, const engine::NodeMetaSnapshot&,
                            ObjectRef) {
    // The bush survives picking: the leaves go back into the emptied spot, then wait 300 to 1500 s
    // before their timer checks the light.
    d.server().map().set_node(pos, engine::Node(BLUEBERRY_LEAVES));
    start_random_timer(d, pos);
  };
  d.server().content().register_node("default:blueberry_bush_leaves_with_berries", std::move(def));
}

}  // namespace

// The helpers can run in any order among themselves, since drops and callbacks refer to other
// nodes by name only. The leaf decay call has to stay last.
void Default::register_tree_nodes() {
  register_trunks(*this);
  register_planks(*this);
  register_tree_leaves(*this);
  register_saplings(*this);
  register_apple(*this);
  register_apple_marker(*this);
  register_bush_stems(*this);
  register_bush_leaves(*this);
  // Every trunk and leaf the decay sets name is registered now.
  register_tree_leafdecay();
}

}  // namespace default_
