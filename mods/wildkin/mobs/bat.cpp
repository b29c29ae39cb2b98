// The bat: lives in caves and under leaves, hangs under a ceiling near its home by day, takes
// to the air when a player who does not sneak comes close, and its colony leaves guano on the
// ground below its roost.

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

// Describes the bat to the mob framework: a definition with its animations, three scored
// behaviours, and hooks for activation, stepping and feeding. The home position ties them
// together: activation recalls or searches for it, the roost behaviour scores by the distance to
// it, and is_home decides when the bat has arrived. The definition is filled in step by step and
// moved away at registration, so additions must come before that.
constexpr const char* BAT = "wildkin:bat";
constexpr int HOME_RANGE = 16;

}  // namespace

void Wildkin::register_bat() {
  movari::MobDef def;
  def.max_health = 5;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 0;
  def.speed = 6;
  def.tracking_range = 8;
  def.despawn_after = 500;
  def.properties.stepheight = 1.1;
  def.max_fall = 0;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_bat.b3d";
  def.textures = {{"wildkin_bat_1.png"}, {"wildkin_bat_2.png"}, {"wildkin_bat_3.png"}};
  def.makes_footstep_sound = false;
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 40, 10)};
  def.animations["walk"] = {loop_anim(51, 69, 30)};
  def.animations["fly"] = {loop_anim(81, 99, 80)};
  def.animations["cling"] = {kinds::once_anim(110, 110, 1, 0)};
  def.follow = {"butterflies:butterfly_red", "butterflies:butterfly_white",
                "butterflies:butterfly_violet"};

  AnimalDef animal;
  animal.roost_action = [this](Mob& m, double seconds, const std::string&) { action_cling(m, seconds); };
  // On the roost when close to home under something to hang from, or right at home.
  animal.is_home = [this](Vec3 pos, Vec3 home) {
    // Three nodes from home, a bat with a walkable node overhead is on its roost, while one with
    // open air above it is not. Closer than 1 node, the ceiling no longer matters.
    const double d = pos.distance(home);
    return d < 4 && (movari().get_node_def(pos + Vec3{0, 1, 0}).walkable || d < 1);
  };
  animal.catch_with_net = true;
  animal.catch_with_lasso = false;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  def.utility_stack.push_back(
      {"wildkin:aerial_wander",
       [this](Mob& m) {
         // The score rises as the player comes nearer: with a tracking range of 8, a player 2
         // nodes away gives 0.75 and one 6 nodes away 0.25. It passes the roost's 0.6 below 3.2
         // nodes, so a bat at its roost is stirred only from close by. With no player near, or a
         // sneaking one, the score is 0.1.
         const ObjectRef player = movari().get_nearby_player(m);
         if (player.valid() && m.has_pos() && !player.get_player_control().sneak) {
           const double range = m.tracking_range;
           const double d = m.get_pos().distance(player.get_pos());
           return UtilityScore{(range - d) / range, UtilityArgs{}};
         }
         return UtilityScore{0.1, UtilityArgs{}};
       },
       0.25});
  def.utility_stack.push_back(kinds::swim_to_land());
  def.utility_stack.push_back({"wildkin:fly_to_roost",
                               [this](Mob& m) {
                                 const std::optional<Vec3>& home = state(m).home_position;
                                 // The home is optional, so it is tested before its distance is
                                 // taken. From 8 nodes away or more the roost gets no score, even
                                 // by day.
                                 if (!is_day || !home || !m.has_pos() || m.get_pos().distance(*home) >= 8)
                                   return UtilityScore{};
                                 return UtilityScore{0.6, UtilityArgs{}};
                               },
                               std::nullopt});

  // The nearest leaves or stone with air below within 16 nodes: the air node is the roost.
  auto find_home = [this](Mob& m) {
    if (!m.has_pos()) return;
    const Vec3 pos = m.get_pos();
    const engine::Pos p = engine::to_node_pos(pos);
    // The box reaches 16 nodes along each axis, 33 to a side or 35,937 nodes in all, so a corner
    // can lie almost 28 nodes away.
    const engine::Pos r{HOME_RANGE, HOME_RANGE, HOME_RANGE};
    const engine::AreaNodes found =
        server().map().find_nodes_in_area(p - r, p + r, {"group:leaves", "group:stone"});
    std::optional<double> best;
    std::optional<Vec3> candidate;
    for (const engine::Pos& n : found.positions) {
      const double d = pos.distance(Vec3(n));
      // Nodes that are no nearer than the best so far are dropped before the node below is looked
      // up. The best distance is updated only when that node is air, so near stone with no room
      // beneath does not hide a usable ceiling farther off.
      if (best && !(d < *best)) continue;
      const engine::Pos below = n - engine::Pos{0, 1, 0};
      const movari::NodeInfo info = movari().get_node_def(below);
      if (info.def && info.def->name == "air") {
        candidate = Vec3(below);
        best = d;
      }
    }
    // When nothing suitable is found, a home recalled earlier stays as it was.
    if (candidate) set_home(m, *candidate);
  };

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.restores_lasso = false;  // the bat has no lasso handling: no restore, no update
  hooks.activate = [this, find_home](Mob& m, const std::string&) {
    AnimalState& st = state(m);
    st.home_position = recall_home(m);
    restore_trust(m);
    if (!st.home_position || !movari().get_node_def(*st.home_position).walkable) find_home(m);
  };

  hooks.step_parts.head_tracking = false;
  hooks.step_parts.lasso = false;
  hooks.step_parts.pitch = true;
  hooks.step = [this](Mob& m) {
    // Set on every step, so the bat moves at 4 and not at the 6 given in the definition.
    m.speed = 4;
    // The draw is made only when the ten-second timer fires, so a clinging bat gets past this
    // about once in 100 seconds on average.
    if (!m.timer(10) || server().random().next(1, 10) != 1 || m._anim != "cling" || !m.has_pos())
      return;
    // Guano on the ground below the clinging colony.
    const Vec3 pos = m.get_pos();
    // The bat's own position goes in first, so a bat without mates drops guano below itself.
    std::vector<Vec3> points{pos};
    for (const ObjectRef& mate : movari().get_nearby_objects(m, {BAT}))
      if (mate.valid()) points.push_back(mate.get_pos());
    const Vec3 centre = get_average_pos(points).value_or(pos);
    const Vec3 ground = movari().get_ground_level(centre, 8);
    const engine::Pos g = engine::to_node_pos(ground);
    // Guano is placed only below the bat and on top of a walkable node, so it does not hang in the
    // air when no ground is near.
    if (ground.y < pos.y && movari().get_node_def(g - engine::Pos{0, 1, 0}).walkable &&
        !server().is_protected(g, ""))
      server().map().set_node(g, engine::Node("wildkin:guano"));
  };
  // Feeding does not tame the bat; the fed hook adds 1 trust for the player instead.
  hooks.feed_tames = false;
  hooks.fed = [this](Mob& m, ObjectRef clicker) { add_trust(m, clicker, 1); };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(BAT, std::move(def));
  movari().register_spawn_egg(BAT, "392517", "321b0b");
}

}  // namespace wildkin
