// Pane registration and the update that reshapes panes by their neighbours.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/xpanes/xpanes.h"

namespace xpanes {

namespace {

// Directions 0 to 3: +z, +x, -z, -x.
constexpr engine::Pos DIRS[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};

// Half the thickness of a pane: from -T to T is 2/32, a sixteenth of a node.
constexpr double T = 1.0 / 32;

// Whether a node matches a connection list of names and "group:x" entries.
bool in_list(const std::vector<std::string>& list, const std::string& name,
             const engine::Groups& groups) {
  for (const std::string& entry : list) {
    if (entry.rfind("group:", 0) == 0) {
      if (engine::group_rating(groups, std::string_view(entry).substr(6)) > 0) return true;
    } else if (entry == name) {
      return true;
    }
  }
  return false;
}

// The length is checked first, because the unsigned difference would wrap for a tail longer than
// the text and substr would throw.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Picks the form from the number and position of the joined horizontal neighbours. Both forms
// carry the pane group, so a change of form never alters what a neighbour counts; one pass is
// enough and the order of updates does not matter.
void Xpanes::update_pane(engine::Pos pos) {
  engine::Map& map = server().map();
  const engine::ContentRegistry& content = server().content();
  const engine::Node node = map.get_node(pos);
  const engine::NodeDef* def = content.find_node(node.name);
  if (!def || engine::group_rating(def->groups, "pane") <= 0) return;

  // The suffix is five characters long: xpanes:bar_flat gives xpanes:bar, while a joined pane's
  // name is already the base.
  const std::string base =
      ends_with(node.name, "_flat") ? node.name.substr(0, node.name.size() - 5) : node.name;
  // A node of the group from elsewhere, without the two nodes of a pane kind, stays as it is.
  const engine::NodeDef* connected = content.find_node(base);
  if (!connected || !content.find_node(base + "_flat")) return;

  bool connects[4] = {false, false, false, false};
  int count = 0;
  int highest = -1;
  for (int d = 0; d < 4; ++d) {
    const engine::Node n = map.get_node(pos + DIRS[d]);
    const engine::NodeDef* ndef = content.find_node(n.name);
    if (!ndef) continue;
    // The list is read from the joined form even when this pane is flat, since register_pane fills
    // connects_to only there.
    if (engine::group_rating(ndef->groups, "pane") > 0 ||
        in_list(connected->connects_to, n.name, ndef->groups)) {
      connects[d] = true;
      ++count;
      highest = d;
    }
  }

  std::string name = base + "_flat";
  int param2 = node.param2;
  if (count == 0) {
    // A pane without neighbours keeps its facing.
  } else if (count == 1 ||
             (count == 2 && ((connects[0] && connects[2]) || (connects[1] && connects[3])))) {
    // A flat plate lies along x for param2 0 and 2 and along z for 1 and 3. A single neighbour at
    // +x is direction 1 and gives 2; with both +x and -x the highest is 3, and (3 + 1) % 4 gives
    // 0.
    param2 = (highest + 1) % 4;
  } else {
    // Corners, junctions and crosses take the joined node, whose arms follow the neighbours, so it
    // needs no facing.
    name = base;
    param2 = 0;
  }
  if (name != node.name || param2 != node.param2)
    map.swap_node(pos, engine::Node(name, node.param1, uint8_t(param2)));
}

// After digging there is no pane left at pos, so self is false; the four cells around it are
// updated in both cases.
void Xpanes::update_around(engine::Pos pos, bool self) {
  if (self) update_pane(pos);
  for (const engine::Pos& d : DIRS) update_pane(pos + d);
}

void Xpanes::register_pane(const std::string& name, const PaneDef& def) {
  engine::ContentRegistry& content = server().content();
  const std::string flat_name = "xpanes:" + name + "_flat";
  // A stored xpanes:pane_5 thus becomes the flat node, which the load-time callback then reshapes.
  for (int i = 1; i <= 15; ++i)
    content.register_alias("xpanes:" + name + "_" + std::to_string(i), flat_name);

  // Index 0 is the face and 2 the edge; index 1 is not read, and a missing entry leaves an empty
  // tile name.
  const std::string face = def.textures.size() > 0 ? def.textures[0] : "";
  const std::string edge = def.textures.size() > 2 ? def.textures[2] : "";

  engine::NodeDef common;
  common.description = def.description;
  common.drawtype = "nodebox";
  common.paramtype = "light";
  common.is_ground_content = false;
  common.sunlight_propagates = true;
  common.sounds = def.sounds;
  common.groups = def.groups;
  common.groups["pane"] = 1;
  common.use_texture_alpha = def.use_texture_alpha ? "blend" : "clip";

  engine::NodeDef flat = common;
  flat.inventory_image = def.inventory_image;
  flat.wield_image = def.wield_image;
  flat.paramtype2 = "facedir";
  flat.tiles = {edge, edge, edge, edge, face, face};
  flat.node_box = engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -T, 0.5, 0.5, T)});
  flat.selection_box = flat.node_box;
  flat.connect_sides = {"left", "right"};
  // The leading colon is not part of the registered name, which is looked up without it.
  content.register_node(":" + flat_name, std::move(flat));

  engine::NodeDef joined = common;
  joined.tiles = {edge, edge, face};
  joined.groups["not_in_creative_inventory"] = 1;
  // Digging a joined pane gives back the flat item, the form that is crafted and placed.
  joined.drop = engine::NodeDrop::of_text(flat_name);
  engine::NodeBox box;
  box.type = engine::NodeBox::Type::Connected;
  box.fixed = {engine::Aabb(-T, -0.5, -T, T, 0.5, T)};
  // Each arm starts at the face of the middle post and ends at the cell's border, for the front
  // from z -T to -0.5.
  box.connect_front = {engine::Aabb(-T, -0.5, -0.5, T, 0.5, -T)};
  box.connect_left = {engine::Aabb(-0.5, -0.5, -T, -T, 0.5, T)};
  box.connect_back = {engine::Aabb(-T, -0.5, T, T, 0.5, 0.5)};
  box.connect_right = {engine::Aabb(T, -0.5, -T, 0.5, 0.5, T)};
  joined.node_box = box;
  joined.connects_to = {"group:pane", "group:stone", "group:glass", "group:wood", "group:tree"};
  content.register_node(":xpanes:" + name, std::move(joined));

  if (!def.recipe.empty()) {
    engine::CraftRecipe recipe;
    recipe.type = engine::CraftRecipe::Type::Shaped;
    recipe.output = flat_name + " 16";
    recipe.recipe = def.recipe;
    content.crafts().register_craft(std::move(recipe));
  }
}

void Xpanes::register_package_panes() {
  const engine::Translator& S = get_translator;
  using default_::Default;
  struct Kind {
    const char* name;
    const char* description;
    const char* face;
    const char* edge;
    engine::Groups groups;
    engine::NodeSounds sounds;
    const char* material;
  };
  const Kind kinds[] = {
      {"pane", "Glass Pane", "default_glass.png", "xpanes_edge.png",
       {{"snappy", 2}, {"cracky", 3}, {"oddly_breakable_by_hand", 3}},
       Default::node_sound_glass_defaults(), "default:glass"},
      {"obsidian_pane", "Obsidian Glass Pane", "default_obsidian_glass.png",
       "xpanes_edge_obsidian.png", {{"snappy", 2}, {"cracky", 3}},
       Default::node_sound_glass_defaults(), "default:obsidian_glass"},
      {"bar", "Steel Bars", "xpanes_bar.png", "xpanes_bar_top.png", {{"cracky", 2}},
       Default::node_sound_metal_defaults(), "default:steel_ingot"},
  };
  for (const Kind& k : kinds) {
    PaneDef d;
    d.description = S(k.description);
    // The middle entry only holds the place, so that the edge lands at index 2.
    d.textures = {k.face, "", k.edge};
    d.inventory_image = k.face;
    d.wield_image = k.face;
    d.groups = k.groups;
    d.sounds = k.sounds;
    const std::string m = k.material;
    d.recipe = {{m, m, m}, {m, m, m}};
    register_pane(k.name, d);
  }
}

}  // namespace xpanes
