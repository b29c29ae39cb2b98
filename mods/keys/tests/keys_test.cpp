// The key lock: binding skeleton keys to locked doors, trapdoors and chests, using keys,
// the secret's form, the recipes and the older names.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/builtin_entities.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace {

using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

const Pos DOOR{0, 1, 0};
const Pos HATCH{2, 1, 0};
const Pos CHEST{-2, 1, 0};

// sam owns a steel door, a steel trapdoor and a locked chest standing on a stone floor; bob
// stands beside them.
struct Room {
  TestServer s;
  TestPlayer sam, bob;
  std::shared_ptr<std::vector<std::string>> violations =
      std::make_shared<std::vector<std::string>>();

  Room()
      : s(TestOptions{.packages = {"keys", "doors"}}), sam(s.join("sam")), bob(s.join("bob")) {
    for (int x = -3; x <= 3; ++x)
      for (int z = -3; z <= 3; ++z) s.set_node({x, 0, z}, "default:stone");
    sam.set_pos({0, 1, -3});
    bob.set_pos({1, 1, -3});
    sam.look(0, 0);
    for (auto [item, pos] : {std::pair{"doors:door_steel", DOOR},
                             std::pair{"doors:trapdoor_steel", HATCH},
                             std::pair{"default:chest_locked", CHEST}})
      sam.give(item).place(pos - Pos{0, 1, 0}, engine::Face::PosY);
    auto seen = violations;
    s->core().record_protection_violation = [seen](Pos pos, const std::string& name) {
      seen->push_back(name + " " + engine::pos_text(pos));
    };
    sam.events();
    bob.events();
  }
  std::string secret(Pos p) { return s.meta(p).get_string("key_lock_secret"); }
  // Puts `stack` into the player's eighth slot and wields it.
  static void hold(TestPlayer& p, const ItemStack& stack) {
    p.inv().set_stack("main", 7, stack);
    p.wield(8);
  }
  static ItemStack key(const std::string& secret) {
    ItemStack k("keys:key");
    k.meta().set_string("secret", secret);
    return k;
  }
  // Binds a skeleton key held by `p` to the node at `pos` (a left-click on its top).
  static void bind(TestPlayer& p, Pos pos) { p.use(pos, engine::Face::PosY); }
  // The keys in the player's "main" list.
  static std::vector<ItemStack> keys_in(TestPlayer& p) {
    std::vector<ItemStack> out;
    for (const ItemStack& st : p.inv().get_list("main")->items())
      if (st.name() == "keys:key") out.push_back(st);
    return out;
  }
};

bool is_secret(const std::string& s) {
  return std::regex_match(s, std::regex("[0-9a-f]{16}"));
}

TEST(Keys, BindingAStackOfSkeletonKeys) {
  Room r;
  r.sam.give("keys:skeleton_key 3");
  Room::bind(r.sam, DOOR);
  EXPECT_EQ(r.sam.wielded().to_string(), "keys:skeleton_key 2");
  const std::vector<ItemStack> keys = Room::keys_in(r.sam);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(is_secret(r.secret(DOOR))) << r.secret(DOOR);
  EXPECT_EQ(keys[0].meta().get_string("secret"), r.secret(DOOR));
  EXPECT_EQ(keys[0].meta().get_string("description"), "Key to sam's Steel Door");
  EXPECT_EQ(keys[0].get_description(r.s.content()), "Key to sam's Steel Door");
  // The secret stays on the server.
  EXPECT_TRUE(r.s.meta(DOOR).get()->is_private("key_lock_secret"));
}

TEST(Keys, AKeyThatDoesNotFitIsDropped) {
  Room r;
  r.sam.give("keys:skeleton_key 3");
  const int hand = r.sam.ref().get_wield_index();
  engine::InventoryList* main = r.sam.inv().get_list("main");
  for (int i = 0; i < main->size(); ++i)
    if (i != hand) main->set_stack(i, ItemStack("default:stone", 99));
  Room::bind(r.sam, DOOR);
  EXPECT_EQ(r.sam.wielded().to_string(), "keys:skeleton_key 2");
  EXPECT_TRUE(Room::keys_in(r.sam).empty());
  std::vector<std::string> dropped;
  for (engine::ObjectRef obj : r.s->objects().get_objects_inside_radius(r.sam.ref().get_pos(), 1))
    if (auto* item = obj.entity_as<engine::BuiltinItem>()) dropped.push_back(item->itemstring);
  ASSERT_EQ(dropped.size(), 1u);
  std::optional<ItemStack> stack = ItemStack::parse(dropped[0]);
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->name(), "keys:key");
  EXPECT_EQ(stack->meta().get_string("secret"), r.secret(DOOR));
}

TEST(Keys, ASingleSkeletonKeyBecomesTheKeyInHand) {
  Room r;
  struct Case {
    Pos pos;
    const char* description;
  };
  const Case cases[] = {{DOOR, "Key to sam's Steel Door"},
                        {HATCH, "Key to sam's Steel Trapdoor"},
                        {CHEST, "Key to sam's Locked Chest"}};
  for (const Case& c : cases) {
    r.sam.give("keys:skeleton_key");
    Room::bind(r.sam, c.pos);
    const ItemStack held = r.sam.wielded();
    EXPECT_EQ(held.name(), "keys:key") << c.description;
    EXPECT_EQ(held.meta().get_string("secret"), r.secret(c.pos)) << c.description;
    EXPECT_EQ(held.meta().get_string("description"), c.description);
    EXPECT_TRUE(is_secret(r.secret(c.pos))) << r.secret(c.pos);
    r.sam.inv().set_stack("main", r.sam.ref().get_wield_index(), ItemStack());
  }
  // Each lock has its own secret.
  std::set<std::string> secrets{r.secret(DOOR), r.secret(HATCH), r.secret(CHEST)};
  EXPECT_EQ(secrets.size(), 3u);
}

TEST(Keys, EveryKeyOfALockSharesItsSecret) {
  Room r;
  r.sam.give("keys:skeleton_key");
  Room::bind(r.sam, DOOR);
  const std::string first = r.sam.wielded().meta().get_string("secret");
  r.sam.inv().set_stack("main", r.sam.ref().get_wield_index(), ItemStack("keys:skeleton_key"));
  Room::bind(r.sam, DOOR);
  EXPECT_EQ(r.sam.wielded().meta().get_string("secret"), first);
  EXPECT_EQ(r.secret(DOOR), first);
}

// Worlds started with the same seed repeat the game's own randomness, but never a lock's
// secret: a key made in one world must not open a lock in another.
TEST(Keys, SecretsDoNotFollowTheSeed) {
  Room first, second;  // the same seed
  first.sam.give("keys:skeleton_key");
  second.sam.give("keys:skeleton_key");
  Room::bind(first.sam, DOOR);
  Room::bind(second.sam, DOOR);
  ASSERT_TRUE(is_secret(first.secret(DOOR)));
  ASSERT_TRUE(is_secret(second.secret(DOOR)));
  EXPECT_NE(first.secret(DOOR), second.secret(DOOR));
  // Binding drew nothing from the seeded generator: both still give the same numbers.
  EXPECT_EQ(first.s->random().next_u64(), second.s->random().next_u64());
}

TEST(Keys, OnlyTheOwnerBindsKeys) {
  struct Case {
    Pos pos;
    const char* message;
  };
  const Case cases[] = {{DOOR, "You do not own this locked door."},
                        {HATCH, "You do not own this trapdoor."},
                        {CHEST, "You do not own this chest."}};
  for (const Case& c : cases) {
    Room r;
    // The protection-bypass privilege does not make bob an owner.
    r.s->grant_privilege("bob", "protection_bypass", "test");
    r.bob.give("keys:skeleton_key");
    Room::bind(r.bob, c.pos);
    EXPECT_EQ(r.bob.wielded().to_string(), "keys:skeleton_key") << c.message;
    EXPECT_EQ(r.bob.chats(), (std::vector<std::string>{c.message}));
    EXPECT_EQ(*r.violations, (std::vector<std::string>{"bob " + engine::pos_text(c.pos)}));
    EXPECT_EQ(r.secret(c.pos), "") << c.message;
  }
}

TEST(Keys, SkeletonKeyOnNodesWithoutALock) {
  Room r;
  r.s.set_node({0, 1, 2}, "doors:door_wood_a");
  r.s.set_node({1, 1, 2}, "default:chest");
  r.sam.give("keys:skeleton_key 2");
  for (Pos p : {Pos{0, 1, 2}, Pos{1, 1, 2}, Pos{0, 5, 0}, Pos{0, 0, 0}}) {
    Room::bind(r.sam, p);
    EXPECT_EQ(r.sam.wielded().to_string(), "keys:skeleton_key 2") << engine::pos_text(p);
  }
  r.sam.use();  // pointing at nothing
  EXPECT_EQ(r.sam.wielded().to_string(), "keys:skeleton_key 2");
  EXPECT_TRUE(r.sam.chats().empty());
}

TEST(Keys, UsingKeysOnLockedDoorsAndTrapdoors) {
  struct Case {
    const char* how;
    bool sneak;
    bool matching;
    bool opens;
  };
  const Case cases[] = {{"right-click with the key", false, true, true},
                        {"sneaking right-click with the key", true, true, true},
                        {"right-click with another key", false, false, false},
                        {"sneaking right-click with another key", true, false, false}};
  for (const Case& c : cases)
    for (Pos pos : {DOOR, HATCH}) {
      Room r;
      r.s.meta(pos).set_string("key_lock_secret", "0123456789abcdef");
      Room::hold(r.bob, Room::key(c.matching ? "0123456789abcdef" : "aaaaaaaaaaaaaaaa"));
      r.bob.sneak(c.sneak).rightclick(pos);
      const std::string now = r.s.node(pos).name;
      const bool open = now == "doors:door_steel_c" || now == "doors:trapdoor_steel_open";
      EXPECT_EQ(open, c.opens) << c.how << " at " << engine::pos_text(pos) << ": " << now;
      EXPECT_TRUE(r.bob.chats().empty()) << c.how;
      EXPECT_EQ(r.bob.wielded().name(), "keys:key") << c.how;  // the key stays in hand
    }
}

TEST(Keys, AKeyAtALockedChest) {
  struct Case {
    bool sneak;
    const char* form;  // the form bob sees
    const char* node;  // the chest afterwards
  };
  // Without sneaking the chest's own handler opens it (lid up, its form after a moment);
  // sneaking goes to its key handler, which shows the form at once and leaves the lid.
  const Case cases[] = {{false, "default:chest", "default:chest_locked_open"},
                        {true, "default:chest_locked", "default:chest_locked"}};
  for (const Case& c : cases) {
    Room r;
    r.s.meta(CHEST).set_string("key_lock_secret", "0123456789abcdef");
    Room::hold(r.bob, Room::key("0123456789abcdef"));
    r.bob.sneak(c.sneak).rightclick(CHEST);
    r.s.step(0.3);
    ASSERT_TRUE(r.bob.form()) << c.sneak;
    EXPECT_EQ(r.bob.form()->formname, c.form);
    EXPECT_EQ(r.s.node(CHEST).name, c.node);
  }
}

TEST(Keys, KeyOnNodesWithoutAKeyHandler) {
  Room r;
  const ItemStack key = Room::key("0123456789abcdef");
  Room::hold(r.bob, key);
  r.bob.sneak().place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(r.bob.wielded(), key);
  EXPECT_EQ(r.s.node({0, 1, 0}).name, "doors:door_steel_a");
  // A node that is not loaded: a player's action would load it first (or not reach it), so
  // the key's own handler is asked directly.
  const Pos far{200, 100, 200};
  ASSERT_FALSE(r.s.map().get_node_or_nil(far));
  const engine::ItemDef* def = r.s.content().find_item("keys:key");
  ASSERT_TRUE(def && def->on_place);
  EXPECT_EQ(def->on_place(key, r.bob.ref(), engine::PointedThing::node(far, far + Pos{0, 1, 0})),
            std::optional<ItemStack>(key));
  EXPECT_FALSE(r.s.map().get_node_or_nil(far));
}

TEST(Keys, RecipesAndOlderNames) {
  TestServer s({"keys"});
  const engine::ContentRegistry& reg = s.content();
  engine::CraftResult skeleton = reg.crafts().get_craft_result(
      engine::CraftMethod::Normal, 1, {ItemStack("default:gold_ingot")}, reg);
  EXPECT_EQ(skeleton.item.to_string(), "keys:skeleton_key");
  for (const char* input : {"keys:key", "keys:skeleton_key"}) {
    ItemStack bound(input);
    bound.meta().set_string("secret", "0123456789abcdef");
    engine::CraftResult cooked =
        reg.crafts().get_craft_result(engine::CraftMethod::Cooking, 1, {bound}, reg);
    EXPECT_EQ(cooked.item.to_string(), "default:gold_ingot") << input;
    EXPECT_EQ(cooked.time, 5) << input;
  }
  EXPECT_EQ(reg.resolve_alias("default:key"), "keys:key");
  EXPECT_EQ(reg.resolve_alias("default:skeleton_key"), "keys:skeleton_key");
  const engine::ItemDef* key = reg.find_item("keys:key");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->groups, (engine::Groups{{"key", 1}, {"not_in_creative_inventory", 1}}));
  EXPECT_EQ(key->description, "Key");
  EXPECT_EQ(reg.find_item("keys:skeleton_key")->description, "Skeleton Key");
}

}  // namespace
