/*
 * Checks that translate() fills numbered placeholders in a template, and that a Translator does
 * the same with arguments of mixed types.
 */
#include <gtest/gtest.h>

#include "engine/core/translator.h"

namespace engine {
namespace {

TEST(Translator, FillsPlaceholdersOnce) {
  struct Case {
    const char* tmpl;
    std::vector<std::string> args;
    const char* expected;
  };
  // The template is read once from left to right. In "@@1" the first pair already yields "@", so
  // the 1 is plain text and the result is "@1", not "@x". A placeholder without a matching
  // argument stays as written.
  const Case cases[] = {
      {"@1 and @2", {"x", "y"}, "x and y"},
      {"@2 before @1", {"x", "y"}, "y before x"},
      {"@1", {"@2", "never"}, "@2"},  // an argument is not read as a template
      {"@1@1", {"@@"}, "@@@@"},
      {"@@1", {"x"}, "@1"},
      {"line@nnext", {}, "line\nnext"},
      {"@3 missing", {"a"}, "@3 missing"},
      {"100@", {}, "100@"},
      {"@x stays", {}, "@x stays"},
      {"@9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
      {"Furnace active (Item: @1; Fuel: @2)", {"Empty", "50%"},
       "Furnace active (Item: Empty; Fuel: 50%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate(c.tmpl, c.args), c.expected) << c.tmpl;
}

TEST(Translator, TakesTextsAndNumbers) {
  Translator S("default");
  EXPECT_EQ(S.domain(), "default");
  EXPECT_EQ(S("Stone"), "Stone");
  std::string owner = "sam";
  EXPECT_EQ(S("Locked Chest (owned by @1)", owner), "Locked Chest (owned by sam)");
  EXPECT_EQ(S("@1 has @2 items, @3 full", std::string_view("bob"), 5, 2.5),
            "bob has 5 items, 2.5 full");
  EXPECT_EQ(S.with("@1-@2", {"a", "b"}), "a-b");
  // Asking for a language still returns the source text here, with the translation escapes
  // removed.
  EXPECT_EQ(get_translated_string("de", "\x1b(T@default)Stone\x1b" "E"), "Stone");
}

}  // namespace
}  // namespace engine
