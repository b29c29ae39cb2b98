/*
 * Checks the record notation, a data-only subset of Lua table syntax, in both directions. Values
 * are written by serialize_record and read back by deserialize_record, where they must compare
 * equal; tables of fixed texts then pin down the exact output, the accepted spellings and the
 * message for each refused construct. Later tests cover error positions, number keys arriving in
 * any order, and the options that bound size and depth or let infinities in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/record_text.h"

namespace engine {
namespace {

using namespace std::string_literals;

// Builds nested tables, lists and quoted text in one value. The round trip test uses it as a
// realistic case, and the separator test relies on it having exactly two entries.
Value sample_entries() {
  // Two region entries of the shape the world editor writes.
  Value meta = Value::table();
  meta["fields"]["infotext"] = "Chest \"owned\" by sam";
  meta["inventory"]["main"] = Value::list({"default:stone 5", "", "default:pick_steel 1 300"});
  Value a = Value::record({{"x", 0}, {"y", 0}, {"z", 0}, {"name", "default:chest"}});
  a["param2"] = 3;
  a["meta"] = meta;
  Value b = Value::record({{"x", 1}, {"y", 2}, {"z", 3}, {"name", "default:stone"}});
  return Value::list({a, b});
}

TEST(RecordText, RoundTrips) {
  Value holes = Value::table();
  holes.push_back(1);
  holes.push_back(Value());
  holes.push_back(3);
  // Mixes keys that cannot be written as bare names, such as a blank inside, a leading digit or an
  // empty text, with number keys that lie outside a list: a fraction, a negative, zero, and 100
  // with nothing before it.
  Value keys = Value::table();
  keys.set("two words", 1);
  keys.set("end", 2);  // a reserved word cannot be a bare key
  keys.set("1abc", 3);
  keys.set("", 4);
  keys.set_key(Value(2.5), "half");
  keys.set_key(Value(-1), "minus");
  keys.set_key(Value(0), "zero");
  keys.set_key(Value(100), "far");
  Value deep = Value::table();
  {
    Value* cur = &deep;
    // Each step goes one table further down, creating it through operator[]. A hundred levels stay
    // below the reader's default limit of 128.
    for (int i = 0; i < 100; ++i) cur = &(*cur)["next"];
    *cur = "bottom";
  }
  struct Case {
    const char* name;
    Value value;
  };
  // The numbers around 2^53 are where doubles stop holding every whole number, so a writer that
  // drops digits shows up there. In "digit after control byte" the literal is split because C++
  // would otherwise read \x0123 as one escape; the written text faces the same trap, as a
  // shortened decimal escape would swallow the 2 and 3 that follow.
  const Case cases[] = {
      {"nil", Value()},
      {"true", Value(true)},
      {"false", Value(false)},
      {"zero", Value(0)},
      {"negative fraction", Value(-0.5)},
      {"third", Value(1.0 / 3)},
      {"tiny", Value(-1e-300)},
      {"huge", Value(1e300)},
      {"2^53", Value(9007199254740992.0)},
      {"2^53 + 2", Value(9007199254740994.0)},
      {"large whole", Value(123456789012345678.0)},
      {"smallest denormal", Value(std::numeric_limits<double>::denorm_min())},
      {"plain text", Value("default:stone")},
      {"escapes", Value("q\" b\\ n\n r\r t\t nul\0 bell\a del\x7f end"s)},
      {"digit after control byte", Value(std::string("\x01" "23"))},
      {"utf8", Value("h\xc3\xa9llo \xe2\x9c\x93")},
      {"raw high bytes", Value("\xff\xfe")},
      {"empty table", Value::table()},
      {"list", Value::list({1, "two", 3.5, true})},
      {"holes", holes},
      {"keys", keys},
      {"entries", sample_entries()},
      {"deep", deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = serialize_record(c.value);
    // rfind with position 0 can match at the start alone, so this tests for the prefix.
    EXPECT_EQ(text.rfind("return ", 0), 0u);
    ParseError err;
    auto back = deserialize_record(text, &err);
    ASSERT_TRUE(back.has_value()) << err.to_string() << "\n" << text;
    EXPECT_EQ(*back, c.value) << text;
    if (c.value.is_number()) {
      // Exact: the same bits, not merely a close value.
      EXPECT_EQ(back->as_number(), c.value.as_number());
      // Needed besides the comparison above because 0 and -0 compare equal.
      EXPECT_EQ(std::signbit(back->as_number()), std::signbit(c.value.as_number()));
    }
  }
}

TEST(RecordText, WritesTheDocumentedForm) {
  struct Case {
    Value value;
    const char* text;
  };
  // Set in scrambled order on purpose. The expected text has the list elements first without keys,
  // then number keys ascending (-3, 10), then text keys sorted, with brackets just where a key is
  // not a plain name.
  Value mixed = Value::list({1, 2});
  mixed.set("zeta", "z");
  mixed.set("alpha", true);
  mixed.set("two words", 0.25);
  mixed.set_key(Value(10), "ten");
  mixed.set_key(Value(-3), "neg");
  // Negative zero keeps its sign in this notation. Infinity has no literal, so it is written as
  // 1e9999, a number too large for a double, which the reader turns back into infinity when
  // allow_non_finite is set.
  const Case cases[] = {
      {Value::list({1, 2, 3}), "return {1, 2, 3}"},
      {Value::table(), "return {}"},
      {mixed,
       "return {1, 2, [-3] = \"neg\", [10] = \"ten\", alpha = true, [\"two words\"] = 0.25, "
       "zeta = \"z\"}"},
      {Value(4.85), "return 4.85"},
      {Value(-0.0), "return -0"},
      {Value(1e20), "return 1e+20"},
      {Value(std::numeric_limits<double>::infinity()), "return 1e9999"},
      {Value(std::string("a\x01z\"\\", 5)), "return \"a\\001z\\\"\\\\\""},
      {Value::list({Value::record({{"x", 1}}), Value::record({{"x", 2}})}),
       "return {{x = 1}, {x = 2}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_record(c.value), c.text);

  // The order of the keyed part does not depend on the order of insertion.
  Value a = Value::table(), b = Value::table();
  for (const char* k : {"b", "a", "c"}) a.set(k, k);
  for (const char* k : {"c", "b", "a"}) b.set(k, k);
  EXPECT_EQ(serialize_record(a), serialize_record(b));
}

// A NaN is left out both as a field and as a list element, so of the three values set here just b
// remains.
TEST(RecordText, NanIsDroppedNotWrittenAsCode) {
  Value v = Value::table();
  v.set("a", std::nan(""));
  v.set("b", 1);
  v.push_back(std::nan(""));
  EXPECT_EQ(serialize_record(v), "return {b = 1}");
}

TEST(RecordText, ConsecutiveRecordsMeetAsClosingCommaOpening) {
  // Splitting a long region text relies on "}, {" between entries and nowhere inside one.
  std::string text = serialize_record(sample_entries());
  size_t first = text.find("}, {");
  ASSERT_NE(first, std::string::npos);
  // Two entries must give one separator. Searching on from first + 1 finds a second one anywhere
  // later, for instance between tables inside an entry, which would make a splitter cut in the
  // wrong place.
  EXPECT_EQ(text.find("}, {", first + 1), std::string::npos);
  EXPECT_EQ(text.rfind("return {", 0), 0u);
  EXPECT_EQ(text.back(), '}');
}

TEST(RecordText, ReadsTheNotation) {
  struct Case {
    const char* text;
    Value expected;
  };
  // The leading "return" is optional, and commas and semicolons both separate. 0x1p4 is 1 times
  // 2^4, so 16. In the long escape case \65 and \x41 are both "A", \z skips the blanks after it,
  // and \0009 is a NUL followed by the digit 9, three digits being the most a decimal escape
  // takes; that makes 13 bytes. A line break right after [[ is not part of the text.
  const Case cases[] = {
      {"return {}", Value::table()},
      {"{a=1,b=2;c=3,}", Value::record({{"a", 1}, {"b", 2}, {"c", 3}})},
      {"  return\n{ [\"k\"] = 'v' ; }", Value::record({{"k", "v"}})},
      {"return {0x10, -0x1, 0XfF, 1e2, .5, 5., -  3, 1E-2, 2e+1, 0x1p4}",
       Value::list({16, -1, 255, 100, 0.5, 5, -3, 0.01, 20, 16})},
      {"return 1e-400", Value(0)},
      {"return \"\\65\\x41\\u{263A}\\z   x\\\nq\\'\\\"\\\\\\0009\"",
       Value(std::string("AA\xe2\x98\xba" "x\nq'\"\\\0" "9", 13))},
      {"return 'single \"quoted\"'", Value("single \"quoted\"")},
      {"return [[\nline1\nline2]]", Value("line1\nline2")},
      {"return [==[a]]b]==]", Value("a]]b")},
      {"return { -- comment\n 1, --[[ long\n comment ]] 2 } -- after", Value::list({1, 2})},
      {"return true", Value(true)},
      {"return nil", Value()},
      {"return 5;", Value(5)},
      {"{[1]=\"a\", [2]=\"b\"}", Value::list({"a", "b"})},
      {"{[2]=\"b\", [1]=\"a\"}", Value::list({"a", "b"})},
      {"{1, nil, 3}", [] {
         // The nil still uses up position 2, so the last value belongs to key 3 and does not move
         // up.
         Value v = Value::table();
         v.set_key(Value(1), 1);
         v.set_key(Value(3), 3);
         return v;
       }()},
      {"{a = nil, b = 1}", Value::record({{"b", 1}})},
      {"{a = 1, a = 2}", Value::record({{"a", 2}})},
      {"{[-0] = 'z'}", Value::record({{0, "z"}})},
      {"{nested = {deeper = {\"x\"}}}",
       Value::record({{"nested", Value::record({{"deeper", Value::list({"x"})}})}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParseError err;
    auto v = deserialize_record(c.text, &err);
    ASSERT_TRUE(v.has_value()) << err.to_string();
    EXPECT_EQ(*v, c.expected) << serialize_record(*v);
  }
}

TEST(RecordText, RefusesEverythingButData) {
  struct Case {
    std::string text;
    const char* message;  // part of the error
  };
  // Anything that would need evaluating is refused by name, including a call without parentheses
  // such as print 'x'. The escape \300 fails because a byte ends at 255. The last two cases go
  // beyond 128 levels, one by a little and one by far, so the limit has to stop the reader before
  // the stack runs out.
  const Case cases[] = {
      {"", "value was expected"},
      {"return", "value was expected"},
      {"returnx", "variables are not allowed"},
      {"return {", "end of text"},
      {"return {1, 2", "end of text"},
      {"return {a = ", "value was expected"},
      {"return {1}}", "unexpected '}'"},
      {"{1} {2}", "unexpected '{'"},
      {"return os.execute(\"x\")", "variables are not allowed ('os')"},
      {"return execute(\"x\")", "function calls are not allowed"},
      {"return print 'x'", "function calls are not allowed"},
      {"{a = b}", "variables are not allowed ('b')"},
      {"{f()}", "function calls are not allowed"},
      {"{1 .. 2}", "concatenation is not allowed"},
      {"{\"a\" .. \"b\"}", "concatenation is not allowed"},
      {"{1 + 2}", "operators are not allowed"},
      {"{2 * 3}", "operators are not allowed"},
      {"{#x}", "unexpected '#'"},
      {"return -x", "only a number may follow"},
      {"return -'5'", "only a number may follow"},
      {"{function() end}", "functions are not allowed"},
      {"{x = function() return 1 end}", "functions are not allowed"},
      {"return (1)", "expressions are not allowed"},
      {"{1}[1]", "indexing is not allowed"},
      {"{a = 1}:f()", "method calls are not allowed"},
      {"{[{}] = 1}", "keys must be texts or numbers"},
      {"{[true] = 1}", "keys must be texts or numbers"},
      {"{[nil] = 1}", "keys must be texts or numbers"},
      {"{[1] 2}", "'=' expected"},
      {"{[1 = 2}", "']' expected"},
      {"{end = 1}", "unexpected 'end'"},
      {"{x = 1 y = 2}", "unexpected 'y'"},
      {"local t = {}", "unexpected 'local'"},
      {"return 1e999", "number out of range"},
      {"return -1e400", "number out of range"},
      {"return 0x1p99999", "number out of range"},
      {"return 12abc", "malformed number"},
      {"return 1.2.3", "malformed number"},
      {"return 0x", "malformed number"},
      {"return 1e", "malformed number"},
      {"return \"abc", "unfinished text"},
      {"return 'a\nb'", "unfinished text"},
      {"return \"\\q\"", "invalid escape"},
      {"return \"\\300\"", "decimal escape too large"},
      {"return \"\\x4\"", "two hexadecimal digits"},
      {"return \"\\u{110000}\"", "too large"},
      {"return [[abc", "unfinished long"},
      {"return 1 --[[ never closed", "unfinished long"},
      {std::string("return {") + std::string(129, '{') + std::string(130, '}'),
       "nested deeper than 128"},
      {std::string(1000000, '{'), "nested deeper than 128"},
  };
  for (const auto& c : cases) {
    // Shortened so that the million-brace case does not flood a failure report.
    SCOPED_TRACE(c.text.substr(0, 60));
    ParseError err;
    auto v = deserialize_record(c.text, &err);
    EXPECT_FALSE(v.has_value());
    EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
  }
}

TEST(RecordText, ReportsWhereItFailed) {
  ParseError err;
  EXPECT_FALSE(deserialize_record("return {\n  1,\n  x\n}", &err).has_value());
  EXPECT_EQ(err.line, 3);
  EXPECT_EQ(err.column, 3);
  // Offsets count bytes from 0, lines and columns from 1. The first line takes 9 bytes with its
  // break and the second 5, so the third starts at 14 and its x, after two blanks, is at 16.
  EXPECT_EQ(err.offset, 16u);
  EXPECT_EQ(err.to_string(), "line 3, column 3: variables are not allowed ('x')");
}

TEST(RecordText, NumberKeysInAnyOrderBecomeTheList) {
  // 100,000 keys in descending order all join the list when the last one, [1], arrives; the
  // same keys ascending, and with every other key missing, stay where they belong.
  constexpr int kKeys = 100000;
  // Values count up from 0 in both runs while the keys run either way. Descending, key 100000 gets
  // value 0 and key 1 gets 99999, which is why the expected first and last elements swap.
  for (bool descending : {true, false}) {
    std::string text = "return {";
    for (int i = 0; i < kKeys; ++i)
      text += "[" + std::to_string(descending ? kKeys - i : i + 1) + "]=" + std::to_string(i) + ",";
    text += "}";
    ParseError err;
    auto v = deserialize_record(text, &err);
    ASSERT_TRUE(v.has_value()) << err.to_string();
    ASSERT_EQ(v->size(), size_t(kKeys));
    // No key may be left behind in the keyed part once the list is complete.
    EXPECT_EQ(v->field_count(), 0u);
    EXPECT_EQ(v->at(0).as_int(), descending ? kKeys - 1 : 0);
    EXPECT_EQ(v->at(kKeys - 1).as_int(), descending ? 0 : kKeys - 1);
  }
  std::string sparse = "return {";
  // Just the even keys from 100000 down to 2 are written. Without key 1 no list can begin, so all
  // 50,000 remain fields.
  for (int i = kKeys; i >= 2; i -= 2) sparse += "[" + std::to_string(i) + "]=1,";
  sparse += "}";
  auto v = deserialize_record(sparse);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->size(), 0u);
  EXPECT_EQ(v->field_count(), size_t(kKeys / 2));
}

TEST(RecordText, OptionsBoundTheInput) {
  ParseError err;
  RecordReadOptions small;
  // "return {1}" is exactly 10 bytes and still passes; one more digit makes 11 and is refused.
  small.max_size = 10;
  EXPECT_TRUE(deserialize_record("return {1}", &err, small).has_value());
  EXPECT_FALSE(deserialize_record("return {12}", &err, small).has_value());
  EXPECT_NE(err.message.find("larger than 10 bytes"), std::string::npos);

  RecordReadOptions shallow;
  // Depth counts open tables: {{1}} reaches 2, {{{1}}} reaches 3.
  shallow.max_depth = 2;
  EXPECT_TRUE(deserialize_record("{{1}}", &err, shallow).has_value());
  EXPECT_FALSE(deserialize_record("{{{1}}}", &err, shallow).has_value());

  // Exactly the default bound is accepted.
  std::string at_bound = std::string(128, '{') + std::string(128, '}');
  EXPECT_TRUE(deserialize_record(at_bound, &err).has_value()) << err.to_string();

  // With this option a number beyond the double range becomes an infinity of its sign instead of
  // the "number out of range" error, so what serialize_record writes for infinity can be read
  // back.
  RecordReadOptions lenient;
  lenient.allow_non_finite = true;
  auto inf = deserialize_record("return {-1e999, 1e9999}", &err, lenient);
  ASSERT_TRUE(inf.has_value());
  EXPECT_EQ(inf->at(0).as_number(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(inf->at(1).as_number(), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace engine
