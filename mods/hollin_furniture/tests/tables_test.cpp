// Dining tables joining into one table as they are placed, dug and punched; the coffee table
// that stacks into an end table.

#include <gtest/gtest.h>

#include <sstream>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;

// A table layout drawn from north (top row, largest z) to south, west to east, on the floor
// of the room at y = 0: "T" a table, "." nothing. Row r of n sits at z = n - 1 - r; column c
// at x = c.
std::vector<Pos> layout(const std::vector<std::string>& rows) {
  std::vector<Pos> out;
  const int n = int(rows.size());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < int(rows[r].size()); ++c)
      if (rows[r][c] == 'T') out.push_back({c, 0, n - 1 - r});
  return out;
}

// The shapes at the layout's cells, drawn the same way: "P" plain, "M" centre, "C" and the
// facing for a corner table, "?" anything else, "." no table. Cells are separated by blanks.
std::vector<std::string> shapes(Room& room, const std::vector<std::string>& rows,
                                const std::string& key) {
  std::vector<std::string> out;
  const int n = int(rows.size());
  for (int r = 0; r < n; ++r) {
    std::ostringstream line;
    for (int c = 0; c < int(rows[r].size()); ++c) {
      if (c) line << ' ';
      const Node node = room.s.node({c, 0, n - 1 - r});
      if (node.name == hf("table_" + key) && node.param2 == 0)
        line << 'P';
      else if (node.name == hf("table_center_" + key) && node.param2 == 0)
        line << 'M';
      else if (node.name == hf("table_c_" + key))
        line << 'C' << int(node.param2);
      else if (node.name == "air")
        line << '.';
      else
        line << '?';
    }
    out.push_back(line.str());
  }
  return out;
}

TEST(Tables, PlacedTablesJoin) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one alone", {"T"}, {"P"}},
      {"two along x: legs at the outer ends", {"TT"}, {"C0 C2"}},
      {"three along z", {"T", "T", "T"}, {"C1", "M", "C3"}},
      {"an L: the bend is plain", {"T.", "TT"}, {"C1 .", "P C2"}},
      {"a 3 by 3 block", {"TTT", "TTT", "TTT"}, {"P C1 P", "C0 M C2", "P C3 P"}},
      {"a plus: the middle has all four", {".T.", "TTT", ".T."}, {". C1 .", "C0 M C2", ". C3 ."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room;
    TestPlayer sam = room.stand("sam", {-1, -0.5, -1});  // within reach of the tables
    // Placing looks where the player looks; a lone table is still set to facing 0.
    sam.look(90, 0);
    sam.give(hf("table_wood 20"));
    for (Pos p : layout(c.rows)) sam.place(p - Pos{0, 1, 0}, Face::PosY);
    EXPECT_EQ(shapes(room, c.rows, "wood"), c.expected);
    EXPECT_EQ(room.count_of(sam, hf("table_wood")), 20 - int(layout(c.rows).size()));
  }
}

TEST(Tables, DiggingTheMiddleOfARowLeavesTwoPlainTables) {
  Room room;
  TestPlayer sam = room.stand("sam", {-1, -0.5, -1});  // within reach of the tables
  sam.give(hf("table_cobble 3"));
  for (Pos p : layout({"TTT"})) sam.place(p - Pos{0, 1, 0}, Face::PosY);
  ASSERT_EQ(shapes(room, {"TTT"}, "cobble"), (std::vector<std::string>{"C0 M C2"}));
  sam.wield(9).dig({1, 0, 0});
  EXPECT_EQ(shapes(room, {"TTT"}, "cobble"), (std::vector<std::string>{"P . P"}));
  EXPECT_EQ(room.count_of(sam, hf("table_cobble")), 1) << "the centre table drops the plain one";
}

TEST(Tables, TablesOfTwoWoodsJoinAndKeepTheirWood) {
  Room room;
  TestPlayer sam = room.stand("sam", {-3, -0.5, -3});
  sam.give(hf("table_wood")).place({0, -1, 0}, Face::PosY);
  sam.give(hf("table_pine_wood")).place({1, -1, 0}, Face::PosY);
  EXPECT_EQ(room.s.node({0, 0, 0}), Node(hf("table_c_wood"), room.s.node({0, 0, 0}).param1, 0));
  EXPECT_EQ(room.s.node({1, 0, 0}),
            Node(hf("table_c_pine_wood"), room.s.node({1, 0, 0}).param1, 2));

  sam.wield(9).dig({1, 0, 0});
  EXPECT_EQ(room.count_of(sam, hf("table_pine_wood")), 1)
      << "a pine corner table gives the pine table";
  EXPECT_EQ(room.count_of(sam, hf("table_c_pine_wood")), 0);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("table_wood"));
}

TEST(Tables, FourLeggedTableCountsAsANeighbourAndKeepsItsShape) {
  Room room;
  TestPlayer sam = room.stand("sam", {-3, -0.5, -3});
  room.s.set_node({1, 0, 0}, Node(hf("table2_acacia_wood"), 0, 3));
  sam.give(hf("table_wood")).place({0, -1, 0}, Face::PosY);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("table_c_wood"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 0);
  EXPECT_EQ(room.s.node({1, 0, 0}).name, hf("table2_acacia_wood"));
  EXPECT_EQ(room.s.node({1, 0, 0}).param2, 3);
  // Punching it does nothing either: it has no shaping of its own.
  sam.wield(9).punch({1, 0, 0});
  EXPECT_EQ(room.s.node({1, 0, 0}).name, hf("table2_acacia_wood"));
}

TEST(Tables, PunchReshapesTablesSetWithoutAPlayer) {
  Room room;
  TestPlayer sam = room.stand("sam", {-1, -0.5, -1});  // within reach of the tables
  // Tables written by other means keep whatever shape they were given ...
  room.s.set_node({0, 0, 0}, Node(hf("table_center_junglewood"), 0, 0));
  room.s.set_node({1, 0, 0}, Node(hf("table_junglewood"), 0, 2));
  room.s.set_node({2, 0, 0}, Node(hf("table_junglewood"), 0, 0));
  EXPECT_EQ(shapes(room, {"TTT"}, "junglewood"), (std::vector<std::string>{"M ? P"}));
  // ... until one of them is punched: it and its neighbours take their places' shapes.
  sam.wield(9).punch({0, 0, 0});
  EXPECT_EQ(shapes(room, {"TTT"}, "junglewood"), (std::vector<std::string>{"C0 M P"}))
      << "the far end is no neighbour of the punched table";
  sam.punch({2, 0, 0});
  EXPECT_EQ(shapes(room, {"TTT"}, "junglewood"), (std::vector<std::string>{"C0 M C2"}));
}

TEST(Tables, ShapingLeavesAnEmptiedPositionEmpty) {
  Room room;
  room.s.set_node({1, 0, 0}, Node(hf("table_c_wood"), 0, 2));
  room.pkg().check_table({0, 0, 0}, "wood", true, true);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
  EXPECT_EQ(room.s.node({1, 0, 0}), Node(hf("table_wood"), room.s.node({1, 0, 0}).param1, 0));
}

TEST(CoffeeTable, SameWoodInHandMakesAnEndTable) {
  struct Case {
    const char* held;
    std::string result;
  };
  const Case cases[] = {
      {"hollin_furniture:c_acacia_wood 3", hf("end_table_acacia_wood")},
      {"hollin_furniture:c_wood 3", hf("c_acacia_wood")},
      {"default:stick 3", hf("c_acacia_wood")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, Node(hf("c_acacia_wood"), 0, 3));
    sam.give(c.held).place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(room.s.node({0, 0, 0}).name, c.result);
    EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);
    EXPECT_EQ(room.s.node({0, 1, 0}).name, "air") << "the click places nothing";
    EXPECT_EQ(sam.wielded().to_string(), c.held);
  }
}

TEST(CoffeeTable, OnlyTheClickersHandCounts) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  TestPlayer dan = room.stand("dan", {-2, -0.5, 0});
  dan.give(hf("c_pine_wood"));
  room.s.set_node({0, 0, 0}, Node(hf("c_pine_wood"), 0, 0));
  sam.wield(9).place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("c_pine_wood"));
}

}  // namespace
