// The cat: a pet tamed by feeding that trusts each player by its own measure, obeys its
// owner's orders once it trusts them enough, hunts rats, smashes glass vessels, plays with
// the cat toy and pesters its owner. Also the pet helpers the cat and the wolf share: the
// owner's pet list, the follow choice and the order cycle.

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/content/registry.h"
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

constexpr const char* CAT = "wildkin:cat";
// The raw fish of an outside content package, followed first when it is registered.
constexpr const char* OUTSIDE_RAW_FISH = "fishery:fish_raw";
constexpr int FEED_TRUST_MAX = 10;
constexpr double FEED_TRUST_COOLDOWN = 60;
constexpr int CLICK_SOUND_COOLDOWN = 3;
constexpr double PURR_GAIN_PER_TRUST = 0.15;

// What the cat keeps beside the shared animal record; never stored.
struct CatState {
  int interact_sound_cooldown = 0;  // whole seconds until a click may sound again
};

CatState& cat_state(Mob& mob) { return kinds::own_state<CatState>(mob); }

// The purr, whose loudness follows the clicker's trust: played like the mob's own sounds,
// with the gain given here instead of the definition's.
void purr(Mob& mob, engine::Server& server, double gain) {
  auto it = mob.def().sounds.find("purr");
  if (it == mob.def().sounds.end() || !mob.has_pos()) return;
  const movari::MobSound& s = it->second;
  engine::SoundParams params;
  params.object = mob.object().id();
  params.gain = gain;
  params.max_hear_distance = s.distance;
  params.fade = s.fade;
  params.pitch = 1 - double(server.random().next(-10, 10)) * 0.005;
  server.feedback().sound_play(engine::SimpleSound{s.name}, params);
}

}  // namespace

// ---- Pet helpers (shared with the wolf and the fox) ----

ObjectRef Wildkin::lasso_holder(Mob& mob) {
  const std::string* name = std::get_if<std::string>(&state(mob)._lassod_to);
  if (!name || name->empty()) return {};
  return server().get_player_by_name(*name);
}

void Wildkin::list_pet(Mob& mob) {
  const std::string& owner = state(mob).owner;
  if (owner.empty() || !server().get_player_by_name(owner).valid()) return;
  std::vector<ObjectRef>& list = pets[owner];
  const ObjectRef self = mob.object();
  if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
}

void Wildkin::unlist_pet(Mob& mob) {
  const std::string& owner = state(mob).owner;
  if (owner.empty()) return;
  auto it = pets.find(owner);
  if (it == pets.end()) return;
  std::erase(it->second, mob.object());
}

UtilityScore Wildkin::pet_follow_score(Mob& mob, bool owner_counts) {
  const ObjectRef holder = lasso_holder(mob);
  const ObjectRef owner = owner_counts ? server().get_player_by_name(state(mob).owner) : ObjectRef{};
  const bool forced = holder.valid() || owner.valid();
  const ObjectRef player =
      owner.valid() ? owner : holder.valid() ? holder : movari().get_nearby_player(mob);
  if (!player.valid()) return {};
  if (!forced && !mob.follow_wielded_item(player)) return {};
  return {0.6, UtilityArgs{player, forced}};
}

std::string Wildkin::cycle_order(Mob& mob, ObjectRef owner) {
  AnimalState& st = state(mob);
  const std::string current = st.order.empty() ? "wander" : st.order;
  // Starts the order's utility under a score that the stack's own entries cannot beat.
  auto start = [&mob](const std::string& utility, const UtilityArgs& args, double score) {
    mob.initiate_utility(utility, args);
    if (mob.get_utility() == utility) mob.set_utility_score(score);
  };
  if (current == "wander") {
    st.order = "follow";
    mob.memorize("order", st.order);
    start("wildkin:follow_player", {owner, true}, 0.7);
  } else if (current == "follow") {
    st.order = "sit";
    mob.memorize("order", st.order);
    start("wildkin:stay", {}, 0.5);
  } else {
    st.order = "wander";
    mob.memorize("order", st.order);
    // The stack decides afresh at its next evaluation.
    mob.set_utility_score(0);
  }
  return st.order;
}

// ---- The cat ----

void Wildkin::register_cat() {
  movari::MobDef def;
  def.max_health = 10;
  def.armor_groups = {{"fleshy", 200}};
  def.damage = 1;
  def.speed = 5;
  def.tracking_range = 24;
  def.despawn_after = 2000;
  def.turn_rate = 9;
  def.properties.stepheight = 1.1;
  def.hitbox = {0.2, 0.4};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_cat.b3d";
  def.makes_footstep_sound = true;
  for (int i = 1; i <= 9; ++i) def.textures.push_back({"wildkin_cat_" + std::to_string(i) + ".png"});
  def.textures.push_back({"wildkin_cat_ash.png"});
  def.textures.push_back({"wildkin_cat_birch.png"});
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 39, 10)};
  def.animations["walk"] = {loop_anim(41, 59, 20)};
  def.animations["run"] = {loop_anim(42, 59, 30)};
  def.animations["play"] = {kinds::once_anim(61, 79, 30)};
  def.animations["sit"] = {loop_anim(81, 99, 10)};
  def.animations["smack"] = {loop_anim(101, 119, 40, 0.1)};
  def.sounds["random"] = kinds::sound("wildkin_cat_idle", 0.25);
  def.sounds["purr"] = kinds::sound("wildkin_cat_purr", 1);  // the gain is set at each purr
  def.sounds["hurt"] = kinds::sound("wildkin_cat_hurt", 0.25);
  def.sounds["death"] = kinds::sound("wildkin_cat_hurt", 0.25);
  if (server().content().find_item(OUTSIDE_RAW_FISH)) def.follow.push_back(OUTSIDE_RAW_FISH);
  def.follow.push_back("wildkin:poultry_raw");

  AnimalDef animal;
  HeadData head;
  head.offset = {0, 0.18, 0};
  head.pitch_correction = -20;
  head.pivot_h = 0.65;
  head.pivot_v = 0.65;
  animal.head_data = head;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  auto owner_trust = [](Mob& m) {
    const AnimalState& st = state(m);
    return st.owner.empty() ? 0 : kinds::trust_of(st, st.owner);
  };
  auto online_owner = [this](Mob& m) { return server().get_player_by_name(state(m).owner); };

  def.utility_stack.push_back(kinds::always("wildkin:wander_skittish", 0.1));
  def.utility_stack.push_back(kinds::swim_to_land());
  def.utility_stack.push_back(kinds::one_in(*this, "wildkin:destroy_nearby_vessel", 24, 0.2));
  def.utility_stack.push_back(
      {"wildkin:bother_player",
       [this, owner_trust, online_owner](Mob& m) {
         if (server().random().next(1, 24) != 1) return UtilityScore{};
         const ObjectRef owner = online_owner(m);
         if (!owner.valid() || owner_trust(m) <= 3 || !m.has_pos()) return UtilityScore{};
         if (m.get_pos().distance(owner.get_pos()) >= m.tracking_range) return UtilityScore{};
         return UtilityScore{0.2, UtilityArgs{owner}};
       },
       0.25});
  def.utility_stack.push_back({"wildkin:stay",
                               [owner_trust](Mob& m) {
                                 if (owner_trust(m) < 5 || state(m).order != "sit")
                                   return UtilityScore{};
                                 return UtilityScore{0.5, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back(
      {"wildkin:play_with_player",
       [online_owner](Mob& m) {
         if (state(m).trust_cooldown > 0) return UtilityScore{};
         const ObjectRef owner = online_owner(m);
         if (!owner.valid() || owner.get_wielded_item().name() != "wildkin:cat_toy")
           return UtilityScore{};
         return UtilityScore{0.6, UtilityArgs{owner}};
       },
       0.25});
  def.utility_stack.push_back({"wildkin:follow_player",
                               [this, owner_trust, online_owner](Mob& m) {
                                 const bool owner_counts = state(m).order == "follow" &&
                                                           online_owner(m).valid() &&
                                                           owner_trust(m) > 4;
                                 return pet_follow_score(m, owner_counts);
                               },
                               std::nullopt});
  def.utility_stack.push_back(kinds::attack_nearby(*this, {"wildkin:rat"}, 0.7));

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.activate = [this](Mob& m, const std::string&) {
    AnimalState& st = state(m);
    cat_state(m).interact_sound_cooldown = 0;
    st.trust_cooldown =
        stored::clamped(m.recall("trust_cooldown"), 0, FEED_TRUST_COOLDOWN).value_or(0);
    st.order = kinds::recall_order(m);
    restore_trust(m);
    list_pet(m);
  };
  hooks.step = [](Mob& m) {
    CatState& cs = cat_state(m);
    if (m.timer(1) && cs.interact_sound_cooldown > 0) cs.interact_sound_cooldown -= 1;
  };
  hooks.deactivate = [this](Mob& m) { unlist_pet(m); };
  hooks.own_rightclick = [this](Mob& m, ObjectRef clicker) {
    if (!clicker.valid()) return;
    // The net's own use takes the cat; the click itself leaves it alone.
    if (clicker.get_wielded_item().name() == "wildkin:net") return;
    AnimalState& st = state(m);
    const std::string name = clicker.get_player_name();
    const int trust = kinds::trust_of(st, name);

    if (feed(m, clicker, true, true)) {
      if (st.trust_cooldown <= 0 && trust < FEED_TRUST_MAX) {
        st.trust[name] = trust + 1;
        kinds::store_trust(m);
        st.trust_cooldown = FEED_TRUST_COOLDOWN;
        m.memorize("trust_cooldown", st.trust_cooldown);
        if (const std::optional<Vec3> c = m.get_center_pos())
          particle_spawner(*c, "movari_particle_green.png", "float", *c - Vec3{1, 1, 1},
                           *c + Vec3{1, 1, 1});
      }
      return;
    }
    if (set_nametag(m, clicker)) return;

    if (!st.trust.count(name)) {
      st.trust[name] = 0;
      kinds::store_trust(m);
    }
    const bool sneaking = clicker.get_player_control().sneak;
    CatState& cs = cat_state(m);
    if (sneaking && cs.interact_sound_cooldown <= 0) {
      cs.interact_sound_cooldown = CLICK_SOUND_COOLDOWN;
      // A distrusted player hears nothing, as one with no trust does: no negative gain.
      purr(m, server(), PURR_GAIN_PER_TRUST * std::max(trust, 0));
    }
    if (st.owner.empty() || name != st.owner) return;
    if (trust <= 5) {
      if (cs.interact_sound_cooldown <= 0) {
        cs.interact_sound_cooldown = CLICK_SOUND_COOLDOWN;
        m.play_sound("random");
      }
      return;
    }
    if (sneaking) cycle_order(m, clicker);
  };

  hooks.punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, Vec3 dir, int) {
    movari().basic_punch_func(m, puncher, time_from_last_punch, caps, dir);
    // Under score 1 nothing in the stack replaces the flight until it ends.
    m.initiate_utility("wildkin:flee_from_target", {puncher});
    if (m.get_utility() == std::optional<std::string>("wildkin:flee_from_target"))
      m.set_utility_score(1);
    AnimalState& st = state(m);
    const std::string name = puncher.valid() ? puncher.get_player_name() : "";
    auto it = st.trust.find(name);
    if (it == st.trust.end())
      st.trust[name] = 0;
    else
      it->second -= 1;
    if (m.has_pos()) {
      const Vec3 at = m.get_pos() + Vec3{0, 0.5, 0};
      particle_spawner(at, "movari_particle_red.png", "float", at - Vec3{1, 1, 1},
                       at + Vec3{1, 1, 1});
    }
    kinds::store_trust(m);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(CAT, std::move(def));
  movari().register_spawn_egg(CAT, "db9764", "cf8d5a");
}

}  // namespace wildkin
