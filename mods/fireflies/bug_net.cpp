// The bug net: a left click catches a visible insect into the inventory.

#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/fireflies/fireflies.h"

namespace fireflies {

// Takes a catchable node out of the world, puts it into the user's inventory and wears the net.
// register_bug_net() makes this the tool's use action. The result is the worn stack, or nullopt
// when no wear is due: when no node was pointed at, when the node is protected, or in creative
// mode.
std::optional<engine::ItemStack> Fireflies::catch_with_net(engine::ItemStack itemstack,
                                                           engine::ObjectRef user,
                                                           const engine::PointedThing& pointed) {
  const std::string name = user.valid() ? user.get_player_name() : std::string();
  if (!pointed.is_node() || server().is_protected(pointed.under, name)) return std::nullopt;

  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const engine::Pos pos = pointed.under;
  const engine::Node node = map.get_node(pos);
  const engine::NodeDef* def = content.find_node(node.name);
  // The visible firefly has this rating and its hidden twin lacks the group, so a hidden one
  // cannot be caught. The item is made only after the node was removed, so a failed removal cannot
  // duplicate the insect.
  if (def && engine::group_rating(def->groups, "catchable") == 1 &&
      map.set_node(pos, engine::Node("air"))) {
    engine::ItemStack caught(node.name);
    // Without a player to hold it (a machine using the net), the insect drops where it was.
    engine::Inventory* inv = user.valid() ? user.get_inventory() : nullptr;
    // What does not fit into the inventory comes back and is dropped at the node's position.
    engine::ItemStack left = inv ? inv->add_item("main", caught, content) : caught;
    if (!left.empty()) server().core().add_item(engine::Vec3(pos), left);
  }

  if (server().is_creative_enabled(name)) return std::nullopt;
  // Every swing wears the net, whether or not it caught anything.
  itemstack.add_wear_by_uses(BUG_NET_USES, content);
  return itemstack;
}

void Fireflies::register_bug_net() {
  engine::ItemDef net;
  net.description = S_("Bug Net");
  net.inventory_image = "fireflies_bugnet.png";
  net.on_use = [this](engine::ItemStack stack, engine::ObjectRef user,
                      const engine::PointedThing& pointed) {
    return catch_with_net(std::move(stack), user, pointed);
  };
  server().content().register_tool("fireflies:bug_net", std::move(net));

  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = "fireflies:bug_net";
  // Two rows of string over a stick at the lower left; the empty string leaves the last cell free.
  r.recipe = {{"farming:string", "farming:string"},
              {"farming:string", "farming:string"},
              {"group:stick", ""}};
  server().content().crafts().register_craft(std::move(r));
}

}  // namespace fireflies
