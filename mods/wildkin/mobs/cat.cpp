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

namespace {

const kinds::AnimRow CAT_ANIMATIONS[] = {
    {"stand", 1, 39, 10},        {"walk", 41, 59, 20}, {"run", 42, 59, 30},
    {"play", 61, 79, 30, false}, {"sit", 81, 99, 10},  {"smack", 101, 119, 40, true, 0.1},
};

const kinds::SoundRow CAT_SOUNDS[] = {
    {"random", "wildkin_cat_idle", 0.25},
    {"purr", "wildkin_cat_purr", 1},  // the gain is set at each purr
    {"hurt", "wildkin_cat_hurt", 0.25},
    {"death", "wildkin_cat_hurt", 0.25},
};

// The cat's own coats: nine numbered ones, ash and birch.
std::vector<movari::TextureVariant> cat_textures() {
  std::vector<movari::TextureVariant> out;
  for (int i = 1; i <= 9; ++i) out.push_back({"wildkin_cat_" + std::to_string(i) + ".png"});
  out.push_back({"wildkin_cat_ash.png"});
  out.push_back({"wildkin_cat_birch.png"});
  return out;
}

movari::MobDef cat_definition(const engine::ContentRegistry& content) {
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
  def.textures = cat_textures();
  kinds::set_animations(def, CAT_ANIMATIONS);
  kinds::set_sounds(def, CAT_SOUNDS);
  if (content.find_item(OUTSIDE_RAW_FISH)) def.follow.push_back(OUTSIDE_RAW_FISH);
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
  return def;
}

// The cat's trust in its owner (0 without one).
int owner_trust(Mob& m) {
  const AnimalState& st = Wildkin::state(m);
  return st.owner.empty() ? 0 : kinds::trust_of(st, st.owner);
}

ObjectRef online_owner(Wildkin& wk, Mob& m) {
  return wk.server().get_player_by_name(Wildkin::state(m).owner);
}

// Pesters an owner it trusts who is near, now and then.
UtilityScore bother_score(Wildkin& wk, Mob& m) {
  if (wk.server().random().next(1, 24) != 1) return {};
  const ObjectRef owner = online_owner(wk, m);
  if (!owner.valid() || owner_trust(m) <= 3 || !m.has_pos()) return {};
  if (m.get_pos().distance(owner.get_pos()) >= m.tracking_range) return {};
  return {0.2, UtilityArgs{owner}};
}

// Stays where it was told to sit, by an owner it trusts fully.
UtilityScore stay_score(Mob& m) {
  if (owner_trust(m) < 5 || Wildkin::state(m).order != "sit") return {};
  return {0.5, UtilityArgs{}};
}

// Plays with an owner who holds the cat toy, once the trust cooldown has run out.
UtilityScore play_score(Wildkin& wk, Mob& m) {
  if (Wildkin::state(m).trust_cooldown > 0) return {};
  const ObjectRef owner = online_owner(wk, m);
  if (!owner.valid() || owner.get_wielded_item().name() != "wildkin:cat_toy") return {};
  return {0.6, UtilityArgs{owner}};
}

std::vector<movari::UtilityStackEntry> cat_stack(Wildkin& wk) {
  return {
      kinds::always("wildkin:wander_skittish", 0.1),
      kinds::swim_to_land(),
      kinds::one_in(wk, "wildkin:destroy_nearby_vessel", 24, 0.2),
      {"wildkin:bother_player", [&wk](Mob& m) { return bother_score(wk, m); }, 0.25},
      {"wildkin:stay", stay_score, 0.25},
      {"wildkin:play_with_player", [&wk](Mob& m) { return play_score(wk, m); }, 0.25},
      {"wildkin:follow_player",
       [&wk](Mob& m) {
         const bool owner_counts = Wildkin::state(m).order == "follow" &&
                                   online_owner(wk, m).valid() && owner_trust(m) > 4;
         return wk.pet_follow_score(m, owner_counts);
       },
       std::nullopt},
      kinds::attack_nearby(wk, {"wildkin:rat"}, 0.7),
  };
}

// Feeding: healing and taming as every animal, and one more trust per cooldown up to 10.
void cat_fed(Wildkin& wk, Mob& m, const std::string& name, int trust) {
  AnimalState& st = Wildkin::state(m);
  if (st.trust_cooldown > 0 || trust >= FEED_TRUST_MAX) return;
  st.trust[name] = trust + 1;
  kinds::store_trust(m);
  st.trust_cooldown = FEED_TRUST_COOLDOWN;
  m.memorize("trust_cooldown", st.trust_cooldown);
  if (const std::optional<Vec3> c = m.get_center_pos())
    wk.particle_spawner(*c, "movari_particle_green.png", "float", *c - Vec3{1, 1, 1},
                        *c + Vec3{1, 1, 1});
}

// A click that neither feeds nor names: a purr for a sneaking player, a miaow for the owner
// it does not trust fully yet, and the order cycle for the owner it does.
void cat_greeting(Wildkin& wk, Mob& m, ObjectRef clicker, const std::string& name, int trust) {
  AnimalState& st = Wildkin::state(m);
  if (!st.trust.count(name)) {
    st.trust[name] = 0;
    kinds::store_trust(m);
  }
  const bool sneaking = clicker.get_player_control().sneak;
  CatState& cs = cat_state(m);
  if (sneaking && cs.interact_sound_cooldown <= 0) {
    cs.interact_sound_cooldown = CLICK_SOUND_COOLDOWN;
    // A distrusted player hears nothing, as one with no trust does: no negative gain.
    purr(m, wk.server(), PURR_GAIN_PER_TRUST * std::max(trust, 0));
  }
  if (st.owner.empty() || name != st.owner) return;
  if (trust <= 5) {
    if (cs.interact_sound_cooldown <= 0) {
      cs.interact_sound_cooldown = CLICK_SOUND_COOLDOWN;
      m.play_sound("random");
    }
    return;
  }
  if (sneaking) wk.cycle_order(m, clicker);
}

void cat_rightclick(Wildkin& wk, Mob& m, ObjectRef clicker) {
  if (!clicker.valid()) return;
  // The net's own use takes the cat; the click itself leaves it alone.
  if (clicker.get_wielded_item().name() == "wildkin:net") return;
  const std::string name = clicker.get_player_name();
  const int trust = kinds::trust_of(Wildkin::state(m), name);
  if (wk.feed(m, clicker, true, true)) {
    cat_fed(wk, m, name, trust);
    return;
  }
  if (wk.set_nametag(m, clicker)) return;
  cat_greeting(wk, m, clicker, name, trust);
}

// A punch: the cat flees whatever else it does, and trusts the puncher one less.
void cat_punch(Wildkin& wk, Mob& m, ObjectRef puncher, double time_from_last_punch,
               const engine::ToolCapabilities& caps, Vec3 dir) {
  wk.movari().basic_punch_func(m, puncher, time_from_last_punch, caps, dir);
  // Under score 1 nothing in the stack replaces the flight until it ends.
  m.initiate_utility("wildkin:flee_from_target", {puncher});
  if (m.get_utility() == std::optional<std::string>("wildkin:flee_from_target"))
    m.set_utility_score(1);
  AnimalState& st = Wildkin::state(m);
  const std::string name = puncher.valid() ? puncher.get_player_name() : "";
  auto it = st.trust.find(name);
  if (it == st.trust.end())
    st.trust[name] = 0;
  else
    it->second -= 1;
  if (m.has_pos()) {
    const Vec3 at = m.get_pos() + Vec3{0, 0.5, 0};
    wk.particle_spawner(at, "movari_particle_red.png", "float", at - Vec3{1, 1, 1},
                        at + Vec3{1, 1, 1});
  }
  kinds::store_trust(m);
}

kinds::KindHooks cat_hooks(Wildkin& wk) {
  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.activate = [&wk](Mob& m, const std::string&) {
    AnimalState& st = Wildkin::state(m);
    cat_state(m).interact_sound_cooldown = 0;
    st.trust_cooldown =
        stored::clamped(m.recall("trust_cooldown"), 0, FEED_TRUST_COOLDOWN).value_or(0);
    st.order = kinds::recall_order(m);
    wk.restore_trust(m);
    wk.list_pet(m);
  };
  hooks.step = [](Mob& m) {
    CatState& cs = cat_state(m);
    if (m.timer(1) && cs.interact_sound_cooldown > 0) cs.interact_sound_cooldown -= 1;
  };
  hooks.deactivate = [&wk](Mob& m) { wk.unlist_pet(m); };
  hooks.own_rightclick = [&wk](Mob& m, ObjectRef clicker) { cat_rightclick(wk, m, clicker); };
  hooks.punch = [&wk](Mob& m, ObjectRef puncher, double time_from_last_punch,
                      const engine::ToolCapabilities& caps, Vec3 dir,
                      int) { cat_punch(wk, m, puncher, time_from_last_punch, caps, dir); };
  return hooks;
}

}  // namespace

void Wildkin::register_cat() {
  movari::MobDef def = cat_definition(server().content());
  def.utility_stack = cat_stack(*this);
  kinds::set_callbacks(*this, def, cat_hooks(*this));
  movari().register_mob(CAT, std::move(def));
  movari().register_spawn_egg(CAT, "db9764", "cf8d5a");
}

}  // namespace wildkin
