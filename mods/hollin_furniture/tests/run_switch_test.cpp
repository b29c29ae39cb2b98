// The run switch: a punched cabinet switches the unbroken column of like cabinets touching
// it, at most three below and three above.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;

// Two test states and a plain node: 'C' closed, 'O' open, 'S' stone, ' ' air.
TestOptions column_options() {
  TestOptions o = room_options();
  o.load = [](engine::Server& s) {
    for (const char* n : {"test:closed", "test:open"}) {
      engine::NodeDef d;
      d.paramtype2 = "facedir";
      s.content().register_node(n, d);
    }
  };
  return o;
}

std::string name_of(char c) {
  switch (c) {
    case 'C': return "test:closed";
    case 'O': return "test:open";
    case 'S': return "default:stone";
    default: return "air";
  }
}

char code_of(const std::string& name) {
  if (name == "test:closed") return 'C';
  if (name == "test:open") return 'O';
  if (name == "default:stone") return 'S';
  return ' ';
}

TEST(RunSwitch, SwitchesTheUnbrokenColumn) {
  struct Case {
    const char* column;  // bottom to top, from y 0
    int punched;         // the cabinet punched (already switched by its caller)
    const char* old_state;
    const char* after;
  };
  const Case cases[] = {
      {"CCOCC", 2, "test:closed", "OOOOO"},       // five: two below, two above
      {"CCOO", 3, "test:closed", "CCOO"},          // the run stops at an open one
      {"OCCCCCC", 0, "test:closed", "OOOOCCC"},   // seven: three above, not the fourth
      {"CCCOCCC", 3, "test:closed", "OOOOOOO"},   // three each way
      {"CSCOC", 3, "test:closed", "CSOOO"},       // another node ends the run
      {"C COCC", 3, "test:closed", "C OOOO"},     // so does air
      {"CCC", 1, "test:open", "CCC"},             // nothing of the old name
      {"CCC", 1, "test:closed", "OCO"},           // the node at the position is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Room room(column_options());
    const std::string column = c.column;
    for (size_t y = 0; y < column.size(); ++y)
      room.s.set_node({0, int(y), 0}, Node(name_of(column[y]), 0, uint8_t(y % 4)));
    room.pkg().window_operate({0, c.punched, 0}, c.old_state,
                              c.old_state == std::string("test:closed") ? "test:open"
                                                                        : "test:closed");
    std::string after;
    for (size_t y = 0; y < column.size(); ++y) {
      const Node n = room.s.node({0, int(y), 0});
      after += code_of(n.name);
      if (n.name.rfind("test:", 0) == 0) {
        EXPECT_EQ(n.param2, y % 4) << "y " << y << " keeps its facing";
      }
    }
    EXPECT_EQ(after, c.after);
  }
}

TEST(RunSwitch, StockedCabinetEndsTheRunAndKeepsItsItems) {
  Room room(column_options());
  for (int y = 0; y < 4; ++y) room.s.set_node({0, y, 0}, "test:open");
  engine::Inventory& inv = room.s.meta({0, 1, 0}).inventory();
  inv.set_size("storage", 16);
  inv.set_stack("storage", 15, engine::ItemStack("default:dirt", 3));
  // The top one was closed by its punch; the run goes down from it.
  room.s.set_node({0, 3, 0}, "test:closed");
  room.pkg().window_operate({0, 3, 0}, "test:open", "test:closed");
  EXPECT_EQ(room.s.node({0, 2, 0}).name, "test:closed");
  EXPECT_EQ(room.s.node({0, 1, 0}).name, "test:open");
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "test:open") << "beyond the stocked one";
  EXPECT_EQ(room.s.meta({0, 1, 0}).inventory().get_stack("storage", 15).to_string(),
            "default:dirt 3");
}

TEST(RunSwitch, UnloadedSpaceEndsTheRun) {
  Room room(column_options());
  // The column reaches the top of the loaded blocks (y 15); above is not loaded.
  for (int y = 12; y <= 15; ++y) room.s.set_node({0, y, 0}, "test:closed");
  ASSERT_FALSE(room.s->map().get_node_or_nil({0, 16, 0}));
  room.pkg().window_operate({0, 14, 0}, "test:closed", "test:open");
  EXPECT_EQ(room.s.node({0, 13, 0}).name, "test:open");
  EXPECT_EQ(room.s.node({0, 15, 0}).name, "test:open");
  EXPECT_FALSE(room.s->map().get_node_or_nil({0, 16, 0})) << "nothing was loaded for it";
}

}  // namespace
