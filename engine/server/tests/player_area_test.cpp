// A player finds the world around them there the moment they arrive, and acting on a node
// within reach whose block is not loaded loads that block first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestPlayer;
using testing::TestServer;

// Flat ground of "test:dirt" (diggable by hand) with its top at y = 0, generated on demand;
// a "test:marker" node; the punch hook's positions go to `punched`.
TestOptions dirt_ground(std::vector<std::pair<std::string, std::string>> settings,
                        std::shared_ptr<std::vector<Pos>> punched = nullptr,
                        std::function<void(Server&)> more = {}) {
  TestOptions o;
  o.settings = {{"mg_name", "flat"}, {"flat_ground_level", "0"}};
  for (auto& kv : settings) o.settings.push_back(kv);
  // The list and the extra setup are captured by value because this function has returned by the
  // time the server uses them. The shared pointer lets the hook and the test see the same list.
  o.load = [punched, more](Server& s) {
    NodeDef dirt;
    dirt.groups = {{"crumbly", 3}};
    s.content().register_node("test:dirt", dirt);
    s.content().register_node("test:marker", dirt);
    // The generator asks for its stone by this name, so the alias is what makes the ground out of
    // "test:dirt".
    s.content().register_alias("mapgen_stone", "test:dirt");
    if (punched)
      s.add_hook(s.hooks().punchnode, [punched](Pos pos, const Node&, ObjectRef,
                                                const PointedThing&) { punched->push_back(pos); });
    // Runs last, so the extra setup finds the nodes already registered.
    if (more) more(s);
  };
  return o;
}

// Adds up the stack counts, not the slots, so the total holds however the items are spread over
// the list.
int count_in_main(TestPlayer& p, const std::string& name) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == name) n += st.count();
  return n;
}

// Each case brings the player to the same place by another route. The test itself runs no step
// between arrival and the checks, so an area that is only filled in by a later tick fails.
TEST(PlayerArea, ArrivingBringsTheActiveAreaInAtOnce) {
  // Nodes are centred on whole coordinates, so the top face of the ground node at y = 0 lies at
  // 0.5.
  const Vec3 there{500, 0.5, 500};  // standing on the ground
  const Pos below{500, 0, 500};
  const std::string there_text = "500,0.5,500";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    bool hook_moves;  // a join hook puts the player there
    std::function<void(TestServer&)> arrive;
  };
  const std::vector<Case> cases{
      {"joining at the spawn point",
       {{"static_spawnpoint", there_text}},
       false,
       [](TestServer& s) { s.join("sam"); }},
      {"moved by a join hook", {}, true, [](TestServer& s) { s.join("sam"); }},
      {"set_pos", {}, false, [&](TestServer& s) { s.join("sam").set_pos(there); }},
      {"the console's pos",
       {},
       false,
       [&](TestServer& s) {
         s.join("sam");
         ASSERT_TRUE(s.run("@sam pos " + there_text).empty());
       }},
      {"respawning",
       {},
       false,
       [&](TestServer& s) {
         TestPlayer sam = s.join("sam");
         // Set only after the join, so that the respawn and not the join brings the player there.
         s->settings().set("static_spawnpoint", there_text);
         sam.set_hp(0).respawn();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer s(dirt_ground(c.settings, nullptr, [&](Server& server) {
      if (c.hook_moves)
        server.add_hook(server.hooks().joinplayer,
                        [there](ObjectRef p, std::optional<int64_t>) { p.set_pos(there); });
    }));
    c.arrive(s);
    // The arrival functions return nothing, so the player is looked up again by name.
    TestPlayer sam = s.player("sam");
    ASSERT_EQ(sam.ref().get_pos(), there);
    // The blocks within active_block_range (2) are active before any tick; nothing beyond.
    const Pos centre = block_of(below);
    // With blocks 16 nodes wide, 500 falls in block 31, so the centre is (31, 0, 31) and x and z
    // run from 29 to 33. That makes 5 * 5 * 5 = 125 blocks.
    for (int dz = -2; dz <= 2; ++dz)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          EXPECT_TRUE(s.map().is_block_active(centre + Pos{dx, dy, dz}))
              << dx << "," << dy << "," << dz;
    // One block further out along each axis must not even be in memory, which catches an area
    // loaded too wide.
    for (Pos d :
         {Pos{3, 0, 0}, Pos{-3, 0, 0}, Pos{0, 3, 0}, Pos{0, -3, 0}, Pos{0, 0, 3}, Pos{0, 0, -3}})
      EXPECT_EQ(s.map().get_block(centre + d), nullptr) << d.x << "," << d.y << "," << d.z;
    // The player acts on the ground at once.
    sam.dig(below);
    EXPECT_EQ(s.map().get_node(below).name, "air");
    EXPECT_EQ(count_in_main(sam, "test:dirt"), 1);
    // Slot 1 holds the dirt just dug. Placing against the top of the node at y = -1 fills the hole
    // at y = 0 again.
    sam.wield(1).place(below - Pos{0, 1, 0}, Face::PosY);
    EXPECT_EQ(s.map().get_node(below).name, "test:dirt");
    EXPECT_EQ(count_in_main(sam, "test:dirt"), 0);
  }
}

TEST(PlayerActions, ANodeWithinReachWhoseBlockIsNotLoadedIsLoadedFirst) {
  // Only the player's own block is active: the player stands at the edge of block (0,0,0),
  // one node from block (0,0,1).
  const Vec3 stand{8, 0.5, 15.2};
  // The near node is 0.8 further along z than the player and lies in the next block; the far one
  // is 24.8 away, in block (0,0,2).
  const Pos near{8, 0, 16}, far{8, 0, 40};
  // A block can be absent because it was never made or because it was saved and dropped. The two
  // need different work to bring in, so both are tried.
  enum class Block { NotGenerated, StoredNotLoaded };
  struct Case {
    const char* what;
    std::string action;
    Block block;
    Pos target;
    bool carried_out;
  };
  const std::vector<Case> cases{
      {"dig, not generated", "dig", Block::NotGenerated, near, true},
      {"dig, stored", "dig", Block::StoredNotLoaded, near, true},
      {"dig beyond reach", "dig", Block::NotGenerated, far, false},
      {"place, not generated", "place", Block::NotGenerated, near, true},
      {"place, stored", "place", Block::StoredNotLoaded, near, true},
      {"place beyond reach", "place", Block::NotGenerated, far, false},
      {"punch, not generated", "punch", Block::NotGenerated, near, true},
      {"punch, stored", "punch", Block::StoredNotLoaded, near, true},
      {"punch beyond reach", "punch", Block::NotGenerated, far, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto punched = std::make_shared<std::vector<Pos>>();
    // A range of 0 keeps the neighbouring block from being brought in by the player's arrival,
    // which would leave the action nothing to load.
    TestServer s(dirt_ground({{"active_block_range", "0"}}, punched));
    TestPlayer sam = s.join("sam");
    sam.set_pos(stand);
    // The marker tells a stored block from a newly generated one: had the block been generated
    // afresh, plain dirt would be found there.
    const std::string ground = c.block == Block::StoredNotLoaded ? "test:marker" : "test:dirt";
    if (c.block == Block::StoredNotLoaded) {
      s.set_node(c.target, Node("test:marker"));
      s.step(35);  // idle longer than the unload timeout: saved and dropped from memory
    }
    // Without this the case could pass on a block that was in memory all along.
    ASSERT_EQ(s.map().get_block(block_of(c.target)), nullptr);
    // The 35 seconds of stepping must not have moved the player, since the reach is measured from
    // where they stand.
    ASSERT_LT(sam.ref().get_pos().distance(stand), 0.01);

    const Pos above = c.target + Pos{0, 1, 0};
    if (c.action == "dig") {
      s.run("@sam dig " + pos_text(c.target));
    } else if (c.action == "place") {
      sam.give("test:dirt 1");
      s.run("@sam place " + pos_text(c.target) + " +y");
    } else {
      s.run("@sam punch " + pos_text(c.target));
    }

    // A refused action must not load the block either, so reach has to be checked before loading.
    // The dirt given for placing stays in the inventory, hence 1 there and 0 for the others.
    if (!c.carried_out) {
      EXPECT_EQ(s.map().get_block(block_of(c.target)), nullptr);
      EXPECT_TRUE(punched->empty());
      EXPECT_EQ(count_in_main(sam, "test:dirt"), c.action == "place" ? 1 : 0);
      continue;
    }
    EXPECT_NE(s.map().get_block(block_of(c.target)), nullptr);
    if (c.action == "dig") {
      EXPECT_EQ(s.map().get_node(c.target).name, "air");
      // Digging yields the node that was really there: the marker from a stored block, dirt from a
      // generated one.
      EXPECT_EQ(count_in_main(sam, ground), 1);
    } else if (c.action == "place") {
      // The node placed against stays as it was, and the new one goes on its +y face, at y = 1.
      EXPECT_EQ(s.map().get_node(c.target).name, ground);
      EXPECT_EQ(s.map().get_node(above).name, "test:dirt");
      EXPECT_EQ(count_in_main(sam, "test:dirt"), 0);
    } else {
      // Comparing the whole list also proves that the punch arrived once, not again after the
      // block was loaded.
      EXPECT_EQ(*punched, std::vector<Pos>{c.target});
    }
  }
}

}  // namespace
}  // namespace engine
