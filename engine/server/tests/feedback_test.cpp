// Sounds, particles and chat as events in the players' queues; package storage and the
// world saved and found again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/mod_storage.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

// Runs feedback calls on a test server and reads what lands in each player's event queue, then
// checks what outlives a server. Reading takes events out of the queue, so the tests read once to
// clear it and again to see what a later action added. Reading by kind leaves the other kinds in
// place. Looped sounds reach latecomers during a step, so those checks step the server first. The
// persistence tests open two servers one after the other on the same folder, with a shutdown
// between them.
TEST(Sounds, PositionalSoundsReachOnlyPlayersInHearingRangeAndNotTheExcluded) {
  TestServer s;
  auto near_p = s.join("near").set_pos({0, 0, 0});
  auto far_p = s.join("far").set_pos({100, 0, 0});
  auto other = s.join("other").set_pos({3, 0, 0});
  near_p.events(), far_p.events(), other.events();
  SoundParams p;
  // Distances from the sound at x = 1 are 1 for near, 99 for far and 2 for other. With a hearing
  // range of 10, far is left out by distance and other by name alone.
  p.pos = Vec3(1, 0, 0);
  p.max_hear_distance = 10;
  p.exclude_player = "other";
  p.gain = 0.5;
  int64_t h = s->feedback().sound_play({"test_bang", 1.0}, p);
  EXPECT_GT(h, 0);
  auto got = near_p.events("sound");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].get("name"), "test_bang");
  EXPECT_EQ(got[0].get("gain"), "0.5");
  EXPECT_EQ(got[0].get("handle"), std::to_string(h));
  EXPECT_TRUE(far_p.events("sound").empty());
  EXPECT_TRUE(other.events("sound").empty());
}

// The third argument of sound_play marks a sound as ephemeral: it returns -1, and its event has an
// empty handle, so it cannot be stopped later.
TEST(Sounds, HandlesAreUniqueEphemeralSoundsHaveNoneAndStopReachesTheListeners) {
  TestServer s;
  auto sam = s.join("sam");
  SoundParams to_sam;
  to_sam.to_player = "sam";
  to_sam.loop = true;
  int64_t a = s->feedback().sound_play({"test_loop"}, to_sam);
  int64_t b = s->feedback().sound_play({"test_loop"}, to_sam);
  int64_t e = s->feedback().sound_play({"test_click"}, to_sam, true);
  EXPECT_NE(a, b);
  EXPECT_EQ(e, -1);
  auto sounds = sam.events("sound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[2].get("handle"), "");
  EXPECT_EQ(sounds[0].get("loop"), "true");
  // A fade down to 0 counts as an end: the handle is no longer playing afterwards, although
  // sound_stop was not called for it.
  s->feedback().sound_fade(a, 0.5, 0);
  s->feedback().sound_stop(b);
  s->feedback().sound_stop(b);  // twice: the second is ignored
  EXPECT_EQ(sam.events("sound_fade").size(), 1u);
  EXPECT_EQ(sam.events("sound_stop").size(), 1u);
  EXPECT_FALSE(s->feedback().sound_is_playing(a));
}

// A sound that simply ends (nobody stops it) is forgotten after a while; looped ones last.
TEST(Sounds, HandlesOfSoundsThatJustEndAreForgottenLoopedOnesStay) {
  TestServer s(TestOptions{.settings = {{"dedicated_server_step", "10"}}});
  auto sam = s.join("sam");
  SoundParams once, looped;
  once.to_player = looped.to_player = "sam";
  looped.loop = true;
  Feedback& f = s->feedback();
  int64_t old_one = f.sound_play({"test_burn"}, once);
  int64_t loop = f.sound_play({"test_hum"}, looped);
  s.step(200);
  int64_t new_one = f.sound_play({"test_burn"}, once);
  // The old sound is then 200 + SOUND_MEMORY - 190 = SOUND_MEMORY + 10 seconds old, the new one
  // SOUND_MEMORY - 190. The loop is as old as the old sound and must still be known.
  s.step(Feedback::SOUND_MEMORY - 190);  // the old one is past the memory, the new one is not
  EXPECT_FALSE(f.sound_is_playing(old_one));
  EXPECT_TRUE(f.sound_is_playing(new_one));
  EXPECT_TRUE(f.sound_is_playing(loop));
  sam.events();
  f.sound_stop(old_one);  // forgotten: nothing to tell
  EXPECT_TRUE(sam.events("sound_stop").empty());
  f.sound_stop(new_one);
  f.sound_stop(loop);
  EXPECT_EQ(sam.events("sound_stop").size(), 2u);
}

// A looped sound keeps playing: players who join, rejoin or walk into hearing range after
// it started hear it from then on, once; the ones who had it are not told again.
TEST(Sounds, LoopedSoundsReachPlayersWhoJoinOrComeIntoRangeLater) {
  TestServer s;
  auto sam = s.join("sam").set_pos({0, 0, 0});
  auto far_p = s.join("far").set_pos({100, 0, 0});
  SoundParams p;
  p.pos = Vec3(0, 0, 0);
  p.max_hear_distance = 10;
  p.loop = true;
  const int64_t h = s->feedback().sound_play({"test_hum"}, p);
  EXPECT_EQ(sam.events("sound").size(), 1u);
  EXPECT_TRUE(far_p.events("sound").empty());

  auto bob = s.join("bob").set_pos({2, 0, 0});
  // Bob joined after the sound began, so it is this step that has to find him in range, 2 away
  // with a limit of 10.
  s.step(0.1);
  auto got = bob.events("sound");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].get("handle"), std::to_string(h));
  EXPECT_EQ(got[0].get("loop"), "true");
  EXPECT_TRUE(sam.events("sound").empty());
  EXPECT_TRUE(far_p.events("sound").empty());

  far_p.set_pos({5, 0, 0});
  s.step(0.1);
  EXPECT_EQ(far_p.events("sound").size(), 1u);
  // A second step at the same place: having been told once, he must not get the sound again.
  s.step(0.1);
  EXPECT_TRUE(far_p.events("sound").empty());

  sam.leave();
  auto sam_again = s.join("sam").set_pos({1, 0, 0});
  // Drops whatever came with joining, so the count below covers the next step alone.
  sam_again.events();
  s.step(0.1);
  EXPECT_EQ(sam_again.events("sound").size(), 1u);

  s->feedback().sound_stop(h);
  EXPECT_EQ(bob.events("sound_stop").size(), 1u);
  // Stands at the sound's own position, so silence here can only come from the stop and not from
  // distance.
  s.join("late").set_pos({0, 0, 0});
  s.step(0.1);
  EXPECT_TRUE(s.player("late").events("sound").empty());
}

TEST(Particles, SpawnersGoToTheirPlayerOrEveryone) {
  TestServer s;
  auto sam = s.join("sam");
  auto bob = s.join("bob");
  ParticleSpawnerDef d;
  d.amount = 3;
  d.time = 0.1;
  d.texture = "test_smoke.png";
  d.playername = "bob";
  int id = s->feedback().add_particlespawner(d);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(sam.events("particlespawner").empty());
  auto got = bob.events("particlespawner");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].get("amount"), "3");
  ParticleDef p;
  p.texture = "test_spark.png";
  // No player name is set on this one, so both players get it, unlike the spawner above.
  s->feedback().add_particle(p);
  EXPECT_EQ(sam.events("particle").size(), 1u);
  EXPECT_EQ(bob.events("particle").size(), 1u);
}

using TempWorld = engine::testing::TempDir;

// Given to both servers of the restart test, so that the node and item names in the saved world
// are registered again when it is reopened.
void register_box(Server& server) {
  NodeDef box;
  box.description = "Box";
  server.content().register_node("test:box", box);
  ItemDef thing;
  server.content().register_craftitem("test:thing", thing);
}

TEST(Persistence, ARestartFindsTheSameWorld) {
  TempWorld w;
  // Kept outside both blocks, since the second server's handle is compared with the first one's.
  int64_t last_handle = 0;
  {
    // The inner block destroys this server before the next one opens the same folder.
    TestServer s(TestOptions{.world_dir = w.path(), .load = register_box});
    auto sam = s.join("sam");
    s.set_node({1, 2, 3}, Node("test:box", 0, 5));
    s.meta({1, 2, 3}).set_string("owner", "sam");
    s.meta({1, 2, 3}).inventory().set_size("main", 4);
    s.meta({1, 2, 3}).inventory().set_stack("main", 2, ItemStack("test:thing", 9));
    sam.give("test:thing 17").set_pos({10.5, 20, -30.25}).look(90, 10);
    sam.object().meta.set_string("test:home", "1,2,3");
    s->package_storage("test").set_string("counter", "41");
    s->set_time_of_day(0.75);
    SoundParams p;
    p.to_player = "sam";
    last_handle = s->feedback().sound_play({"test_x"}, p);
    s->shutdown();
  }
  {
    TestServer s(TestOptions{.world_dir = w.path(), .load = register_box});
    EXPECT_EQ(s.node({1, 2, 3}), Node("test:box", 0, 5));
    EXPECT_EQ(s.meta({1, 2, 3}).get_string("owner"), "sam");
    EXPECT_EQ(s.meta({1, 2, 3}).inventory().get_stack("main", 2).to_string(), "test:thing 9");
    auto sam = s.join("sam");
    EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("test:thing", 17)));
    Vec3 pos = sam.ref().get_pos();
    EXPECT_NEAR(pos.x, 10.5, 1e-9);
    EXPECT_NEAR(pos.y, 20, 1e-9);
    EXPECT_NEAR(pos.z, -30.25, 1e-9);
    // look took degrees and this getter answers in radians, so 90 comes back as pi / 2.
    EXPECT_NEAR(sam.ref().get_look_horizontal(), 3.14159265358979 / 2, 1e-9);
    EXPECT_EQ(sam.object().meta.get_string("test:home"), "1,2,3");
    EXPECT_EQ(s->package_storage("test").get_string("counter"), "41");
    EXPECT_NEAR(s->time_of_day(), 0.75, 1e-9);
    SoundParams p;
    p.to_player = "sam";
    // Handle numbers go on from the saved world instead of starting over, so a handle from before
    // the restart cannot name a new sound.
    EXPECT_GT(s->feedback().sound_play({"test_x"}, p), last_handle);
  }
}

TEST(Persistence, AuthRecordsKeepGrantedPrivileges) {
  TempWorld w;
  {
    TestServer s(TestOptions{.world_dir = w.path()});
    s.join("sam");
    s->grant_privilege("sam", "fly", "");
    s->shutdown();
  }
  TestServer s(TestOptions{.world_dir = w.path()});
  // Sam has not joined this server, so the privilege must come from the stored record and not from
  // anything done on joining.
  EXPECT_TRUE(s->privileges().has_priv("sam", "fly"));
}

TEST(DetachedInventories, ForOnePlayerOrEveryone) {
  TestServer s;
  auto& inv = s->detached_inventories().create("trash", {});
  inv.set_size("main", 1);
  // The last argument limits the inventory to that player; left out, as for trash, the inventory
  // is visible to others too. A name that does not exist is reported as not visible.
  s->detached_inventories().create("creative_sam", {}, "sam");
  EXPECT_TRUE(s->detached_inventories().visible_to("trash", "bob"));
  EXPECT_TRUE(s->detached_inventories().visible_to("creative_sam", "sam"));
  EXPECT_FALSE(s->detached_inventories().visible_to("creative_sam", "bob"));
  EXPECT_FALSE(s->detached_inventories().visible_to("missing", "sam"));
  // Creating again keeps the lists.
  s->detached_inventories().create("trash", {});
  // The size of 1 was set before the second create; a fresh inventory would not have it.
  EXPECT_EQ(s->detached_inventories().get("trash")->get_size("main"), 1);
  EXPECT_TRUE(s->detached_inventories().remove("trash"));
  EXPECT_EQ(s->detached_inventories().get("trash"), nullptr);
}

}  // namespace
}  // namespace engine
