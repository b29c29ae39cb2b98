/*
 * Checks the text form of an inventory in both directions. The text is a header line, then for
 * each list a line with size, width and name, one line per slot, and "end"; names and metadata are
 * escaped so that they stay on their line. The sample inventory serves both as input for the round
 * trip and as the old content that a refused text must leave untouched.
 */
#include "engine/storage/inventory_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine {
namespace {

// Slots 0 and 2 of "main" stay empty and the second list gets no width, so the round trip also
// covers what was never set.
Inventory sample() {
  Inventory inv;
  inv.set_size("main", 4);
  inv.set_width("main", 2);
  inv.set_stack("main", 1, ItemStack("default:dirt", 5));
  ItemStack tool("default:axe_bronze", 1, 65535);
  // The percent sign must itself be escaped: left as it is, "%41" would be read back as the letter
  // A.
  tool.meta().set_string("description", "Old\naxe %41");
  inv.set_stack("main", 3, tool);
  inv.set_size("with spaces and\ttab", 1);
  inv.set_stack("with spaces and\ttab", 0, ItemStack("default:torch", 3));
  return inv;
}

TEST(InventoryText, RoundTripKeepsOrderSizesWidthsAndEmptySlots) {
  Inventory inv = sample();
  std::string text = inventory_to_text(inv);
  Inventory back;
  std::string error;
  ASSERT_TRUE(inventory_from_text(text, back, &error)) << error << "\n" << text;
  EXPECT_EQ(back, inv);
  EXPECT_EQ(back.list_names(), (std::vector<std::string>{"main", "with spaces and\ttab"}));
  EXPECT_EQ(back.get_width("main"), 2);
  EXPECT_TRUE(back.get_stack("main", 0).empty());
  // One line per slot: line breaks in names and metadata never leak into the text.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + (1 + 4 + 1) + (1 + 1 + 1));
}

TEST(InventoryText, EmptyInventory) {
  // Starting from a filled inventory shows that reading replaces the old lists instead of adding
  // to them.
  Inventory back = sample();
  ASSERT_TRUE(inventory_from_text(inventory_to_text(Inventory()), back));
  EXPECT_EQ(back, Inventory());
}

TEST(InventoryText, EscapingKeepsEveryByte) {
  std::string all;
  // Values above 127 wrap where char is signed, but the 256 rounds still give 256 different bytes.
  for (int c = 0; c < 256; ++c) all += char(c);
  std::string escaped = escape_line_bytes(all);
  EXPECT_EQ(escaped.find('\n'), std::string::npos);
  EXPECT_EQ(escaped.find('\0'), std::string::npos);
  std::string back;
  ASSERT_TRUE(unescape_line_bytes(escaped, back));
  EXPECT_EQ(back, all);
}

TEST(InventoryText, MalformedTextIsRefusedWholly) {
  const std::string H = "trov-inventory 1\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no header", "list 1 0 main\nempty\nend\n"},
      {"other version", "trov-inventory 2\n"},
      {"header without line end", "trov-inventory 1"},
      {"too few slots", H + "list 2 0 main\nempty\nend\n"},
      {"too many slots", H + "list 1 0 main\nempty\nempty\nend\n"},
      {"no end", H + "list 1 0 main\nempty\n"},
      {"last line without line end", H + "list 1 0 main\nempty\nend"},
      {"negative size", H + "list -1 0 main\nend\n"},
      {"huge size", H + "list 2000000000 0 main\nend\n"},
      {"size not a number", H + "list x 0 main\nend\n"},
      {"bad width", H + "list 1 -3 main\nempty\nend\n"},
      {"list twice", H + "list 1 0 a\nempty\nend\nlist 1 0 a\nempty\nend\n"},
      {"unknown line", H + "list 1 0 main\nfull\nend\n"},
      {"bad item", H + "list 1 0 main\nitem default:dirt notanumber\nend\n"},
      {"empty item", H + "list 1 0 main\nitem \nend\n"},
      {"bad escape", H + "list 1 0 ma%G0in\nempty\nend\n"},
      {"cut escape", H + "list 1 0 main%4\nempty\nend\n"},
      {"raw control byte", H + "list 1 0 ma\rin\nempty\nend\n"},
      {"garbage after", H + "list 1 0 main\nempty\nend\nstray\n"},
  };
  for (const auto& [what, text] : cases) {
    // Cases such as "list twice" and "garbage after" fail after a whole valid list, so a reader
    // that filled its result as it went would be caught by the comparison with the sample.
    Inventory out = sample();
    std::string error;
    EXPECT_FALSE(inventory_from_text(text, out, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_EQ(out, sample()) << what << ": changed on failure";
  }
}

}  // namespace
}  // namespace engine
