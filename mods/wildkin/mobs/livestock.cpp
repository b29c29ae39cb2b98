// Pieces shared by the grazing kinds: food lists, grass map, stack entries and the callback
// pattern (see livestock.h).

#include "mods/wildkin/mobs/livestock.h"

#include <cctype>
#include <memory>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"

namespace wildkin::livestock {

namespace {

// Supplies the parts a kind's registration is put together from: item lists filtered out of the
// content registry, stack entries whose score functions run later, and the handlers placed on a
// mob definition. The score functions and handlers that need the Wildkin object capture it by
// reference, so it must outlive the definitions. The kind's own hooks run inside the shared
// handlers, after the common work of each event. Helpers for looks, drops and memory flags serve
// those hooks while a mob is live.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

movari::AnimationDef loop_anim(double first, double last, double speed) {
  movari::AnimationDef a;
  a.x = first;
  a.y = last;
  a.speed = speed;
  a.frame_blend = 0.3;
  a.loop = true;
  return a;
}

movari::MobSound sound(const std::string& name, double gain) {
  movari::MobSound s;
  s.name = name;
  s.gain = gain;
  s.distance = 8;
  return s;
}

std::vector<std::string> wheat_list(const engine::ContentRegistry& content, bool no_stages) {
  std::vector<std::string> out;
  for (const std::string& name : content.item_names()) {
    // Either test is enough: a name with ":wheat" needs no group, and an item in the group may
    // have any name. The seed test below still applies to both.
    if (!contains(name, ":wheat") && content.get_item_group(name, "food_wheat") <= 0) continue;
    if (contains(name, "seed")) continue;
    // The empty test guards back(), and the cast keeps isdigit defined for negative chars. With
    // no_stages, "farming:wheat_3" is dropped for its final 3 while "farming:wheat" stays.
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
    // The name alone is not enough: a carrot item in neither group, such as a growth stage without
    // them, is left out.
    if (content.get_item_group(name, "food") > 0 || content.get_item_group(name, "food_carrot") > 0)
      out.push_back(name);
  }
  return out;
}

// The transparent comparator lets callers look up a node name by string_view without building a
// string.
std::map<std::string, std::string, std::less<>> grass_map() {
  return {{"default:dirt_with_grass", "default:dirt"},
          {"default:dry_dirt_with_dry_grass", "default:dry_dirt"}};
}

movari::UtilityStackEntry always(const std::string& utility, double score) {
  movari::UtilityStackEntry e;
  e.utility = utility;
  e.step_delay = 0.25;
  // The score is captured by value because the entry outlives this call.
  e.get_score = [score](movari::Mob&) { return movari::UtilityScore{score, movari::UtilityArgs{}}; };
  return e;
}

movari::UtilityStackEntry one_in(Wildkin& wk, const std::string& utility, int n, double score) {
  movari::UtilityStackEntry e;
  e.utility = utility;
  e.step_delay = 0.25;
  // With n = 64, about one evaluation in 64 yields the score; the others return a default
  // UtilityScore.
  e.get_score = [&wk, n, score](movari::Mob&) {
    // Drawn afresh at every evaluation of the stack.
    if (wk.server().random().next(1, n) == 1) return movari::UtilityScore{score, movari::UtilityArgs{}};
    return movari::UtilityScore{};
  };
  return e;
}

movari::UtilityStackEntry swim_to_land() {
  movari::UtilityStackEntry e;
  e.utility = "wildkin:swim_to_land";
  e.step_delay = 0.25;
  e.get_score = [](movari::Mob& mob) {
    if (!mob.in_liquid.empty()) return movari::UtilityScore{0.3, movari::UtilityArgs{}};
    return movari::UtilityScore{};
  };
  return e;
}

void set_callbacks(Wildkin& wk, movari::MobDef& def, KindHooks hooks) {
  // The handlers are copyable std::function objects, so they share one constant KindHooks through
  // this pointer instead of each holding a copy. It lives as long as any handler that captured it.
  auto h = std::make_shared<const KindHooks>(std::move(hooks));
  def.activate_func = [&wk, h](movari::Mob& mob, const std::string&, double) {
    wk.initialize_api(mob);
    wk.initialize_lasso(mob);
    // Ownership lives in memory; the field mirrors it so the owner survives unloading.
    const engine::Value owner = mob.recall("owner");
    // A missing or non-string value resets the owner to the empty string.
    Wildkin::state(mob).owner = owner.is_string() ? owner.as_string() : "";
    if (h->activate) h->activate(mob);
  };
  def.step_func = [&wk, h](movari::Mob& mob, double, const engine::MoveResult*) {
    wk.step_timers(mob);
    if (h->head_tracking) wk.head_tracking(mob);
    wk.do_growth(mob, 60);
    wk.update_lasso_effects(mob);
    if (h->idle_sound) wk.random_sound(mob);
  };
  // If this runs again while the dying utility is already active, the utility is not started a
  // second time.
  def.death_func = [](movari::Mob& mob) {
    if (mob.get_utility() != std::optional<std::string>("wildkin:die"))
      mob.initiate_utility("wildkin:die", {});
  };
  // The first step that accepts the click ends it, so one click never both feeds and names, and
  // the kind's hook sees only what the other two declined.
  def.on_rightclick = [&wk, h](movari::Mob& mob, engine::ObjectRef clicker) {
    if (wk.feed(mob, clicker, false, true)) return;
    if (wk.set_nametag(mob, clicker)) return;
    if (h->rightclick) h->rightclick(mob, clicker);
  };
  def.on_punch = [&wk](movari::Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) {
    wk.punch(mob, puncher, time_from_last_punch, caps, dir, damage);
  };
}

void follow_after_load(Wildkin& wk, const std::string& kind,
                       std::function<std::vector<std::string>()> build) {
  // The build function is moved into the stored callback, which looks the kind up by name when it
  // runs. A kind that was never registered is skipped.
  wk.on_all_loaded([&wk, kind, build = std::move(build)] {
    auto it = wk.movari().registered_mobs.find(kind);
    if (it != wk.movari().registered_mobs.end()) it->second->follow = build();
  });
}

void set_look(movari::Mob& mob, const std::string& texture) {
  if (!mob.has_pos()) return;
  engine::ObjectProperties props = mob.get_props();
  props.textures = {texture};
  mob.object().set_properties(props);
  // Clears the mob's own record of its properties, which would otherwise still hold the previous
  // texture.
  mob.properties.reset();
}

std::string current_look(movari::Mob& mob) {
  if (!mob.has_pos()) return "";
  const std::vector<std::string>& t = mob.get_props().textures;
  return t.empty() ? "" : t.front();
}

void drop_stack(Wildkin& wk, engine::Vec3 pos, const engine::ItemStack& stack) {
  engine::Server& server = wk.server();
  // A function set in core().add_item takes over the drop; the object store is used only when none
  // is set.
  if (server.core().add_item)
    server.core().add_item(pos, stack);
  else
    server.objects().add_item(pos, stack);
}

bool recall_flag(const movari::Mob& mob, std::string_view key) {
  const engine::Value v = mob.recall(key);
  // The type is tested first, so as_bool is reached only for a real flag.
  return v.is_bool() && v.as_bool();
}

}  // namespace wildkin::livestock
