/*
 * Checks the functions that read a text as a whole number or a float, and TextFields, which stores
 * such texts by key and offers the same views of them.
 */
#include "engine/core/text_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {
namespace {

TEST(TextFields, NumberViewsOfTexts) {
  constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    int64_t as_int;
    double as_float;
  };
  // The number at the start counts and the rest is ignored. The integer view stops at a point or
  // exponent, so "1e3" is 1 there but 1000 as a float, and beyond the 64-bit range it stays at MAX
  // or MIN.
  const Case cases[] = {
      {"", 0, 0},
      {"42", 42, 42},
      {"-12", -12, -12},
      {"+7", 7, 7},
      {" \t\n 5", 5, 5},
      {"12abc", 12, 12},
      {"2.75", 2, 2.75},
      {"-2.75", -2, -2.75},
      {"1e3", 1, 1000},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"+-5", 0, 0},
      {"- 5", 0, 0},
      {"9223372036854775807", MAX, 9223372036854775807.0},
      {"-9223372036854775808", MIN, -9223372036854775808.0},
      {"99999999999999999999", MAX, 1e20},
      {"-99999999999999999999", MIN, -1e20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_field_int(c.text), c.as_int) << '"' << c.text << '"';
    EXPECT_EQ(text_field_float(c.text), c.as_float) << '"' << c.text << '"';
  }
}

TEST(TextFields, EmptyTextRemovesAndAbsentReadsEmpty) {
  TextFields f;
  EXPECT_EQ(f.get_string("k"), "");
  EXPECT_EQ(f.get_int("k"), 0);
  EXPECT_EQ(f.get_float("k"), 0);
  EXPECT_FALSE(f.contains("k"));

  EXPECT_TRUE(f.set_string("k", "v"));
  EXPECT_FALSE(f.set_string("k", "v"));  // the same text again changes nothing
  EXPECT_TRUE(f.set_string("k", "w"));
  EXPECT_EQ(f.get_string("k"), "w");
  // Storing an empty text is a removal. The result tells whether anything changed, so doing it
  // again below returns false.
  EXPECT_TRUE(f.set_string("k", ""));
  EXPECT_FALSE(f.contains("k"));
  EXPECT_TRUE(f.fields().empty());
  EXPECT_FALSE(f.set_string("k", ""));
  EXPECT_FALSE(f.remove("k"));
}

TEST(TextFields, NumbersReadBackExactly) {
  TextFields f;
  // This is 2^53 + 1 negated, which a double cannot hold, so an integer passed through floating
  // point would come back changed.
  f.set_int("i", -9007199254740993);
  f.set_float("f", 0.1);
  f.set_float("tiny", 5e-324);
  f.set_float("third", 1.0 / 3.0);
  EXPECT_EQ(f.get_string("f"), "0.1");
  EXPECT_EQ(f.get_int("i"), -9007199254740993);
  EXPECT_EQ(f.get_float("f"), 0.1);
  EXPECT_EQ(f.get_float("tiny"), 5e-324);
  EXPECT_EQ(f.get_float("third"), 1.0 / 3.0);
}

}  // namespace
}  // namespace engine
