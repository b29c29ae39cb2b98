/*
 * Checks that numbers from stored text or arithmetic come out finite and in range, and that a
 * right-click reaches a node's handler under the right conditions. The number tests run tables of
 * inputs through plain functions and need no server; text goes into a TextFields value first and
 * is read back with bounds. The right-click test starts a server with two node types, one with a
 * handler and one without, and tells the outcomes apart by whether an item stack comes back.
 */
#include "engine/server/package_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A leading number counts and the rest is ignored, so "7 apples" reads as 7. Hexadecimal is
// understood too: "0x10" is 16, which the upper bound turns into 10. Text with no number reads as
// 0.
TEST(StoredNumbers, ReadWithinTheirBounds) {
  struct Case {
    const char* text;
    double expected;  // read within [-10, 10]
  };
  const Case cases[] = {
      {"2.5", 2.5},     {"-10", -10},  {"1e300", 10},      {"-1e300", -10}, {"inf", 10},
      {"-inf", -10},    {"nan", 0},    {"-nan", 0},        {"", 0},         {"words", 0},
      {"7 apples", 7},  {"0x10", 10},  {"1e-300", 1e-300},
  };
  for (const Case& c : cases) {
    TextFields f;
    f.set_string("n", c.text);
    EXPECT_EQ(stored_number(f, "n", -10, 10), c.expected) << c.text;
  }
  // NaN is 0 held within the bounds, so a range above 0 reads it as its low end.
  TextFields f;
  f.set_string("n", "nan");
  EXPECT_EQ(stored_number(f, "n", 1, 5), 1);
}

// A double cannot hold 9223372036854775807 exactly and rounds it up to a value outside int64_t, so
// the top of the range needs its own case. Text too long for 64 bits counts as the near end of the
// range.
TEST(StoredNumbers, WholeNumbersAtTheEndsOfTheRange) {
  struct Case {
    const char* text;
    int64_t lo, hi, expected;
  };
  const Case cases[] = {
      {"9223372036854775807", 0, INT64_MAX - 1, INT64_MAX - 1},
      {"99999999999999999999999", 0, 1000, 1000},
      {"-9223372036854775808", 0, 1000, 0},
      {"-5", -3, 3, -3},
      {"2", -3, 3, 2},
  };
  for (const Case& c : cases) {
    TextFields f;
    f.set_string("n", c.text);
    EXPECT_EQ(stored_int(f, "n", c.lo, c.hi), c.expected) << c.text;
  }
}

TEST(StoredNumbers, HeldWithin) {
  EXPECT_EQ(held_within(NaN, -1.0, 1.0), 0);
  EXPECT_EQ(held_within(INF, -1.0, 1.0), 1);
  EXPECT_EQ(held_within(-INF, -1.0, 1.0), -1);
  EXPECT_EQ(held_within(int64_t(INT64_MIN), int64_t(-1), int64_t(1)), -1);
}

// Shares round down, so 0.999 of 1 is 99 and not 100. With a whole of 0 the sign of the part
// decides: 1 gives 100, while 0 and -1 give 0. Undefined shares such as INF of INF give 0.
TEST(PercentOf, WholeSharesHeldWithinZeroToOneHundred) {
  struct Case {
    double part, whole;
    int expected;
  };
  const Case cases[] = {
      {0, 4, 0},        {1, 4, 25},        {0.999, 1, 99},   {4, 4, 100},     {5, 4, 100},
      {-1e300, 1, 0},   {1e300, 1e-300, 100}, {-1, 4, 0},    {0, 0, 0},       {1, 0, 100},
      {-1, 0, 0},       {NaN, 4, 0},       {4, NaN, 0},      {INF, INF, 0},   {INF, 1, 100},
      {1, INF, 0},      {-2, -4, 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(percent_of(c.part, c.whole), c.expected) << c.part << " of " << c.whole;
}

TEST(OneDecimal, WrittenTheSameEverywhere) {
  EXPECT_EQ(one_decimal(2.06), "2.1");
  EXPECT_EQ(one_decimal(-7), "-7.0");
  EXPECT_EQ(one_decimal(2147483647.0), "2147483647.0");
  EXPECT_EQ(one_decimal(1e20), "100000000000000000000.0");
  // The count is a minus sign, 309 digits, the point and one decimal: 1 + 309 + 1 + 1 = 312.
  EXPECT_EQ(one_decimal(-1.7976931348623157e308).size(), 312u) << "the longest text still fits";
}

// A node whose right-click handler leaves "test:answer" in the hand, and one without.
TestOptions clickable() {
  TestOptions o;
  o.load = [](Server& s) {
    NodeDef clickable;
    clickable.on_rightclick = [](Pos, const Node&, ObjectRef, ItemStack, const PointedThing&) {
      return ItemStack("test:answer");
    };
    s.content().register_node("test:clickable", clickable);
    s.content().register_node("test:plain", NodeDef{});
    s.content().register_craftitem("test:answer", ItemDef{});
    s.content().register_craftitem("test:held", ItemDef{});
  };
  return o;
}

// A returned stack means the handler took the click and is what the hand holds next. An empty
// optional means no handler was asked, as for a plain node, for pointing at nothing or for a
// sneaking player.
TEST(RightclickPointedNode, TheHandlerGetsTheClickUnlessThePlayerSneaks) {
  TestServer s(clickable());
  auto sam = s.join("sam");
  s.set_node({0, 0, 0}, "test:clickable");
  s.set_node({1, 0, 0}, "test:plain");
  const ItemStack held("test:held");
  const PointedThing at_clickable = PointedThing::node({0, 0, 0}, {0, 1, 0});
  const PointedThing at_plain = PointedThing::node({1, 0, 0}, {1, 1, 0});

  std::optional<ItemStack> answer = rightclick_pointed_node(s.server(), sam.ref(), held, at_clickable);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->name(), "test:answer");
  EXPECT_FALSE(rightclick_pointed_node(s.server(), sam.ref(), held, at_plain));
  EXPECT_FALSE(rightclick_pointed_node(s.server(), sam.ref(), held, PointedThing{}));
  // Without a clicker (a machine placing) the handler is asked too.
  EXPECT_TRUE(rightclick_pointed_node(s.server(), ObjectRef{}, held, at_clickable));
  // Sneaking comes last because it changes the player for the calls after it; the same click was
  // answered above.
  sam.sneak();
  EXPECT_FALSE(rightclick_pointed_node(s.server(), sam.ref(), held, at_clickable));
}

}  // namespace
}  // namespace engine
