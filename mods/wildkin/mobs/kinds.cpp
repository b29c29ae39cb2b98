// Pieces shared by the animal kinds: records, stack entries, food lists and the callback
// pattern (see kinds.h).

#include "mods/wildkin/mobs/kinds.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"

namespace wildkin::kinds {

// ---- Records ----

movari::AnimationDef loop_anim(double first, double last, double speed, double blend) {
  // The braces fill the record by position, blend before the loop flag. AnimRow in kinds.h lists
  // loop before blend, so values can't be copied across in the same order.
  return movari::AnimationDef{first, last, speed, blend, true};
}

movari::AnimationDef once_anim(double first, double last, double speed, double blend) {
  return movari::AnimationDef{first, last, speed, blend, false};
}

movari::MobSound sound(const std::string& name, double gain, double distance) {
  movari::MobSound s;
  s.name = name;
  s.gain = gain;
  s.distance = distance;
  return s;
}

int trust_of(const AnimalState& st, const std::string& name) {
  // A lookup with find adds no entry, so asking about a stranger leaves the trust map as it was.
  auto it = st.trust.find(name);
  return it == st.trust.end() ? 0 : it->second;
}

void store_trust(movari::Mob& mob) {
  // The table is built anew from the whole map, so the map must be changed first and stored
  // afterwards, as the frog's punch hook does.
  engine::Value stored = engine::Value::table();
  for (const auto& [who, value] : Wildkin::state(mob).trust) stored.set(who, value);
  mob.memorize("trust", stored);
}

std::optional<engine::Vec3> restore_home(movari::Mob& mob) {
  const bool tp2home = mob.recall("_tp2home").truthy();
  const std::optional<engine::Vec3> home = Wildkin::recall_home(mob);
  // Assigned even when nothing was recalled, so an animal without a stored home ends up with an
  // empty home_position.
  Wildkin::state(mob).home_position = home;
  if (tp2home && home && mob.has_pos()) mob.object().set_pos(*home);
  return home;
}

// ---- Utility stack entries ----

movari::UtilityStackEntry always(const std::string& utility, double score,
                                 std::optional<double> step_delay) {
  return {utility,
          [score](movari::Mob&) {
            return movari::UtilityScore{score, movari::UtilityArgs{}};
          },
          step_delay};
}

// Each entry draws for itself: with n = 64 the horse's grazing scores 0.2 in about one evaluation
// out of 64 and zero in the rest. The closure keeps a reference to `wk`, which must outlive the
// mob definition.
movari::UtilityStackEntry one_in(Wildkin& wk, const std::string& utility, int n, double score) {
  return {utility,
          [&wk, n, score](movari::Mob&) {
            // Drawn afresh at every evaluation of the stack.
            if (wk.server().random().next(1, n) == 1)
              return movari::UtilityScore{score, movari::UtilityArgs{}};
            return movari::UtilityScore{};
          },
          STEP_DELAY};
}

movari::UtilityStackEntry in_liquid(const std::string& utility, double score,
                                    std::optional<double> step_delay) {
  return {utility,
          [score](movari::Mob& mob) {
            if (!mob.in_liquid.empty()) return movari::UtilityScore{score, movari::UtilityArgs{}};
            return movari::UtilityScore{};
          },
          step_delay};
}

movari::UtilityStackEntry swim_to_land(double score, std::optional<double> step_delay) {
  return in_liquid("wildkin:swim_to_land", score, step_delay);
}

movari::UtilityStackEntry attack_nearby(Wildkin& wk, std::vector<std::string> prey, double score) {
  return {"wildkin:attack_target",
          [&wk, prey = std::move(prey), score](movari::Mob& mob) {
            const engine::ObjectRef target = wk.movari().get_nearby_object(mob, prey);
            // The validity test has to come first, since the position is read from the target.
            if (!target.valid() || !mob.is_pos_safe(target.get_pos()))
              return movari::UtilityScore{};
            return movari::UtilityScore{score, movari::UtilityArgs{target}};
          },
          std::nullopt};
}

movari::UtilityStackEntry fly_to_roost(Wildkin& wk, bool by_day) {
  return {"wildkin:fly_to_roost",
          [&wk, by_day](movari::Mob& mob) {
            if (!mob.has_pos()) return movari::UtilityScore{};
            const engine::Vec3 pos = mob.get_pos();
            const engine::ObjectRef player = wk.movari().get_nearby_player(mob);
            // Both distance limits are strict in the animal's favour: a player at exactly 3 nodes
            // does not hold it back, while a roost at exactly 8 nodes is already too far.
            if (player.valid() && pos.distance(player.get_pos()) < 3) return movari::UtilityScore{};
            const std::optional<engine::Vec3>& home = Wildkin::state(mob).home_position;
            if (wk.is_day != by_day || !home || pos.distance(*home) >= 8)
              return movari::UtilityScore{};
            return movari::UtilityScore{0.6, movari::UtilityArgs{}};
          },
          std::nullopt};
}

movari::UtilityStackEntry to_dropped_food(Wildkin& wk, const std::string& utility,
                                          std::optional<std::string> item) {
  return {utility,
          [&wk, item = std::move(item)](movari::Mob& mob) {
            AnimalState& st = Wildkin::state(mob);
            // The cooldown counts evaluations of this entry, not seconds, and scoring itself
            // changes the state. From 3, three calls return zero while it falls to 0, and the
            // fourth looks for food. A different evaluation rate changes how long the wait lasts.
            if (st.eat_cooldown > 0) {
              st.eat_cooldown -= 1;
              return movari::UtilityScore{};
            }
            const std::optional<DroppedFood> food = wk.get_dropped_food(mob, item);
            if (!food) return movari::UtilityScore{};
            return movari::UtilityScore{0.7, movari::UtilityArgs{food->object}};
          },
          std::nullopt};
}

// ---- Food of the grazing kinds ----

std::vector<std::string> wheat_list(const engine::ContentRegistry& content, bool no_stages) {
  std::vector<std::string> out;
  for (const std::string& name : content.item_names()) {
    // Either the name or the group is enough; an item is skipped here only when both fail. The
    // seed and digit filters below still apply to items that came in through the group.
    if (!contains(name, ":wheat") && content.get_item_group(name, "food_wheat") <= 0) continue;
    if (contains(name, "seed")) continue;
    // The empty test protects back(), and the cast keeps isdigit defined for characters with
    // negative values. With `no_stages`, a name ending in "wheat_3" is dropped and one ending in
    // "wheat" stays.
    if (no_stages && !name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
      continue;
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> carrot_list(const engine::ContentRegistry& content) {
  std::vector<std::string> out;
  for (const std::string& name : content.item_names()) {
    if (!contains(name, ":carrot")) continue;
    if (content.get_item_group(name, "food") > 0 || content.get_item_group(name, "food_carrot") > 0)
      out.push_back(name);
  }
  return out;
}

std::map<std::string, std::string, std::less<>> grass_map() {
  return {{"default:dirt_with_grass", "default:dirt"},
          {"default:dry_dirt_with_dry_grass", "default:dry_dirt"}};
}

void follow_after_load(Wildkin& wk, const std::string& kind,
                       std::function<std::vector<std::string>()> build) {
  // The closure owns `kind` and `build` because it runs after this function has returned.
  wk.on_all_loaded([&wk, kind, build = std::move(build)] {
    // The kind is looked up when the callback runs, so it must be registered by then. For an
    // unknown kind nothing happens and `build` is not called.
    auto it = wk.movari().registered_mobs.find(kind);
    if (it != wk.movari().registered_mobs.end()) it->second->follow = build();
  });
}

// ---- The callback pattern ----

void shared_step(Wildkin& wk, movari::Mob& mob, const StepParts& parts) {
  wk.step_timers(mob);
  if (parts.head_tracking) wk.head_tracking(mob);
  wk.do_growth(mob, 60);
  if (parts.lasso) wk.update_lasso_effects(mob);
  if (parts.pitch) wk.rotate_to_pitch(mob);
  if (parts.idle_sound) wk.random_sound(mob);
}

void set_callbacks(Wildkin& wk, movari::MobDef& def, KindHooks hooks) {
  // The handlers below share this one read-only copy of the hooks, which lives as long as any of
  // them does. `hooks` has been moved from here on, so later code must read `h`.
  auto h = std::make_shared<const KindHooks>(std::move(hooks));
  def.activate_func = [&wk, h](movari::Mob& mob, const std::string& staticdata, double) {
    wk.initialize_api(mob);
    if (h->restores_lasso) wk.initialize_lasso(mob);
    // Ownership lives in memory; the field mirrors it so the owner survives unloading.
    if (h->restores_owner) Wildkin::state(mob).owner = recall_owner(mob);
    // Runs after the owner is restored, so the hook can read it, and before the health clamp,
    // because the horse sets its own `max_health` here. A horse that rolled 45 can thus keep 45
    // health although its definition says 40.
    if (h->activate) h->activate(mob, staticdata);
    // Health as stored, within what the kind (or this animal, the horse) can have.
    mob.hp = std::clamp(mob.hp, 0.0, std::max(mob.def().max_health, mob.max_health));
  };
  def.step_func = [&wk, h](movari::Mob& mob, double, const engine::MoveResult*) {
    if (h->own_step) {
      h->own_step(mob);
      return;
    }
    shared_step(wk, mob, h->step_parts);
    if (h->step) h->step(mob);
  };
  if (h->deactivate) def.deactivate_func = [h](movari::Mob& mob) { h->deactivate(mob); };
  def.death_func = [](movari::Mob& mob) {
    // The guard keeps a repeated call from starting the dying utility over. With no utility
    // running the comparison is unequal, so dying starts.
    if (mob.get_utility() != std::optional<std::string>("wildkin:die"))
      mob.initiate_utility("wildkin:die", {});
  };
  // The choice between the two handlers is made once, at registration, not at each click.
  if (h->own_rightclick) {
    def.on_rightclick = [h](movari::Mob& mob, engine::ObjectRef clicker) {
      h->own_rightclick(mob, clicker);
    };
  } else {
    def.on_rightclick = [&wk, h](movari::Mob& mob, engine::ObjectRef clicker) {
      if (h->players_only && (!clicker.valid() || !clicker.is_player())) return;
      // Feeding comes before the kind's own click: when `feed` acts, neither naming nor
      // `rightclick` runs, so one click does one thing.
      if (h->feeds && wk.feed(mob, clicker, h->feed_breeds, h->feed_tames)) {
        if (h->fed) h->fed(mob, clicker);
        return;
      }
      if (wk.set_nametag(mob, clicker)) return;
      if (h->rightclick) h->rightclick(mob, clicker);
    };
  }
  // A kind's own punch hook replaces the default entirely, so it has to apply the punch itself:
  // the horse calls `punch` for anyone but its rider, the frog calls `basic_punch_func`.
  if (h->punch) {
    def.on_punch = h->punch;
  } else {
    def.on_punch = [&wk](movari::Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                         const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) {
      wk.punch(mob, puncher, time_from_last_punch, caps, dir, damage);
    };
  }
}

// ---- Looks and items ----

void set_look(movari::Mob& mob, const std::string& texture) {
  if (!mob.has_pos()) return;
  // Starts from the current properties so that only the textures change. The whole texture list
  // becomes this single entry.
  engine::ObjectProperties props = mob.get_props();
  props.textures = {texture};
  mob.object().set_properties(props);
  // Horse activation lays the pattern and then the saddle, each over what `current_look` returns,
  // so the next read has to show the texture just set.
  mob.properties.reset();
}

std::string current_look(movari::Mob& mob) {
  if (!mob.has_pos()) return "";
  const std::vector<std::string>& t = mob.get_props().textures;
  return t.empty() ? "" : t.front();
}

bool recall_flag(const movari::Mob& mob, std::string_view key) {
  // Stricter than the truthy test in `restore_home`: a stored number or string reads as false
  // here, even a nonzero one.
  const engine::Value v = mob.recall(key);
  return v.is_bool() && v.as_bool();
}

std::string recall_owner(const movari::Mob& mob) {
  // The empty string stands for "no owner"; the horse's taming and riding entries test for exactly
  // that.
  return stored::player_name(mob.recall("owner")).value_or("");
}

std::string recall_order(const movari::Mob& mob) {
  return stored::one_of(mob.recall("order"), {"wander", "follow", "sit"}).value_or("wander");
}

}  // namespace wildkin::kinds
