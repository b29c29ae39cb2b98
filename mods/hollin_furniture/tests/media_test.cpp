// The television sets and the stereo: channel cycles, the sounds they start and stop through
// the handle kept in "hwnd", hearing distance, digging and explosions.

#include <gtest/gtest.h>

#include "engine/objects/value_text.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::PlayerEvent;

// Follows a sound from its start to its stop by its handle. A right click on a set or stereo
// starts a sound, the player's sound event carries a handle, and the node keeps the same handle in
// its metadata; the next click, a dig or a blast must then stop exactly that one. Reading a
// player's events clears them, so tests that click several times read or drop the older stops
// before the step they check. light_at gives -1 where the map has no light value, which no
// expected light equals.
int light_at(Room& room, Pos p) { return room.s->map().get_artificial_light(p).value_or(-1); }

// Keeps the order and the number of events, so comparing with a one-element list also rules out a
// second stop.
std::vector<std::string> handles_of(const std::vector<PlayerEvent>& events) {
  std::vector<std::string> out;
  for (const PlayerEvent& e : events) out.push_back(e.get("handle"));
  return out;
}

// What one more right click is expected to bring about.
struct Step {
  std::string node;
  std::string sound;  // "" for an off state
  int light;
};

TEST(Television, ChannelsCycleWithTheirSounds) {
  struct Case {
    std::string off;
    std::vector<Step> steps;
  };
  // Each list ends on the off state it began with: tv_off passes four channels and is back after
  // five clicks, lcd_tv_off passes two and is back after three.
  const Case cases[] = {
      {hf("tv_off"),
       {{hf("tv_rainbow"), "hf_rainbow", 14},
        {hf("tv_blast"), "hf_blast", 14},
        {hf("tv_static"), "hf_static", 14},
        {hf("tv_cube"), "hf_glass", 14},
        {hf("tv_off"), "", 1}}},
      {hf("lcd_tv_off"),
       {{hf("lcd_tv_rainbow"), "hf_rainbow", 1},
        {hf("lcd_tv_blast"), "hf_blast", 14},
        {hf("lcd_tv_off"), "", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    sam.give("default:stick 4");
    const Pos tv{0, 0, 0};
    room.s.set_node(tv, Node(c.off, 0, 3));
    EXPECT_EQ(light_at(room, tv), 1);
    // The handle of the sound now running; empty before the first click and again after the off
    // state.
    std::string playing;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.node);
      sam.rightclick(tv);
      EXPECT_EQ(room.s.node(tv).name, step.node);
      EXPECT_EQ(room.s.node(tv).param2, 3) << "the facing stays";
      EXPECT_EQ(light_at(room, tv), step.light);
      EXPECT_EQ(sam.wielded().to_string(), "default:stick 4");
      // The sound of the channel left is stopped.
      EXPECT_EQ(handles_of(sam.events("sound_stop")),
                playing.empty() ? std::vector<std::string>{} : std::vector<std::string>{playing});
      const std::vector<PlayerEvent> sounds = sam.events("sound");
      if (step.sound.empty()) {
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(room.s.meta(tv).get_string("hwnd"), "");
        playing.clear();
        continue;
      }
      // Stops the test here if there is no event, as front() on an empty vector is undefined.
      ASSERT_EQ(sounds.size(), 1u);
      const PlayerEvent& e = sounds.front();
      EXPECT_EQ(e.get("name"), step.sound);
      EXPECT_EQ(e.get("gain"), "0.5");
      EXPECT_EQ(e.get("max_hear_distance"), "25");
      EXPECT_EQ(e.get("loop"), "") << "played once";
      EXPECT_EQ(e.get("pos"), engine::vec_text(Vec3(tv)));
      // On the first channel playing is still empty, so this asks for a non-empty handle; later it
      // asks for one other than the handle just stopped.
      EXPECT_NE(e.get("handle"), playing);
      EXPECT_EQ(room.s.meta(tv).get_string("hwnd"), e.get("handle"));
      playing = e.get("handle");
    }
  }
}

TEST(Television, DiggingASetOnAnyChannelStopsItsSoundAndGivesTheOffSet) {
  struct Case {
    std::string off;
    int clicks;
  };
  // The click counts reach the four channels of tv_off and the two of lcd_tv_off; one click more
  // would switch the set off, leaving no handle to check.
  const Case cases[] = {{hf("tv_off"), 1}, {hf("tv_off"), 2}, {hf("tv_off"), 3},
                        {hf("tv_off"), 4}, {hf("lcd_tv_off"), 1}, {hf("lcd_tv_off"), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off + " after " + std::to_string(c.clicks));
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, c.off);
    sam.wield(9);
    for (int i = 0; i < c.clicks; ++i) sam.rightclick({0, 0, 0});
    // Read before the dig, which replaces the node with air.
    const std::string playing = room.s.meta({0, 0, 0}).get_string("hwnd");
    ASSERT_FALSE(playing.empty());
    // Discards the stops caused by switching: after two clicks the stop of the first channel is
    // already waiting and would be counted with the dig's own.
    sam.events("sound_stop");
    sam.dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    EXPECT_EQ(handles_of(sam.events("sound_stop")), (std::vector<std::string>{playing}));
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{c.off}));
  }
}

TEST(Television, SetKeepsThePlacersFacingThroughEveryChannel) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.look(90, 0);
  sam.give(hf("tv_off")).place({0, -1, 0}, Face::PosY);
  const uint8_t facing = room.s.node({0, 0, 0}).param2;
  // With a facing of 0, a channel change that reset param2 would go unnoticed.
  ASSERT_NE(facing, 0) << "the look decides the facing";
  sam.wield(9);
  // Five clicks are the full round, from rainbow to the off set again.
  for (int i = 0; i < 5; ++i) {
    sam.rightclick({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).param2, facing) << room.s.node({0, 0, 0}).name;
  }
}

TEST(Stereo, RightClickPlaysAndStops) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.give("default:stick");
  const Pos stereo{0, 0, 0};
  room.s.set_node(stereo, Node(hf("stereo"), 0, 2));

  sam.rightclick(stereo);
  std::vector<PlayerEvent> sounds = sam.events("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].get("name"), "radio_static");
  EXPECT_EQ(sounds[0].get("gain"), "0.5");
  EXPECT_EQ(sounds[0].get("max_hear_distance"), "25");
  EXPECT_EQ(sounds[0].get("loop"), "");
  const std::string first = sounds[0].get("handle");
  EXPECT_EQ(room.s.meta(stereo).get_string("hwnd"), first);

  sam.rightclick(stereo);
  EXPECT_EQ(handles_of(sam.events("sound_stop")), (std::vector<std::string>{first}));
  EXPECT_TRUE(sam.events("sound").empty());
  EXPECT_EQ(room.s.meta(stereo).get_string("hwnd"), "");

  sam.rightclick(stereo);
  sounds = sam.events("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NE(sounds[0].get("handle"), first);
  // param1 is copied from the node itself, so the comparison covers name and param2 alone.
  EXPECT_EQ(room.s.node(stereo), Node(hf("stereo"), room.s.node(stereo).param1, 2));
  EXPECT_EQ(sam.wielded().to_string(), "default:stick");

  sam.wield(9).dig(stereo);
  EXPECT_EQ(handles_of(sam.events("sound_stop")), (std::vector<std::string>{sounds[0].get("handle")}));
  EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{"default:stick", hf("stereo")}));
}

TEST(Stereo, SongsComeFromTheSongList) {
  struct Case {
    std::vector<std::string> songs;
    std::vector<std::string> may_play;  // empty: nothing plays
  };
  const Case cases[] = {
      {{"jazz", "rock"}, {"radio_jazz", "radio_rock"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Room room;
    // Must be set before the click that picks a song; the sound name is the song with "radio_" in
    // front, so jazz plays as radio_jazz.
    room.pkg().songs = c.songs;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, hf("stereo"));
    sam.wield(9).rightclick({0, 0, 0});
    const std::vector<PlayerEvent> sounds = sam.events("sound");
    if (c.may_play.empty()) {
      EXPECT_TRUE(sounds.empty());
      EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("hwnd"), "");
    } else {
      ASSERT_EQ(sounds.size(), 1u);
      EXPECT_NE(std::find(c.may_play.begin(), c.may_play.end(), sounds[0].get("name")),
                c.may_play.end())
          << sounds[0].get("name");
    }
  }
}

TEST(Media, HeardUpToTwentyFiveNodesAway) {
  struct Case {
    std::string node;
    double distance;
    bool heard;
  };
  // 24 and 26 lie on either side of the hearing distance of 25.
  const Case cases[] = {{hf("tv_off"), 24, true},  {hf("tv_off"), 26, false},
                        {hf("stereo"), 24, true},  {hf("stereo"), 26, false},
                        {hf("lcd_tv_off"), 26, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " at " + std::to_string(c.distance));
    Room room;
    TestPlayer sam = room.stand("sam", {2, 0, 0});
    TestPlayer far = room.stand("far", {0, 0, c.distance});
    room.s.set_node({0, 0, 0}, c.node);
    sam.wield(9).rightclick({0, 0, 0});
    // sam stands close by, so this shows that a sound did start in the rows where far hears none.
    EXPECT_EQ(sam.events("sound").size(), 1u);
    EXPECT_EQ(far.events("sound").size(), c.heard ? 1u : 0u);
  }
}

TEST(Media, ExplosionStopsTheSound) {
  struct Case {
    std::string off;
    int clicks;
    std::string left;  // what the blast leaves at the piece's place
    std::string drop;  // "" = none
  };
  const Case cases[] = {
      {hf("tv_off"), 2, "air", hf("tv_off")},
      {hf("lcd_tv_off"), 1, "air", hf("lcd_tv_off")},
      // The stereo is flammable: it burns as any flammable node in a blast.
      {hf("stereo"), 1, "fire:basic_flame", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    TestOptions o = room_options();
    o.packages.push_back("tnt");
    Room room(o);
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, c.off);
    sam.wield(9);
    for (int i = 0; i < c.clicks; ++i) sam.rightclick({0, 0, 0});
    const std::string playing = room.s.meta({0, 0, 0}).get_string("hwnd");
    ASSERT_FALSE(playing.empty());
    // The tv_off row clicks twice, so a stop from the first channel is waiting here.
    sam.events("sound_stop");
    const tnt::BlastOutcome blast =
        room.s->package<tnt::Tnt>().tnt_explode(Vec3{0, 0, 0}, 1, false, false, "", true);
    EXPECT_EQ(room.s.node({0, 0, 0}).name, c.left);
    EXPECT_EQ(handles_of(sam.events("sound_stop")), (std::vector<std::string>{playing}));
    std::vector<std::string> drops;
    // rfind with position 0 matches at the start alone, which makes it a prefix test; drops of
    // other packages' items are left out.
    for (const auto& [name, stack] : blast.drops)
      if (name.rfind("hollin_furniture:", 0) == 0) drops.push_back(stack.to_string());
    EXPECT_EQ(drops, c.drop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.drop});
  }
}

}  // namespace
