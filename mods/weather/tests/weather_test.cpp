// Weather: the clouds of each player follow the noises at the weather's time and the
// humidity where the player stands; the setting switches it off; the generators without
// weather give joining players a fixed shadow strength.

#include "mods/weather/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "engine/testing/test_server.h"

namespace {

using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using weather::CloudState;
using weather::Weather;

// The map generator's name goes in after the caller's own settings, and Weather::load reads it to
// choose between moving clouds and a fixed shadow. The fixed default seed makes the drawn offset,
// and so the clouds, the same on every run of a test.
TestOptions world(const std::string& mg_name, std::vector<std::string> packages = {"weather"},
                  std::vector<std::pair<std::string, std::string>> settings = {},
                  uint64_t seed = 12345) {
  TestOptions o;
  o.packages = std::move(packages);
  o.seed = seed;
  settings.emplace_back("mg_name", mg_name);
  o.settings = std::move(settings);
  return o;
}

// The weather noises as the game describes them: one octave over 600 seconds.
engine::NoiseParams np(double offset, double scale, int32_t seed) {
  // A single-octave noise runs from about -1 to 1, so offset 0.5 with scale 0.5 gives density and
  // thickness 0 to 1, while offset 0 with scale 1 leaves the two drift noises signed.
  return engine::NoiseParams(offset, scale, {600, 600, 600}, seed, 1, 0, 2);
}

// What a player at `humidity` should get at weather time `t`.
CloudState expected_at(TestServer& s, int64_t t, double humidity) {
  // The formulas are written out again here instead of calling Weather::clouds_for, so a slip in
  // the weather's own arithmetic or noise parameters shows up as a difference. Time is the only
  // coordinate that varies: at one moment all players share the four noise values and differ by
  // humidity alone.
  const double x = double(t);
  const engine::Mapgen& mg = s->mapgen();
  const double n_d = mg.world_noise(np(0.5, 0.5, 813)).get_2d(x, 0);
  const double n_t = mg.world_noise(np(0.5, 0.5, 96)).get_2d(x, 0);
  const double n_x = mg.world_noise(np(0, 1, 911923)).get_2d(x, 0);
  const double n_z = mg.world_noise(np(0, 1, 5728)).get_2d(x, 0);
  CloudState c;
  // Humidity 50 gives 0.8, humidity 0 gives 0.25 and humidity 100 gives 1.35, which the next line
  // holds to 1.
  const double density_max = 0.8 + (humidity - 50) / 50 * 0.55;
  c.density = std::min(1.0, std::max(0.2, density_max)) * n_d;
  // At humidity 50 the limit is 16, so a noise of 0.7 gives 11.2, floored to 11. The outer maximum
  // keeps a noise near 0 from giving less than 2.
  c.thickness = std::max(2.0, std::floor(std::min(32.0, std::max(8.0, 32 * humidity / 100)) * n_t));
  c.speed = Vec3(n_x * 4, 0, n_z * 4);
  c.shadow_intensity = 0.7 * (1 - c.density);
  return c;
}

void expect_player_has(TestPlayer& p, const CloudState& want) {
  // Thickness is floored to a whole number and can be compared exactly; the other values come out
  // of floating-point products and get a tolerance.
  const engine::CloudParams clouds = p.ref().get_clouds();
  EXPECT_NEAR(clouds.density, want.density, 1e-9);
  EXPECT_DOUBLE_EQ(clouds.thickness, want.thickness);
  EXPECT_NEAR(clouds.speed.x, want.speed.x, 1e-9);
  EXPECT_NEAR(clouds.speed.z, want.speed.z, 1e-9);
  // What the weather leaves alone stays the engine's.
  const engine::CloudParams usual;
  EXPECT_EQ(clouds.color, usual.color);
  EXPECT_EQ(clouds.height, usual.height);
  EXPECT_NEAR(p.ref().get_lighting().shadow_intensity, want.shadow_intensity, 1e-9);
}

TEST(Weather, CloudsFollowTheNoisesAtTheWeatherTime) {
  // No biomes in this world: every player counts as humidity 50.
  TestServer s(world("flat"));
  // This takes the place of the weather's private start time, so it has to be read before the
  // clock moves.
  const int64_t wall_at_load = s.clock().wall_seconds();
  Weather& w = s->package<Weather>();
  auto time_now = [&] { return s.clock().wall_seconds() - wall_at_load - w.time_offset(); };

  TestPlayer sam = s.join("sam");
  ASSERT_FALSE(sam.events("clouds").empty()) << "joining sets the clouds";
  EXPECT_FALSE(sam.events("lighting").empty());
  EXPECT_EQ(w.weather_time(), time_now());
  expect_player_has(sam, expected_at(s, time_now(), 50));

  // An update every 8 seconds, at the time then.
  s.step(0.09);
  // The short step lets the first cyclic update, scheduled with no delay at load, run; its events
  // are thrown away so that the loop counts later updates only. Reading events also removes them,
  // which is why each check below sees just what came since the last one.
  sam.events();
  for (int cycle = 0; cycle < 3; ++cycle) {
    // 7.5 seconds fall short of the 8-second cycle and 0.6 more pass it. The extra 0.1 per round
    // adds up to only 0.3 over three rounds, so the checks stay on the right side of each update.
    s.step(7.5);
    EXPECT_TRUE(sam.events("clouds").empty()) << "no update between two cycles";
    s.step(0.6);
    EXPECT_EQ(sam.events("clouds").size(), 1u) << "one update per cycle";
    expect_player_has(sam, expected_at(s, time_now(), 50));
  }

  // A quarter of the noise's time scale later the weather is another.
  const engine::CloudParams before = sam.ref().get_clouds();
  // The clock moves without a server step, so sam's new clouds come from kim's joining, which
  // updates all players.
  s.clock().advance_seconds(150);
  s.join("kim");
  expect_player_has(sam, expected_at(s, time_now(), 50));
  EXPECT_NE(sam.ref().get_clouds().density, before.density);
  EXPECT_NE(sam.ref().get_clouds().speed.x, before.speed.x);
}

TEST(Weather, EachPlayerGetsTheCloudsOfTheHumidityWhereTheyStand) {
  TestServer s(world("flat", {"weather", "default"}));
  const int64_t wall_at_load = s.clock().wall_seconds();
  Weather& w = s->package<Weather>();
  // Keeps both players where set_pos puts them, so the biome looked up at a place is the one its
  // player stands in.
  s->objects().player_physics = false;
  TestPlayer sam = s.join("sam");
  TestPlayer kim = s.join("kim");
  const Vec3 dry_place{0, 10, 0}, other_place{3000, 10, -2500};
  sam.set_pos(dry_place);
  kim.set_pos(other_place);
  const engine::Mapgen& mg = s->mapgen();
  const std::optional<engine::BiomeData> a = mg.get_biome_data(engine::to_node_pos(dry_place));
  const std::optional<engine::BiomeData> b = mg.get_biome_data(engine::to_node_pos(other_place));
  ASSERT_TRUE(a && b);
  // Without a clear difference the test would pass even if everyone got the same humidity. A gap
  // of 5 moves the density limit by 0.055 wherever it is not clamped.
  ASSERT_GT(std::abs(a->humidity - b->humidity), 5) << "the two places differ in humidity";

  // The updates on joining used the positions before the move, so a fresh one is needed.
  w.update_clouds();
  const int64_t t = s.clock().wall_seconds() - wall_at_load - w.time_offset();
  expect_player_has(sam, expected_at(s, t, a->humidity));
  expect_player_has(kim, expected_at(s, t, b->humidity));
}

TEST(Weather, AJoiningPlayerUpdatesEveryone) {
  TestServer s(world("flat"));
  TestPlayer sam = s.join("sam");
  // Drops the events of sam's own joining. No step follows, so the single update counted below can
  // only come from kim.
  sam.events();
  TestPlayer kim = s.join("kim");
  EXPECT_EQ(sam.events("clouds").size(), 1u);
  EXPECT_EQ(kim.events("clouds").size(), 1u);
}

TEST(Weather, CloudsFromHumidityAndNoise) {
  struct Case {
    double humidity, n_density, n_thickness, n_speedx, n_speedz;
    double density, thickness;
    Vec3 speed;
    double shadow;
  };
  // The first row traced: density 0.8 * 0.5 = 0.4, thickness floor(16 * 0.5) = 8, drift 0.25 * 4 =
  // 1 and -0.5 * 4 = -2, shadow 0.7 * (1 - 0.4) = 0.42.
  const Case cases[] = {
      // The usual clouds at middling humidity and noise.
      {50, 0.5, 0.5, 0.25, -0.5, 0.4, 8, {1, 0, -2}, 0.42},
      // The driest places: a quarter of the density, at least 8 thick before the noise...
      {0, 0.8, 0.9, 0, 0, 0.2, 7, {0, 0, 0}, 0.56},
      // ... and never thinner than 2.
      {0, 1, 0.2, 0, 0, 0.25, 2, {0, 0, 0}, 0.525},
      // The wettest: density_max 1.35 held to 1.
      {100, 0.7, 0.9, -1, 1, 0.7, 28, {-4, 0, 4}, 0.21},
      {100, 1, 1, 0, 0, 1, 32, {0, 0, 0}, 0},
      // Beyond the range of humidities the limits hold.
      {-10, 0.5, 0.5, 0, 0, 0.1, 4, {0, 0, 0}, 0.63},
      {130, 0.5, 0.5, 0, 0, 0.5, 16, {0, 0, 0}, 0.35},
      // A clear sky casts the strongest shadows.
      {70, 0, 0.5, 0, 0, 0, 11, {0, 0, 0}, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "humidity " << c.humidity << ", density noise "
                                    << c.n_density << ", thickness noise " << c.n_thickness);
    const CloudState got =
        Weather::clouds_for(c.humidity, c.n_density, c.n_thickness, c.n_speedx, c.n_speedz);
    EXPECT_NEAR(got.density, c.density, 1e-12);
    EXPECT_DOUBLE_EQ(got.thickness, c.thickness);
    EXPECT_NEAR(got.speed.x, c.speed.x, 1e-12);
    EXPECT_NEAR(got.speed.z, c.speed.z, 1e-12);
    EXPECT_NEAR(got.shadow_intensity, c.shadow, 1e-12);
  }
}

TEST(Weather, TheSettingAndTheGeneratorDecideWhatRuns) {
  enum class Runs { Clouds, FixedShadow, Nothing };
  struct Case {
    std::optional<std::string> enable_weather;
    std::string mg_name;
    Runs runs;
  };
  // The setting is tested before the generator, so "false" wins even under "v6", while "true" does
  // not bring clouds to a generator that has none.
  const Case cases[] = {
      {std::nullopt, "flat", Runs::Clouds},
      {"true", "flat", Runs::Clouds},
      {"maybe", "flat", Runs::Clouds},  // not a yes or no: counts as unset
      {"false", "flat", Runs::Nothing},
      {std::nullopt, "v6", Runs::FixedShadow},
      {std::nullopt, "singlenode", Runs::FixedShadow},
      {"true", "v6", Runs::FixedShadow},
      {"false", "v6", Runs::Nothing},
      {"false", "singlenode", Runs::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mg_name + ", enable_weather " + c.enable_weather.value_or("unset"));
    std::vector<std::pair<std::string, std::string>> settings;
    // An unset case leaves the key out altogether instead of storing an empty text.
    if (c.enable_weather) settings.emplace_back("enable_weather", *c.enable_weather);
    TestServer s(world(c.mg_name, {"weather"}, settings));
    TestPlayer sam = s.join("sam");
    s.step(8.5);
    const std::vector<engine::PlayerEvent> clouds = sam.events("clouds");
    const std::vector<engine::PlayerEvent> lighting = sam.events("lighting");
    switch (c.runs) {
      case Runs::Clouds:
        // Joining, the first cyclic update and the one 8 seconds later make three within the 8.5
        // seconds stepped.
        EXPECT_GE(clouds.size(), 3u) << "on joining and every 8 seconds";
        EXPECT_EQ(lighting.size(), clouds.size());
        break;
      case Runs::FixedShadow:
        EXPECT_TRUE(clouds.empty());
        ASSERT_EQ(lighting.size(), 1u) << "once, on joining";
        EXPECT_DOUBLE_EQ(sam.ref().get_lighting().shadow_intensity, 0.33);
        EXPECT_EQ(sam.ref().get_clouds(), engine::CloudParams{});
        break;
      case Runs::Nothing:
        EXPECT_TRUE(clouds.empty());
        EXPECT_TRUE(lighting.empty());
        EXPECT_EQ(sam.ref().get_clouds(), engine::CloudParams{});
        EXPECT_EQ(sam.ref().get_lighting(), engine::LightingParams{});
        break;
    }
  }
}

TEST(Weather, EachRunStartsAtAnotherPointOfTheWeather) {
  std::vector<int64_t> offsets;
  for (uint64_t seed : {1u, 2u, 3u}) {
    TestServer s(world("flat", {"weather"}, {}, seed));
    const int64_t offset = s->package<Weather>().time_offset();
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 300000);
    offsets.push_back(offset);
  }
  // Two seeds may happen to draw the same offset; only three equal ones count as a failure.
  EXPECT_FALSE(offsets[0] == offsets[1] && offsets[1] == offsets[2]);
}

}  // namespace
