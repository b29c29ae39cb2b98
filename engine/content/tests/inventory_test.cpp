/*
 * Checks how inventory lists add, find and remove item stacks, how a set of named lists is sized
 * and deleted, and how inventory locations are read and written. Most list tests turn slots into
 * item text with list_of and texts, so an expected state reads as a row of strings, with "" for an
 * empty slot. Calls that need stack limits get the fixture's registry. The tests share no state,
 * as each builds its own lists.
 */
#include <gtest/gtest.h>

#include "engine/content/inventory.h"
#include "engine/content/tests/fixture.h"

namespace engine {
namespace {

// Empty slots come out as "", so a comparison also checks where the gaps are.
std::vector<std::string> texts(const InventoryList& list) {
  std::vector<std::string> out;
  for (const ItemStack& s : list.items()) out.push_back(s.to_string());
  return out;
}

// The list gets exactly one slot per string, so adding to it can run out of room. The strings must
// be valid item text; "" parses to an empty stack.
InventoryList list_of(std::vector<std::string> items) {
  InventoryList l("main", int(items.size()));
  for (size_t i = 0; i < items.size(); ++i) l.set_stack(int(i), *ItemStack::parse(items[i]));
  return l;
}

TEST(InventoryList, AddTopsUpBeforeFillingEmptySlots) {
  test::Content c;
  struct Case {
    std::vector<std::string> before;
    std::string added;
    std::vector<std::string> after;
    std::string leftover;
  };
  // In the first case slot 0 takes 1 of the 5 sticks (98 to 99) and slot 2 takes the other 4 (50
  // to 54), so the empty slot between them stays empty. In the fourth, 300 sticks lose 2 to slot 0
  // and 99 to slot 1, which leaves 199.
  const Case cases[] = {
      {{"default:stick 98", "", "default:stick 50"}, "default:stick 5",
       {"default:stick 99", "", "default:stick 54"}, ""},
      {{"", "default:stone", ""}, "default:stick 150", {"default:stick 99", "default:stone", "default:stick 51"}, ""},
      {{"default:stone 99", "default:stick 99"}, "default:stick 3", {"default:stone 99", "default:stick 99"},
       "default:stick 3"},
      {{"default:stick 97", ""}, "default:stick 300", {"default:stick 99", "default:stick 99"},
       "default:stick 199"},
      {{"default:pick_wood", ""}, "default:pick_wood", {"default:pick_wood", "default:pick_wood"}, ""},
      {{"default:stick"}, "", {"default:stick"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.added);
    InventoryList l = list_of(k.before);
    ItemStack added = *ItemStack::parse(k.added);
    // Room means room for the whole stack: the answer is false even when part of it would fit.
    EXPECT_EQ(l.room_for_item(added, c.reg), k.leftover.empty());
    EXPECT_EQ(texts(l), k.before);  // room_for_item changes nothing
    ItemStack leftover = l.add_item(added, c.reg);
    EXPECT_EQ(texts(l), k.after);
    EXPECT_EQ(leftover.to_string(), k.leftover);
  }
}

TEST(InventoryList, RemoveTakesFromTheLastSlotsFirst) {
  test::Content c;
  InventoryList l = list_of({"default:stick 5", "default:stone", "default:stick 3"});
  // Slot 2 gives its 3 sticks and is emptied, then slot 0 gives the 1 still needed and keeps 4.
  ItemStack removed = l.remove_item(ItemStack("default:stick", 4), c.reg);
  EXPECT_EQ(removed.to_string(), "default:stick 4");
  EXPECT_EQ(texts(l), (std::vector<std::string>{"default:stick 4", "default:stone", ""}));
  // Asking for more than there is returns what was found, here 4 of 10, and does not fail.
  removed = l.remove_item(ItemStack("default:stick", 10), c.reg);
  EXPECT_EQ(removed.to_string(), "default:stick 4");
  EXPECT_TRUE(l.remove_item(ItemStack("default:stick", 1), c.reg).empty());
}

TEST(InventoryList, ContainsAndRemoveWithMetadata) {
  test::Content c;
  InventoryList l("main", 3);
  ItemStack key("default:stick", 1);
  key.meta().set_string("secret", "abc");
  l.set_stack(0, ItemStack("default:stick", 2));
  l.set_stack(1, key);
  struct Case {
    ItemStack wanted;
    bool match_meta, contained;
  };
  // Copies of key keep its metadata, so two_keys differs from it only in count and other_key only
  // in the value of "secret".
  ItemStack two_keys = key;
  two_keys.set_count(2);
  ItemStack other_key = key;
  other_key.meta().set_string("secret", "xyz");
  // Without metadata matching, the 2 plain sticks and the 1 marked stick count together, so 3 are
  // found and 4 are not. With matching, only stacks with equal metadata count: 2 plain ones, or 1
  // key. An empty stack counts as contained.
  const Case cases[] = {
      {ItemStack("default:stick", 3), false, true},
      {ItemStack("default:stick", 4), false, false},
      {ItemStack("default:stick", 2), true, true},
      {ItemStack("default:stick", 3), true, false},
      {key, true, true},
      {two_keys, true, false},
      {other_key, true, false},
      {other_key, false, true},
      {ItemStack(), true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.wanted.to_string() + (k.match_meta ? " with meta" : ""));
    EXPECT_EQ(l.contains_item(k.wanted, k.match_meta), k.contained);
  }
  ItemStack removed = l.remove_item(key, c.reg, true);
  EXPECT_EQ(removed, key);
  EXPECT_EQ(l.get_stack(0).count(), 2);  // the plain sticks stay
  EXPECT_TRUE(l.get_stack(1).empty());
}

// Writes outside the list are dropped and reads give an empty stack. Surplus stacks passed to
// set_items are cut off, so the size stays 2, and a negative size becomes 0.
TEST(InventoryList, SlotsOutOfRange) {
  InventoryList l("main", 2);
  l.set_stack(-1, ItemStack("default:stick"));
  l.set_stack(2, ItemStack("default:stick"));
  EXPECT_TRUE(l.is_empty());
  EXPECT_TRUE(l.get_stack(5).empty());
  l.set_items({ItemStack("default:stick"), ItemStack("default:stick"), ItemStack("default:stick")});
  EXPECT_EQ(l.size(), 2);
  l.set_size(-4);
  EXPECT_EQ(l.size(), 0);
}

TEST(Inventory, ListsAreMadeResizedAndDeleted) {
  test::Content c;
  Inventory inv;
  inv.set_size("main", 4);
  inv.set_size("craft", 9);
  inv.set_width("craft", 3);
  // Names come in the order the lists were made; sorted order would put "craft" first.
  EXPECT_EQ(inv.list_names(), (std::vector<std::string>{"main", "craft"}));
  EXPECT_EQ(inv.get_width("craft"), 3);
  inv.set_stack("main", 3, ItemStack("default:stick", 2));
  inv.set_size("main", 2);  // the stack in slot 3 goes
  EXPECT_EQ(inv.get_size("main"), 2);
  EXPECT_TRUE(inv.is_empty("main"));
  // Size 0 deletes the list, so the pointer lookup gives null while the size and emptiness queries
  // still answer, with 0 and true.
  inv.set_size("craft", 0);
  EXPECT_EQ(inv.get_list("craft"), nullptr);
  EXPECT_EQ(inv.get_size("craft"), 0);
  EXPECT_TRUE(inv.is_empty("craft"));

  // set_list keeps an existing list's size and makes a missing one to fit.
  inv.set_list("main", {ItemStack("default:stick"), ItemStack("default:stone"), ItemStack("default:sand")});
  EXPECT_EQ(inv.get_size("main"), 2);
  inv.set_list("dst", {ItemStack("default:glass"), ItemStack()});
  EXPECT_EQ(inv.get_size("dst"), 2);

  // Adding to a missing list gives everything back.
  EXPECT_EQ(inv.add_item("nothing", ItemStack("default:stick", 3), c.reg).count(), 3);
  EXPECT_FALSE(inv.room_for_item("nothing", ItemStack("default:stick"), c.reg));
  EXPECT_TRUE(inv.remove_item("nothing", ItemStack("default:stick"), c.reg).empty());
}

TEST(InventoryLocation, ParseAndWrite) {
  using T = InventoryLocation::Type;
  struct Case {
    const char* text;
    T type;
    const char* name;
    Pos pos;
  };
  const Case good[] = {
      {"player:sam", T::Player, "sam", {}},
      {"detached:creative_sam", T::Detached, "creative_sam", {}},
      {"nodemeta:1,-2,30000", T::NodeMeta, "", {1, -2, 30000}},
      {"current_player", T::CurrentPlayer, "", {}},
      {"context", T::Context, "", {}},
  };
  // Fields that a location type does not use keep their defaults, and writing the location must
  // give back the same text.
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    auto loc = InventoryLocation::parse(c.text);
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->type, c.type);
    EXPECT_EQ(loc->name, c.name);
    EXPECT_EQ(loc->pos, c.pos);
    EXPECT_EQ(loc->to_string(), c.text);
  }
  // Refused are missing or blank-holding names, too few or too many coordinates, blanks or letters
  // in a coordinate, a number too large, an unknown type and a type in the wrong case.
  const char* bad[] = {"player:", "player:a b", "detached:", "nodemeta:1,2", "nodemeta:1,2,3,4",
                       "nodemeta:1, 2,3", "nodemeta:x,2,3", "nodemeta:1,2,99999999999", "chest:1",
                       "", "Player:sam"};
  for (const char* text : bad) EXPECT_FALSE(InventoryLocation::parse(text).has_value()) << text;
}

}  // namespace
}  // namespace engine
