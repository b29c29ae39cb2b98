/*
 * Checks Value, which holds nil, a boolean, a number, a string or a table. A table has a list part
 * for the keys 1, 2, 3 and so on, and a keyed part for the rest, and entries move between them as
 * gaps close. The tests cover typed reads with defaults, copies that stay independent, and lookups
 * and order after many removals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/value.h"

namespace engine {
namespace {

TEST(Value, TypesAndTypedReads) {
  EXPECT_TRUE(Value().is_nil());
  EXPECT_TRUE(Value(false).is_bool());
  EXPECT_FALSE(Value(false).truthy());
  // Zero counts as true, unlike in C++.
  EXPECT_TRUE(Value(0).truthy());
  EXPECT_TRUE(Value("x").is_string());  // not a bool through the pointer
  EXPECT_TRUE(Value(3).is_integer());
  EXPECT_FALSE(Value(3.5).is_integer());
  EXPECT_FALSE(Value(INFINITY).is_integer());
  EXPECT_EQ(Value(9007199254740993LL).as_int(), 9007199254740992LL);  // beyond 2^53: rounded
  // Numbers beyond the 64-bit range stop at its ends, NaN gives the default, and fractions are cut
  // toward zero, so -2.7 reads as -2.
  EXPECT_EQ(Value(1e30).as_int(), INT64_MAX);
  EXPECT_EQ(Value(-1e30).as_int(), INT64_MIN);
  EXPECT_EQ(Value(std::nan("")).as_int(7), 7);
  EXPECT_EQ(Value(-2.7).as_int(), -2);
  EXPECT_EQ(Value("x").as_number(4), 4);
  // A typed read does not convert: the number 1 read as a string gives the default, not "1".
  EXPECT_EQ(Value(1).as_string(), "");
  EXPECT_EQ(Value(1).as_string("d"), "d");
}

TEST(Value, CopiesDoNotShareTables) {
  Value a = Value::table();
  a["inner"]["n"] = 1;
  Value b = a;
  b["inner"]["n"] = 2;
  b["inner"].push_back("x");
  EXPECT_EQ(a["inner"]["n"].as_number(), 1);
  EXPECT_EQ(a["inner"].size(), 0u);
  // Held across the copy on purpose: if a and c still shared the inner table, the write through
  // ref would show up in c.
  Value& ref = a["inner"];
  Value c = a;
  ref["n"] = 3;  // a reference taken before the copy writes the original only
  EXPECT_EQ(c["inner"]["n"].as_number(), 1);
}

TEST(Value, AssigningFromOwnChild) {
  Value v = Value::table();
  v["child"]["x"] = 1;
  v = v.get("child");
  EXPECT_EQ(v["x"].as_number(), 1);
  Value w = Value::table();
  w["child"]["y"] = 2;
  // The source lives inside the table being replaced, so the assignment must take the child out
  // before it lets go of the old table.
  w = std::move(w["child"]);
  EXPECT_EQ(w["y"].as_number(), 2);
}

TEST(Value, WholeNumberKeysJoinTheList) {
  Value t = Value::table();
  // Without key 1 there is no list yet, so 3 and 2 wait in the keyed part. Setting 1 closes the
  // gap and all three become the list, leaving no fields. Note that at() counts from 0, so at(2)
  // is key 3.
  t.set_key(Value(3), "c");
  t.set_key(Value(2), "b");
  EXPECT_EQ(t.size(), 0u);
  t.set_key(Value(1), "a");
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.field_count(), 0u);
  EXPECT_EQ(t.at(2).as_string(), "c");
  EXPECT_EQ(t, Value::list({"a", "b", "c"}));
  // Setting nil on the last list entry shortens the list.
  t.set_key(Value(3), Value());
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(t.get_key(Value(2.0)).as_string(), "b");
  EXPECT_TRUE(t.get_key(Value(2.5)).is_nil());
  // NaN and booleans are refused as keys, and set_key() says so by returning false.
  EXPECT_FALSE(t.set_key(Value(std::nan("")), 1));
  EXPECT_FALSE(t.set_key(Value(true), 1));
  t.set_key(Value(-0.0), "zero");
  EXPECT_EQ(t.get_key(Value(0)).as_string(), "zero");
  // Growing the list through at() picks up entries of the keyed part.
  Value u = Value::table();
  u.set_key(Value(2), "two");
  u.at(0) = "one";
  EXPECT_EQ(u, Value::list({"one", "two"}));
  EXPECT_EQ(u.field_count(), 0u);
}

TEST(Value, EqualityIgnoresOrderAndHoles) {
  Value a = Value::table(), b = Value::table();
  a.set("x", 1);
  a.set("y", "s");
  b.set("y", "s");
  b.set("x", 1);
  EXPECT_EQ(a, b);
  b.set("z", Value::table());
  EXPECT_NE(a, b);
  // One table stores nil at position 2, the other has no key 2 at all; both read the same, so they
  // must be equal.
  Value holes = Value::list({1});
  holes.push_back(Value());
  holes.push_back(3);
  Value sparse = Value::list({1});
  sparse.set_key(Value(3), 3);
  EXPECT_EQ(holes, sparse);
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_NE(Value::table(), Value());
  a.erase("x");
  EXPECT_FALSE(a.has("x"));
  EXPECT_EQ(a.keyed_part().size(), 1u);
}

TEST(Value, LargeTablesKeepLookupsRight) {
  // Enough keys that lookups go through the hash index rather than a scan.
  Value t = Value::table();
  // The number keys start at 1000, so with no key 1 they stay in the keyed part beside the 50
  // names.
  for (int i = 0; i < 50; ++i) {
    t.set("k" + std::to_string(i), i);
    t.set_key(Value(1000 + i), -i);
  }
  // Removes k0, k3 up to k48, which is 17 keys and leaves the 83 fields counted at the end.
  for (int i = 0; i < 50; i += 3) t.erase("k" + std::to_string(i));
  Value copy = t;
  for (int i = 0; i < 50; ++i) {
    std::string k = "k" + std::to_string(i);
    if (i % 3 == 0) {
      EXPECT_FALSE(copy.has(k)) << k;
    } else {
      EXPECT_EQ(copy.get_int(k, -1), i) << k;
    }
    EXPECT_EQ(copy.get_key(Value(1000 + i)).as_number(), -i);
  }
  copy["k1"] = "changed";
  EXPECT_EQ(t.get_int("k1"), 1);
  EXPECT_EQ(copy.get_string("k1"), "changed");
  EXPECT_EQ(t.field_count(), 50u + 50u - 17u);
}

TEST(Value, RemovalsKeepInsertionOrderAndLookups) {
  // Many removals among many keys: the keyed part keeps the order in which the remaining keys
  // were set, lookups stay right, and a key set again after removal goes to the end.
  Value t = Value::table();
  for (int i = 0; i < 300; ++i) t.set("k" + std::to_string(i), i);
  // Only multiples of 5 stay, 60 of 300. Since k7 was among the removed, setting it again adds a
  // 61st key at the end.
  for (int i = 0; i < 300; ++i)
    if (i % 5 != 0) t.erase("k" + std::to_string(i));
  t.set("k7", "again");
  std::vector<std::string> keys;
  for (const auto& [k, v] : t.keyed_part()) keys.push_back(k.as_string());
  ASSERT_EQ(keys.size(), 61u);
  EXPECT_EQ(t.field_count(), 61u);
  for (size_t j = 0; j < 60; ++j) EXPECT_EQ(keys[j], "k" + std::to_string(j * 5));
  EXPECT_EQ(keys.back(), "k7");
  EXPECT_EQ(t.get_int("k295"), 295);
  EXPECT_FALSE(t.has("k296"));
  EXPECT_EQ(t.get_string("k7"), "again");
  Value copy = t;
  EXPECT_EQ(copy, t);
  // 7 is no multiple of 5, so k7 alone is left.
  for (int i = 0; i < 300; i += 5) t.erase("k" + std::to_string(i));
  EXPECT_EQ(t.field_count(), 1u);
  EXPECT_NE(copy, t);
}

TEST(Value, DefaultedReads) {
  Value r = Value::record({{"name", "boat"}, {"hp", 5}, {"alive", true}});
  EXPECT_EQ(r.get_string("name"), "boat");
  EXPECT_EQ(r.get_string("missing", "d"), "d");
  EXPECT_EQ(r.get_string("hp", "d"), "d");  // wrong type
  EXPECT_EQ(r.get_int("hp"), 5);
  EXPECT_EQ(r.get_number("name", 1.5), 1.5);
  EXPECT_TRUE(r.get_bool("alive"));
  EXPECT_EQ(r.get_or("missing", 9).as_number(), 9);
  // Reading a field of a non-table gives nil, but operator[] would have to create the field, so it
  // throws.
  EXPECT_TRUE(Value("text").get("x").is_nil());
  Value s("text");
  EXPECT_THROW(s["x"] = 1, std::logic_error);
  int n = 0;
  // List keys are passed counting from 1, so their sum is 1 + 2 = 3; counting from 0 would give 1.
  Value::list({"a", "b"}).for_each([&](const Value& k, const Value&) { n += int(k.as_number()); });
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace engine
