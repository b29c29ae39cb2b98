// The utilities through which animals deal with players and what players own: following,
// staying seated, playing and pestering, smashing glass vessels, taming and riding the
// horse, hunting, eating dropped food, and raiding crops and chests.

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/builtin_entities.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/player_api/player_api.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/api/utilities_common.h"

namespace wildkin::utils {

using detail::dir_to;
using detail::dir_to_yaw;
using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;

namespace {

// Builds the behaviours as step functions. Each start function reads its arguments and passes the
// mob a closure through set_utility; the closure returns false to carry on and true once its
// behaviour is over. Flags, countdowns and targets live inside the closure, so every start begins
// afresh, while the rider, the owner and the cooldowns sit in the mob's AnimalState and the
// rider's size in its ext. Except when a horse is ridden, a step starts a new movement only when
// get_action reports none under way. Raids on nodes look at the node again just before changing
// it, since the world moves on while the mob walks.
const std::vector<std::string> VESSELS{"vessels:glass_bottle", "vessels:drinking_glass"};

// ---- Following ----

void start_follow_player(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  // A forced follow lasts until the player is no longer alive, while an unforced one also ends as
  // soon as follow_wielded_item says no. Both tests come before the get_action test, so they can
  // end the behaviour in the middle of a pursuit.
  const ObjectRef player = arg_object(args, 0);
  const bool forced = arg_flag(args, 1);
  const double width = mob.width;
  mob.set_utility([&wk, player, forced, width](Mob& m) {
    if (!m.has_pos()) return false;
    if (!wk.movari().is_alive(player)) return true;
    if (!forced && !m.follow_wielded_item(player)) return true;
    if (m.get_action()) return false;
    // A mob of width 0.5 closes in from more than 1.5 nodes away and otherwise stands for a second
    // at a time.
    if (m.get_pos().distance(player.get_pos()) > width + 1)
      wk.action_pursue(m, player, 3, "movari:context_based_steering", 0.75);
    else
      wk.movari().action_idle(m, 1, "stand");
    return false;
  });
}

// ---- Staying seated ----

void start_stay(Wildkin& wk, Mob& mob) {
  mob.set_utility([&wk](Mob& m) {
    // An empty order is read as wander, so a mob without an order leaves on its first step. The
    // one-second idle is renewed while the order is sit, and a changed order is noticed on the
    // next step even if an idle is still running.
    const std::string& order = Wildkin::state(m).order;
    if ((order.empty() ? "wander" : order) != "sit") return true;
    if (!m.get_action()) wk.movari().action_idle(m, 1, "sit");
    return false;
  });
}

// ---- Playing and pestering ----

void start_play(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const ObjectRef player = arg_object(args, 0);
  bool played = false;
  mob.set_utility([&wk, player, played](Mob& m) mutable {
    if (!m.has_pos()) return false;
    if (!wk.movari().is_alive(player)) return true;
    // The trust cooldown matters only before the play. Once played is set, a cooldown that begins
    // with the trust gain cannot cut the play animation short.
    if (!played && Wildkin::state(m).trust_cooldown > 0) return true;
    const Vec3 pos = m.get_pos();
    // This stands ahead of the get_action test so that the mob plays as soon as it is in reach,
    // even with a pursuit still under way. The played flag limits the hop, the heart and the trust
    // gain to one per run.
    if (!played && pos.distance(player.get_pos()) < m.width + 0.5) {
      wk.movari().action_idle(m, 0.5, "play");
      m.object().add_velocity({0, 2, 0});
      wk.particle_spawner(pos, "heart.png", "float");
      wk.add_trust(m, player);
      played = true;
    }
    if (m.get_action()) return false;
    if (played) return true;
    wk.action_pursue(m, player, 1, "movari:obstacle_avoidance");
    return false;
  });
}

// Chases the player and plays once, without touching trust. Unlike in start_play, the distance is
// tested only between actions, and the whole run is capped at 5 seconds, which count down whether
// or not an action is under way.
void start_bother(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const ObjectRef player = arg_object(args, 0);
  bool played = false;
  double timeout = 5;
  mob.set_utility([&wk, player, played, timeout](Mob& m) mutable {
    if (!m.has_pos()) return false;
    if (!wk.movari().is_alive(player)) return true;
    if (!m.get_action()) {
      if (played) return true;
      if (m.get_pos().distance(player.get_pos()) > m.width) {
        wk.action_pursue(m, player, 3, "movari:pathfind", 0.75);
      } else {
        wk.movari().action_idle(m, 0.5, "play");
        played = true;
      }
    }
    timeout -= m.dtime;
    return timeout <= 0;
  });
}

// ---- Smashing glass ----

bool is_vessel(const std::string& name) {
  // Reads the entries by index, so VESSELS must keep at least two names. A third name would be
  // found by the search in start_destroy_vessel but refused here.
  return name == VESSELS[0] || name == VESSELS[1];
}

// The search runs once, on the first step that has a position, and one vessel is drawn and kept as
// the target. The walk, the smash and the idle after it share the 8 seconds.
void start_destroy_vessel(Wildkin& wk, Mob& mob) {
  double timeout = 8;
  bool smashed = false;
  bool listed = false;
  std::vector<Vec3> vessels;
  std::optional<Vec3> target;
  mob.set_utility([&wk, timeout, smashed, listed, vessels, target](Mob& m) mutable {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    if (!listed) {
      listed = true;
      vessels = nodes_around(wk, pos, 6, VESSELS);
    }
    if (vessels.empty()) return true;
    if (!m.get_action()) {
      if (smashed) return true;
      // The list cannot be empty here, because that ended the run above. The roll counts from 1,
      // so with three vessels a roll of 3 becomes index 2.
      if (!target) target = vessels[size_t(roll(wk, int(vessels.size())) - 1)];
      if (pos.distance(*target) < m.width + 0.5) {
        engine::Map& map = wk.server().map();
        const engine::Pos at = engine::to_node_pos(*target);
        // The vessel may have been taken or replaced since the search. Without this look the mob
        // would remove whatever stands there now and drop glass for it.
        if (!is_vessel(map.get_node(at).name)) return true;
        map.remove_node(at);
        wk.drop_item(*target, engine::ItemStack("vessels:glass_fragments", 1));
        wk.movari().action_idle(m, 0.7, "smack");
        smashed = true;
      } else {
        wk.movari().action_move(m, *target, 4, "movari:pathfind");
      }
    }
    timeout -= m.dtime;
    return timeout <= 0;
  });
}

// ---- Taming and riding the horse ----

// The size a horse gave its rider, kept on the horse (in its `ext`) for as long as the
// rider shows it.
struct RiderScale {
  ObjectRef rider;
  Vec3 size;
};

// The rider's size on the horse: the rider's visual size divided by the horse's, so that
// the rider keeps its own size on the scaled model. Nothing when the horse has no size.
// A rider who still shows the size this horse gave them keeps it: taming and riding start
// again whenever something clears the horse's utility (a punch, say), and dividing the
// already divided size would shrink the rider at every restart.
std::optional<Vec3> rider_size(Mob& horse, ObjectRef rider) {
  const Vec3 horse_size = horse.def().properties.visual_size;
  if (horse_size.x == 0 || horse_size.y == 0) return std::nullopt;
  const Vec3 own = rider.get_properties().visual_size;
  // For example, a rider of size 1 on a horse of size 10 gets 0.1, which is noted in ext. At a
  // restart the rider shows 0.1, the note matches, and 0.1 comes back instead of 0.01. Another
  // rider, or a size changed by something else, fails the match and is divided afresh.
  if (const RiderScale* kept = horse.ext.get<RiderScale>();
      kept && kept->rider == rider && kept->size.x == own.x && kept->size.y == own.y)
    return kept->size;
  const Vec3 size{own.x / horse_size.x, own.y / horse_size.y, own.z};
  horse.ext.set(RiderScale{rider, size});
  return size;
}

// Writes x and y and leaves z and the other properties as they were read. The x value alone
// decides whether a write is needed, which spares the repeated calls from the step functions a
// property update while the size still holds.
void apply_rider_size(ObjectRef rider, const std::optional<Vec3>& size) {
  if (!size || !rider.valid()) return;
  engine::ObjectProperties props = rider.get_properties();
  if (props.visual_size.x == size->x) return;
  props.visual_size.x = size->x;
  props.visual_size.y = size->y;
  rider.set_properties(props);
}

// The rider comes from the animal's state and not from arguments, so it must be set before this
// starts. The size is worked out once here, and the steps only put the same value back.
void start_tame_horse(Wildkin& wk, Mob& mob) {
  if (!mob.has_pos()) return;
  const ObjectRef rider = Wildkin::state(mob).rider;
  if (!rider.valid()) return;  // no rider properties to work from
  const Vec3 centre = mob.get_pos();
  double acceptance = 5;
  const std::optional<Vec3> size = rider_size(mob, rider);
  apply_rider_size(rider, size);
  mob.set_utility([&wk, rider, centre, acceptance, size](Mob& m) mutable {
    if (!m.has_pos()) return false;
    movari::Movari& fw = wk.movari();
    AnimalState& st = Wildkin::state(m);
    if (!st.rider.valid() || !fw.is_alive(rider)) return true;

    wk.server().package<player_api::PlayerApi>().set_animation(rider, "sit", 30);
    if (m.timer(1)) apply_rider_size(rider, size);

    const Vec3 pos = m.get_pos();
    if (!m.get_action()) {
      if (one_in(wk, 6)) {
        fw.action_idle(m, 0.5, "punch_aoe");  // the horse bucks
      } else {
        std::optional<Vec3> dir;
        // More than 8 nodes from where the taming began, the next wander position is asked for
        // with a direction back to that point. Nearer than that, dir stays empty.
        if (pos.distance(centre) > 8) dir = dir_to(pos, centre);
        const Vec3 p = m.get_wander_pos(2, 4, dir);
        fw.action_move(m, p, 3, "movari:obstacle_avoidance", 1, "run");
      }
    }

    // The rider wins the horse over by looking where it is heading, within 45 degrees to either
    // side. Acceptance starts at 5, so 5 seconds of steady aim reach the 10 that tames it, while
    // 10 seconds of looking elsewhere, at half the rate, bring it to 0 and end the attempt.
    const double off = std::fabs(detail::shortest_angle(m.get_yaw(), rider.get_look_horizontal()));
    if (off < detail::PI / 4)
      acceptance += m.dtime;
    else
      acceptance -= m.dtime * 0.5;

    const Vec3 above = pos + Vec3{0, 2, 0};
    if (acceptance <= 0) {
      wk.mount(m, rider);
      wk.particle_spawner(above, "movari_particle_red.png", "float", above, above);
      return true;
    }
    if (acceptance >= 10) {
      const std::string name = rider.get_player_name();
      st.owner = name;
      m.memorize("owner", name);
      wk.protect_from_despawn(m);
      wk.mount(m, rider);
      wk.particle_spawner(above, "movari_particle_green.png", "float", above, above);
      return true;
    }
    // Sneaking breaks off the attempt without setting an owner. It is tested last, so an
    // acceptance that crosses a limit on the same step decides first.
    if (rider.get_player_control().sneak) {
      wk.mount(m, rider);
      return true;
    }
    return false;
  });
}

// Steers the horse directly from the rider's keys on every step, with no actions involved. Here
// the rider is an argument, whereas start_tame_horse reads it from the state.
void start_mount_horse(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const ObjectRef rider = arg_object(args, 0);
  if (!rider.valid()) return;  // no rider properties to work from
  const std::optional<Vec3> size = rider_size(mob, rider);
  apply_rider_size(rider, size);
  mob.set_utility([&wk, rider, size](Mob& m) {
    if (!wk.movari().is_alive(rider)) return true;
    if (!m.has_pos()) return false;
    wk.server().package<player_api::PlayerApi>().set_animation(rider, "sit", 30);
    if (m.timer(1)) apply_rider_size(rider, size);

    std::string anim = "stand";
    double factor = 0;
    const engine::PlayerControls keys = rider.get_player_control();
    if (keys.up) {
      factor = 1;
      anim = "walk";
      if (keys.aux1) {
        factor = 1.5;
        anim = "run";
      }
    }
    AnimalState& st = Wildkin::state(m);
    // The limit on upward speed keeps a held jump key from adding a second push while the horse is
    // already rising. Off the ground the pace drops to three quarters, so a run at 1.5 becomes
    // 1.125 times the horse's speed.
    if (keys.jump && m.touching_ground && m.object().get_velocity().y < 1)
      m.object().add_velocity({0, st.jump_power.value_or(0), 0});
    else if (!m.touching_ground)
      factor *= 0.75;
    if (!m.touching_ground && m.in_liquid.empty() && m.object().get_velocity().y > 0) anim = "rear";

    const double look = rider.get_look_horizontal();
    // Differences of up to 0.1 radians are ignored, so the horse does not keep correcting for tiny
    // movements of the rider's view.
    if (std::fabs(detail::shortest_angle(m.get_yaw(), look)) > 0.1) m.turn_to(look, m.turn_rate);
    m.set_forward_velocity(m.speed * factor);
    m.animate(anim);

    // The ride also ends when the state's rider is no longer valid, even though the captured rider
    // passed the test at the top.
    if (keys.sneak || !st.rider.valid()) {
      wk.mount(m, rider);
      return true;
    }
    return false;
  });
}

// ---- Hunting ----

void start_attack(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const ObjectRef target = arg_object(args, 0);
  const double width = mob.width;
  bool punched = false;
  mob.set_utility([&wk, target, width, punched](Mob& m) mutable {
    if (!m.has_pos()) return false;
    AnimalState& st = Wildkin::state(m);
    // Both ways out of the hunt, a lost target and a delivered punch, go through this, so no old
    // target or cooldown is left in the state. It holds a reference to the state and is meant for
    // this step only.
    auto reset = [&st] {
      st.punch_cooldown = 0;
      st._target = {};
    };
    const movari::TargetState t = m.get_target(target);
    const Vec3 pos = m.get_pos();
    if (!t.alive || !t.pos || pos.distance(*t.pos) > m.tracking_range) {
      reset();
      return true;
    }
    if (st.punch_cooldown > 0) st.punch_cooldown -= m.dtime;
    // The punch may land while a pursuit is still running, since this comes before the get_action
    // test. The punched flag allows one punch per run; the run then waits for the current action
    // to finish.
    if (st.punch_cooldown <= 0 && pos.distance(*t.pos) < width + 1 && !punched) {
      punched = true;
      wk.action_punch(m, target);
      st.punch_cooldown = 1.5;
    }
    if (m.get_action()) return false;
    if (punched) {
      reset();
      return true;
    }
    wk.action_pursue(m, target, 3, "movari:pathfind", 0.75);
    return false;
  });
}

// ---- Eating dropped food ----

void start_eat_dropped(Wildkin& wk, Mob& mob, const UtilityArgs& args, bool flying) {
  ObjectRef food = arg_object(args, 0);
  bool eating = false;
  mob.set_utility([&wk, food, flying, eating](Mob& m) mutable {
    if (!m.has_pos()) return false;
    std::optional<Vec3> food_pos;
    if (food.valid()) food_pos = food.get_pos();
    // Food that vanishes ends the run only before the meal. Afterwards the mob has often removed
    // the item itself, and the eat animation must still play out.
    if (!food_pos && !eating) return true;
    movari::Movari& fw = wk.movari();
    const Vec3 pos = m.get_pos();
    if (food_pos && !eating && pos.distance(*food_pos) <= 1) {
      eating = true;
      engine::BuiltinItem* dropped = food.entity_as<engine::BuiltinItem>();
      std::optional<engine::ItemStack> stack;
      if (dropped) stack = engine::ItemStack::parse(dropped->itemstring);
      // One item is eaten per visit, so a stack of 5 stays on the ground as 4. A single item, or
      // an object whose stack cannot be read, is removed whole.
      if (dropped && stack && stack->count() > 1) {
        stack->take_item(1);
        dropped->set_item(*stack);
      } else {
        food.remove();
      }
      // Uses the position read at the start of the step, because the food object may have been
      // removed just above.
      m.object().set_yaw(dir_to_yaw(dir_to(pos, *food_pos)));
      add_eat_particle(wk, m, "wildkin:rat_raw");
      const bool eat_anim = flying || has_animation(m, "eat");
      fw.action_idle(m, 1, eat_anim ? "eat" : "stand");
      Wildkin::state(m).eat_cooldown = 60;
      if (const auto& after = Wildkin::def_of(m).on_eat_drop) after(m);
    }
    if (m.get_action()) return false;
    if (eating) return true;
    // The position is certain to be set here: without one the step returned at the top unless the
    // mob was eating, and an eating mob has returned just above.
    if (flying)
      fw.action_move(m, *food_pos, 3, "wildkin:fly_simple", 1, "fly");
    else
      fw.action_move(m, *food_pos, 3, "movari:context_based_steering", 0.5, "walk");
    return false;
  });
}

// ---- Raiding crops ----

// The crop's next lower growth stage: its name without the last character followed by that
// character's number minus 1 (a last character that is no digit counts as 2).
std::string lower_stage(const std::string& name) {
  // Calling back() on an empty string is undefined, so this test must come first.
  if (name.empty()) return name;
  // The cast is needed because isdigit is undefined for negative values, which a plain char can
  // hold.
  const unsigned char last = static_cast<unsigned char>(name.back());
  // A name ending in _8 becomes one ending in _7. A name ending in a letter has that letter
  // replaced by 1.
  const int stage = std::isdigit(last) ? int(last - '0') : 2;
  return name.substr(0, name.size() - 1) + std::to_string(stage - 1);
}

// Collects the crops once at the start, and without a position no utility is set at all. One crop
// is drawn and set back by a single stage, after which the run ends with the eat idle.
void start_eat_crop(Wildkin& wk, Mob& mob) {
  if (!mob.has_pos()) return;
  const std::vector<Vec3> crops = nodes_around(wk, mob.get_pos(), 6, {"group:crop"});
  double timeout = 8;
  bool eating = false;
  std::optional<Vec3> target;
  mob.set_utility([&wk, crops, timeout, eating, target](Mob& m) mutable {
    if (!m.has_pos()) return false;
    if (crops.empty()) return true;
    if (!m.get_action()) {
      if (eating) return true;
      if (!target) target = crops[size_t(roll(wk, int(crops.size())) - 1)];
      if (m.get_pos().distance(*target) < m.width + 0.5) {
        engine::Map& map = wk.server().map();
        engine::ContentRegistry& content = wk.server().content();
        const engine::Pos at = engine::to_node_pos(*target);
        const engine::Node node = map.get_node(at);
        const engine::NodeDef* def = content.find_node(node.name);
        // The crop may have been harvested or replaced during the walk, so the group is checked
        // again on the node that stands there now.
        if (!def || def->groups.count("crop") == 0 || def->groups.at("crop") == 0) return true;
        const std::string lower = lower_stage(node.name);
        const engine::NodeDef* lower_def = content.find_node(lower);
        // The lower name is only built from text and need not exist. A crop with no registered
        // lower stage is left as it is.
        if (!lower_def) return true;
        const int param2 = lower_def->place_param2 >= 0 ? lower_def->place_param2 : 1;
        map.set_node(at, engine::Node(lower, 0, uint8_t(param2)));
        add_eat_particle(wk, m, lower);
        eating = true;
        wk.movari().action_idle(m, 0.5, "eat");
      } else {
        wk.movari().action_move(m, *target, 4, "movari:context_based_steering");
      }
    }
    timeout -= m.dtime;
    return timeout <= 0;
  });
}

// ---- Raiding chests ----

// Takes one food item (an item with a group whose name holds "food_") from the first slot
// of the node's "main" list that has one; true when something was taken. A store that has
// been given an owner since the raid chose it (a locked chest put in its place) is left
// alone: rats never take from owned nodes.
bool take_food_from_chest(Wildkin& wk, Mob& mob, engine::Pos at) {
  engine::Map& map = wk.server().map();
  // The tests read through find_meta, and get_meta is called for the inventory to be changed only
  // after they have passed.
  const engine::NodeMeta* meta = map.find_meta(at);
  if (!meta || !meta->get_string("owner").empty() || !meta->inventory().get_list("main"))
    return false;
  engine::Inventory& inv = map.get_meta(at).inventory();
  const engine::ContentRegistry& content = wk.server().content();
  const int size = inv.get_size("main");
  for (int i = 0; i < size; ++i) {
    engine::ItemStack stack = inv.get_stack("main", i);
    if (stack.empty()) continue;
    const engine::ItemDef* def = content.find_item(stack.name());
    if (!def) continue;
    bool food = false;
    for (const auto& [group, rating] : def->groups)
      if (group.find("food_") != std::string::npos) food = true;
    if (!food) continue;
    // The name is copied before the take, so the particles can still show the food when the last
    // item of the stack goes. The stack is a local copy, so the slot changes only through
    // set_stack.
    const std::string name = stack.name();
    stack.take_item(1);
    inv.set_stack("main", i, stack);
    add_eat_particle(wk, mob, name);
    return true;
  }
  return false;
}

void start_steal_from_chest(Wildkin& wk, Mob& mob) {
  if (!mob.has_pos()) return;
  engine::Map& map = wk.server().map();
  const Vec3 centre = mob.get_pos();
  std::optional<engine::Pos> store;
  for (const engine::Pos& p : map.find_nodes_with_meta(engine::to_node_pos(centre - Vec3{6, 6, 6}),
                                                       engine::to_node_pos(centre + Vec3{6, 6, 6}))) {
    const engine::NodeMeta* meta = map.find_meta(p);
    // The loop does not stop at a match, so the last suitable store within 6 nodes along each axis
    // is the one raided, not the nearest.
    if (meta && meta->get_string("owner").empty() && meta->inventory().get_list("main")) store = p;
  }
  double timeout = 8;
  bool raided = false;
  mob.set_utility([&wk, store, timeout, raided](Mob& m) mutable {
    if (!m.has_pos()) return false;
    if (!store) return true;
    if (!m.get_action()) {
      if (raided) return true;
      const Vec3 target(*store);
      if (m.get_pos().distance(target) < m.width + 1.1) {
        // Set before the take, so a chest without food is tried once and the run ends on the next
        // step that finds no action under way.
        raided = true;
        if (take_food_from_chest(wk, m, *store)) wk.movari().action_idle(m, 0.5, "eat");
      } else {
        wk.movari().action_move(m, target, 2, "movari:context_based_steering");
      }
    }
    timeout -= m.dtime;
    return timeout <= 0;
  });
}

}  // namespace

// The registered functions keep a pointer to the Wildkin object, and the closures they start keep
// a reference, so it must outlive every mob that uses them. Flying and walking to food share one
// start function and differ in its last argument.
void register_companion_utilities(Wildkin& wk) {
  movari::Movari& fw = wk.movari();
  Wildkin* w = &wk;
  fw.register_utility("wildkin:follow_player",
                      [w](Mob& m, const UtilityArgs& a) { start_follow_player(*w, m, a); });
  fw.register_utility("wildkin:stay", [w](Mob& m, const UtilityArgs&) { start_stay(*w, m); });
  fw.register_utility("wildkin:play_with_player",
                      [w](Mob& m, const UtilityArgs& a) { start_play(*w, m, a); });
  fw.register_utility("wildkin:bother_player",
                      [w](Mob& m, const UtilityArgs& a) { start_bother(*w, m, a); });
  fw.register_utility("wildkin:destroy_nearby_vessel",
                      [w](Mob& m, const UtilityArgs&) { start_destroy_vessel(*w, m); });
  fw.register_utility("wildkin:tame_horse", [w](Mob& m, const UtilityArgs&) { start_tame_horse(*w, m); });
  fw.register_utility("wildkin:mount_horse",
                      [w](Mob& m, const UtilityArgs& a) { start_mount_horse(*w, m, a); });
  fw.register_utility("wildkin:attack_target",
                      [w](Mob& m, const UtilityArgs& a) { start_attack(*w, m, a); });
  fw.register_utility("wildkin:fly_to_food",
                      [w](Mob& m, const UtilityArgs& a) { start_eat_dropped(*w, m, a, true); });
  fw.register_utility("wildkin:walk_to_food",
                      [w](Mob& m, const UtilityArgs& a) { start_eat_dropped(*w, m, a, false); });
  fw.register_utility("wildkin:eat_crop", [w](Mob& m, const UtilityArgs&) { start_eat_crop(*w, m); });
  fw.register_utility("wildkin:steal_from_chest",
                      [w](Mob& m, const UtilityArgs&) { start_steal_from_chest(*w, m); });
}

}  // namespace wildkin::utils
