// The horse: its mob definition, utility stack (with taming and riding), callbacks (feeding,
// naming, saddling, mounting) and spawn item. Each horse rolls its own maximum health, speed
// and jump power and its coat pattern at its first activation and keeps them in memory
// ("max_health", "speed", "jump_power", "pattern_no", "color_no"); "saddled" marks the saddle.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

constexpr const char* SADDLE_OVERLAY = "^wildkin_horse_saddle.png";
constexpr int PATTERNS = 3;  // the pattern images 1 to 3

// What the horse keeps beside the shared animal record.
struct HorseState {
  bool saddled = false;
};

HorseState& horse_state(movari::Mob& mob) { return kinds::own_state<HorseState>(mob); }

// The coats a pattern may take, by base coat (1 to 6).
const std::vector<int>& pattern_coats(int base) {
  static const std::array<std::vector<int>, 6> COATS = {
      std::vector<int>{2, 3, 6}, {1, 6}, {2, 1}, {2, 1}, {2, 1}, {2, 1}};
  static const std::vector<int> NONE;
  return base >= 1 && base <= 6 ? COATS[size_t(base - 1)] : NONE;
}

std::string coat_image(int coat) { return "wildkin_horse_" + std::to_string(coat) + ".png"; }

// A whole number from lo to hi kept in memory, rolled when absent (or outside that range).
double stored_or_rolled(Wildkin& wk, movari::Mob& mob, std::string_view key, int lo, int hi) {
  const std::optional<int64_t> kept = stored::whole(mob.recall(key), lo, hi);
  const double value = double(kept ? *kept : wk.server().random().next(lo, hi));
  mob.memorize(key, value);
  return value;
}

// Lays the pattern over the coat: rolled once (one horse in three gets one), kept in memory.
void apply_pattern(Wildkin& wk, movari::Mob& mob) {
  engine::Random& random = wk.server().random();
  const engine::Value stored_pattern = mob.recall("pattern_no");
  int pattern = 0;
  if (stored_pattern.is_number() && stored_pattern.as_number() < 1) return;  // stored: none
  // A pattern number with no image reads as none stored: it is rolled.
  if (const std::optional<int64_t> kept = stored::whole(stored_pattern, 1, PATTERNS)) {
    pattern = int(*kept);
  } else if (random.next(1, 3) == 1) {
    pattern = int(random.next(1, PATTERNS));
    mob.memorize("pattern_no", pattern);
  } else {
    mob.memorize("pattern_no", 0);
    return;
  }
  const std::vector<int>& coats = pattern_coats(mob.texture_no);
  const engine::Value stored_colour = mob.recall("color_no");
  int colour = 0;
  if (stored_colour.is_number()) {
    // A position the coat's list does not have: no pattern.
    colour = int(stored::whole(stored_colour, 1, int64_t(coats.size())).value_or(0));
  } else if (!coats.empty()) {
    colour = int(random.next(1, int64_t(coats.size())));
    mob.memorize("color_no", colour);
  }
  if (colour < 1 || size_t(colour) > coats.size()) return;
  const std::string overlay = "wildkin_horse_pattern_" + std::to_string(pattern) + ".png^[mask:" +
                              coat_image(coats[size_t(colour - 1)]);
  kinds::set_look(mob, kinds::current_look(mob) + "^(" + overlay + ")");
}

// The saddle on the look and in the drops.
void show_saddle(movari::Mob& mob) {
  kinds::set_look(mob, kinds::current_look(mob) + SADDLE_OVERLAY);
  mob.drops = {{"wildkin:leather", 1, 4, 2}, {"wildkin:saddle", 1, 1, 1}};
}

const Seat SEAT{{0, 0.6, 0.5}, {-75, 180, 0}};

bool empty_hand(engine::ObjectRef clicker) { return clicker.get_wielded_item().empty(); }

}  // namespace

// At load: registers "wildkin:horse" with `movari().register_mob`.
void Wildkin::register_horse() {
  movari::MobDef def;
  def.max_health = 40;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 0;
  def.speed = 10;
  def.tracking_range = 24;
  def.despawn_after = 2000;
  def.properties.stepheight = 1.1;
  def.turn_rate = 8;
  def.boid_seperation = 1.5;
  def.hitbox = {0.65, 1.95};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_horse.b3d";
  def.makes_footstep_sound = true;
  for (int i = 1; i <= 6; ++i) def.textures.push_back({coat_image(i)});
  def.animations["stand"] = {kinds::loop_anim(1, 59, 10)};
  def.animations["walk"] = {kinds::loop_anim(71, 89, 25)};
  def.animations["run"] = {kinds::loop_anim(101, 119, 40)};
  def.animations["punch_aoe"] = {kinds::once_anim(161, 180, 30, 0.2)};
  def.animations["rear"] = {kinds::once_anim(131, 150, 20, 0.2)};
  def.animations["eat"] = {kinds::once_anim(191, 220, 30)};
  def.sounds["random"] = kinds::sound("wildkin_horse_idle", 1.0);
  def.sounds["hurt"] = kinds::sound("wildkin_horse_hurt", 1.0);
  def.sounds["death"] = kinds::sound("wildkin_horse_death", 1.0);
  def.drops = {{"wildkin:leather", 1, 4, 2}};

  AnimalDef animal;
  animal.consumable_nodes = kinds::grass_map();
  animal.head_data = HeadData{"Neck.CTRL", {0, 1.05, 0}, 35, 1, 1.75};
  animal.wander_action = [this](movari::Mob& mob, engine::Vec3 goal, double timeout,
                                const std::string& method, double speed_factor,
                                const std::string& anim_name, bool flag) {
    action_move_flock(mob, goal, timeout, method, speed_factor, anim_name, flag);
  };
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  // Flight with kicks: while the last puncher is still in the world.
  movari::UtilityStackEntry defend;
  defend.utility = "wildkin:flee_from_target_defend";
  defend.get_score = [](movari::Mob& mob) {
    AnimalState& st = state(mob);
    if (st._puncher.valid()) return movari::UtilityScore{0.6, movari::UtilityArgs{st._puncher}};
    st._puncher = {};
    return movari::UtilityScore{};
  };
  // Taming by riding: a rider on a horse without an owner.
  movari::UtilityStackEntry tame;
  tame.utility = "wildkin:tame_horse";
  tame.get_score = [](movari::Mob& mob) {
    const AnimalState& st = state(mob);
    if (st.owner.empty() && st.rider.valid()) return movari::UtilityScore{0.7, movari::UtilityArgs{}};
    return movari::UtilityScore{};
  };
  // Riding: the owner, online, is the rider.
  movari::UtilityStackEntry ride;
  ride.utility = "wildkin:mount_horse";
  ride.get_score = [this](movari::Mob& mob) {
    const AnimalState& st = state(mob);
    if (st.owner.empty() || !st.rider.valid()) return movari::UtilityScore{};
    const engine::ObjectRef owner = server().get_player_by_name(st.owner);
    if (!owner.valid() || !(owner == st.rider)) return movari::UtilityScore{};
    return movari::UtilityScore{0.8, movari::UtilityArgs{st.rider}};
  };
  def.utility_stack = {kinds::always("wildkin:wander_group", 0.1),
                       kinds::one_in(*this, "wildkin:eat_turf", 64, 0.2),
                       kinds::swim_to_land(),
                       global_utils.basic_follow,
                       std::move(defend),
                       std::move(tame),
                       std::move(ride)};

  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.activate = [this](movari::Mob& mob, const std::string&) {
    apply_pattern(*this, mob);
    AnimalState& st = state(mob);
    st.rider = {};  // a rider is never kept
    HorseState& hs = horse_state(mob);
    hs.saddled = kinds::recall_flag(mob, "saddled");
    mob.max_health = stored_or_rolled(*this, mob, "max_health", 30, 45);
    mob.speed = stored_or_rolled(*this, mob, "speed", 5, 10);
    st.jump_power = stored_or_rolled(*this, mob, "jump_power", 2, 5);
    if (hs.saddled) show_saddle(mob);
  };
  hooks.rightclick = [this](movari::Mob& mob, engine::ObjectRef clicker) {
    const AnimalState& st = state(mob);
    const std::string name = clicker.valid() ? clicker.get_player_name() : "";
    if (name.empty()) return;
    if (!st.owner.empty()) {
      if (name != st.owner) return;
      HorseState& hs = horse_state(mob);
      if (hs.saddled && empty_hand(clicker)) {
        // Mounts, or sets down the owner already riding.
        mount(mob, clicker, SEAT);
        return;
      }
      engine::ItemStack hand = clicker.get_wielded_item();
      if (hand.name() != "wildkin:saddle") return;
      hs.saddled = true;
      mob.memorize("saddled", true);
      show_saddle(mob);
      // The saddle goes onto the horse in creative mode too.
      hand.take_item(1);
      clicker.set_wielded_item(hand);
      return;
    }
    if (empty_hand(clicker)) mount(mob, clicker, SEAT);
  };
  // The rider's own punches neither hurt the horse nor make it kick.
  hooks.punch = [this](movari::Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) {
    const AnimalState& st = state(mob);
    if (st.rider.valid() && puncher == st.rider) return;
    punch(mob, puncher, time_from_last_punch, caps, dir, damage);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob("wildkin:horse", std::move(def));
  kinds::follow_after_load(*this, "wildkin:horse",
                           [this] { return kinds::wheat_list(server().content(), false); });
  movari().register_spawn_egg("wildkin:horse", "ebdfd8", "653818");
}

}  // namespace wildkin
