/*
 * Exercises Settings from three sides: reading line-based text, writing it back, and typed reads
 * that fall back to a default. The table-driven tests give each case a fresh Settings object, so
 * no case depends on what another left behind. The two randomized tests build texts with
 * hostile_text(), send settings through to_text() and parse(), and compare both ends with
 * all_of(). The closing tests read numbers through NumberSetting descriptions and then walk the
 * engine's own table of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/settings_table.h"

namespace engine {
namespace {

TEST(Settings, ParsesLinesCommentsAndMultiLineValues) {
  Settings s;
  std::string err;
  // The first "=" splits a line, so the motd value keeps its second "=" and its "#". Blanks around
  // tnt_radius and the carriage return after 0.5 must not disturb the number reads.
  ASSERT_TRUE(s.parse("# a comment\n"
                      "\n"
                      "enable_tnt = true\n"
                      "  tnt_radius=3  \n"
                      "motd = Hello = world # not a comment\n"
                      "empty =\n"
                      "text = \"\"\"\n"
                      "first line\n"
                      "  # kept as written\n"
                      "\"\"\"\n"
                      "speed = 0.5\r\n",
                      &err))
      << err;
  EXPECT_EQ(s.get_string("enable_tnt"), "true");
  EXPECT_EQ(s.get_int("tnt_radius", 0), 3);
  EXPECT_EQ(s.get_string("motd"), "Hello = world # not a comment");
  EXPECT_TRUE(s.has("empty"));
  // A key with nothing after its "=" is present with an empty value, so the default "def" must not
  // be used.
  EXPECT_EQ(s.get_string("empty", "def"), "");
  // Between the triple quotes nothing is trimmed or taken as a comment, and the line break before
  // the closing quotes is not part of the value.
  EXPECT_EQ(s.get_string("text"), "first line\n  # kept as written");
  EXPECT_EQ(s.get_double("speed", 0), 0.5);
}

TEST(Settings, MalformedTextChangesNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a = 1\nnot a setting\nb = 2\n", "line 2"},
      {"a = 1\n= value\n", "line 2"},
      {"a = 1\ntwo words = x\n", "line 2"},
      {"a = 1\nb = \"\"\"\nnever closed\n", "line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    // Each text begins with a valid "a = 1" before its bad line. A parser that stored settings as
    // it went would turn "old" into "1", so the old value surviving shows that a failed parse
    // takes nothing over.
    s.set("a", "old");
    std::string err;
    EXPECT_FALSE(s.parse(c.text, &err));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(s.get_string("a"), "old");
    EXPECT_FALSE(s.has("b"));
    EXPECT_EQ(s.keys().size(), 1u);
  }
}

TEST(Settings, BooleansAreTriState) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<bool> expected;
  };
  // Letter case and surrounding blanks do not matter. A text that is no boolean word, such as
  // "maybe" or "2", reads like an unset key: nullopt without a default, otherwise the caller's
  // default.
  const Case cases[] = {
      {"true", true},   {"TRUE", true},   {"yes", true},   {"on", true},     {"1", true},
      {"false", false}, {"No", false},    {"off", false},  {"0", false},     {" true ", true},
      {"maybe", std::nullopt}, {"", std::nullopt}, {"2", std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    Settings s;
    if (c.value) s.set("k", c.value);
    EXPECT_EQ(s.get_bool("k"), c.expected);
    EXPECT_EQ(s.get_bool("k", true), c.expected.value_or(true));
    EXPECT_EQ(s.get_bool("k", false), c.expected.value_or(false));
  }
}

TEST(Settings, NumbersFallBackToTheDefault) {
  struct Case {
    const char* value;
    int64_t as_int;
    double as_double;
  };
  // The reads below pass -1 as the default, so -1 in both columns means the whole text was
  // refused: trailing letters, a decimal comma, an empty text, or a number that is not finite. A
  // fraction is cut for the integer read, 3.75 giving 3, while an exponent is honoured, 1e3 giving
  // 1000.
  const Case cases[] = {
      {"42", 42, 42},       {"+5", 5, 5},         {"-7", -7, -7},       {" 8 ", 8, 8},
      {"3.75", 3, 3.75},    {"1e3", 1000, 1000},  {"12abc", -1, -1},    {"", -1, -1},
      {"0,5", -1, -1},      {"inf", -1, -1},      {"nan", -1, -1},      {"1e999", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Settings s;
    s.set("n", c.value);
    EXPECT_EQ(s.get_int("n", -1), c.as_int);
    EXPECT_EQ(s.get_double("n", -1), c.as_double);
  }
  Settings s;
  EXPECT_EQ(s.get_int("missing", 9), 9);
}

TEST(Settings, TextRoundTripsThroughFiles) {
  Settings s;
  s.set("plain", "value");
  // Neither this value nor the next fits a plain "key = value" line: blanks after the "=" are
  // dropped on reading, and a line break would end the setting early.
  s.set("spaces", "  padded  ");
  s.set("lines", "one\ntwo");
  s.set_bool("flag", false);
  s.set_int("count", -12);
  s.set_double("ratio", 0.25);
  EXPECT_EQ(s.get_string("ratio"), "0.25");
  std::string path = ::testing::TempDir() + "/core_settings_test.conf";
  ASSERT_TRUE(s.save_file(path));
  Settings back;
  std::string err;
  ASSERT_TRUE(back.load_file(path, &err)) << err;
  for (const auto& k : s.keys()) EXPECT_EQ(back.get(k), s.get(k)) << k;
  // The loop above only visits the keys of s, so an extra key in back would slip through without
  // comparing the key lists too.
  EXPECT_EQ(back.keys(), s.keys());
  // With the file gone, the same path now serves as the missing file that load_file() has to
  // report by returning false.
  std::filesystem::remove(path);
  EXPECT_FALSE(back.load_file(path, &err));
}

TEST(Settings, MergeAndRemove) {
  Settings base, over;
  base.set("a", "1");
  base.set("b", "2");
  over.set("b", "3");
  over.set("c", "4");
  // On the shared key "b" the merged-in settings win, 2 becoming 3, while "a", which only base
  // has, stays as it was.
  base.merge(over);
  EXPECT_EQ(base.get_string("a"), "1");
  EXPECT_EQ(base.get_string("b"), "3");
  EXPECT_EQ(base.get_string("c"), "4");
  base.remove("a");
  EXPECT_FALSE(base.get("a").has_value());
}

// Keys and values made of the pieces that trouble a line-based file: line breaks, carriage
// returns, blanks at the ends, triple quotes, comment and key characters, NUL and other
// control bytes.
std::string hostile_text(Random& rnd, int max_pieces) {
  static const char* const kPieces[] = {
      "a", "Z", "7", " ", "\t", "\n", "\r", "\r\n", "\"\"\"", "\"", "=", "#", "\\",
      "\v", "\f", "\x01", "\x1b", "\x7f", "\xc3\xa9", "  \"\"\"  ", "key = value"};
  std::string out;
  const int n = int(rnd.next(0, max_pieces));
  // The upper bound is the last index, 20, and not the count of 21 pieces. With n at 0 the text
  // stays empty, which is a wanted case as well.
  for (int i = 0; i < n; ++i) out += kPieces[rnd.next(0, std::size(kPieces) - 1)];
  // A NUL cannot be one of the pieces, because appending a C string stops at its first NUL and
  // would add nothing. The position may equal the size, which inserts at the end and also works on
  // an empty text.
  if (rnd.next(0, 7) == 0) out.insert(out.begin() + long(rnd.next(0, int64_t(out.size()))), '\0');
  return out;
}

// Copies settings into an ordered map so that two objects compare equal whatever order keys()
// gives. The dereference relies on every listed key having a value.
std::map<std::string, std::string> all_of(const Settings& s) {
  std::map<std::string, std::string> out;
  for (const auto& k : s.keys()) out[k] = *s.get(k);
  return out;
}

// Whatever is set reads back from the written text as exactly the same keys and values;
// what could not is refused when it is set, with a reason, and leaves nothing behind.
TEST(Settings, WrittenTextReadsBackExactlyOrTheValueIsRefused) {
  Random rnd(20240611);
  int kept = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Settings s;
    const int entries = int(rnd.next(1, 5));
    for (int i = 0; i < entries; ++i) {
      const std::string key = rnd.next(0, 3) == 0 ? hostile_text(rnd, 3) : "k" + std::to_string(i);
      const std::string value = hostile_text(rnd, 8);
      // Looked up before the set because a hostile key can come up twice in one round. A refused
      // second set must leave the earlier entry in place, not remove it.
      const bool had = s.has(key);
      try {
        s.set(key, value);
        // Reached only if set() did not throw, so each entry is counted exactly once, as kept or
        // as refused.
        ++kept;
        EXPECT_EQ(s.get(key), value);
      } catch (const std::invalid_argument& e) {
        ++refused;
        EXPECT_NE(std::string(e.what()).find("setting"), std::string::npos) << e.what();
        EXPECT_EQ(s.has(key), had);
      }
    }
    const std::string text = s.to_text();
    Settings back;
    std::string err;
    // ASSERT rather than EXPECT: after a failed parse the comparison below would say nothing new,
    // and the first bad text is enough to work from.
    ASSERT_TRUE(back.parse(text, &err)) << err << "\n" << text;
    ASSERT_EQ(all_of(back), all_of(s)) << text;
  }
  // Both sides were exercised.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(refused, 100);
}

// Whatever the reader accepts, the writer writes back to the same settings: a world's files
// never hold a value that cannot be saved again.
TEST(Settings, ReadTextWritesBackToTheSameSettings) {
  Random rnd(7);
  int parsed = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int lines = int(rnd.next(1, 6));
    // Some lines get a key and "=", the others are bare noise, so both accepted and refused texts
    // come up.
    for (int i = 0; i < lines; ++i)
      text += (rnd.next(0, 1) ? "k" + std::to_string(i) + " =" : "") + hostile_text(rnd, 4) +
              (rnd.next(0, 3) == 0 ? "\r\n" : "\n");
    Settings s;
    // A refused text has nothing to write back. The count checked after the loop guards against
    // skipping so many rounds that the test proves nothing.
    if (!s.parse(text)) continue;
    ++parsed;
    Settings back;
    std::string err;
    ASSERT_TRUE(back.parse(s.to_text(), &err)) << err;
    EXPECT_EQ(all_of(back), all_of(s)) << text;
  }
  EXPECT_GT(parsed, 500);
  // Line ends of a multi-line value written with carriage returns read as plain line ends.
  Settings s;
  // The first line ends in two carriage returns, and both must go. If one stayed, the value would
  // be "one\r\ntwo", which set() refuses, and the last check would throw.
  ASSERT_TRUE(s.parse("k = \"\"\"\r\none\r\r\ntwo\r\n\"\"\"\r\n"));
  EXPECT_EQ(s.get("k"), "one\ntwo");
  EXPECT_NO_THROW(s.set("k2", *s.get("k")));
}

TEST(Settings, HostileValuesAreWrittenOrRefused) {
  struct Case {
    const char* what;
    std::string value;
    bool writable;
  };
  // The refusals follow from the multi-line form. A line holding only triple quotes, with or
  // without blanks around them, would be taken for the closing line, and a carriage return at the
  // end of a line would be lost on reading. In the middle of a line both are kept. The NUL case
  // passes its length, 3, because the literal alone would be cut after "a".
  const Case cases[] = {
      {"a line break", "one\ntwo", true},
      {"blanks at both ends", "  padded\t", true},
      {"a carriage return inside a line", "a\rb", true},
      {"a NUL byte", std::string("a\0b", 3), true},
      {"a multi-line value ending in a line break", "one\n", true},
      {"triple quotes inside a line", "say \"\"\"hi\"\"\"", true},
      {"triple quotes alone", "\"\"\"", false},
      {"a line of triple quotes", "one\n\"\"\"\ntwo", false},
      {"a line of triple quotes with blanks", "one\n  \"\"\"\t", false},
      {"a carriage return before a line break", "one\r\ntwo", false},
      {"a carriage return at the end", "one\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // The static check and set() must agree: what it refuses throws below, and what it accepts
    // survives a round trip.
    EXPECT_EQ(Settings::is_writable_value(c.value, &why), c.writable) << why;
    Settings s;
    if (!c.writable) {
      EXPECT_FALSE(why.empty());
      EXPECT_THROW(s.set("k", c.value), std::invalid_argument);
      continue;
    }
    s.set("k", c.value);
    Settings back;
    ASSERT_TRUE(back.parse(s.to_text()));
    EXPECT_EQ(back.get("k"), c.value);
  }
}

TEST(Settings, KeysWithControlCharactersAreRefused) {
  for (const std::string& key : {std::string("a\0b", 3), std::string("a\x01b"),
                                 std::string("a\x7f"), std::string("a\x1b[2J")}) {
    SCOPED_TRACE(key);
    // A bad key has to be stopped on both ways in: parse() fails and names its line, and set()
    // throws.
    EXPECT_FALSE(Settings::is_valid_key(key));
    Settings s;
    std::string err;
    EXPECT_FALSE(s.parse("ok = 1\n" + key + " = 2\n", &err));
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_FALSE(s.has("ok"));  // nothing of a refused text is taken
    EXPECT_THROW(s.set(key, "2"), std::invalid_argument);
  }
  EXPECT_TRUE(Settings::is_valid_key("caf\xc3\xa9"));  // other bytes are the key's own
}

TEST(Settings, NumberSettingsAreHeldToTheirRange) {
  // The values stand for key, default, lowest, highest and, for blocks, a flag that only whole
  // numbers are valid.
  constexpr NumberSetting speed{"speed", 72, 0, 1e6};
  constexpr NumberSetting blocks{"blocks", 4, 0, 16, true};
  struct Case {
    // A reference, so the two settings above must outlive the table of cases.
    const NumberSetting& setting;
    const char* value;  // nullptr: unset
    double read;
    bool valid;  // the console would accept it
  };
  // Reading is more lenient than the validity check. A finite number out of range is clamped,
  // "1e300" to 1e6 and "-3" to 0, and "3.7" blocks are read as 3, yet all of these are invalid. A
  // text that is no finite number gives the default, 72 for speed.
  const Case cases[] = {
      {speed, nullptr, 72, true},   {speed, "10", 10, true},     {speed, "0.5", 0.5, true},
      {speed, "1e300", 1e6, false}, {speed, "-3", 0, false},     {speed, "fast", 72, false},
      {speed, "nan", 72, false},    {speed, "inf", 72, false},   {speed, "1e6", 1e6, true},
      {blocks, "3", 3, true},       {blocks, "3.7", 3, false},   {blocks, "99", 16, false},
      {blocks, "-1", 0, false},     {blocks, "9223372036854775807", 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting.key) + " " + (c.value ? c.value : "(unset)"));
    Settings s;
    if (c.value) s.set(c.setting.key, c.value);
    EXPECT_EQ(s.get_number(c.setting), c.read);
    if (c.value) {
      std::string why;
      EXPECT_EQ(Settings::is_valid_number(c.setting, c.value, &why), c.valid);
      if (!c.valid) {
        EXPECT_NE(why.find(std::string(c.setting.key) + " takes"), std::string::npos);
      }
    }
  }
}

// The engine's table: every default lies in its range, and each key is found.
TEST(Settings, TheEngineTableIsConsistent) {
  // Starts empty so that the first key passes the order check as long as it has a name.
  std::string previous;
  for (const NumberSetting& n : setting::all()) {
    SCOPED_TRACE(std::string(n.key));
    EXPECT_LE(n.min, n.def);
    EXPECT_LE(n.def, n.max);
    EXPECT_LT(previous, std::string(n.key));  // sorted, no key twice
    previous = std::string(n.key);
    // Compares addresses, so find() has to return the table's own entry and not a copy of it.
    EXPECT_EQ(setting::find(n.key), &n);
  }
  EXPECT_EQ(setting::find("no_such_setting"), nullptr);
}

}  // namespace
}  // namespace engine
