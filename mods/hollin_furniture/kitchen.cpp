// The `kitchen` unit: the kitchen cabinetry, six families each in the thirteen colours and the
// five kitchen woods (108 nodes); the counters with drawers, the sinks and the upper cabinets
// keep items by the storage pattern, and the colour members take dyes. Then the kitchen's
// single fixtures (corner upper cabinet, dishwasher, oven hood, coffee maker and cup, faucet,
// cutting board, tiles, trash can) and its plain toaster and first microwave.

#include <algorithm>

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;

// The base cabinet: a body set back from the front, a worktop reaching the front face and a
// recessed plinth.
const std::vector<Aabb> kBaseCabinet{
    {-0.5, -0.4375, -0.375, 0.5, 0.375, 0.5},
    {-0.5, 0.375, -0.5, 0.5, 0.5, 0.5},
    {-0.5, -0.5, -0.3125, 0.5, -0.4375, 0.5},
};
// Two doors side by side, a small handle each.
const std::vector<Aabb> kDoors{
    {-0.4375, -0.375, -0.4375, -0.03125, 0.3125, -0.375},
    {0.03125, -0.375, -0.4375, 0.4375, 0.3125, -0.375},
    {-0.125, 0.125, -0.5, -0.0625, 0.25, -0.4375},
    {0.0625, 0.125, -0.5, 0.125, 0.25, -0.4375},
};
// Two drawer fronts one above the other, a handle on each.
const std::vector<Aabb> kDrawers{
    {-0.4375, -0.375, -0.4375, 0.4375, -0.03125, -0.375},
    {-0.4375, 0.03125, -0.4375, 0.4375, 0.3125, -0.375},
    {-0.125, -0.25, -0.5, 0.125, -0.1875, -0.4375},
    {-0.125, 0.1875, -0.5, 0.125, 0.25, -0.4375},
};
// The wall cabinet: the upper thirteen sixteenths of the cell, set back, two doors.
const std::vector<Aabb> kUpperCabinet{
    {-0.5, -0.3125, -0.3125, 0.5, 0.5, 0.5},
    {-0.4375, -0.25, -0.375, -0.03125, 0.4375, -0.3125},
    {0.03125, -0.25, -0.375, 0.4375, 0.4375, -0.3125},
    {-0.125, -0.1875, -0.4375, -0.0625, -0.0625, -0.375},
    {0.0625, -0.1875, -0.4375, 0.125, -0.0625, -0.375},
};

std::vector<Aabb> joined(std::vector<Aabb> a, const std::vector<Aabb>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Face images (top, bottom, right, left, back, front) over the base image `b`; an entry
// starting with "^" is an overlay on it, any other entry stands alone, "" is `b` itself.
std::vector<engine::TileDef> faces(const std::string& b, std::vector<std::string> spec) {
  std::vector<engine::TileDef> out;
  for (const std::string& s : spec) out.emplace_back(s.empty() ? b : s[0] == '^' ? b + s : s);
  return out;
}

struct KitchenFamily {
  const char* prefix;
  const char* ending;
  std::vector<std::string> faces;
  std::vector<Aabb> boxes;
  bool facing;
  std::optional<StorageSpec> storage;
};

std::vector<KitchenFamily> kitchen_families() {
  const StorageSpec counter{24, "size [9,10.5]", "bgcolor[#080808BB;true]",
                            "list[current_name;storage;0.5,.2;8,3;]",
                            "list[current_player;main;0.5,6.5;8,3;]"};
  const StorageSpec upper{9, "size [9,10.5]", "bgcolor[#080808BB;true]",
                          "list[current_name;storage;3,1.3;3,3;]",
                          "list[current_player;main;0.5,6.5;8,3;]"};
  const std::vector<std::string> sides{"^hf_enc_right.png", "^hf_enc_left.png", "^hf_enc_back.png"};
  auto with = [&](std::string top, std::string bottom, std::string front) {
    return std::vector<std::string>{top, bottom, sides[0], sides[1], sides[2], front};
  };
  return {
      {"counter_", " Counter (Vertical Drawers)", with("", "hf_enc_bottom.png", "^hf_enc_front.png"),
       joined(kBaseCabinet, kDoors), true, counter},
      {"counter2_", " Counter", with("", "hf_enc_bottom.png", "^hf_enc_back.png"), kBaseCabinet,
       true, std::nullopt},
      {"counter3_", " Counter (Horizontal Drawers)",
       with("", "hf_enc_bottom.png", "^hf_enc_front2.png"), joined(kBaseCabinet, kDrawers), true,
       counter},
      {"counter1_", " Counter (Corner)",
       {"", "hf_corn_r_bottom.png", "^hf_enc_back.png", "^hf_enc_back.png", "^hf_enc_back.png",
        "^hf_enc_back.png"},
       {{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}}, false, std::nullopt},
      {"sink_", " Counter (Sink)", with("^hf_sink_top.png", "hf_enc_bottom.png", "^hf_enc_front.png"),
       joined(kBaseCabinet, kDoors), true, counter},
      {"upcabinet_", " Upper Cabinets",
       {"^hf_up_top.png", "^hf_up_bottom.png", "^hf_up_right.png", "^hf_up_left.png", "",
        "^hf_up_front.png"},
       kUpperCabinet, true, upper},
  };
}

}  // namespace

void HollinFurniture::register_kitchen_cabinets() {
  const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}};
  for (const KitchenFamily& family : kitchen_families()) {
    auto add = [&](const std::string& display, const std::string& key, const std::string& base,
                   bool takes_dye) {
      engine::NodeDef def = box_node(display + family.ending, faces(base, family.faces),
                                     family.boxes, groups, family.facing);
      if (family.storage) install_storage(def, *family.storage);
      if (takes_dye) install_dye_recolouring(def, node_name(family.prefix));
      register_furniture_node(family.prefix + key, std::move(def));
    };
    for (const ColourRow& row : thirteen_colours)
      add(row.name, row.key, tint("default_coral_skeleton.png", row.tint_kitchen), true);
    for (const WoodRow& row : kitchen_woods) add(row.words, row.key, row.image, false);
  }
}

// ---- kitchen fixtures, trash can and the plain appliances ----

namespace {

using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;

// A fixture: lit by its surroundings, turned by facing, no sound table, dropping itself.
engine::NodeDef fixture(std::string description, std::vector<engine::TileDef> tiles,
                        std::vector<Aabb> boxes, engine::Groups groups) {
  return HollinFurniture::box_node(std::move(description), std::move(tiles), std::move(boxes),
                                   std::move(groups));
}

// A tile: a plain full cube, otherwise like the fixtures.
engine::NodeDef tile(std::string description, std::string image) {
  engine::NodeDef d;
  d.description = std::move(description);
  d.tiles = {std::move(image)};
  d.paramtype = "light";
  d.paramtype2 = "facedir";
  d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  return d;
}

const std::string kTrashForm =
    "size[8,9]button[0,0;2,1;empty;Empty Trash]list[context;trashlist;3,1;2,3;]"
    "list[current_player;main;0,5;8,3;]";

// The trash can: anyone may put, take and move, every action is logged, and the button
// destroys what the six slots hold.
engine::NodeDef trash_can(HollinFurniture& pkg) {
  engine::NodeDef d = fixture("Trash Can", {"default_steel_block.png"},
                              {{-0.375, -0.5, -0.375, 0.375, 0.25, 0.375},
                               {-0.4375, 0.25, -0.4375, 0.4375, 0.3125, 0.4375},
                               {-0.125, 0.3125, -0.0625, 0.125, 0.375, 0.0625}},
                              {{"cracky", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}});
  engine::Server& server = pkg.server();
  d.on_construct = [&server](Pos pos) {
    engine::NodeMetaRef meta = server.map().get_meta(pos);
    meta.set_string("formspec", kTrashForm);
    meta.set_string("infotext", "Trash Can");
    meta.inventory().set_size("main", 24);
    meta.inventory().set_size("trashlist", 6);
  };
  auto log = [&server](ObjectRef player, const char* what, Pos pos) {
    server.log().action(player.get_player_name() + what + engine::pos_to_string(pos));
  };
  d.on_metadata_inventory_move = [log](Pos pos, const std::string&, int, const std::string&, int,
                                       int, ObjectRef player) {
    log(player, " moves stuff in trash can at ", pos);
  };
  d.on_metadata_inventory_put = [log](Pos pos, const std::string&, int, const ItemStack&,
                                      ObjectRef player) {
    log(player, " moves stuff to trash can at ", pos);
  };
  d.on_metadata_inventory_take = [log](Pos pos, const std::string&, int, const ItemStack&,
                                       ObjectRef player) {
    log(player, " takes stuff from trash can at ", pos);
  };
  d.on_receive_fields = [&server, log](Pos pos, const std::string&,
                                       const engine::FormFields& fields, ObjectRef sender) {
    if (!fields.count("empty")) return;
    engine::Inventory& inv = server.map().get_meta(pos).inventory();
    inv.set_list("trashlist", std::vector<ItemStack>(std::max(inv.get_size("trashlist"), 6)));
    engine::SoundParams to;
    to.to_player = sender.get_player_name();
    to.gain = 1.0;
    server.feedback().sound_play({"trash", 1.0}, to);
    log(sender, " empties trash can at ", pos);
  };
  d.can_dig = [&server](Pos pos, ObjectRef) {
    const engine::NodeMeta* meta = server.map().find_meta(pos);
    return !meta || meta->inventory().is_empty("trashlist");
  };
  return d;
}

void register_kitchen_fixtures(HollinFurniture& pkg) {
  const engine::Groups furniture{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}};
  const engine::Groups flammable{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};

  // The corner wall cabinet: a block over the upper thirteen sixteenths, with 9 slots.
  engine::NodeDef corner = fixture("Upper Cabinets(corner)", {"hf_grif_sides.png"},
                                   {{-0.5, -0.3125, -0.5, 0.5, 0.5, 0.5}}, furniture);
  pkg.install_storage(
      corner, {9, "size [9,10]", "bgcolor[#080808BB;true]", "list[current_name;storage;3,1.5;3,3;]",
               "list[current_player;main;0.5,6.5;8,3;]"});
  pkg.register_furniture_node("upcabinet_corner", std::move(corner));

  // A body with an inset foot plate, a door panel and a control strip above the door.
  pkg.register_furniture_node(
      "dw", fixture("Dishwasher",
                    {"hf_dw_top.png", "hf_dw_bottom.png", "hf_dw_left.png", "hf_dw_right.png",
                     "hf_dw_back.png", "hf_dw_front.png"},
                    {{-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.4375},
                     {-0.5, -0.4375, -0.375, 0.5, 0.5, 0.5},
                     {-0.5, -0.4375, -0.5, 0.5, 0.3125, -0.375},
                     {-0.5, 0.3125, -0.4375, 0.5, 0.5, -0.375}},
                    furniture));

  // A flat hood in the top quarter and a narrower cap up to the ceiling.
  pkg.register_furniture_node(
      "oven_overhead",
      fixture("Oven Overhead",
              {"hf_camp_top.png", "hf_camp_bottom.png", "hf_camp_left.png", "hf_camp_right.png",
               "hf_camp_back.png", "hf_camp_front.png"},
              {{-0.5, 0.25, -0.5, 0.5, 0.375, 0.5}, {-0.25, 0.375, -0.125, 0.25, 0.5, 0.375}},
              furniture));

  // On the left half towards the back: foot plate, back column, head, pot and spout.
  pkg.register_furniture_node("coffee_maker",
                              fixture("Coffee Maker",
                                      {"hf_cof_top.png", "hf_cof_bottom.png", "hf_cof_right.png",
                                       "hf_cof_left.png", "hf_cof_back.png", "hf_cof_front.png"},
                                      {{-0.5, -0.5, 0.0, 0.0, -0.4375, 0.5},
                                       {-0.5, -0.4375, 0.3125, 0.0, 0.25, 0.5},
                                       {-0.5, 0.25, 0.0, 0.0, 0.375, 0.5},
                                       {-0.4375, -0.4375, 0.0625, -0.0625, -0.0625, 0.3125},
                                       {-0.3125, 0.1875, 0.125, -0.1875, 0.25, 0.25}},
                                      furniture));

  // A small cup with its handle towards the front.
  pkg.register_furniture_node("coffee_cup",
                              fixture("Coffee Cup",
                                      {"hf_cof_top.png", "hf_cof_top.png", "hf_cof_right.png",
                                       "hf_cof_left.png", "hf_cof_back.png", "hf_cof_front.png"},
                                      {{-0.125, -0.5, -0.125, 0.125, -0.25, 0.125},
                                       {-0.0625, -0.4375, -0.1875, 0.0625, -0.3125, -0.125}},
                                      furniture));

  // A tap at the back: riser, spout towards the front with a downturned tip, two knobs.
  pkg.register_furniture_node(
      "faucet_kitchen", fixture("Kitchen Faucet",
                                {"hf_grif_top.png", "hf_grif_sides.png", "hf_grif_sides.png",
                                 "hf_grif_sides.png", "hf_grif_sides.png", "hf_grif_sides.png"},
                                {{-0.0625, -0.5, 0.3125, 0.0625, -0.125, 0.4375},
                                 {-0.0625, -0.1875, -0.0625, 0.0625, -0.125, 0.3125},
                                 {-0.0625, -0.25, -0.0625, 0.0625, -0.1875, 0.0},
                                 {-0.25, -0.4375, 0.3125, -0.125, -0.3125, 0.4375},
                                 {0.125, -0.4375, 0.3125, 0.25, -0.3125, 0.4375}},
                                flammable));

  // A board one sixteenth thick on the floor, with a handle.
  pkg.register_furniture_node("cutting_board",
                              fixture("Cutting Board", {"default_wood.png"},
                                      {{-0.375, -0.5, -0.25, 0.25, -0.4375, 0.25},
                                       {0.25, -0.5, -0.0625, 0.4375, -0.4375, 0.0625}},
                                      flammable));

  pkg.register_furniture_node("tile_kitchen", tile("White Kitchen Tile", "hf_kitchen_tile.png"));
  pkg.register_furniture_node("tile_floor_kitchen",
                              tile("Checker Kitchen Floor Tile", "hf_kitchen_floor_tile.png"));

  pkg.register_furniture_node("trash_can", trash_can(pkg));

  // The plain toaster replaces the toaster unit's and stays in force; this microwave is
  // replaced by the microwave unit's.
  pkg.register_furniture_node("toaster", plain_toaster_def("Toaster"));
  pkg.register_furniture_node("microwave", plain_microwave_def());
}

}  // namespace

void HollinFurniture::load_kitchen() {
  register_kitchen_cabinets();
  register_kitchen_fixtures(*this);
}

}  // namespace hollin_furniture
