#include "engine/server/server_util.h"

#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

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
  if (!server.content().is_known_item(stack->name())) {
    r.error = "Cannot give an unknown item \"" + stack->name() + "\".";
    return r;
  }
  Inventory* inv = obj.get_inventory();
  if (!inv) {
    r.error = "Player " + player + " has no inventory.";
    return r;
  }
  r.given = *stack;
  r.leftover = inv->add_item("main", *stack, server.content());
  return r;
}

void player_rightclick_node(Server& server, ObjectRef player, Pos pos, Face face) {
  if (!may_interact(server, player, "right-click a node")) return;
  server.load_block_for_action(player, pos);
  Node node = server.map().get_node(pos);
  const NodeDef* def = server.content().find_node(node.name);
  if (def && !def->on_rightclick && !player.get_player_control().sneak) {
    const NodeMeta* meta = server.map().find_meta(pos);
    if (meta && !meta->get_string("formspec").empty()) {
      Vec3 eye = eye_position(player);
      if (eye.distance(Vec3(pos)) <= server.interaction_range(player))
        server.show_node_form(player.get_player_name(), pos);
      return;
    }
  }
  player_place(server, player, pos, face);
}

}  // namespace engine
