/*
 * Checks the free text functions: number and position formatting with the matching parsers,
 * splitting and trimming, UTF-8 handling, and the escape sequences used in forms and coloured
 * text. The tests are independent of each other and mostly run tables of input and expected
 * output. Where a function has a counterpart, such as escaping and unescaping, the pair is also
 * run back to back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/text.h"

namespace engine {
namespace {

TEST(Text, FormatNumber) {
  struct Case {
    double v;
    const char* text;
  };
  // Results are rounded to 14 significant digits, which turns 0.1 + 0.2 into "0.3" and ends 2/3 in
  // a 7. Plain notation still holds for 1e20, while 1e21 and 1.5e-25 switch to an exponent.
  // Negative zero loses its sign.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {4.25, "4.25"},
      {4.85, "4.85"},
      {7.5, "7.5"},
      {-0.5, "-0.5"},
      {-12, "-12"},
      {1e15, "1000000000000000"},
      {1.0 / 3, "0.33333333333333"},
      {2.0 / 3, "0.66666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456.789, "123456.789"},
      {0.00001, "0.00001"},
      {-1234.5e-10, "-0.00000012345"},
      {1e20 + 0.0, "100000000000000000000"},
      {1e21, "1e21"},
      {1.5e-25, "1.5e-25"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {NAN, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.v), c.text) << c.v;
}

TEST(Text, Positions) {
  EXPECT_EQ(pos_to_string(Pos{1, -2, 3}), "(1,-2,3)");
  EXPECT_EQ(pos_to_string(Vec3{1.5, -0.25, 3}), "(1.5,-0.25,3)");
  // The second argument is the number of decimals. Zeros left at the end are dropped, so -3.04
  // becomes "-3", and -0.4 rounded to none gives "0" without a minus sign.
  EXPECT_EQ(pos_to_string(Vec3{1.26, 2, -3.04}, 1), "(1.3,2,-3)");
  EXPECT_EQ(pos_to_string(Vec3{0.4, -0.4, 2.6}, 0), "(0,0,3)");

  struct Good {
    const char* text;
    Vec3 v;
  };
  // Parentheses are optional, and a comma, blanks or both may separate the coordinates.
  const Good good[] = {
      {"(1,2,3)", {1, 2, 3}},
      {"1,2,3", {1, 2, 3}},
      {"1 2 3", {1, 2, 3}},
      {" ( 1.5 , -2 , 3e2 ) ", {1.5, -2, 300}},
      {"-1,+2,\t3", {-1, 2, 3}},
      {"1, 2 ,3", {1, 2, 3}},
  };
  for (const auto& g : good) {
    auto v = parse_pos(g.text);
    ASSERT_TRUE(v.has_value()) << g.text;
    EXPECT_EQ(*v, g.v) << g.text;
  }
  // Parentheses must come as a pair, and exactly three finite numbers are required. The 3e9 case
  // is finite but still refused, so coordinates are limited in size too.
  const char* bad[] = {"",       "()",        "1,2",      "1,2,3,4",   "1,,2,3", "(1,2,3",
                       "1,2,3)", "a,b,c",     "1,2,x",    "1,2,nan",   "1,2,inf", "1,2,1e999",
                       "1;2;3",  "3e9,0,0",   "1.2.3,4,5", "(1,2,3) 4"};
  for (const char* b : bad) EXPECT_FALSE(parse_pos(b).has_value()) << b;

  // Node positions must be whole numbers that fit 32 bits: 2147483647 is accepted, one more is
  // not.
  EXPECT_EQ(parse_node_pos("(-5,0,7)"), (Pos{-5, 0, 7}));
  EXPECT_EQ(parse_node_pos("-2147483648,2147483647,0"), (Pos{INT32_MIN, INT32_MAX, 0}));
  EXPECT_FALSE(parse_node_pos("1.5,2,3").has_value());
  EXPECT_FALSE(parse_node_pos("2147483648,0,0").has_value());
}

TEST(Text, Split) {
  struct Case {
    const char* text;
    const char* sep;
    bool include_empty;
    int max_splits;
    bool pattern;
    std::vector<std::string> expected;
  };
  // A max_splits of -1 means no limit. Once the limit is reached the remainder is kept as it
  // stands, so one split of "a,b,,c" leaves "b,,c". An empty separator, or a pattern that matches
  // only nothing, such as "x*" here, leaves the text whole.
  const Case cases[] = {
      {"a,b,,c", ",", false, -1, false, {"a", "b", "c"}},
      {"a,b,,c", ",", true, -1, false, {"a", "b", "", "c"}},
      {",a,", ",", true, -1, false, {"", "a", ""}},
      {"a,b,,c", ",", false, 1, false, {"a", "b,,c"}},
      {"a,b,c", ",", false, 0, false, {"a,b,c"}},
      {"a::b::c", "::", false, -1, false, {"a", "b", "c"}},
      {"", ",", false, -1, false, {}},
      {"", ",", true, -1, false, {""}},
      {"abc", "", false, -1, false, {"abc"}},
      {"a  b   c", " +", false, -1, true, {"a", "b", "c"}},
      {"a1b22c", "[0-9]+", false, 1, true, {"a", "b22c"}},
      {"abc", "x*", false, -1, true, {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sep);
    EXPECT_EQ(split(c.text, c.sep, c.include_empty, c.max_splits, c.pattern), c.expected);
  }
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(trim(" \t x y \r\n"), "x y");
  // Only ASCII letters change; the two bytes of the accented capital pass through untouched.
  EXPECT_EQ(to_lower("MiXeD 123 \xc3\x89"), "mixed 123 \xc3\x89");
  // Replaced text is not searched again, or a replacement that contains the search text would
  // never finish.
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(parse_int(" 42 "), 42);
  EXPECT_FALSE(parse_int("4 2").has_value());
  EXPECT_FALSE(parse_double("inf").has_value());
}

TEST(Text, Utf8) {
  struct Cut {
    std::string text;
    size_t max;
    std::string expected;
  };
  // The limit counts bytes, and a character that does not fit whole is left out, so the three-byte
  // sign cut at 2 gives an empty text. The literals are split before "a" because a hex escape
  // would otherwise take it as another digit.
  const Cut cuts[] = {
      {"h\xc3\xa9llo", 1, "h"},
      {"h\xc3\xa9llo", 2, "h"},  // would split the two-byte é
      {"h\xc3\xa9llo", 3, "h\xc3\xa9"},
      {"\xe2\x82\xac", 2, ""},  // €
      {"\xe2\x82\xac" "a", 3, "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80" "a", 3, ""},
      {"\xf0\x9f\x98\x80" "a", 4, "\xf0\x9f\x98\x80"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"abc", 0, ""},
  };
  for (const auto& c : cuts) {
    std::string out = utf8_truncate(c.text, c.max);
    EXPECT_EQ(out, c.expected) << c.text << " " << c.max;
    EXPECT_TRUE(is_valid_utf8(out));
  }
  struct Check {
    std::string text;
    bool valid;
  };
  const Check checks[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},              // overlong "/"
      {"\xe0\x80\xaf", false},          // overlong, three bytes
      {"\xed\xa0\x80", false},          // surrogate
      {"\xf4\x90\x80\x80", false},      // past U+10FFFF
      {"\xe2\x82", false},              // cut short
      {"\x80", false},                  // stray continuation byte
      {"\xf4\x8f\xbf\xbf", true},       // U+10FFFF
  };
  for (const auto& c : checks) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  // Counts characters, not bytes: one, two and three bytes make 3.
  EXPECT_EQ(utf8_length("h\xc3\xa9\xe2\x82\xac"), 3u);
}

TEST(Text, FormEscaping) {
  // The text holds a backslash of its own, which must be doubled, or unescaping could not tell it
  // from an added one.
  std::string raw = "a[b]c;d,e\\f$g";
  EXPECT_EQ(formspec_escape(raw), "a\\[b\\]c\\;d\\,e\\\\f\\$g");
  EXPECT_EQ(formspec_unescape(formspec_escape(raw)), raw);
  EXPECT_EQ(formspec_escape("plain text"), "plain text");
}

TEST(Text, ColourAndControlEscapes) {
  EXPECT_EQ(get_color_escape_sequence("#f00"), "\x1b(c@#f00)");
  // The colour is repeated after the line break, so each line carries its own, and the end
  // switches back to white.
  EXPECT_EQ(colorize("#f00", "a\nb"), "\x1b(c@#f00)a\n\x1b(c@#f00)b\x1b(c@#ffffff)");
  struct Case {
    std::string text;
    std::string stripped;
    std::string colorless;
  };
  // The second column drops all escapes, the third only the colour groups that start with "c@". A
  // group that is never closed runs to the end of the text.
  const Case cases[] = {
      {colorize("red", "hi"), "hi", "hi"},
      {"\x1b(T@default)Stone\x1b" "E", "Stone", "\x1b(T@default)Stone\x1b" "E"},
      {"\x1b(c@red)a\x1b(b@blue)b\x1b" "Fc", "abc", "a\x1b(b@blue)b\x1b" "Fc"},
      {"tail\x1b", "tail", "tail\x1b"},
      {"open\x1b(c@red", "open", "open"},
      {"a\x1b(T@x\\)y)b", "ab", "a\x1b(T@x\\)y)b"},  // "\)" does not end the group
      {"no escapes", "no escapes", "no escapes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_escapes(c.text), c.stripped);
    EXPECT_EQ(strip_colors(c.text), c.colorless);
  }
  // Line break, tab and carriage return get their short forms; other control bytes become \x and
  // two hex digits.
  EXPECT_EQ(escape_control_chars("a\nb\x1b" "c\x7f\td\r\x01"), "a\\nb\\x1bc\\x7f\\td\\r\\x01");
  EXPECT_EQ(escape_control_chars("h\xc3\xa9"), "h\xc3\xa9");
}

}  // namespace
}  // namespace engine
