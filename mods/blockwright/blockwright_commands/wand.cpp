// The wand: a left click sets position 1, a right click on a node position 2; two left
// clicks into the air within a second reset the selection. Clicking a corner marker with it
// copies that corner to the other one.

#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace blockwright_commands {

using engine::ItemStack;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

namespace {

// The node a click selects: the empty side in front of the pointed face while sneaking, the
// pointed node otherwise.
Pos clicked_pos(ObjectRef user, const PointedThing& pointed) {
  return user.get_player_control().sneak ? pointed.above : pointed.under;
}

// The entity name of the pointed object ("" when none).
std::string pointed_entity(ObjectRef user, const PointedThing& pointed) {
  if (!pointed.is_object()) return "";
  return ObjectRef(user.store(), pointed.object).get_entity_name();
}

}  // namespace

void BlockwrightCommands::register_wand() {
  engine::ItemDef wand;
  wand.type = engine::ItemType::Tool;
  wand.description =
      "Blockwright Wand tool\nLeft-click to set 1st position, right-click to set 2nd";
  wand.inventory_image = "blockwright_wand.png";
  wand.stack_max = 1;
  wand.liquids_pointable = true;  // the surface of a lake can be selected

  wand.on_use = [this](ItemStack, ObjectRef user,
                       const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!user.is_player()) return std::nullopt;
    const std::string name = user.get_player_name();
    if (pointed.is_node()) {
      bw().pos1[name] = clicked_pos(user, pointed);
      bw().mark_pos1(name, true);
    } else if (pointed.is_object()) {
      if (pointed_entity(user, pointed) != "blockwright:pos2") return std::nullopt;
      if (auto it = bw().pos2.find(name); it != bw().pos2.end())
        bw().pos1[name] = it->second;
      else
        bw().pos1.erase(name);
      bw().mark_pos1(name, true);
    } else {
      const uint64_t now = server().get_us_time();
      auto last = punched_air_time_.find(name);
      if (last != punched_air_time_.end() && now - last->second < DOUBLE_CLICK_US) {
        // The reset command's own work, without its privilege check.
        auto reset = bw().registered_commands.find("reset");
        if (reset != bw().registered_commands.end())
          reset->second->func(name, engine::Value::table());
      }
      punched_air_time_[name] = now;
    }
    return std::nullopt;  // the wand stays as it is
  };

  wand.on_place = [this](ItemStack, ObjectRef user,
                         const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!user.is_player() || !pointed.is_node()) return std::nullopt;
    const std::string name = user.get_player_name();
    bw().pos2[name] = clicked_pos(user, pointed);
    bw().mark_pos2(name, true);
    return std::nullopt;
  };

  wand.on_secondary_use = [this](ItemStack, ObjectRef user,
                                 const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!user.is_player() || pointed_entity(user, pointed) != "blockwright:pos1")
      return std::nullopt;
    const std::string name = user.get_player_name();
    if (auto it = bw().pos1.find(name); it != bw().pos1.end())
      bw().pos2[name] = it->second;
    else
      bw().pos2.erase(name);
    bw().mark_pos2(name, true);
    return std::nullopt;
  };

  server().content().register_tool(":blockwright:wand", std::move(wand));
}

}  // namespace blockwright_commands
