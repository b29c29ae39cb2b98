// Utility selection and actions: the two registries, the mob's utility and action methods,
// move_to, and the scoring and execution loop every mob step runs.

#include <string>
#include <utility>

#include "mods/movari/movari.h"

namespace movari {

namespace {

bool is_nothing_or_false(const UtilityArg& a) {
  return std::holds_alternative<std::monostate>(a) ||
         (std::holds_alternative<bool>(a) && !std::get<bool>(a));
}

// The lists match unless, at a position the running list fills, the new list holds nothing
// or false and not the same value: a different target in the same place still matches, a
// missing position does not.
bool args_match(const UtilityArgs& running, const UtilityArgs& best) {
  for (size_t i = 0; i < running.size(); ++i) {
    if (std::holds_alternative<std::monostate>(running[i])) continue;
    const UtilityArg nothing;
    const UtilityArg& b = i < best.size() ? best[i] : nothing;
    if (is_nothing_or_false(b) && !(b == running[i])) return false;
  }
  return true;
}

}  // namespace

void Movari::register_utility(const std::string& name, UtilityFn func) {
  registered_utilities[name] = std::move(func);
}

void Movari::register_movement_method(const std::string& name, MovementFactory factory) {
  registered_movement_methods[name] = std::move(factory);
}

// ---- Actions ----

void Mob::set_action(ActionFn func) {
  _action = func ? std::make_shared<ActionFn>(std::move(func)) : nullptr;
}

void Mob::clear_action() {
  _action.reset();
  _movement_data.goal.reset();
  _movement_data.func.reset();
}

// ---- Utilities ----

void Mob::set_utility(StepFn func) {
  if (!_utility_data) return;
  _utility_data->func = func ? std::make_shared<StepFn>(std::move(func)) : nullptr;
}

std::optional<std::string> Mob::get_utility() const {
  if (!_utility_data || _utility_data->utility.empty()) return std::nullopt;
  return _utility_data->utility;
}

void Mob::initiate_utility(const std::string& utility, const UtilityArgs& args) {
  auto it = movari_.registered_utilities.find(utility);
  if (it == movari_.registered_utilities.end() || !_utility_data) return;
  _utility_data->utility = utility;
  clear_action();
  // A copy: the utility may register or replace utilities while it runs.
  const UtilityFn func = it->second;
  const UtilityArgs call_args = args;
  if (func) func(*this, call_args);
}

void Mob::set_utility_score(double score) {
  if (_utility_data) _utility_data->score = score;
}

double Mob::get_utility_score() const { return _utility_data ? _utility_data->score : 0; }

void Mob::try_initiate_utility(const std::string& utility, double score, const UtilityArgs& args) {
  if (!_utility_data || score < _utility_data->score) return;
  initiate_utility(utility, args);
  set_utility_score(score);
}

void Mob::clear_utility() {
  if (_utility_data) *_utility_data = UtilityRecord{};
}

bool Mob::move_to(engine::Vec3 goal, const std::string& method, double speed_factor) {
  std::shared_ptr<MoveStepFn> step = _movement_data.func;
  if (!step) {
    auto it = movari_.registered_movement_methods.find(method);
    if (it == movari_.registered_movement_methods.end() || !it->second) return false;
    const MovementFactory factory = it->second;
    MoveStepFn made = factory(*this, goal, speed_factor);
    if (!made) return false;
    step = std::make_shared<MoveStepFn>(std::move(made));
    _movement_data.func = step;
  }
  // Held here: the step may halt the mob, which drops the record's copy.
  return (*step)(*this, goal, speed_factor);
}

void Mob::_execute_utilities() {
  const bool alive = hp > 0;
  if (!_utility_data) _utility_data = UtilityRecord{};
  UtilityRecord best;

  if (alive && (timer(def_->util_timer) || !_utility_data->func)) {
    const std::vector<UtilityStackEntry>& stack = def_->utility_stack;
    for (size_t i = 0; i < stack.size(); ++i) {
      const UtilityStackEntry& entry = stack[i];
      UtilityScore s = entry.get_score ? entry.get_score(*this) : UtilityScore{};
      UtilityRecord& running = *_utility_data;
      // The running utility no longer wants to run: nothing runs.
      if (!running.utility.empty() && entry.utility == running.utility && running.score > 0 &&
          s.score <= 0)
        running = UtilityRecord{};
      if (s.score > 0 && s.score >= _utility_data->score && s.score >= best.score) {
        best.utility = entry.utility;
        best.score = s.score;
        best.step_delay = entry.step_delay;
        best.args = std::move(s.args);
      }
    }
  }

  UtilityRecord& running = *_utility_data;
  if (!best.utility.empty() && best.args) {
    if (!running.args || best.utility != running.utility || !args_match(*running.args, *best.args))
      running = std::move(best);
  }

  if (running.utility.empty()) return;
  if (!running.func)
    initiate_utility(running.utility, running.args ? *running.args : UtilityArgs{});
  if (running.step_delay && alive) {
    step_delay = running.step_delay;
  } else {
    step_delay.reset();
    _step_delay = 0;
  }
  if (!running.func) return;
  if (step_delay) {
    if (_step_delay > 0) {
      _step_delay -= dtime;
      return;
    }
    _step_delay = *step_delay;
  }

  const double saved_dtime = dtime;
  dtime += step_delay.value_or(0);
  std::shared_ptr<StepFn> step = running.func;
  if ((*step)(*this)) {
    *_utility_data = UtilityRecord{};
    clear_action();
  }
  if (std::shared_ptr<ActionFn> action = _action) {
    if ((*action)(*this)) clear_action();
  }
  dtime = saved_dtime;
}

}  // namespace movari
