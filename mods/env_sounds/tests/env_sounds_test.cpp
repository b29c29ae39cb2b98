// Ambient sounds: which sounds a listener hears from the liquids counted around the eyes,
// how loud and from where, only the listener hears them, and when they play.

#include "mods/env_sounds/env_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text.h"
#include "engine/testing/test_server.h"

namespace {

using engine::Pos;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The listener floats with the feet here (the eyes 1.625 higher), in a world of air.
constexpr Vec3 FEET{0.0, 0.0, 0.0};

TestOptions world(std::vector<std::pair<std::string, std::string>> settings = {}) {
  TestOptions o;
  o.packages = {"env_sounds"};
  settings.emplace_back("static_spawnpoint", "(0,0,0)");
  o.settings = std::move(settings);
  return o;
}

struct Heard {
  std::string name;
  double gain;
  Vec3 pos;
};

std::vector<Heard> sounds(TestPlayer& p) {
  std::vector<Heard> out;
  for (const engine::PlayerEvent& e : p.events("sound")) {
    std::optional<Vec3> pos = engine::parse_pos(e.get("pos"), 1e9);
    EXPECT_TRUE(pos) << e.get("pos");
    EXPECT_TRUE(e.get("handle").empty()) << "an ambient sound keeps no handle";
    out.push_back(
        {e.get("name"), std::strtod(e.get("gain").c_str(), nullptr), pos.value_or(Vec3{})});
  }
  return out;
}

TestPlayer floating_listener(TestServer& s) {
  s->objects().player_physics = false;
  TestPlayer p = s.join("sam");
  p.set_pos(FEET);
  p.events();
  return p;
}

// `count` positions in a row along x at height y and depth z, starting at x0.
std::vector<Pos> row(int x0, int y, int z, int count) {
  std::vector<Pos> out;
  for (int i = 0; i < count; ++i) out.push_back({x0 + i, y, z});
  return out;
}

Vec3 average(const std::vector<Pos>& ps) {
  Vec3 sum;
  for (Pos p : ps) sum = sum + Vec3(p);
  return sum / double(ps.size());
}

struct Group {
  std::string node;
  std::vector<Pos> at;
};

struct Expected {
  std::string name;
  double gain;
  std::vector<Pos> from;  // the nodes whose average position the sound plays at
};

struct Case {
  std::string label;
  bool river_sounds;
  std::vector<Group> nodes;
  std::vector<Expected> heard;
};

// A box of 120 flowing water nodes around the listener's head (5 by 4 by 6).
std::vector<Pos> many_nodes() {
  std::vector<Pos> out;
  for (int z = -2; z <= 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = -2; x <= 2; ++x) out.push_back({x, y, z});
  return out;
}

std::vector<Pos> joined(std::vector<Pos> a, const std::vector<Pos>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EnvSounds, SoundsComeFromTheLiquidsAroundTheEyesWithTheirGains) {
  const std::vector<Pos> ten = row(-4, 2, 3, 10);
  const std::vector<Pos> five = row(-2, 1, -3, 5);
  const std::vector<Pos> ten_lava = row(-5, -2, 4, 10);
  const std::vector<Pos> many = many_nodes();
  ASSERT_EQ(many.size(), 120u);
  const std::vector<Pos> corners = {{0, 10, 0}, {8, 10, -8}, {-8, -6, 8}};
  // The box reaches 8 nodes from the eyes (y 1.625): y -6 to 10 and x, z -8 to 8.
  const std::vector<Case> cases = {
      {"ten flowing water nodes",
       false,
       {{"default:water_flowing", ten}},
       {{"env_sounds_water", 0.08, ten}}},
      {"flowing river water counts as water",
       false,
       {{"default:water_flowing", ten}, {"default:river_water_flowing", five}},
       {{"env_sounds_water", 0.04 + 15 * 0.004, joined(ten, five)}}},
      {"the water gain stops at 0.4",
       false,
       {{"default:water_flowing", many}},
       {{"env_sounds_water", 0.4, many}}},
      {"a river source is silent by default", false, {{"default:river_water_source", five}}, {}},
      {"a river source sounds when the setting asks",
       true,
       {{"default:river_water_source", five}},
       {{"env_sounds_water", 0.04 + 5 * 0.004, five}}},
      {"still water is silent", true, {{"default:water_source", ten}}, {}},
      {"lava sources and flowing lava weigh apart",
       false,
       {{"default:lava_source", five}, {"default:lava_flowing", ten_lava}},
       {{"env_sounds_lava", 0.06, joined(five, ten_lava)}}},
      {"water and lava are heard each from its own place",
       false,
       {{"default:water_flowing", ten}, {"default:lava_source", five}},
       {{"env_sounds_water", 0.08, ten}, {"env_sounds_lava", 0.04, five}}},
      {"the corners of the box are counted from the eyes",
       false,
       {{"default:water_flowing", corners}},
       {{"env_sounds_water", 0.052, corners}}},
      {"beyond the box nothing is heard",
       false,
       {{"default:water_flowing", {{0, 11, 0}, {0, -7, 0}, {9, 2, 0}, {0, 2, -9}}}},
       {}},
      {"no liquid, no sound", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.river_sounds) settings.emplace_back("river_source_sounds", "true");
    TestServer s(world(settings));
    TestPlayer p = floating_listener(s);
    for (const Group& g : c.nodes)
      for (Pos at : g.at) s.set_node(at, engine::Node(g.node));
    s->package<env_sounds::EnvSounds>().update_sound(p.ref());
    // In the order of their names: the sounds of one update come in no particular order.
    std::vector<Heard> got = sounds(p);
    std::sort(got.begin(), got.end(),
              [](const Heard& a, const Heard& b) { return a.name < b.name; });
    std::vector<Expected> heard = c.heard;
    std::sort(heard.begin(), heard.end(),
              [](const Expected& a, const Expected& b) { return a.name < b.name; });
    ASSERT_EQ(got.size(), heard.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Expected& want = heard[i];
      EXPECT_EQ(got[i].name, want.name);
      EXPECT_NEAR(got[i].gain, want.gain, 1e-9);
      const Vec3 at = average(want.from);
      EXPECT_NEAR(got[i].pos.x, at.x, 1e-9);
      EXPECT_NEAR(got[i].pos.y, at.y, 1e-9);
      EXPECT_NEAR(got[i].pos.z, at.z, 1e-9);
    }
  }
}

TEST(EnvSounds, OnlyTheListenerHearsTheirSounds) {
  TestServer s(world());
  s->objects().player_physics = false;
  TestPlayer near = s.join("sam");
  TestPlayer far = s.join("kim");
  near.set_pos(FEET);
  far.set_pos({30, 0, 0});
  for (Pos p : row(-4, 2, 3, 10)) s.set_node(p, engine::Node("default:water_flowing"));
  near.events();
  far.events();
  s->package<env_sounds::EnvSounds>().update_sound(near.ref());
  s->package<env_sounds::EnvSounds>().update_sound(far.ref());
  EXPECT_EQ(sounds(near).size(), 1u);
  EXPECT_TRUE(sounds(far).empty());
}

// A river water source in a stone cup: it stays put while the game runs.
void cupped_source(TestServer& s, Pos at) {
  for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}, Pos{0, -1, 0}})
    s.set_node(at + d, engine::Node("default:stone"));
  s.set_node(at, engine::Node("default:river_water_source"));
}

TEST(EnvSounds, PlaysOnJoiningAndAgainEveryThreeAndAHalfSeconds) {
  TestServer s(world({{"river_source_sounds", "true"}}));
  s->objects().player_physics = false;
  cupped_source(s, {2, 1, 2});
  // Joining at the spawn point beside the water plays the sound at once.
  TestPlayer p = s.join("sam");
  std::vector<Heard> got = sounds(p);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].gain, 0.044, 1e-9);

  // The first update comes with the first tick after loading, then every 3.5 seconds.
  s.step(0.09);
  EXPECT_EQ(sounds(p).size(), 1u);
  s.step(3.3);
  EXPECT_TRUE(sounds(p).empty());
  s.step(0.3);
  EXPECT_EQ(sounds(p).size(), 1u);
  s.step(3.3);
  EXPECT_TRUE(sounds(p).empty());
  s.step(0.3);
  EXPECT_EQ(sounds(p).size(), 1u);

  // A listener who walks away from the water hears nothing more.
  p.set_pos({40, 0, 0});
  s.step(3.6);
  EXPECT_TRUE(sounds(p).empty());
}

TEST(EnvSounds, TheListenersEyeHeightRaisesTheBox) {
  TestServer s(world());
  TestPlayer p = floating_listener(s);
  s.set_node({0, 11, 0}, engine::Node("default:water_flowing"));
  auto& pkg = s->package<env_sounds::EnvSounds>();
  pkg.update_sound(p.ref());
  EXPECT_TRUE(sounds(p).empty());
  // Eyes 2.625 above the feet (a taller model) reach y 11.
  engine::ObjectProperties props = p.ref().get_properties();
  props.eye_height = 2.625;
  p.ref().set_properties(props);
  p.events();
  pkg.update_sound(p.ref());
  EXPECT_EQ(sounds(p).size(), 1u);
}

}  // namespace
