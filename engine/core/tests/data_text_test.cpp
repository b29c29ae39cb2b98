/*
 * Pins down the exact bytes that the text helpers append: quoted strings in three escape styles,
 * numbers, and UTF-8 sequences.
 */
#include "engine/core/data_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace engine {
namespace {

using namespace std::string_literals;

TEST(DataText, QuotedStringsPerStyle) {
  // The s suffix keeps the text going past its embedded NUL. The last two bytes are UTF-8 and must
  // come through unescaped in all three styles, while 0x7f stays raw in the Json style alone.
  const std::string text = "a\"b\\c\n\r\t\x01\b\f\x1f\x7f\0z\xc3\xa9"s;
  struct Case {
    ControlEscape style;
    std::string quoted;
  };
  const Case cases[] = {
      {ControlEscape::Decimal, "\"a\\\"b\\\\c\\n\\r\\t\\001\\008\\012\\031\\127\\000z\xc3\xa9\""},
      {ControlEscape::Hex, "\"a\\\"b\\\\c\\n\\r\\t\\x01\\x08\\x0c\\x1f\\x7f\\x00z\xc3\xa9\""},
      {ControlEscape::Json, "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\b\\f\\u001f\x7f\\u0000z\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    std::string out = "x=";
    append_quoted(out, text, c.style);
    EXPECT_EQ(out, "x=" + c.quoted) << int(c.style);
  }
  std::string empty;
  append_quoted(empty, "", ControlEscape::Json);
  EXPECT_EQ(empty, "\"\"");
}

TEST(DataText, Numbers) {
  struct Case {
    double v;
    const char* text;
  };
  // Negative zero loses its sign here, and 1.0 / 3 gets the digits needed to read back as the same
  // double.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {100000, "100000"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "1e+20"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_data_number(out, c.v);
    EXPECT_EQ(out, c.text) << c.v;
  }
}

TEST(DataText, HexDigitsAndUtf8) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
  EXPECT_EQ(hex_digit_value('/'), -1);
  std::string out;
  // These code points need 1, 2, 3, 4 and 4 bytes; 0x10FFFF is the highest Unicode has.
  for (uint32_t cp : {0x41u, 0xE9u, 0x263Au, 0x1F600u, 0x10FFFFu}) append_utf8(out, cp);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x98\xba\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
}

}  // namespace
}  // namespace engine
