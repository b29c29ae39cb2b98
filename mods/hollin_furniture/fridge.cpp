// The `fridge` unit: eight coloured fridges, each two nodes tall. The lower part is a storage
// cabinet and the item players carry; the upper part is a freezer that turns a water bucket
// into ice and hands the empty bucket back. The tints come from the settings color1 to
// color8. Also the recipe of ice into snow.

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

using engine::Aabb;
using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::Pos;

namespace {

struct FridgeRow {
  const char* word;
  const char* description;
  const char* setting;
  const char* default_tint;
};

// The row table `fridges_list`.
constexpr FridgeRow fridges_list[] = {
    {"black", "Darkened Fridge", "color1", "292421"}, {"blue", "Blue Fridge", "color2", "0000FF"},
    {"green", "Green Fridge", "color3", "00FF00"},    {"white", "White Fridge", "color4", "F5F5F5"},
    {"orange", "Orange Fridge", "color5", "FF6103"},  {"red", "Red Fridge", "color6", "FF0000"},
    {"yellow", "Yellow Fridge", "color7", "FFFF00"},  {"pink", "Pink Fridge", "color8", "FF69B4"},
};

bool is_tint(const std::string& text) {
  if (text.size() != 6) return false;
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return true;
}

// The cabinet body set back from the front, its door panel, a kick strip and a handle on the
// front's right edge.
const std::vector<Aabb> kLower{
    {-0.5, -0.4375, -0.375, 0.5, 0.5, 0.5},
    {-0.5, -0.375, -0.4375, 0.5, 0.5, -0.375},
    {-0.5, -0.5, -0.3125, 0.5, -0.4375, 0.5},
    {0.375, -0.125, -0.5, 0.4375, 0.375, -0.4375},
};
// The freezer: a body with three front panels and a short handle.
const std::vector<Aabb> kUpper{
    {-0.5, -0.5, -0.375, 0.5, 0.5, 0.5},
    {-0.5, -0.5, -0.4375, 0.5, -0.1875, -0.375},
    {-0.5, -0.15625, -0.4375, 0.5, 0.15625, -0.375},
    {-0.5, 0.1875, -0.4375, 0.5, 0.5, -0.375},
    {0.375, -0.125, -0.5, 0.4375, 0.125, -0.4375},
};

const char* const kWater = "bucket:bucket_water";
const char* const kRiverWater = "bucket:bucket_river_water";

// One freezing step: a water bucket in "src" becomes one ice and one empty bucket in "dst",
// when "dst" has room for both together.
void freezer_node_timer(engine::Server& server, Pos pos) {
  engine::Inventory& inv = server.map().get_meta(pos).inventory();
  const engine::ContentRegistry& reg = server.content();
  if (!inv.contains_item("src", ItemStack(kWater)) &&
      !inv.contains_item("src", ItemStack(kRiverWater)))
    return;
  const engine::InventoryList* dst = inv.get_list("dst");
  if (!dst) return;
  // Both products are tried on a copy: room for each alone is not room for the two.
  engine::InventoryList after = *dst;
  if (!after.add_item(ItemStack("default:ice"), reg).empty()) return;
  if (!after.add_item(ItemStack("bucket:bucket_empty"), reg).empty()) return;
  inv.remove_item("src", ItemStack(kWater), reg);
  inv.remove_item("src", ItemStack(kRiverWater), reg);
  inv.set_list("dst", after.items());
}

const engine::Groups kGroups{
    {"snappy", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};

// The fridge's tint from its setting: anything but six hex digits is refused (it goes into
// every face's texture text) and the row's own tint taken instead.
std::string fridge_tint(engine::Server& server, const FridgeRow& row) {
  std::string tint = server.settings().get_string(row.setting, row.default_tint);
  if (is_tint(tint)) return tint;
  server.log().warning(std::string("hollin_furniture: the setting ") + row.setting +
                       " is not a colour of six hexadecimal digits; using " + row.default_tint);
  return row.default_tint;
}

std::vector<engine::TileDef> tinted(const std::vector<std::string>& images,
                                    const std::string& tint) {
  std::vector<engine::TileDef> out;
  for (const std::string& image : images) out.emplace_back(image + "^[colorize:#" + tint + ":70");
  return out;
}

// The name of the freezer of a fridge row.
std::string freezer_name(const FridgeRow& row) {
  return HollinFurniture::node_name(std::string("fridge_top_") + row.word);
}

// One part of a fridge: the row's tint over every face, wooden sounds.
NodeDef fridge_part(const FridgeRow& row, const std::vector<std::string>& images,
                    const std::string& tint, const std::vector<Aabb>& boxes,
                    const engine::Groups& groups) {
  NodeDef d = HollinFurniture::box_node(row.description, tinted(images, tint), boxes, groups);
  d.sounds = default_::Default::node_sound_wood_defaults();
  return d;
}

// Whether the freezer at `pos` holds anything in its two lists.
bool freezer_holds_items(engine::Server& server, Pos pos) {
  const engine::NodeMeta* meta = server.map().find_meta(pos);
  return meta && (!meta->inventory().is_empty("src") || !meta->inventory().is_empty("dst"));
}

// The freezer that goes with the lower part at `pos`: the same colour and facing right above
// it.
std::optional<Pos> matching_top(engine::Server& server, const std::string& top_name, Pos pos) {
  const Node here = server.map().get_node(pos);
  const Pos above = pos + Pos{0, 1, 0};
  const std::optional<Node> up = server.map().get_node_or_nil(above);
  if (up && up->name == top_name && up->param2 == here.param2) return above;
  return std::nullopt;
}

// The lower part's after-place step: sets the freezer above, or undoes the placement when
// the cell above cannot take it (true: the placer keeps the item).
bool place_freezer_above(engine::Server& server, const std::string& top_name, Pos pos,
                         ObjectRef placer) {
  engine::Map& map = server.map();
  const Pos above = pos + Pos{0, 1, 0};
  if (placer.valid() && placer.is_player()) server.load_block_for_action(placer, above);
  const std::optional<Node> up = map.get_node_or_nil(above);
  const NodeDef* def = up ? server.content().find_node(up->name) : nullptr;
  // A position that is not loaded, or holds an unregistered node, counts as occupied.
  if (def && def->name == up->name && up->name != "ignore" && def->buildable_to) {
    map.set_node(above, Node(top_name, 0, map.get_node(pos).param2));
    return false;
  }
  // Undo the placement without the destruction step, so that whatever stands above (also a
  // lone freezer of this colour and facing) is left exactly as it is: swapped to air first,
  // then set to air, which clears the metadata the construction made.
  map.swap_node(pos, Node("air"));
  map.set_node(pos, Node("air"));
  return true;
}

// The lower part: a storage cabinet, the item players carry.
NodeDef fridge_lower(HollinFurniture& hf, const FridgeRow& row, const std::string& tint) {
  const StorageSpec storage{24, "size [9,10]", "bgcolor[#080808BB;true]",
                            "list[current_name;storage;0.5,0.2;8,3;]",
                            "list[current_player;main;0.5,6.2;8,3;]"};
  engine::Server& server = hf.server();
  const std::string top_name = freezer_name(row);
  NodeDef lower = fridge_part(row,
                              {"hf_dfridge_top.png", "hf_dfridge_bottom.png", "hf_dfridge_right.png",
                               "hf_dfridge_left.png", "hf_dfridge_back.png", "hf_dfridge_front.png"},
                              tint, kLower, kGroups);
  lower.stack_max = 1;
  hf.install_storage(lower, storage);

  lower.after_place_node = [&server, top_name](Pos pos, ObjectRef placer, ItemStack&,
                                               const engine::PointedThing&) {
    return place_freezer_above(server, top_name, pos, placer);
  };
  // The freezer goes with its lower part, unless it holds items: then it stays as a lone
  // freezer rather than destroying them (digging the lower part is refused in that case).
  lower.on_destruct = [&server, top_name](Pos pos) {
    if (std::optional<Pos> above = matching_top(server, top_name, pos);
        above && !freezer_holds_items(server, *above))
      server.map().remove_node(*above);
  };
  lower.can_dig = [&server, top_name, storage_check = lower.can_dig](Pos pos, ObjectRef digger) {
    if (storage_check && !storage_check(pos, digger)) return false;
    std::optional<Pos> above = matching_top(server, top_name, pos);
    return !above || !freezer_holds_items(server, *above);
  };
  return lower;
}

// The freezer's inventory rules: only "src" takes items; nothing moves where protected.
void set_freezer_inventory(engine::Server& server, NodeDef& upper) {
  auto is_protected = [&server](Pos pos, const ObjectRef& player) {
    return server.is_protected(pos, player.valid() ? player.get_player_name() : "");
  };
  upper.allow_metadata_inventory_put = [is_protected](Pos pos, const std::string& list, int,
                                                      const ItemStack& stack, ObjectRef player) {
    if (is_protected(pos, player)) return 0;
    return list == "src" ? stack.count() : 0;
  };
  upper.allow_metadata_inventory_move = [is_protected](Pos pos, const std::string&, int,
                                                       const std::string& to_list, int, int count,
                                                       ObjectRef player) {
    if (is_protected(pos, player)) return 0;
    return to_list == "src" ? count : 0;
  };
  upper.allow_metadata_inventory_take = [is_protected](Pos pos, const std::string&, int,
                                                       const ItemStack& stack, ObjectRef player) {
    return is_protected(pos, player) ? 0 : stack.count();
  };
  upper.on_metadata_inventory_put = [&server](Pos pos, const std::string&, int, const ItemStack&,
                                              ObjectRef) {
    server.map().get_node_timer(pos).start(1.0);
  };
  upper.on_metadata_inventory_move = [&server](Pos pos, const std::string&, int,
                                               const std::string&, int, int, ObjectRef) {
    server.map().get_node_timer(pos).start(1.0);
  };
}

// The upper part, the freezer.
NodeDef fridge_upper(HollinFurniture& hf, const FridgeRow& row, const std::string& tint,
                     const std::string& freezer_form) {
  engine::Server& server = hf.server();
  const std::string top_name = freezer_name(row);
  engine::Groups top_groups = kGroups;
  top_groups["not_in_creative_inventory"] = 1;
  NodeDef upper = fridge_part(row,
                              {"hf_ufridge_top.png", "default_wood.png", "hf_ufridge_right.png",
                               "hf_ufridge_left.png", "hf_fridge_back.png", "hf_ufridge_front.png"},
                              tint, kUpper, top_groups);

  upper.on_construct = [&server, freezer_form](Pos pos) {
    engine::NodeMetaRef meta = server.map().get_meta(pos);
    meta.inventory().set_size("src", 1);
    meta.inventory().set_size("dst", 6);
    meta.set_string("formspec", freezer_form);
  };
  set_freezer_inventory(server, upper);
  upper.on_timer = [&server](Pos pos, double) {
    freezer_node_timer(server, pos);
    return false;
  };
  upper.can_dig = [&server](Pos pos, ObjectRef) { return !freezer_holds_items(server, pos); };
  upper.on_blast = [&server, top_name](Pos pos, double) {
    std::vector<ItemStack> drops;
    // Already gone with its lower part in the same blast: nothing of it is left to drop.
    if (server.map().get_node(pos).name != top_name) return drops;
    auto& base = server.package<default_::Default>();
    base.get_inventory_drops(pos, "src", drops);
    base.get_inventory_drops(pos, "dst", drops);
    drops.emplace_back(top_name);
    server.map().remove_node(pos);
    return drops;
  };
  return upper;
}

}  // namespace

void HollinFurniture::load_fridge() {
  auto& base = server().package<default_::Default>();
  const std::string freezer_form = "size[8,8.5]" + base.gui_bg + base.gui_bg_img + base.gui_slots +
                                   "list[current_name;src;2.5,1.5;1,1;]"
                                   "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
                                   "list[current_name;dst;4.75,0.96;3,2;]"
                                   "list[current_player;main;0,4.25;8,1;]"
                                   "list[current_player;main;0,5.5;8,3;8]"
                                   "listring[current_name;dst]listring[current_player;main]"
                                   "listring[current_name;src]listring[current_player;main]" +
                                   default_::Default::get_hotbar_bg(0, 4.25);
  for (const FridgeRow& row : fridges_list) {
    const std::string tint = fridge_tint(server(), row);
    register_furniture_node(std::string("fridge_") + row.word, fridge_lower(*this, row, tint));
    register_furniture_node(std::string("fridge_top_") + row.word,
                            fridge_upper(*this, row, tint, freezer_form));
  }

  engine::CraftRecipe snow;
  snow.type = engine::CraftRecipe::Type::Shapeless;
  snow.output = "default:snowblock 3";
  snow.items = {"default:ice"};
  server().content().crafts().register_craft(std::move(snow));
}

}  // namespace hollin_furniture
