// The smoke detector: the flame search on its timer, the looping alarm and its handle,
// silencing, digging, explosions, and the reset whenever its block becomes active again.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/objects/value_text.h"
#include "engine/testing/temp_dir.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::PlayerEvent;

// Idle and sounding are two separate nodes, so the detector's state is the name of the node
// standing in the map. A sounding one still gives the kIdle item when it is dug or blown up.
const std::string kIdle = hf("smoke_detector");
const std::string kSounding = hf("smoke_detector_on");
const std::string kFlame = "fire:basic_flame";

// The step setting equals the 0.1 that ticks() passes to step, and the tests count timer passes on
// that basis. The default package list has no tnt; the explosion test adds it.
TestOptions alarm_options(std::vector<std::string> packages = {"hollin_furniture"}) {
  TestOptions o;
  o.packages = std::move(packages);
  o.settings = {{"dedicated_server_step", "0.1"}};
  return o;
}

// A room with a stone ceiling at y 3, so a detector placed under it hangs at y 2.
struct AlarmRoom : Room {
  TestPlayer sam;
  explicit AlarmRoom(TestOptions o = alarm_options()) : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {
    for (int x = -4; x <= 4; ++x) s.set_node({x, 3, 0}, "default:stone");
  }
  // A player places a detector under the ceiling at (x, 2, 0).
  Pos place(int x = 0) {
    // The click lands on the underside of (x, 3, 0), so x must lie within the ceiling, -4 to 4.
    // The position returned is computed, not read from the map, so a refused placement shows up in
    // the caller's later checks.
    sam.give(kIdle).place({x, 3, 0}, Face::NegY);
    return {x, 2, 0};
  }
  // Ten ticks make one second: ticks(30) stands for three seconds, ticks(2) for two timer passes.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) s.step(0.1);
  }
  std::string handle_at(Pos p) { return s.meta(p).get_string("sound_handle"); }
  // The alarms started and stopped for sam since the last call, by handle (flames make
  // sounds of their own).
  std::set<std::string> alarms;
  // Each handle found is also added to alarms, which stopped() filters by. Call this before
  // stopped(): a stop event read while its handle is unknown is left out, and the next call no
  // longer sees it.
  std::vector<std::string> started() {
    std::vector<std::string> out;
    for (const PlayerEvent& e : sam.events("sound"))
      if (e.get("name") == "hf_smoke_detector") {
        out.push_back(e.get("handle"));
        alarms.insert(e.get("handle"));
      }
    return out;
  }
  // Handles stay in alarms for the life of the room, so an alarm started several calls earlier is
  // still recognised when it stops.
  std::vector<std::string> stopped() {
    std::vector<std::string> out;
    for (const PlayerEvent& e : sam.events("sound_stop"))
      if (alarms.count(e.get("handle"))) out.push_back(e.get("handle"));
    return out;
  }
  // Places a detector beside a flame and lets it start its alarm; answers the handle.
  std::string sounding_detector(Pos& at, Pos flame = {0, 0, 0}) {
    // The flame is set before the detector so that the first search already finds it. Of the two
    // ticks below, the first swaps the node and the second starts the alarm.
    s.set_node(flame, kFlame);
    // Only the x of the caller's position is used; at is then overwritten with the spot under the
    // ceiling.
    at = place(at.x);
    ticks(2);
    EXPECT_EQ(s.node(at).name, kSounding);
    std::vector<std::string> h = started();
    // EXPECT is used because the bare return in gtest's ASSERT does not compile in a function that
    // returns a string. With no alarm the caller gets "" and goes on to its own comparisons.
    EXPECT_EQ(h.size(), 1u);
    return h.empty() ? "" : h.front();
  }
};

TEST(SmokeDetector, FlameSearchReachesTwentyNodesAlongEachAxis) {
  struct Case {
    const char* what;
    Pos offset;  // from the detector
    std::string node;
    bool sounds;
  };
  const Case cases[] = {
      {"20 along +x", {20, 0, 0}, kFlame, true},
      {"20 below", {0, -20, 0}, kFlame, true},
      {"20 along -z", {0, 0, -20}, kFlame, true},
      {"the cube's corner", {20, 20, 20}, kFlame, true},
      {"the opposite corner", {-20, -20, -20}, kFlame, true},
      {"21 along +z", {0, 0, 21}, kFlame, false},
      {"21 along -x", {-21, 0, 0}, kFlame, false},
      {"21 up at the cube's edge", {20, 21, 20}, kFlame, false},
      {"a permanent flame beside it", {1, 0, 0}, "fire:permanent_flame", false},
      {"no flame", {1, 0, 0}, "air", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new room, so no flame or detector is left over from the case before.
    AlarmRoom room;
    const Pos det{0, 2, 0};
    room.s.set_node(det + c.offset, c.node);
    room.place();
    room.ticks(2);  // two timer passes
    if (c.sounds) {
      EXPECT_EQ(room.s.node(det).name, kSounding);
      std::vector<PlayerEvent> sounds;
      // Leaving out just the flame's sound is stricter than started(), which keeps just the alarm:
      // any other sound reaching sam would break the count of one.
      for (const PlayerEvent& e : room.sam.events("sound"))
        if (e.get("name") != "fire_fire") sounds.push_back(e);
      ASSERT_EQ(sounds.size(), 1u);
      const PlayerEvent& e = sounds.front();
      EXPECT_EQ(e.get("name"), "hf_smoke_detector");
      EXPECT_EQ(e.get("loop"), "true");
      EXPECT_EQ(e.get("gain"), "2.1");
      EXPECT_EQ(e.get("max_hear_distance"), "96");
      EXPECT_EQ(e.get("pos"), engine::vec_text(Vec3(det)));
      // The metadata must hold the very handle that sam received, since that is what ties a later
      // stop to this alarm.
      EXPECT_EQ(room.handle_at(det), e.get("handle"));
      EXPECT_FALSE(e.get("handle").empty());
    } else {
      room.ticks(120);  // twelve seconds: the detector has searched again
      EXPECT_EQ(room.s.node(det).name, kIdle);
      EXPECT_TRUE(room.started().empty());
      EXPECT_TRUE(room.s->map().get_node_timer(det).is_started()) << "it keeps watching";
    }
  }
}

TEST(SmokeDetector, OnlyAPlacedDetectorWatches) {
  AlarmRoom room;
  room.s.set_node({0, 0, 0}, kFlame);
  room.s.set_node({0, 2, 0}, kIdle);  // set, not placed: no timer
  // Twenty passes, where a placed detector beside the same flame needs two to sound its alarm.
  room.ticks(20);
  EXPECT_EQ(room.s.node({0, 2, 0}).name, kIdle);
  EXPECT_FALSE(room.s->map().get_node_timer({0, 2, 0}).is_started());
}

TEST(SmokeDetector, AlarmStopsWithinASecondOfTheLastFlame) {
  AlarmRoom room;
  Pos det{0, 2, 0};
  const std::string handle = room.sounding_detector(det);
  // sounding_detector() has already read the first start event, so an alarm started again in any
  // of these thirty passes would show up in started().
  room.ticks(30);
  EXPECT_TRUE(room.started().empty()) << "the alarm started once and keeps looping";
  EXPECT_TRUE(room.stopped().empty());

  room.s.set_node({0, 0, 0}, "air");
  // Ten ticks are exactly the one second allowed for noticing that the flame is gone.
  room.ticks(10);
  EXPECT_EQ(room.stopped(), (std::vector<std::string>{handle}));
  EXPECT_EQ(room.s.node(det).name, kIdle);
  EXPECT_FALSE(room.s.meta(det).contains("sound_handle"));
  EXPECT_TRUE(room.s->map().get_node_timer(det).is_started()) << "back to watching";
  EXPECT_TRUE(room.started().empty());
}

TEST(SmokeDetector, RightClickSilencesForThreeSeconds) {
  struct Case {
    const char* what;
    bool flame_stays;
  };
  for (const Case& c : {Case{"the flame still burns", true}, Case{"the flame went out", false}}) {
    SCOPED_TRACE(c.what);
    AlarmRoom room;
    Pos det{0, 2, 0};
    const std::string first = room.sounding_detector(det);
    room.sam.give("default:stick 3");
    room.sam.rightclick(det);
    EXPECT_EQ(room.stopped(), (std::vector<std::string>{first}));
    // Silencing ends the sound and removes the handle but leaves the sounding node in place, so
    // "sounding" by name does not mean that an alarm is playing.
    EXPECT_EQ(room.s.node(det).name, kSounding);
    EXPECT_FALSE(room.s.meta(det).contains("sound_handle"));
    EXPECT_EQ(room.sam.wielded().to_string(), "default:stick 3");

    if (!c.flame_stays) room.s.set_node({0, 0, 0}, "air");
    // The two waits straddle the end of the pause: 29 ticks reach 2.9 seconds, still quiet, and
    // two more reach 3.1.
    room.ticks(29);
    EXPECT_TRUE(room.started().empty()) << "quiet during the pause";
    EXPECT_EQ(room.s.node(det).name, kSounding);
    room.ticks(2);
    if (c.flame_stays) {
      const std::vector<std::string> again = room.started();
      ASSERT_EQ(again.size(), 1u);
      EXPECT_NE(again.front(), first) << "a new alarm with its own handle";
      EXPECT_EQ(room.handle_at(det), again.front());
    } else {
      // The flame went out at the start of the pause, yet the node was still the sounding one at
      // 2.9 seconds; the detector turns idle when the pause is over.
      EXPECT_EQ(room.s.node(det).name, kIdle);
      EXPECT_TRUE(room.started().empty());
      EXPECT_TRUE(room.stopped().empty()) << "nothing was playing";
    }
  }
}

TEST(SmokeDetector, RightClickBeforeTheAlarmStartsDoesNothing) {
  AlarmRoom room;
  room.s.set_node({0, 0, 0}, kFlame);
  const Pos det = room.place();
  room.ticks(1);  // turned sounding; the alarm starts on the next pass
  ASSERT_EQ(room.s.node(det).name, kSounding);
  // The node is already the sounding one but has no alarm yet. If this click began the
  // three-second pause, the next tick would stay silent and the count below would be 0.
  room.sam.wield(9).rightclick(det);
  EXPECT_TRUE(room.stopped().empty());
  room.ticks(1);
  EXPECT_EQ(room.started().size(), 1u);
}

TEST(SmokeDetector, DiggingASoundingDetectorStopsItsAlarm) {
  AlarmRoom room;
  Pos det{0, 2, 0};
  const std::string handle = room.sounding_detector(det);
  room.sam.wield(9).dig(det);
  EXPECT_EQ(room.s.node(det).name, "air");
  EXPECT_EQ(room.stopped(), (std::vector<std::string>{handle}));
  // Sam was given one detector and placed it, so this single entry is the dug one, back in its
  // idle form.
  EXPECT_EQ(room.main_items(room.sam), (std::vector<std::string>{kIdle}));
}

TEST(SmokeDetector, ExplosionStopsTheAlarm) {
  AlarmRoom room(alarm_options({"hollin_furniture", "tnt"}));
  Pos det{0, 2, 0};
  const std::string handle = room.sounding_detector(det);
  const tnt::BlastOutcome blast = room.s->package<tnt::Tnt>().tnt_explode(
      Vec3(det), 1, false, false, "", true);
  EXPECT_EQ(room.s.node(det).name, "air");
  EXPECT_EQ(room.stopped(), (std::vector<std::string>{handle}));
  // ASSERT guards the at() below, which throws when the key is missing.
  ASSERT_TRUE(blast.drops.count(kIdle));
  EXPECT_EQ(blast.drops.at(kIdle).count(), 1);
}

TEST(SmokeDetector, TwoDetectorsEachKeepTheirOwnAlarm) {
  AlarmRoom room;
  // Seen from the detectors at x 0 and x 3, the flame is at (1, -2, 0) and (-2, -2, 0), within
  // reach of both.
  room.s.set_node({1, 0, 0}, kFlame);
  const Pos a = room.place(0);
  const Pos b = room.place(3);
  room.ticks(2);
  const std::vector<std::string> handles = room.started();
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_NE(handles[0], handles[1]);
  // The order of the start events does not tell which detector made which alarm, so each handle is
  // read from its detector's own metadata, before the first one is dug.
  const std::string ha = room.handle_at(a), hb = room.handle_at(b);
  EXPECT_NE(ha, hb);

  room.sam.wield(9).dig(a);
  EXPECT_EQ(room.stopped(), (std::vector<std::string>{ha}));
  EXPECT_EQ(room.handle_at(b), hb);
  room.ticks(5);
  EXPECT_TRUE(room.stopped().empty()) << "the other one plays on";
  EXPECT_EQ(room.s.node(b).name, kSounding);
}

TEST(SmokeDetector, BlockComingBackIntoUseResetsASoundingDetector) {
  AlarmRoom room;
  Pos det{0, 2, 0};
  const std::string first = room.sounding_detector(det);
  room.sam.set_pos({2000, -0.5, 0});  // the room's blocks go out of use
  room.ticks(3);
  room.sam.set_pos({2, -0.5, 0});
  room.ticks(1);
  EXPECT_EQ(room.stopped(), (std::vector<std::string>{first}))
      << "the old alarm is stopped when the block becomes active";
  EXPECT_FALSE(room.s.meta(det).contains("sound_handle"));
  // Two passes are allowed, as after a placement, for the detector to find the flame again and
  // start an alarm.
  room.ticks(2);
  // This covers everything since sounding_detector() read the first start, so a single entry also
  // rules out an alarm started while sam was away.
  const std::vector<std::string> again = room.started();
  ASSERT_EQ(again.size(), 1u) << "the flame still burns";
  EXPECT_NE(again.front(), first);
}

using TempWorld = engine::testing::TempDir;

TEST(SmokeDetector, AfterARestartADetectorComesUpIdle) {
  for (bool flame_left : {true, false}) {
    SCOPED_TRACE(flame_left ? "flame still burning" : "flame gone");
    // The directory outlives the inner scope, so the second server opens the world that the first
    // one saved. Each pass of the loop has its own.
    TempWorld w;
    std::string first;
    const Pos det{0, 2, 0};
    {
      TestOptions o = alarm_options();
      o.world_dir = w.path();
      AlarmRoom room(o);
      Pos at = det;
      first = room.sounding_detector(at);
      ASSERT_EQ(room.handle_at(det), first);
      // No tick follows, so the detector goes into the shutdown still sounding and with its handle
      // in the metadata. The second run has to clear both by itself.
      if (!flame_left) room.s.set_node({0, 0, 0}, "air");  // gone before the detector noticed
      room.s->shutdown();
    }
    TestOptions o = alarm_options();
    o.world_dir = w.path();
    // A plain server shows the world as it was saved; an AlarmRoom would set the ceiling nodes
    // again. Its helpers are missing here, so the alarm filter is repeated below.
    TestServer s(o);
    TestPlayer sam = s.join("sam");
    sam.set_pos({2, -0.5, 0});
    s.step(0.1);
    EXPECT_FALSE(s.meta(det).contains("sound_handle")) << "silent after the restart";
    s.step(0.2);
    std::vector<std::string> handles;
    for (const PlayerEvent& e : sam.events("sound"))
      if (e.get("name") == "hf_smoke_detector") handles.push_back(e.get("handle"));
    if (flame_left) {
      EXPECT_EQ(s.node(det).name, kSounding);
      ASSERT_EQ(handles.size(), 1u);
      EXPECT_NE(handles.front(), first) << "handles are never reused across runs";
      EXPECT_EQ(s.meta(det).get_string("sound_handle"), handles.front());
    } else {
      EXPECT_EQ(s.node(det).name, kIdle);
      EXPECT_TRUE(handles.empty());
      EXPECT_TRUE(s->map().get_node_timer(det).is_started());
    }
  }
}

}  // namespace
