// The song bird: three colour variants that each sing their own song by day, flocking with
// other birds, landing and taking off again at random and returning to its nest at night.
// Also here: the seed list the seed eaters follow, the roost kept in memory, and the
// periodic clean-up of nests.

#include <optional>
#include <string>
#include <utility>

#include "engine/content/node_callbacks.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

constexpr const char* BIRD = "wildkin:bird";
constexpr const char* NEST = "wildkin:nest_song_bird";

// What only the bird keeps while it is active.
struct BirdState {
  bool is_landed = false;
};

BirdState& bird_state(Mob& m) { return kinds::own_state<BirdState>(m); }

// A song, heard far off.
movari::MobSound song(const std::string& file) { return kinds::sound(file, 0.5, 63); }

// The sky's light at a node now, 0 where nothing is loaded.
int natural_light(engine::Server& server, engine::Pos p) {
  return server.map().get_natural_light(p, server.time_of_day()).value_or(0);
}

}  // namespace

// ---- Shared by the fliers and the seed eaters ----

void Wildkin::follow_seeds(const std::string& kind) {
  on_all_loaded([this, kind] {
    auto it = movari().registered_mobs.find(kind);
    if (it == movari().registered_mobs.end()) return;
    std::vector<std::string> seeds;
    for (const std::string& name : server().content().item_names())
      if (kinds::contains(name, ":seed_") || kinds::contains(name, "_seed")) seeds.push_back(name);
    it->second->follow = std::move(seeds);
  });
}

std::optional<Vec3> Wildkin::recall_home(const Mob& mob) {
  return stored::position(mob.recall("home_position"), mob.movari().server().map());
}

void Wildkin::set_home(Mob& mob, Vec3 home) {
  state(mob).home_position = home;
  mob.memorize("home_position", engine::Value::record({{"x", home.x}, {"y", home.y}, {"z", home.z}}));
}

// ---- The bird ----

void Wildkin::register_bird() {
  movari::MobDef def;
  def.max_health = 5;
  def.armor_groups = {{"fleshy", 200}};
  def.damage = 0;
  def.speed = 4;
  def.tracking_range = 16;
  def.despawn_after = 750;
  def.properties.stepheight = 1.1;
  def.max_fall = 0;
  def.turn_rate = 6;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {7, 7, 7};
  def.properties.mesh = "wildkin_bird.b3d";
  def.textures = {{"wildkin_bird_cardinal.png"},
                  {"wildkin_bird_eastern_blue.png"},
                  {"wildkin_bird_goldfinch.png"}};
  def.makes_footstep_sound = true;
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 40, 10)};
  def.animations["walk"] = {loop_anim(50, 70, 30)};
  def.animations["fly"] = {loop_anim(120, 140, 80)};
  def.sounds["cardinal"] = song("wildkin_cardinal");
  def.sounds["eastern_blue"] = song("wildkin_eastern_blue");
  def.sounds["goldfinch"] = song("wildkin_goldfinch");
  def.max_boids = 12;

  AnimalDef animal;
  animal.wander_action = [this](Mob& m, Vec3 goal, double timeout, const std::string& method,
                                double speed_factor, const std::string& anim_name, bool water) {
    action_move_boid(m, goal, timeout, method, speed_factor, anim_name, water);
  };
  animal.catch_with_net = true;
  animal.catch_with_lasso = false;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  def.utility_stack.push_back(kinds::always("wildkin:wander_group", 0.1));
  def.utility_stack.push_back({"wildkin:aerial_wander",
                               [](Mob& m) {
                                 if (bird_state(m).is_landed && m.in_liquid.empty()) return UtilityScore{};
                                 return UtilityScore{0.2, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back({"wildkin:fly_to_land",
                               [this](Mob& m) {
                                 if (!bird_state(m).is_landed || m.touching_ground || !m.in_liquid.empty())
                                   return UtilityScore{};
                                 const std::optional<double> floor = movari().sensor_floor(m, 3, true);
                                 if (!floor || *floor <= 2) return UtilityScore{};
                                 return UtilityScore{0.3, UtilityArgs{}};
                               },
                               std::nullopt});
  def.utility_stack.push_back(kinds::fly_to_roost(*this, false));

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.activate = [this](Mob& m, const std::string&) {
    const std::optional<Vec3> home = kinds::restore_home(m);
    bird_state(m).is_landed = false;
    if (home || !m.has_pos()) return;
    // A nest close by in daylight becomes the home.
    const engine::Pos p = engine::to_node_pos(m.get_pos());
    const engine::Pos r{4, 4, 4};
    const std::vector<engine::Pos> nests = server().map().find_nodes_in_area_under_air(p - r, p + r, {NEST});
    if (!nests.empty() && natural_light(server(), nests.front()) > 0)
      set_home(m, Vec3(nests.front()));
  };

  hooks.step_parts.head_tracking = false;
  hooks.step_parts.pitch = true;
  hooks.step_parts.idle_sound = false;  // it sings instead
  hooks.step = [this](Mob& m) {
    BirdState& bird = bird_state(m);
    if (m.timer(1) && m.timer(double(server().random().next(6, 12)))) {
      if (is_day) {
        const char* which = m.texture_no == 1 ? "cardinal" : m.texture_no == 2 ? "eastern_blue" : "goldfinch";
        m.play_sound(which);
      }
      if (server().random().next(1, 4) == 1) bird.is_landed = !bird.is_landed;
      // The nest is gone: a nest in the home's column takes its place.
      const std::optional<Vec3>& home = state(m).home_position;
      if (home) {
        const engine::Pos h = engine::to_node_pos(*home);
        if (server().map().get_node(h).name != NEST) {
          const std::vector<engine::Pos> nests = server().map().find_nodes_in_area_under_air(
              h - engine::Pos{0, 12, 0}, h + engine::Pos{0, 12, 0}, {NEST});
          if (!nests.empty()) set_home(m, Vec3(nests.front()));
        }
      }
    }
    m.speed = bird.is_landed && m.touching_ground ? 1 : 4;
  };

  hooks.deactivate = [this](Mob& m) {
    const std::optional<Vec3>& home = state(m).home_position;
    if (!home || m.get_utility() != std::optional<std::string>("wildkin:fly_to_roost")) return;
    const engine::Pos h = engine::to_node_pos(*home);
    const std::optional<engine::Node> node = server().map().get_node_or_nil(h);
    if (node && node->name == NEST && natural_light(server(), h) > 0) m.memorize("_tp2home", true);
  };
  hooks.feed_tames = false;
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(BIRD, std::move(def));
  follow_seeds(BIRD);
  movari().register_spawn_egg(BIRD, "ae2f2f", "f3ac1c");

  // Nests do not outlast their season: each is removed by a periodic check.
  engine::AbmDef cleanup;
  cleanup.label = "wildkin:nest_cleanup";
  cleanup.nodenames = {NEST};
  cleanup.interval = 900;
  cleanup.action = [this](engine::Pos pos, const engine::Node&, int, int) { server().map().remove_node(pos); };
  server().content().register_abm(std::move(cleanup));
}

}  // namespace wildkin
