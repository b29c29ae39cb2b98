// The `dining_room` unit: the wooden chairs and the dining tables (plain, corner, centre and
// four-legged) of the six rows of the wood table, and the tables' shaping (check_table).

#include <array>
#include <optional>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::register_chairs() {
  using engine::Aabb;
  // Legs 0.125 square at the corners inset by 1/16, a seat slab around the node's middle
  // (where a seated player is put) and a back reaching 0.3125 into the node above.
  const std::vector<Aabb> boxes{
      {-0.4375, -0.5, -0.4375, -0.3125, -0.0625, -0.3125},
      {0.3125, -0.5, -0.4375, 0.4375, -0.0625, -0.3125},
      {-0.4375, -0.5, 0.3125, -0.3125, -0.0625, 0.4375},
      {0.3125, -0.5, 0.3125, 0.4375, -0.0625, 0.4375},
      {-0.4375, -0.0625, -0.4375, 0.4375, 0.0625, 0.4375},
      {-0.4375, 0.0625, 0.3125, 0.4375, 0.8125, 0.4375},
  };
  for (const WoodRow& row : woods) {
    engine::NodeDef def =
        box_node(row.words + " Chair", {row.image}, boxes,
                 {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}});
    install_seat(def);
    register_furniture_node("chair_" + row.key, std::move(def));
  }
}

// ---- tables ----
// Dining tables placed side by side join into one table: each shaped table looks at its four
// horizontal neighbours and becomes a plain table (alone, or at a right-angled bend), a corner
// table with one leg (at an end or along an edge, the leg on the open side) or a leg-less
// centre table. The four-legged table stands alone but counts as a neighbour.

namespace {

using engine::Aabb;
using engine::Node;
using engine::Pos;

constexpr std::string_view kTablePrefix = "hollin_furniture:table";

// "Acacia Wood" -> "Acacia Corner Wood Table"; "Wood" and "Stone" -> "Wood Corner Table".
std::string shaped_description(const std::string& words, const std::string& shape) {
  static constexpr std::string_view wood = " Wood";
  if (words.size() > wood.size() &&
      words.compare(words.size() - wood.size(), wood.size(), wood) == 0)
    return words.substr(0, words.size() - wood.size()) + " " + shape + " Wood Table";
  return words + " " + shape + " Table";
}

// The row key of a shaped table's name ("hollin_furniture:table_c_pine_wood" -> "pine_wood"),
// or "" for a name that is no shaped table (the four-legged table among them).
std::string shaped_table_key(std::string_view name) {
  if (name.substr(0, kTablePrefix.size()) != kTablePrefix) return "";
  const std::string_view rest = name.substr(kTablePrefix.size());
  for (std::string_view marker : {"_center_", "_c_", "_"})
    if (rest.substr(0, marker.size()) == marker) return std::string(rest.substr(marker.size()));
  return "";
}

}  // namespace

void HollinFurniture::register_tables() {
  const double inset = 1.0 / 16;
  const Aabb top{-0.5, 0.375, -0.5, 0.5, 0.5, 0.5};
  const Aabb thick_top{-0.5, 0.3125, -0.5, 0.5, 0.5, 0.5};
  const std::vector<Aabb> plain{{-0.125, -0.5, -0.125, 0.125, 0.375, 0.125}, top};
  std::vector<Aabb> four_legged{top};
  for (double x : {-0.5 + inset, 0.5 - inset - 0.125})
    for (double z : {-0.5 + inset, 0.5 - inset - 0.125})
      four_legged.push_back({x, -0.5, z, x + 0.125, 0.375, z + 0.125});
  // The corner table's one leg sits off-centre towards -x; its facing turns the leg to the side
  // without a neighbour.
  const std::vector<Aabb> corner{thick_top, {-0.375, -0.5, -0.125, -0.125, 0.3125, 0.125}};
  const std::vector<Aabb> centre{thick_top};

  const engine::Groups groups{{"snappy", 2},   {"oddly_breakable_by_hand", 2}, {"furniture", 1},
                              {"flammable", 1}, {"table", 1}};
  for (const WoodRow& row : woods) {
    const std::string& key = row.key;
    auto shaping = [this, key](engine::NodeDef& def) {
      def.after_place_node = [this, key](Pos pos, engine::ObjectRef, engine::ItemStack&,
                                         const engine::PointedThing&) {
        if (check_table) check_table(pos, key, true, true);
        return false;
      };
      def.after_dig_node = [this, key](Pos pos, const Node&, const engine::NodeMetaSnapshot&,
                                       engine::ObjectRef digger) {
        if (digger.valid() && digger.is_player() && check_table) check_table(pos, key, false, true);
      };
      def.on_punch = [this, key](Pos pos, const Node&, engine::ObjectRef,
                                 const engine::PointedThing&) {
        if (check_table) check_table(pos, key, true, true);
      };
    };

    engine::NodeDef p = box_node(row.words + " Table", {row.image}, plain, groups);
    shaping(p);
    register_furniture_node("table_" + key, std::move(p));

    engine::NodeDef c =
        box_node(shaped_description(row.words, "Corner"), {row.image}, corner, groups);
    make_sibling(c, node_name("table_" + key));
    shaping(c);
    register_furniture_node("table_c_" + key, std::move(c));

    engine::NodeDef m =
        box_node(shaped_description(row.words, "Center"), {row.image}, centre, groups);
    make_sibling(m, node_name("table_" + key));
    shaping(m);
    register_furniture_node("table_center_" + key, std::move(m));

    register_furniture_node("table2_" + key,
                            box_node(row.words + " Table", {row.image}, four_legged, groups));
  }
}

void HollinFurniture::check_table_impl(Pos pos, const std::string& material, bool check_this,
                                       bool check_others) {
  engine::Map& map = server().map();
  const engine::ContentRegistry& content = server().content();
  auto is_table = [&](const std::optional<Node>& n) {
    return n && content.get_item_group(n->name, "table") == 1;
  };
  // North, east, south, west.
  const std::array<Pos, 4> at{pos + Pos{0, 0, 1}, pos + Pos{1, 0, 0}, pos + Pos{0, 0, -1},
                              pos + Pos{-1, 0, 0}};
  std::array<std::optional<Node>, 4> nb;
  std::array<bool, 4> t{};
  for (int i = 0; i < 4; ++i) {
    nb[i] = map.get_node_or_nil(at[i]);
    t[i] = is_table(nb[i]);
  }
  const bool n = t[0], e = t[1], s = t[2], w = t[3];

  // Only a table is re-shaped: a position that was emptied or holds something else stays.
  if (check_this && is_table(map.get_node_or_nil(pos))) {
    // The shape's name marker and facing; a corner table's facing puts its leg on the side
    // without a neighbour.
    struct Shape {
      const char* marker;
      int facing;
    };
    const Shape plain{"_", 0}, centre{"_center_", 0};
    auto corner = [](int facing) { return Shape{"_c_", facing}; };
    Shape shape = plain;
    if (n && e && s && w)
      shape = centre;
    else if (e && w)
      shape = n ? corner(3) : s ? corner(1) : centre;
    else if (n && s)
      shape = e ? corner(0) : w ? corner(2) : centre;
    else if (int(n) + int(e) + int(s) + int(w) == 1)
      shape = corner(n ? 3 : e ? 0 : s ? 1 : 2);
    const std::string target = std::string(kTablePrefix) + shape.marker + material;
    // Never a name that no node carries (a row without shaped tables).
    if (content.find_node(target)) map.set_node(pos, Node(target, 0, uint8_t(shape.facing)));
  }

  if (!check_others) return;
  for (int i = 0; i < 4; ++i) {
    if (!t[i]) continue;
    // A table whose name names no shaped row (the four-legged table) keeps its shape.
    const std::string key = shaped_table_key(nb[i]->name);
    if (key.empty()) continue;
    if (check_table) check_table(at[i], key, true, false);
  }
}

void HollinFurniture::load_dining_room() {
  register_chairs();
  register_tables();
}

}  // namespace hollin_furniture
