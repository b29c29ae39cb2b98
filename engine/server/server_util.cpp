/*
 * Stateless helpers that give items, right-click nodes, start node timers and place timed nodes,
 * all acting on the Server passed in. Giving and placing run their checks before changing
 * anything, so a refusal leaves the inventory and the map as they were. A right-click ends either
 * in the node's form or in player_place, while the timer pass works only while a generated chunk
 * is being handed to the hooks.
 */
#include "engine/server/server_util.h"

#include <algorithm>

#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {

GiveResult give_item(Server& server, const std::string& player, const std::string& itemstring) {
  GiveResult r;
  ObjectRef obj = server.get_player_by_name(player);
  if (!obj.valid()) {
    r.error = "Player " + player + " is not online.";
    return r;
  }
  auto stack = ItemStack::parse(itemstring, server.content());
  if (!stack || stack->empty()) {
    r.error = "Invalid item string \"" + itemstring + "\".";
    return r;
  }
  // "air" and "ignore" are registered, but as the absence of a node, not as anything to hold.
  if (!server.content().is_known_item(stack->name()) || stack->name() == "air" ||
      stack->name() == "ignore") {
    r.error = "Cannot give an unknown item \"" + stack->name() + "\".";
    return r;
  }
  Inventory* inv = obj.get_inventory();
  if (!inv) {
    r.error = "Player " + player + " has no inventory.";
    return r;
  }
  // A full list is not an error: giving 5 with room for 3 leaves error empty, given at 5 and
  // leftover at 2, so callers must check leftover too.
  r.given = *stack;
  r.leftover = inv->add_item("main", *stack, server.content());
  return r;
}

void player_rightclick_node(Server& server, ObjectRef player, Pos pos, Face face) {
  if (!may_interact(server, player, "right-click a node")) return;
  if (!within_reach(server, player, pos)) {
    server.log().action(player.get_player_name() +
                        " tried to right-click a node out of reach; refused");
    return;
  }
  // Must come before get_node, so that the lookup sees the real node when its block was not loaded
  // yet.
  server.load_block_for_action(player, pos);
  Node node = server.map().get_node(pos);
  const NodeDef* def = server.content().find_node(node.name);
  if (def && !def->on_rightclick && !player.get_player_control().sneak) {
    const NodeMeta* meta = server.map().find_meta(pos);
    if (meta && !meta->get_string("formspec").empty()) {
      Vec3 eye = eye_position(player);
      if (eye.distance(Vec3(pos)) <= server.interaction_range(player))
        server.show_node_form(player.get_player_name(), pos);
      // Returns even when the eye is too far away for the form, so a click on such a node never
      // places the wielded item.
      return;
    }
  }
  player_place(server, player, pos, face);
}

void start_timers_in_generated_chunk(Server& server, const Box& chunk,
                                     const std::vector<std::string>& names, double seconds) {
  VoxelManip* vm = server.get_mapgen_object_voxelmanip();
  if (!vm) return;
  std::vector<ContentId> ids;
  for (const std::string& n : names)
    if (ContentId id = vm->get_content_id(n); id != CONTENT_IGNORE) ids.push_back(id);
  Map& map = server.map();
  const VoxelBuffer& buf = vm->buffer();
  for (size_t i = 0; i < buf.data.size(); ++i) {
    if (std::find(ids.begin(), ids.end(), buf.data[i]) == ids.end()) continue;
    const Pos pos = buf.area.position(i);
    // The buffer is written back only after the hooks have run, so a timer starts only where the
    // map already holds the same node, and only inside the chunk.
    if (!chunk.contains(pos) || map.get_node_raw(pos).id != buf.data[i]) continue;
    NodeTimerRef timer = map.get_node_timer(pos);
    if (!timer.is_started()) timer.start(seconds);
  }
}

std::optional<ItemStack> place_in_air_with_timer(Server& server, const std::string& node,
                                                 ItemStack itemstack, ObjectRef placer,
                                                 const PointedThing& pointed, double seconds) {
  if (!pointed.is_node()) return itemstack;
  const std::string name = placer.valid() ? placer.get_player_name() : std::string();
  const Pos pos = pointed.above;
  Map& map = server.map();
  if (server.is_protected(pos, name) || server.is_protected(pointed.under, name) ||
      map.get_node(pos).name != "air")
    return itemstack;
  if (!map.set_node(pos, Node(node))) return itemstack;
  map.get_node_timer(pos).start(seconds);
  // Taken last, so a failed set_node costs nothing; the stack is a copy, and the caller must keep
  // the returned one.
  itemstack.take_item();
  return itemstack;
}

}  // namespace engine
