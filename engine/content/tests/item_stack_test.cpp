/*
 * Checks the text form of item stacks and their metadata, then the arithmetic of merging, taking
 * and wearing them. Text tests parse a string and write it back, which must give one canonical
 * spelling, or expect the whole string to be refused. Stack tests pass the fixture's registry
 * wherever the item's definition matters, such as its stack limit or whether it is a tool. An
 * operation that uses up a stack leaves it empty, and many checks rest on that.
 */
#include <gtest/gtest.h>

#include "engine/content/item_stack.h"
#include "engine/content/tests/fixture.h"

namespace engine {
namespace {

// The written form drops trailing defaults: a count of 1 goes when wear is 0, but wear of 6554
// forces the 1 to be written before it.
TEST(ItemString, ParsesAndWritesTheCanonicalForm) {
  struct Case {
    const char* text;
    const char* name;
    int count;
    int wear;
    const char* written;
  };
  // Extra blanks and leading zeros are accepted on reading and vanish on writing, so "007" becomes
  // 7. Both count and wear go up to 65535, and blank text is an empty stack.
  const Case cases[] = {
      {"default:stone", "default:stone", 1, 0, "default:stone"},
      {"default:dirt 5", "default:dirt", 5, 0, "default:dirt 5"},
      {"default:pick_wood 1 6554", "default:pick_wood", 1, 6554, "default:pick_wood 1 6554"},
      {"default:dirt 1 0", "default:dirt", 1, 0, "default:dirt"},
      {"  default:dirt   7  ", "default:dirt", 7, 0, "default:dirt 7"},
      {"default:dirt 65535 65535", "default:dirt", 65535, 65535, "default:dirt 65535 65535"},
      {"default:dirt 007", "default:dirt", 7, 0, "default:dirt 7"},
      {"", "", 0, 0, ""},
      {"   ", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = ItemStack::parse(c.text);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->name(), c.name);
    EXPECT_EQ(s->count(), c.count);
    EXPECT_EQ(s->wear(), c.wear);
    EXPECT_EQ(s->to_string(), c.written);
  }
}

TEST(ItemString, MalformedTextIsRefusedWhole) {
  // One bad part spoils the whole text; no stack with a default in its place comes back. Count
  // must be 1 to 65535 and wear 0 to 65535, without signs. Metadata must be one complete object
  // with string values, known escapes, no raw newline and no repeated key, and nothing may follow
  // it.
  const char* cases[] = {
      "default:dirt -1",
      "default:dirt 0",
      "default:dirt +5",
      "default:dirt 65536",
      "default:dirt 99999999999999999999999",
      "default:dirt 5x",
      "default:dirt 5 -3",
      "default:dirt 5 65536",
      "default:dirt 5 3 garbage",
      "default:dirt 5 3 {} trailing",
      "default:dirt 5 3 {\"a\":\"b\"",
      "default:dirt 5 3 {\"a\":\"b\"}}",
      "default:dirt 5 3 {\"a\"}",
      "default:dirt 5 3 {\"a\":\"b\",}",
      "default:dirt 5 3 {\"a\":b}",
      "default:dirt 5 3 {\"a\":\"\\q\"}",
      "default:dirt 5 3 {\"a\":\"\\x4\"}",
      "default:dirt 5 3 {\"a\":\"\\x\"}",
      "default:dirt 5 3 {\"a\":\"1\",\"a\":\"2\"}",
      "default:dirt 5 3 {\"a\":\"new\nline\"}",
      "default:dirt 5 3 {\"a\":\"\\",
      "bad name!",
      "default:dirt\x01",
      "\"default:dirt\"",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ItemStack::parse(text).has_value());
  }
  // These are 2,097,152 plain letters, so it is the length that gets the text refused.
  EXPECT_FALSE(ItemStack::parse(std::string(2 << 20, 'a')).has_value());
}

TEST(ItemString, MetadataSurvivesAnyBytes) {
  // The nul entry states its length, 3 + 1 + 4 = 8, because a string built from a bare literal
  // would stop at the nul.
  const std::string nasty[] = {
      "plain",
      "with blanks  and\ttabs",
      "quote \" and backslash \\ and \\x41",
      "new\nline\r\n",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f",
      "\xff\xfe not utf-8 \xc3",
      "caf\xc3\xa9 \xe2\x82\xac",
      "{\"looks\":\"like\",\"meta\":\"\"}",
      "1 2 3",
      ",:}{",
  };
  for (const std::string& value : nasty) {
    ItemStack s("default:book", 1, 0);
    s.meta().set_string(value, value);          // as a key
    s.meta().set_string("text", value);         // as a value
    s.meta().set_string("", "legacy " + value);  // the empty key
    std::string text = s.to_string();
    // Newlines and nul bytes must be written as escapes, so the text stays on one line and has no
    // early end when handled as a C string.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    auto back = ItemStack::parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, s) << text;
    EXPECT_EQ(back->meta().get_string("text"), value);
    // The legacy text is the value stored under the empty key.
    EXPECT_EQ(back->meta().legacy_text(), "legacy " + value);
  }
}

// Metadata is the fourth field, so count and wear have to be written before it even at their
// defaults. Once the last key is gone, the short form returns.
TEST(ItemString, MetadataForcesCountAndWear) {
  ItemStack s("default:book", 1, 0);
  s.meta().set_string("title", "A B");
  EXPECT_EQ(s.to_string(), "default:book 1 0 {\"title\":\"A B\"}");
  s.meta().set_string("title", "");  // "" removes
  EXPECT_EQ(s.to_string(), "default:book");
}

TEST(ItemMeta, NumberViews) {
  ItemMeta m;
  m.set_int("n", -42);
  m.set_float("f", 0.1);
  m.set_string("junk", "abc");
  EXPECT_EQ(m.get_int("n"), -42);
  // The comparison is exact on purpose: storing 0.1 and reading it back may not lose a digit.
  EXPECT_EQ(m.get_float("f"), 0.1);
  // Text that is no number and a missing key both read as 0, so contains is the way to tell
  // whether a key is there.
  EXPECT_EQ(m.get_int("junk"), 0);
  EXPECT_EQ(m.get_int("missing"), 0);
  EXPECT_EQ(m.get_string("missing"), "");
  EXPECT_FALSE(m.contains("missing"));
  ItemMeta copy;
  ASSERT_TRUE(copy.deserialize(m.serialize()));
  EXPECT_EQ(copy, m);
  EXPECT_FALSE(copy.deserialize("{\"x\""));
  EXPECT_EQ(copy, m);  // unchanged after a failed parse
  // No fields serialize to the empty text, which reads back as no fields.
  ASSERT_EQ(ItemMeta().serialize(), "");
  EXPECT_TRUE(copy.deserialize(""));
  EXPECT_TRUE(copy.empty());
}

// The alias is replaced while parsing, so the stack holds the real name and not the one in the
// text.
TEST(ItemStack, ParseWithRegistryResolvesAliases) {
  test::Content c;
  c.reg.register_alias("stone", "default:stone");
  auto s = ItemStack::parse("stone 3", c.reg);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->name(), "default:stone");
  EXPECT_EQ(s->count(), 3);
}

TEST(ItemStack, AddingAtStackMax) {
  test::Content c;
  c.reg.set_current_package("default");
  // A limit of 10 shows that the item's own stack_max is used and not the usual 99. The package is
  // set around this call because of the name's prefix.
  c.craftitem("default:flint", {}, 10);
  c.reg.set_current_package("");
  struct Case {
    ItemStack slot;
    ItemStack added;
    ItemStack after;
    ItemStack leftover;
  };
  // The slot takes what fits and the rest comes back: 98 + 5 gives 99 and a leftover of 4. A slot
  // holding something that cannot merge stays as it was, and the whole added stack is returned. An
  // empty slot is still bound by the limit, so 150 sticks split into 99 and 51.
  const Case cases[] = {
      {ItemStack("default:stick", 98), ItemStack("default:stick", 5), ItemStack("default:stick", 99),
       ItemStack("default:stick", 4)},
      {ItemStack("default:stick", 99), ItemStack("default:stick", 1), ItemStack("default:stick", 99),
       ItemStack("default:stick", 1)},
      {ItemStack(), ItemStack("default:stick", 150), ItemStack("default:stick", 99),
       ItemStack("default:stick", 51)},
      {ItemStack(), ItemStack("default:flint", 12), ItemStack("default:flint", 10),
       ItemStack("default:flint", 2)},
      {ItemStack("default:flint", 3), ItemStack("default:stick", 1), ItemStack("default:flint", 3),
       ItemStack("default:stick", 1)},
      // Tools stack to one however their definition reads.
      {ItemStack(), ItemStack("default:pick_wood", 2), ItemStack("default:pick_wood", 1),
       ItemStack("default:pick_wood", 1)},
      // Different wear does not merge.
      {ItemStack("default:pick_wood", 1, 5), ItemStack("default:pick_wood", 1, 6),
       ItemStack("default:pick_wood", 1, 5), ItemStack("default:pick_wood", 1, 6)},
      // Unknown items stack to 99.
      {ItemStack("mystery:thing", 90), ItemStack("mystery:thing", 20), ItemStack("mystery:thing", 99),
       ItemStack("mystery:thing", 11)},
      {ItemStack("default:stick", 3), ItemStack(), ItemStack("default:stick", 3), ItemStack()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slot.to_string() + " + " + k.added.to_string());
    ItemStack slot = k.slot;
    // Asked before add_item, which changes the slot. As with a list, the answer is true only if
    // nothing would be left over.
    EXPECT_EQ(slot.item_fits(k.added, c.reg), k.leftover.empty());
    ItemStack leftover = slot.add_item(k.added, c.reg);
    EXPECT_EQ(slot, k.after);
    EXPECT_EQ(leftover, k.leftover);
  }
}

TEST(ItemStack, MetadataKeepsStacksApart) {
  test::Content c;
  ItemStack a("default:stick", 2), b("default:stick", 2);
  b.meta().set_string("owner", "sam");
  EXPECT_FALSE(a.can_merge(b));
  // The stacks cannot merge, so all of b comes back with its metadata, although 2 + 2 is far below
  // the limit.
  EXPECT_EQ(a.add_item(b, c.reg), b);
  ItemStack empty;
  // An empty stack takes over the metadata along with the items.
  EXPECT_TRUE(empty.add_item(b, c.reg).empty());
  EXPECT_EQ(empty.meta().get_string("owner"), "sam");
}

// Peeking copies and leaves the stack alone, while taking removes. Asking for 7 of 5 gives all 5
// with their metadata, and the source becomes fully empty, so it writes as "" with no metadata
// left. Taking 0 gives an empty stack.
TEST(ItemStack, TakeAndPeek) {
  ItemStack s("default:stick", 5, 0);
  s.meta().set_string("k", "v");
  ItemStack peek = s.peek_item(2);
  EXPECT_EQ(peek.count(), 2);
  EXPECT_EQ(s.count(), 5);
  ItemStack taken = s.take_item(7);
  EXPECT_EQ(taken.count(), 5);
  EXPECT_EQ(taken.meta().get_string("k"), "v");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.to_string(), "");
  EXPECT_TRUE(ItemStack("default:stick", 3).take_item(0).empty());
}

TEST(ItemStack, OnlyToolsWear) {
  test::Content c;
  ItemStack stick("default:stick", 4);
  // The result says whether the item survived, so an item that cannot wear returns true and stays
  // unchanged.
  EXPECT_TRUE(stick.add_wear(1000, c.reg));
  EXPECT_EQ(stick.wear(), 0);

  struct Case {
    int start, amount;
    bool survives;
    int after;
  };
  // A tool breaks once its wear reaches 65535: 30000 + 35534 = 65534 survives, and one more breaks
  // it. An amount of 0 changes nothing, even at 65535.
  const Case cases[] = {
      {0, 65535, false, 0},     // the full amount breaks a new tool
      {0, 65534, true, 65534},
      {65534, 1, false, 0},
      {30000, 35534, true, 65534},
      {30000, 35535, false, 0},
      {100, 0, true, 100},
      {65535, 0, true, 65535},  // no wear added, nothing breaks
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.start) + " + " + std::to_string(k.amount));
    ItemStack pick("default:pick_wood", 1, uint16_t(k.start));
    EXPECT_EQ(pick.add_wear(k.amount, c.reg), k.survives);
    // A broken tool leaves an empty stack, so its wear is compared only if it survived.
    EXPECT_EQ(pick.empty(), !k.survives);
    if (k.survives) {
      EXPECT_EQ(pick.wear(), k.after);
    }
  }
}

// A tool rated for N uses must break on use N exactly. Adding a fixed rounded-down step would miss
// that: for 10 uses the step is 6553, and ten of them make 65530, short of 65535, so the tool
// would last an eleventh use.
TEST(ItemStack, WearByUsesBreaksOnTheLastUse) {
  test::Content c;
  struct Case {
    int uses;
    int breaks_on;  // the use that breaks a new tool
  };
  const Case cases[] = {
      {1, 1}, {2, 2}, {3, 3}, {10, 10}, {30, 30}, {257, 257}, {1000, 1000}, {65535, 65535},
      // 65535 wear states tell at most 65535 uses apart.
      {70000, 65535},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("uses " + std::to_string(k.uses));
    ItemStack pick("default:pick_wood", 1, 0);
    int used = 0;
    // The loop may run one use past the expected one, so a tool that breaks late shows up as a
    // wrong count and the test still ends.
    while (!pick.empty() && used < k.breaks_on + 1) {
      pick.add_wear_by_uses(k.uses, c.reg);
      ++used;
    }
    EXPECT_EQ(used, k.breaks_on);
    EXPECT_TRUE(pick.empty());
  }
}

TEST(ItemStack, WearByUsesEdgeCases) {
  test::Content c;
  ItemStack pick("default:pick_wood", 1, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(pick.add_wear_by_uses(0, c.reg));
  EXPECT_EQ(pick.wear(), 0);  // uses 0 never wears

  // A tool worn by other means still breaks within the uses it has left.
  ItemStack worn("default:pick_wood", 1, 40000);
  int used = 0;
  while (!worn.empty() && used <= 10) {
    worn.add_wear_by_uses(10, c.reg);
    ++used;
  }
  EXPECT_TRUE(worn.empty());
  EXPECT_EQ(used, 4);  // 40000 is past 6 of 10 uses

  // The step is 65535 divided by the uses, rounded down: 65535 / 10 gives 6553. Zero or negative
  // uses give 0, which means no wear.
  EXPECT_EQ(ItemStack::wear_for_uses(0), 0);
  EXPECT_EQ(ItemStack::wear_for_uses(-5), 0);
  EXPECT_EQ(ItemStack::wear_for_uses(1), 65535);
  EXPECT_EQ(ItemStack::wear_for_uses(10), 6553);
}

TEST(ItemStack, KnownAndDescription) {
  test::Content c;
  ItemStack book("default:stick");
  EXPECT_TRUE(book.is_known(c.reg));
  EXPECT_EQ(book.get_description(c.reg), "default:stick");
  // A "description" in the metadata wins over the one in the definition, for this stack only.
  book.meta().set_string("description", "My Stick");
  EXPECT_EQ(book.get_description(c.reg), "My Stick");
  ItemStack unknown("mystery:thing");
  EXPECT_FALSE(unknown.is_known(c.reg));
  EXPECT_EQ(unknown.get_description(c.reg), "Unknown Item");
  EXPECT_TRUE(ItemStack().is_known(c.reg));  // the hand
}

// No items or no name makes the whole stack empty. A count that is too large is held at 65535; cut
// to 16 bits, 100000 would have become 34464. Setting the count to 0 clears the name too.
TEST(ItemStack, ConstructionBounds) {
  EXPECT_TRUE(ItemStack("default:stick", 0).empty());
  EXPECT_TRUE(ItemStack("default:stick", -3).empty());
  EXPECT_TRUE(ItemStack("", 5).empty());
  EXPECT_EQ(ItemStack("default:stick", 100000).count(), 65535);
  ItemStack s("default:stick", 3);
  s.set_count(0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.name(), "");
}

}  // namespace
}  // namespace engine
