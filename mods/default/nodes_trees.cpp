// Tree and bush nodes: trunks, planks, leaves, saplings, the apple and its marker, bush stems
// and leaves, and the blueberry bush. Their growth and decay logic lives in trees.cpp; the
// callbacks here reach it through the package table at the moment they run.

#include <optional>
#include <string>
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
  return "default_" + name.substr(name.find(':') + 1) + suffix;
}

// A centred selection box from the node's floor.
NodeBox floor_box(double half_width, double top) {
  return NodeBox::of_fixed({Aabb(-half_width, -0.5, -half_width, half_width, top, half_width)});
}

// One entry of at most one: `rare` with chance 1 in `rarity`, else `otherwise`.
NodeDrop rare_or(const std::string& rare, int rarity, const std::string& otherwise) {
  return NodeDrop::of_list(1, {DropEntry::of(rare, rarity), DropEntry::of(otherwise)});
}

}  // namespace

void Default::register_tree_nodes() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;
  auto random_timer = [this](Pos pos) {
    server().map().get_node_timer(pos).start(double(server().random().next(300, 1500)));
  };

  // ---- trunks ----
  struct Trunk {
    const char* name;
    const char* description;
    int choppy_flammable;  // 2, or 3 for pine and aspen
  };
  const std::vector<Trunk> trunks = {
      {"default:tree", "Apple Tree", 2},       {"default:jungletree", "Jungle Tree", 2},
      {"default:pine_tree", "Pine Tree", 3},   {"default:acacia_tree", "Acacia Tree", 2},
      {"default:aspen_tree", "Aspen Tree", 3},
  };
  for (const Trunk& t : trunks) {
    NodeDef def;
    def.description = S(t.description);
    const std::string top = texture_of(t.name, "_top.png"), side = texture_of(t.name);
    def.tiles = {top, top, side};
    def.paramtype2 = "facedir";
    def.is_ground_content = false;
    def.groups = {{"tree", 1},
                  {"choppy", t.choppy_flammable},
                  {"oddly_breakable_by_hand", 1},
                  {"flammable", t.choppy_flammable}};
    def.sounds = node_sound_wood_defaults();
    def.on_place = [this](ItemStack stack, ObjectRef placer,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
      return engine::rotate_node(server(), stack, placer, pointed);
    };
    content.register_node(t.name, std::move(def));
  }

  // ---- planks ----
  struct Planks {
    const char* name;
    const char* description;
    int choppy_flammable;
  };
  const std::vector<Planks> planks = {
      {"default:wood", "Apple Wood Planks", 2},
      {"default:junglewood", "Jungle Wood Planks", 2},
      {"default:pine_wood", "Pine Wood Planks", 3},
      {"default:acacia_wood", "Acacia Wood Planks", 2},
      {"default:aspen_wood", "Aspen Wood Planks", 3},
  };
  for (const Planks& p : planks) {
    NodeDef def;
    def.description = S(p.description);
    def.tiles = {texture_of(p.name)};
    def.paramtype2 = "facedir";
    def.place_param2 = 0;
    def.is_ground_content = false;
    def.groups = {{"choppy", p.choppy_flammable},
                  {"oddly_breakable_by_hand", 2},
                  {"flammable", p.choppy_flammable},
                  {"wood", 1}};
    def.sounds = node_sound_wood_defaults();
    content.register_node(p.name, std::move(def));
  }

  // ---- tree leaves ----
  auto mark_placed = [this](Pos pos, ObjectRef placer, ItemStack& stack,
                            const PointedThing& pointed) {
    after_place_leaves(pos, placer, stack, pointed);  // through the table, at call time
    return false;
  };
  struct Leaves {
    const char* name;
    const char* description;
    const char* simple;  // "" = none
    const char* sapling;
  };
  const std::vector<Leaves> leaves = {
      {"default:leaves", "Apple Tree Leaves", "default_leaves_simple.png", "default:sapling"},
      {"default:jungleleaves", "Jungle Tree Leaves", "default_jungleleaves_simple.png",
       "default:junglesapling"},
      {"default:pine_needles", "Pine Needles", "", "default:pine_sapling"},
      {"default:acacia_leaves", "Acacia Tree Leaves", "default_acacia_leaves_simple.png",
       "default:acacia_sapling"},
      {"default:aspen_leaves", "Aspen Tree Leaves", "", "default:aspen_sapling"},
  };
  for (const Leaves& l : leaves) {
    NodeDef def;
    def.description = S(l.description);
    def.drawtype = "allfaces_optional";
    def.waving = 1;
    def.tiles = {texture_of(l.name)};
    if (*l.simple) def.special_tiles = {l.simple};
    def.paramtype = "light";
    def.is_ground_content = false;
    def.groups = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}};
    def.drop = rare_or(l.sapling, 20, l.name);
    def.sounds = node_sound_leaves_defaults();
    def.after_place_node = mark_placed;
    content.register_node(l.name, std::move(def));
  }

  // ---- saplings ----
  struct Sapling {
    const char* name;
    const char* description;
    double half_width, top;
    int flammable;
    Pos minp, maxp;
    int interval;
  };
  const std::vector<Sapling> saplings = {
      {"default:sapling", "Apple Tree Sapling", 4 / 16., 7 / 16., 2, {-3, 1, -3}, {3, 6, 3}, 4},
      {"default:junglesapling",
       "Jungle Tree Sapling",
       4 / 16.,
       7 / 16.,
       2,
       {-2, 1, -2},
       {2, 15, 2},
       4},
      {"default:emergent_jungle_sapling",
       "Emergent Jungle Tree Sapling",
       4 / 16.,
       7 / 16.,
       2,
       {-3, -5, -3},
       {3, 31, 3},
       4},
      {"default:pine_sapling",
       "Pine Tree Sapling",
       4 / 16.,
       7 / 16.,
       3,
       {-2, 1, -2},
       {2, 14, 2},
       4},
      {"default:acacia_sapling",
       "Acacia Tree Sapling",
       4 / 16.,
       7 / 16.,
       2,
       {-4, 1, -4},
       {4, 7, 4},
       4},
      {"default:aspen_sapling", "Aspen Tree Sapling", 3 / 16., 0.5, 3, {-2, 1, -2}, {2, 12, 2}, 4},
      {"default:bush_sapling", "Bush Sapling", 4 / 16., 2 / 16., 2, {-1, 0, -1}, {1, 1, 1}, 2},
      {"default:blueberry_bush_sapling",
       "Blueberry Bush Sapling",
       4 / 16.,
       2 / 16.,
       2,
       {-1, 0, -1},
       {1, 1, 1},
       2},
      {"default:acacia_bush_sapling",
       "Acacia Bush Sapling",
       3 / 16.,
       2 / 16.,
       2,
       {-1, 0, -1},
       {1, 1, 1},
       2},
      {"default:pine_bush_sapling",
       "Pine Bush Sapling",
       4 / 16.,
       2 / 16.,
       2,
       {-1, 0, -1},
       {1, 1, 1},
       2},
  };
  for (const Sapling& s : saplings) {
    NodeDef def;
    def.description = S(s.description);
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
    def.sounds = node_sound_leaves_defaults();
    def.on_construct = random_timer;
    def.on_timer = [this](Pos pos, double) {
      grow_sapling(pos);  // through the table, at call time
      return false;
    };
    def.on_place = [this, name = std::string(s.name), minp = s.minp, maxp = s.maxp,
                    interval = s.interval](
                       ItemStack stack, ObjectRef placer,
                       const PointedThing& pointed) -> std::optional<ItemStack> {
      return sapling_on_place(stack, placer, pointed, name, minp, maxp, interval);
    };
    content.register_node(s.name, std::move(def));
  }

  // ---- the apple and its marker ----
  {
    NodeDef def;
    def.description = S("Apple");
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
    def.on_use = engine::item_eat(server(), 2);
    def.sounds = node_sound_leaves_defaults();
    // A placed apple is marked, so that it never decays and leaves no marker.
    def.after_place_node = [this](Pos pos, ObjectRef, ItemStack&, const PointedThing&) {
      server().map().set_node(pos, engine::Node("default:apple", 0, 1));
      return false;
    };
    def.after_dig_node = [this, random_timer](Pos pos, const engine::Node& oldnode,
                                              const engine::NodeMetaSnapshot&, ObjectRef) {
      if (oldnode.param2 != 0) return;
      server().map().set_node(pos, engine::Node("default:apple_mark"));
      random_timer(pos);
    };
    content.register_node("default:apple", std::move(def));
  }
  {
    NodeDef def;
    def.description = S("Apple Marker");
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
    def.on_timer = [this](Pos pos, double) {
      engine::Map& map = server().map();
      if (!map.find_node_near(pos, 1, {"default:leaves"})) {
        map.remove_node(pos);
      } else if (map.get_node_light(pos, server().time_of_day()).value_or(0) < 11) {
        map.get_node_timer(pos).start(200);
      } else {
        map.set_node(pos, engine::Node("default:apple"));
      }
      return false;
    };
    content.register_node("default:apple_mark", std::move(def));
  }

  // ---- bush stems ----
  const std::vector<std::pair<const char*, const char*>> stems = {
      {"default:bush_stem", "Bush Stem"},
      {"default:acacia_bush_stem", "Acacia Bush Stem"},
      {"default:pine_bush_stem", "Pine Bush Stem"},
  };
  for (const auto& [name, description] : stems) {
    NodeDef def;
    def.description = S(description);
    def.drawtype = "plantlike";
    def.visual_scale = 1.41;
    def.tiles = {texture_of(name)};
    def.inventory_image = def.wield_image = texture_of(name);
    def.paramtype = "light";
    def.sunlight_propagates = true;
    def.selection_box = floor_box(7 / 16., 0.5);
    def.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}};
    def.sounds = node_sound_wood_defaults();
    content.register_node(name, std::move(def));
  }

  // ---- bush leaves ----
  auto bush_leaves = [&](const char* description, const char* texture) {
    NodeDef def;
    def.description = S(description);
    def.drawtype = "allfaces_optional";
    def.tiles = {texture};
    def.paramtype = "light";
    def.groups = {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}};
    def.sounds = node_sound_leaves_defaults();
    return def;
  };
  struct BushLeaves {
    const char* name;
    const char* description;
    const char* texture;
    const char* sapling;
  };
  const std::vector<BushLeaves> bush_leaf_kinds = {
      {"default:bush_leaves", "Bush Leaves", "default_leaves_simple.png", "default:bush_sapling"},
      {"default:acacia_bush_leaves", "Acacia Bush Leaves", "default_acacia_leaves_simple.png",
       "default:acacia_bush_sapling"},
      {"default:pine_bush_needles", "Pine Bush Needles", "default_pine_needles.png",
       "default:pine_bush_sapling"},
      {"default:blueberry_bush_leaves", "Blueberry Bush Leaves",
       "default_blueberry_bush_leaves.png", "default:blueberry_bush_sapling"},
  };
  for (const BushLeaves& b : bush_leaf_kinds) {
    NodeDef def = bush_leaves(b.description, b.texture);
    def.drop = rare_or(b.sapling, 5, b.name);
    def.after_place_node = mark_placed;
    if (std::string(b.name) == "default:blueberry_bush_leaves") {
      // Berries come back in daylight; in the dark the leaves wait in 200 s steps.
      def.on_timer = [this](Pos pos, double) {
        engine::Map& map = server().map();
        if (map.get_node_light(pos, server().time_of_day()).value_or(0) < 11)
          map.get_node_timer(pos).start(200);
        else
          map.set_node(pos, engine::Node("default:blueberry_bush_leaves_with_berries"));
        return false;
      };
    }
    content.register_node(b.name, std::move(def));
  }
  {
    NodeDef def = bush_leaves("Blueberry Bush Leaves with Berries",
                              "default_blueberry_bush_leaves.png^default_blueberry_overlay.png");
    def.groups["dig_immediate"] = 3;
    def.drop = NodeDrop::of_text("default:blueberries");
    def.node_dig_prediction = "default:blueberry_bush_leaves";
    def.after_dig_node = [this, random_timer](Pos pos, const engine::Node&,
                                              const engine::NodeMetaSnapshot&, ObjectRef) {
      server().map().set_node(pos, engine::Node("default:blueberry_bush_leaves"));
      random_timer(pos);
    };
    content.register_node("default:blueberry_bush_leaves_with_berries", std::move(def));
  }

  // Every trunk and leaf the decay sets name is registered now.
  register_tree_leafdecay();
}

}  // namespace default_
