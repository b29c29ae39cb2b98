/*
 * Checks the JSON writer and reader against each other and separately. Values go through
 * write_json and parse_json and must come back equal, then fixed texts pin down the written form
 * and what the reader accepts. Refusals are checked on both sides: the writer has to give a
 * reason, and the reader has to fill a ParseError with a fitting message and position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/json.h"

namespace engine {
namespace {

TEST(Json, RoundTrips) {
  Value obj = Value::table();
  obj["name"] = "sam";
  obj["list"] = Value::list({1, -2.5, true, "x"});
  obj["nested"]["deeper"] = Value::list({Value::table(), "\xe2\x9c\x93"});
  // A nil between two elements must keep its place, so that 3 is still the third element after the
  // round trip.
  Value holes = Value::table();
  holes.push_back(1);
  holes.push_back(Value());
  holes.push_back(3);
  const Value cases[] = {
      Value(),          Value(true),       Value(0),           Value(1.0 / 3),
      Value(-1e-300),   Value(1e300),      Value("q\" b\\ \n\t\x01 \xc3\xa9"),
      Value::table(),   Value::list({1, 2}), obj,              holes,
  };
  for (const auto& v : cases) {
    // Both layouts have to read back to the same value, so indentation may not change any content.
    for (bool styled : {false, true}) {
      auto text = write_json(v, styled);
      ASSERT_TRUE(text.has_value());
      ParseError err;
      auto back = parse_json(*text, &err);
      ASSERT_TRUE(back.has_value()) << err.to_string() << "\n" << *text;
      EXPECT_EQ(*back, v) << *text;
    }
  }
}

TEST(Json, WritesTheDocumentedForm) {
  Value obj = Value::table();
  obj["b"] = Value::list({true, Value(), "x"});
  obj["a"] = 1;
  // Member "b" was set first, yet "a" is written first: the output follows key order, not
  // insertion order.
  EXPECT_EQ(*write_json(obj), R"({"a":1,"b":[true,null,"x"]})");
  EXPECT_EQ(*write_json(obj, true), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    \"x\"\n  ]\n}");
  // An empty table does not tell whether it was meant as a list or a record; the writer settles on
  // the list form.
  EXPECT_EQ(*write_json(Value::table()), "[]");
  EXPECT_EQ(*write_json(Value("\x01\x1f")), R"("\u0001\u001f")");

  // A table with both parts: the list elements become the members "1".."n".
  Value mixed = Value::list({"first", "second"});
  mixed.set("z", 0.5);
  // The number key 7 turns into the member name "7", since JSON names are texts. Reading this
  // output back would therefore give text keys, not the list and number key it came from.
  mixed.set_key(Value(7), "seven");
  EXPECT_EQ(*write_json(mixed), R"({"1":"first","2":"second","7":"seven","z":0.5})");
}

TEST(Json, WriterRefusesWhatJsonCannotHold) {
  // The list element would be written as member "1", the same name as the text key set next, so
  // one of the two values would be lost.
  Value collide = Value::list({"x"});
  collide.set("1", "y");
  Value bad_key = Value::table();
  bad_key.set("\xff", 1);
  // The other cases are numbers JSON has no notation for, bytes that are not UTF-8 in a value or a
  // key, and an infinity two lists deep, which shows that the refusal travels up from nested
  // values.
  const Value cases[] = {Value(std::nan("")), Value(HUGE_VAL), Value("\xc3"), collide, bad_key,
                         Value::list({1, Value::list({-HUGE_VAL})})};
  for (const auto& v : cases) {
    std::string why;
    EXPECT_FALSE(write_json(v, false, &why).has_value());
    EXPECT_FALSE(why.empty());
  }
}

TEST(Json, ReadsStrictly) {
  struct Case {
    const char* text;
    Value expected;
  };
  // Where JSON leaves room, these fix the choice: the last of two equal names wins, a null member
  // is dropped, and a number too small for a double becomes 0. The surrogate pair d83d, de00 joins
  // into the single four-byte character U+1F600.
  const Case cases[] = {
      {" {\"secret\" : \"abc\"} ", Value::record({{"secret", "abc"}})},
      {"[1, -0.5, 2e3, 1E-2, 0]", Value::list({1, -0.5, 2000, 0.01, 0})},
      {"\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\"",
       Value("\xc3\xa9\xf0\x9f\x98\x80/\b\f\n\r\t")},
      {"{\"a\":1,\"a\":2}", Value::record({{"a", 2}})},
      {"{\"a\":null,\"b\":false}", Value::record({{"b", false}})},
      {"{\"1\":\"text key\"}", Value::record({{"1", "text key"}})},
      {"[[[]]]", Value::list({Value::list({Value::table()})})},
      {"1e-400", Value(0)},
      {"null", Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParseError err;
    auto v = parse_json(c.text, &err);
    ASSERT_TRUE(v.has_value()) << err.to_string();
    EXPECT_EQ(*v, c.expected);
  }
  // Object names stay texts even when they look like numbers.
  auto v = parse_json("{\"1\":\"x\"}");
  EXPECT_TRUE(v->get_key(Value(1)).is_nil());
}

TEST(Json, RefusesMalformedText) {
  struct Case {
    std::string text;
    const char* message;
  };
  // In "01" the 0 is already a complete value, so the complaint is about the 1 after it. 129
  // brackets are one more than the depth limit; a million show that nesting is cut off there
  // instead of using up the stack.
  const Case cases[] = {
      {"", "value was expected"},
      {"[1,]", "unexpected ']'"},
      {"{\"a\":1,}", "member name expected"},
      {"{'a':1}", "member name expected"},
      {"{\"a\" 1}", "':' expected"},
      {"[1 2]", "',' or ']' expected"},
      {"[1", "unexpected end"},
      {"01", "text after the value"},
      {"1.", "malformed number"},
      {".5", "unexpected '.'"},
      {"-", "malformed number"},
      {"+1", "unexpected '+'"},
      {"NaN", "unexpected 'N'"},
      {"Infinity", "unexpected 'I'"},
      {"tru", "unexpected 't'"},
      {"1e400", "number out of range"},
      {"-1e400", "number out of range"},
      {"\"\\ud800\"", "high surrogate"},
      {"\"\\ud800\\u0041\"", "high surrogate"},
      {"\"\\udc00\"", "lone low surrogate"},
      {"\"\\u12\"", "four hexadecimal digits"},
      {"\"\\x41\"", "invalid escape"},
      {"\"a\x01\"", "control character"},
      {"\"a\nb\"", "control character"},
      {"\"\xff\"", "not valid UTF-8"},
      {"\"abc", "unfinished string"},
      {"[1] x", "text after the value"},
      {"// c\n1", "unexpected '/'"},
      {std::string(129, '['), "nesting deeper than 128"},
      {std::string(1000000, '['), "nesting deeper than 128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    ParseError err;
    EXPECT_FALSE(parse_json(c.text, &err).has_value());
    EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
  }
  ParseError err;
  JsonReadOptions small;
  // The text "[1,2]" is 5 bytes long, one over this limit.
  small.max_size = 4;
  EXPECT_FALSE(parse_json("[1,2]", &err, small).has_value());
  EXPECT_NE(err.message.find("larger than 4 bytes"), std::string::npos);
  EXPECT_FALSE(parse_json("[\n 1,\n x]", &err).has_value());
  EXPECT_EQ(err.line, 3);
  EXPECT_EQ(err.column, 2);
}

}  // namespace
}  // namespace engine
