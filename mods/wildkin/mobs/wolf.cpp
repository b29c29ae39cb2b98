// The wolf: a pet tamed by feeding that obeys its owner's orders, hunts sheep, turns on
// whoever hits it and holds a grudge against the players who did (at most 15 names, one
// forgiven each time the wolf is unloaded).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/translator.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

// Builds the wolf's definition and registers it; from then on the wolf acts through the scoring
// lambdas and hooks set here. They meet in the shared animal state: its order decides which
// lambdas give a score, its owner shields fellow pets and gates order changes, and its _target is
// set by punches and read by the attack scoring. The grudge list lives in a state of its own with
// a copy in memory: activation reads the copy, punches and unloading rewrite it.
constexpr const char* WOLF = "wildkin:wolf";
// The bone of an outside fertiliser package, followed first when it is registered.
constexpr const char* OUTSIDE_BONE = "fertilizer:bone";
// Kept in two places: punch drops the oldest name when a new one makes 16, and activate cuts down
// a longer stored list.
constexpr size_t MAX_ENEMIES = 15;

// What the wolf keeps beside the shared animal record (memory "enemies").
struct WolfState {
  std::vector<std::string> enemies;  // oldest first; a name may stand more than once
};

// Gives a reference, so changes made through it stay on the mob; the copy in memory changes only
// through store_enemies.
WolfState& wolf_state(Mob& mob) { return kinds::own_state<WolfState>(mob); }

// Replaces the whole stored list with the present one, oldest first. An empty list is written too,
// so that a forgiven name does not linger in memory.
void store_enemies(Mob& mob, const WolfState& ws) {
  engine::Value list = engine::Value::table();
  for (const std::string& name : ws.enemies) list.push_back(name);
  mob.memorize("enemies", list);
}

bool is_enemy(const WolfState& ws, const std::string& name) {
  return std::find(ws.enemies.begin(), ws.enemies.end(), name) != ws.enemies.end();
}

// The owner of another animal: its animal record's, else its memory's ("" = none).
std::string owner_of(ObjectRef obj) {
  Mob* m = movari::Movari::get_mob(obj);
  if (!m) return "";
  // The live record is asked first; an empty owner there falls through to memory, so an owner that
  // stands only there still counts.
  if (const AnimalState* st = m->ext.get<AnimalState>(); st && !st->owner.empty()) return st->owner;
  return kinds::recall_owner(*m);
}

// Both are entities with the same owner (players never share one).
bool shares_owner(Mob& wolf, ObjectRef target) {
  if (!wolf.has_pos() || !target.valid() || target.is_player()) return false;
  const std::string& mine = Wildkin::state(wolf).owner;
  // Two animals without an owner both give "", which must not count as a shared one.
  return !mine.empty() && mine == owner_of(target);
}

}  // namespace

void Wildkin::register_wolf() {
  movari::MobDef def;
  def.max_health = 25;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 4;
  def.speed = 5;
  def.tracking_range = 24;
  def.despawn_after = 2000;
  def.max_fall = 3;
  def.properties.stepheight = 1.1;
  def.hitbox = {0.35, 0.7};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_wolf.b3d";
  def.makes_footstep_sound = true;
  for (int i = 1; i <= 4; ++i) def.textures.push_back({"wildkin_wolf_" + std::to_string(i) + ".png"});
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 39, 10)};
  def.animations["walk"] = {loop_anim(41, 59, 30)};
  // The same frames as walking, played half again as fast: the 18 frames take 0.4 s instead of 0.6
  // s.
  def.animations["run"] = {loop_anim(41, 59, 45)};
  def.animations["sit"] = {loop_anim(61, 79, 20)};
  // Looked up once, at registration, so the bone counts only if its item is registered before this
  // runs.
  if (server().content().find_item(OUTSIDE_BONE)) {
    def.follow = {OUTSIDE_BONE, "wildkin:beef_raw", "wildkin:porkchop_raw", "wildkin:mutton_raw",
                  "wildkin:poultry_raw"};
  } else {
    def.follow = {"wildkin:mutton_raw", "wildkin:beef_raw", "wildkin:porkchop_raw",
                  "wildkin:poultry_raw"};
  }

  AnimalDef animal;
  HeadData head;
  head.offset = {0, 0.33, 0};
  head.pitch_correction = -67;
  head.pivot_h = 0.65;
  head.pivot_v = 0.65;
  animal.head_data = head;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  animal.assist_owner = true;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  auto order_is = [](Mob& m, std::string_view order) {
    const std::string& o = state(m).order;
    // A wolf with no order stored has an empty one and counts as wandering.
    return (o.empty() ? std::string_view("wander") : std::string_view(o)) == order;
  };

  def.utility_stack.push_back(kinds::always("wildkin:wander_skittish", 0.1));
  def.utility_stack.push_back(kinds::swim_to_land());
  def.utility_stack.push_back(
      {"wildkin:attack_target",
       [this, order_is](Mob& m) {
         if (!order_is(m, "wander")) return UtilityScore{};
         // A remembered target, such as the last puncher, goes before sheep; a sheep is looked for
         // only when no valid target is remembered.
         const ObjectRef target = state(m)._target.valid()
                                      ? state(m)._target
                                      : movari().get_nearby_object(m, {"wildkin:sheep"});
         // The ownership test covers both sources of a target, so a pet of the same owner is
         // spared even after it hit the wolf.
         if (!target.valid() || shares_owner(m, target)) return UtilityScore{};
         return UtilityScore{0.4, UtilityArgs{target}};
       },
       std::nullopt});
  def.utility_stack.push_back({"wildkin:stay",
                               [order_is](Mob& m) {
                                 if (!order_is(m, "sit")) return UtilityScore{};
                                 return UtilityScore{0.5, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back(
      {"wildkin:follow_player",
       [this, order_is](Mob& m) {
         // An owner who is offline does not count. The scoring still goes on to pet_follow_score,
         // which gets the answer as a flag.
         const bool owner_counts =
             order_is(m, "follow") && server().get_player_by_name(state(m).owner).valid();
         return pet_follow_score(m, owner_counts);
       },
       std::nullopt});

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.step_parts.idle_sound = false;
  hooks.activate = [this](Mob& m, const std::string&) {
    state(m).order = kinds::recall_order(m);
    WolfState& ws = wolf_state(m);
    // The loop below appends, so names left in the state would be listed again.
    ws.enemies.clear();
    m.recall("enemies").for_each([&ws](const engine::Value&, const engine::Value& v) {
      if (std::optional<std::string> name = stored::player_name(v))
        ws.enemies.push_back(std::move(*name));
    });
    // The newest grudges, as many as the wolf holds.
    if (ws.enemies.size() > MAX_ENEMIES)
      ws.enemies.erase(ws.enemies.begin(), ws.enemies.end() - MAX_ENEMIES);
    list_pet(m);
  };

  hooks.deactivate = [this](Mob& m) {
    unlist_pet(m);
    // Each unloading forgives the oldest grudge (the engine takes the record after this).
    WolfState& ws = wolf_state(m);
    if (!ws.enemies.empty()) {
      ws.enemies.erase(ws.enemies.begin());
      // When the last name was just forgiven this stores an empty list, and the next activation
      // starts without grudges.
      store_enemies(m, ws);
    }
  };
  // Feeding tames and breeds only a wolf that holds no grudge against the clicker.
  hooks.own_rightclick = [this](Mob& m, ObjectRef clicker) {
    if (!clicker.valid() || !clicker.is_player()) return;
    const std::string name = clicker.get_player_name();
    const bool friendly = !is_enemy(wolf_state(m), name);
    // The first helper that uses the click ends the handling. A grudge turns both flags off but
    // does not keep the click from reaching feed.
    if (feed(m, clicker, friendly, friendly)) return;
    if (set_nametag(m, clicker)) return;
    AnimalState& st = state(m);
    // Reached when the click neither fed nor named the wolf. Orders change only for the owner, and
    // only while sneaking.
    if (st.owner.empty() || name != st.owner || !clicker.get_player_control().sneak) return;
    const engine::Translator S{"wildkin"};
    const std::string order = cycle_order(m, clicker);
    const std::string text = order == "follow" ? S("Wolf is following")
                             : order == "sit"  ? S("Wolf is sitting")
                                               : S("Wolf is wandering");
    server().feedback().chat_send_player(name, text);
  };

  hooks.punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, Vec3 dir, int) {
    movari().basic_punch_func(m, puncher, time_from_last_punch, caps, dir);
    AnimalState& st = state(m);
    if (puncher.valid() && puncher.is_player()) {
      const std::string name = puncher.get_player_name();
      // The owner's blow has already done its damage above, but it leaves no grudge and no target.
      if (!st.owner.empty() && name == st.owner) return;
      WolfState& ws = wolf_state(m);
      if (!is_enemy(ws, name)) {
        ws.enemies.push_back(name);
        if (ws.enemies.size() > MAX_ENEMIES) ws.enemies.erase(ws.enemies.begin());
      } else {
        ws.enemies.erase(ws.enemies.begin());
        ws.enemies.push_back(name);
      }
      store_enemies(m, ws);
    }
    // Set for mobs as well as players, so the attack scoring then prefers whoever hit last. An
    // invalid puncher replaces the old target too, which sends the scoring back to looking for
    // sheep.
    st._target = puncher;
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(WOLF, std::move(def));
  movari().register_spawn_egg(WOLF, "a19678", "231b13");
}

}  // namespace wildkin
