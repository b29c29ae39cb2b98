// The `kitchen` unit: the kitchen cabinetry, six families each in the thirteen colours and the
// five kitchen woods (108 nodes); the counters with drawers, the sinks and the upper cabinets
// keep items by the storage pattern, and the colour members take dyes. The kitchen's single
// fixtures (corner upper cabinet, dishwasher, oven hood, coffee maker and cup, faucet,
// cutting board, tiles, trash can) and its first toaster and microwave belong here too and
// are not built yet.

#include "engine/server/server.h"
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

void HollinFurniture::load_kitchen() {
  register_kitchen_cabinets();
  // Not built yet: the kitchen's single fixtures, the plain toaster (in force over the toaster
  // unit's, through register_furniture_node) and the first microwave (replaced by the
  // microwave unit's).
}

}  // namespace hollin_furniture
