// The dropped item of this game: flammable items burn up in lava, and in fire by chance.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/map.h"
#include "mods/default/item_entity.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::BurningItem;
using default_test::with_default;
using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;

// A flame of the test's own (fire belongs to another package) and a node that only looks
// like one.
engine::testing::TestOptions with_flames(engine::testing::TestOptions o = with_default()) {
  // Keeps the load step already in the options, by value, because o.load is overwritten next; the
  // new step runs it first, so the base content is registered before these nodes.
  auto more = o.load;
  o.load = [more](engine::Server& s) {
    if (more) more(s);
    auto flame = [&](const char* name, int igniter) {
      engine::NodeDef d;
      d.drawtype = "airlike";
      d.walkable = false;
      d.groups = {{"igniter", igniter}};
      s.content().register_node(name, d);
    };
    flame("test:flame", 2);
    // The group is present with rating 0, so this node tells a check of the rating apart from a
    // check that the group merely exists.
    flame("test:cold_flame", 0);
    engine::ItemDef kindling;
    kindling.groups = {{"flammable", 3}};
    s.content().register_craftitem("test:kindling", kindling);
  };
  return o;
}

// A stone floor with a pool cell at the origin filled with `node`, and sam looking on.
struct Pit {
  TestServer s;
  explicit Pit(const char* node, engine::testing::TestOptions o = with_flames())
      : s(std::move(o)) {
    // The floor fills y = 0 and the tested cell sits on it at y = 1. An item dropped at y = 1.2
    // starts inside that cell and has stone beneath it.
    for (int x = -3; x <= 3; ++x)
      for (int z = -3; z <= 3; ++z) s.set_node({x, 0, z}, "default:stone");
    s.set_node({0, 1, 0}, node);
    s.join("sam").set_pos({3, 0.5, 3});
  }
  ObjectRef drop(const std::string& item) {
    return s->core().add_item({0, 1.2, 0}, *ItemStack::parse(item));
  }
};

TEST(BurningItem, FlammabilityOfTheHeldItem) {
  struct Case {
    const char* item;
    // Empty means that the item has no flammability at all.
    std::optional<int> flammable;
  };
  const Case cases[] = {{"default:stick 5", 2},
                        {"default:torch", 1},
                        {"test:kindling", 3},
                        {"default:stone 3", std::nullopt},
                        {"default:cobble", std::nullopt}};
  // One pit serves every case because time is not stepped: the entity must know its flammability
  // as soon as it has been added.
  Pit pit("air");
  for (const Case& c : cases) {
    ObjectRef o = pit.drop(c.item);
    auto* item = o.entity_as<BurningItem>();
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(item->flammable, c.flammable) << c.item;
    EXPECT_EQ(item->itemstring, c.item);
  }
}

TEST(BurningItem, StickBurnsInLavaAtTheFirstCheck) {
  Pit pit("default:lava_source");
  ObjectRef stick = pit.drop("default:stick 5");
  ObjectRef stone = pit.drop("default:stone 3");
  // Read and thrown away, so that the counts of one sound and one spawner below concern the
  // burning alone.
  pit.s.player("sam").events();
  // The check falls due about every ten seconds. At 9.5 the stick must still lie in the lava, and
  // at 10.5 it must be gone.
  pit.s.step(9.5);
  EXPECT_TRUE(stick.valid());
  pit.s.step(1);
  EXPECT_FALSE(stick.valid());
  EXPECT_TRUE(stone.valid());
  auto sounds = pit.s.player("sam").events("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].get("name"), "default_item_smoke");
  EXPECT_EQ(sounds[0].get("max_hear_distance"), "8");
  auto smoke = pit.s.player("sam").events("particlespawner");
  ASSERT_EQ(smoke.size(), 1u);
  EXPECT_EQ(smoke[0].get("amount"), "3");
  EXPECT_EQ(smoke[0].get("texture"), "default_item_smoke.png");
  // Stone does not burn, however long it lies there.
  pit.s.step(30);
  EXPECT_TRUE(stone.valid());
}

TEST(BurningItem, FireBurnsByChanceAndOnlyWhereItIgnites) {
  struct Case {
    const char* node;
    const char* item;
    bool burns;
  };
  const Case cases[] = {
      // 6 in 7 per check: after a dozen checks it has burnt.
      {"test:flame", "test:kindling", true},
      {"test:flame", "default:stone", false},
      {"test:cold_flame", "test:kindling", false},
      {"air", "test:kindling", false},
  };
  for (const Case& c : cases) {
    Pit pit(c.node);
    ObjectRef o = pit.drop(c.item);
    // 125 seconds hold twelve checks. Kindling outlasts them all with a chance of (1/7)^12, about
    // 1 in 14 billion, so the random outcome does not make the test flaky.
    pit.s.step(125);
    EXPECT_EQ(o.valid(), !c.burns) << c.node << " " << c.item;
  }
}

TEST(BurningItem, StillBurnsAfterItsBlockWasStored) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("trov_burning_" + std::to_string(::getpid()));
  // A failed assertion returns before the removal at the end, so a directory left by an earlier
  // run with the same process id is cleared first.
  std::filesystem::remove_all(dir);
  auto options = [&] {
    engine::testing::TestOptions o = with_default();
    o.world_dir = dir;
    return o;
  };
  {
    Pit pit("default:lava_source", options());
    pit.drop("default:stick 5");
    // Six seconds are too few for the first check, so the stick is stored unburnt.
    pit.s.step(6);
    pit.s->shutdown();
  }
  {
    // A plain server instead of a Pit, which would set the nodes again: lava and stick must both
    // come from the stored world.
    TestServer s(options());
    s.join("sam").set_pos({3, 0.5, 3});
    s.step(1);
    auto sticks = [&] {
      int n = 0;
      for (ObjectRef o : s->objects().get_objects_inside_radius({0, 1, 0}, 2))
        if (auto* item = o.entity_as<BurningItem>()) n += item->itemstring == "default:stick 5";
      return n;
    };
    ASSERT_EQ(sticks(), 1);
    // The check's timer starts again at the reactivation.
    s.step(8.5);
    // 9.5 seconds have passed since the restart. Had the six seconds of the first run counted, the
    // stick would have burnt after four.
    EXPECT_EQ(sticks(), 1);
    s.step(1);
    EXPECT_EQ(sticks(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
