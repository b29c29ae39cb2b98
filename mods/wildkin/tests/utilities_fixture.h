#pragma once
// Driving one utility of a test animal by hand, in the framework's order: the utility's step,
// then the running action; the test kind has no utility stack, so the framework itself never
// scores or steps utilities and only the test does.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mods/wildkin/tests/fixture.h"

namespace wildkin_test {

// The test kind with the animations and sounds the utilities play, and one apple as its drop.
inline movari::MobDef utility_mob() {
  movari::MobDef def = basic_mob();
  for (const char* name : {"run", "eat", "sit", "play", "smack", "flop", "swim", "float", "rear",
                           "tongue_0", "tongue_5", "tongue_9"})
    def.animations[name] = {movari::AnimationDef{71, 80, 10}};
  def.sounds["death"] = movari::MobSound::file("test_death");
  def.drops = {{"default:apple", 1, 1, 1}};
  return def;
}

// A world whose "test:animal" is utility_mob() (changed by `adjust`) with these animal fields.
inline World utility_world(wildkin::AnimalDef animal = {},
                           std::function<void(movari::MobDef&)> adjust = {}) {
  World w;
  w.load = [animal, adjust](engine::Server& s) {
    movari::MobDef def = utility_mob();
    if (adjust) adjust(def);
    register_kind(s, "test:animal", std::move(def), animal);
  };
  return w;
}

// Starts the utility as the framework does (a fresh record, then the registered function).
inline void start(movari::Mob& m, const std::string& utility, movari::UtilityArgs args = {}) {
  m._utility_data = movari::UtilityRecord{};
  m._utility_data->utility = utility;
  m._utility_data->args = args;
  m.initiate_utility(utility, args);
}

// Whether the start installed a step.
inline bool installed(const movari::Mob& m) { return m._utility_data && m._utility_data->func; }

// One utility step and then the running action, as the framework runs them; true when the
// utility ended (its record and action are then dropped).
inline bool tick_utility(movari::Mob& m, double dtime = 0.1) {
  m.dtime = dtime;
  if (!installed(m)) return false;
  std::shared_ptr<movari::StepFn> step = m._utility_data->func;
  if ((*step)(m)) {
    *m._utility_data = movari::UtilityRecord{};
    m.clear_action();
    return true;
  }
  if (std::shared_ptr<movari::ActionFn> action = m.get_action())
    if ((*action)(m)) m.clear_action();
  return false;
}

// Only the utility step (the action is left as the step left it).
inline bool step_only(movari::Mob& m, double dtime = 0.1) {
  m.dtime = dtime;
  std::shared_ptr<movari::StepFn> step = m._utility_data->func;
  return step && (*step)(m);
}

// A recorded call of a wander action.
struct WanderCall {
  Vec3 goal;
  double timeout;
  std::string method;
  double speed_factor;
  std::string anim;
  bool flag;
};

// A wander action that records its calls (into a list the test owns) and starts an idle
// of one second so that "an action runs".
inline wildkin::WanderAction recording_wander(std::shared_ptr<std::vector<WanderCall>> calls) {
  return [calls](movari::Mob& m, Vec3 goal, double timeout, const std::string& method,
                 double speed_factor, const std::string& anim, bool flag) {
    calls->push_back({goal, timeout, method, speed_factor, anim, flag});
    m.set_action([](movari::Mob&) { return false; });
  };
}

}  // namespace wildkin_test
