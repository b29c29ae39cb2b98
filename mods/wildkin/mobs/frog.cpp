// The frog: hops about near water, catches butterflies with its tongue, swims, and runs or
// jumps into nearby water when a player it has noticed comes close. Feeding earns its trust
// (which keeps it calm nearer the feeder); a punch takes the puncher's trust away.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

constexpr const char* FROG = "wildkin:frog";
constexpr double REACH = 1.5;  // how far the frog looks for bugs and water

// The frog's trust for the player behind `target` (0 for strangers and non-players).
int trust_for(const AnimalState& st, const ObjectRef& target) {
  return kinds::trust_of(st, target.get_player_name());
}

// The nodes matching `names` in the box around the position.
std::vector<engine::Pos> nodes_around(engine::Server& server, Vec3 pos,
                                      const std::vector<std::string>& names) {
  const Vec3 r{REACH, REACH, REACH};
  return server.map()
      .find_nodes_in_area(engine::to_node_pos(pos - r), engine::to_node_pos(pos + r), names)
      .positions;
}

}  // namespace

void Wildkin::register_frog() {
  movari::MobDef def;
  def.max_health = 5;
  def.armor_groups = {{"fleshy", 200}};
  def.damage = 0;
  def.speed = 4;
  def.tracking_range = 16;
  def.despawn_after = 2500;
  def.properties.stepheight = 1.1;
  def.max_fall = 0;
  def.turn_rate = 10;
  def.bouyancy_multiplier = 0;
  def.hydrodynamics_multiplier = 0.3;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {7, 7, 7};
  def.properties.mesh = "wildkin_frog.b3d";
  def.textures = {{"wildkin_frog_1.png"}, {"wildkin_frog_2.png"}};
  def.makes_footstep_sound = true;
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 40, 10)};
  def.animations["float"] = {loop_anim(90, 90, 1)};
  def.animations["swim"] = {loop_anim(90, 110, 50)};
  def.animations["walk"] = {loop_anim(50, 80, 50)};
  def.animations["run"] = {loop_anim(50, 80, 60)};
  // The tongue's reach in tenths of a node: "tongue_n" shows the single frame 120 + n.
  for (int n = 1; n <= 15; ++n)
    def.animations["tongue_" + std::to_string(n)] = {kinds::once_anim(120 + n, 120 + n, 1)};
  def.sounds["random"] = kinds::sound("wildkin_frog", 0.5, 32);
  def.follow = {"butterflies:butterfly_red", "butterflies:butterfly_white",
                "butterflies:butterfly_violet"};

  AnimalDef animal;
  HeadData head;
  head.offset = {0, 0.43, 0};
  head.pitch_correction = -15;
  head.pivot_h = 0.3;
  head.pivot_v = 0.3;
  animal.head_data = head;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  def.utility_stack.push_back(kinds::always("wildkin:wander", 0.1));
  def.utility_stack.push_back(kinds::in_liquid("wildkin:aquatic_wander", 0.2));
  def.utility_stack.push_back({"wildkin:eat_bug",
                               [this](Mob& m) {
                                 if (server().random().next(1, 12) != 1 || !m.has_pos()) return UtilityScore{};
                                 const std::vector<engine::Pos> bugs = nodes_around(server(), m.get_pos(), m.follow);
                                 if (bugs.empty()) return UtilityScore{};
                                 return UtilityScore{0.3, UtilityArgs{Vec3(bugs.front())}};
                               },
                               std::nullopt});
  // Flight from the first one noticed (kept while the frog is active), the less eager the
  // more that one is trusted.
  def.utility_stack.push_back({"wildkin:flee_from_target",
                               [this](Mob& m) {
                                 if (!m.in_liquid.empty() || !m.has_pos()) return UtilityScore{};
                                 AnimalState& st = state(m);
                                 const bool noticed = st._target.store() != nullptr;
                                 const ObjectRef target = noticed ? st._target : movari().get_nearby_player(m);
                                 if (!target.valid()) return UtilityScore{};
                                 st._target = target;
                                 const double d = m.get_pos().distance(target.get_pos());
                                 return UtilityScore{(10 - (d + trust_for(st, target))) * 0.1,
                                                     UtilityArgs{target}};
                               },
                               std::nullopt});
  def.utility_stack.push_back({"wildkin:run_to_pos",
                               [this](Mob& m) {
                                 if (!m.in_liquid.empty() || !m.has_pos()) return UtilityScore{};
                                 const std::vector<engine::Pos> water =
                                     nodes_around(server(), m.get_pos(), {"group:water"});
                                 if (water.empty()) return UtilityScore{};
                                 const AnimalState& st = state(m);
                                 if (!st._target.valid() || !st._target.is_player()) return UtilityScore{};
                                 const double d = m.get_pos().distance(st._target.get_pos());
                                 return UtilityScore{(10 - (d + trust_for(st, st._target))) * 0.1,
                                                     UtilityArgs{Vec3(water.front())}};
                               },
                               std::nullopt});

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.activate = [this](Mob& m, const std::string&) { restore_trust(m); };
  // The croak comes at its own pace, not as the shared idle sound.
  hooks.step_parts.idle_sound = false;
  hooks.step = [this](Mob& m) {
    if (m.timer(1) && m.timer(double(server().random().next(5, 15)))) m.play_sound("random");
  };
  hooks.fed = [this](Mob& m, ObjectRef clicker) { add_trust(m, clicker, 1); };
  // A punch costs the puncher all trust; it does not make the puncher the flight target.
  hooks.punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, Vec3 dir, int) {
    movari().basic_punch_func(m, puncher, time_from_last_punch, caps, dir);
    state(m).trust[puncher.valid() ? puncher.get_player_name() : ""] = 0;
    kinds::store_trust(m);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(FROG, std::move(def));
  movari().register_spawn_egg(FROG, "67942e", "294811");
}

}  // namespace wildkin
