// Placing a waterlily: it floats on a water source, in front of the pointed face.

#include <optional>
#include <string>

#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/flowers/flowers.h"

namespace flowers {

engine::ItemStack Flowers::place_waterlily(engine::ItemStack itemstack, engine::ObjectRef placer,
                                           const engine::PointedThing& pointed) {
  if (!pointed.is_node()) return itemstack;
  engine::Server& s = server();
  engine::Map& map = s.map();
  const engine::ContentRegistry& content = s.content();

  const engine::Node under = map.get_node(pointed.under);
  const engine::NodeDef* def = content.find_node(under.name);
  // The pointed node's own handler wins, sneaking or not.
  if (def && def->on_rightclick)
    return def->on_rightclick(pointed.under, under, placer, itemstack, pointed);

  if (!def || def->liquidtype != "source" || engine::group_rating(def->groups, "water") == 0)
    return itemstack;

  const engine::Pos pos = pointed.above;
  // Only into a place that can be built over: a lily must never take the place of a node that
  // stands there (a chest with its contents, a wall), nor of a place not loaded.
  const engine::Node there = map.get_node(pos);
  const engine::NodeDef* there_def = content.find_node(there.name);
  if (there.name == "ignore" || !there_def || !there_def->buildable_to) return itemstack;

  const std::string player_name = placer.valid() ? placer.get_player_name() : std::string();
  if (s.is_protected(pos, player_name)) {
    if (!player_name.empty()) s.feedback().chat_send_player(player_name, "Node is protected");
    s.record_protection_violation(pos, player_name);
    return itemstack;
  }

  // The water that waves like liquid gets the lily that waves with it.
  const std::string lily = def->waving == 3 ? "flowers:waterlily_waving" : "flowers:waterlily";
  s.package<default_::Default>().log_player_action(placer, {"places node", lily, "at", pos});
  map.set_node(pos, engine::Node(lily, 0, uint8_t(s.random().next(0, 3))));
  if (!s.is_creative_enabled(player_name)) itemstack.take_item(1);
  return itemstack;
}

}  // namespace flowers
