#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/settings.h"

namespace engine {
namespace {

TEST(Settings, ParsesLinesCommentsAndMultiLineValues) {
  Settings s;
  std::string err;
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
  EXPECT_EQ(s.get_string("empty", "def"), "");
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
  EXPECT_EQ(back.keys(), s.keys());
  std::filesystem::remove(path);
  EXPECT_FALSE(back.load_file(path, &err));
}

TEST(Settings, MergeAndRemove) {
  Settings base, over;
  base.set("a", "1");
  base.set("b", "2");
  over.set("b", "3");
  over.set("c", "4");
  base.merge(over);
  EXPECT_EQ(base.get_string("a"), "1");
  EXPECT_EQ(base.get_string("b"), "3");
  EXPECT_EQ(base.get_string("c"), "4");
  base.remove("a");
  EXPECT_FALSE(base.get("a").has_value());
}

}  // namespace
}  // namespace engine
