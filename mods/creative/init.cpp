// The entry: the privilege, the creative-mode query, placing, dug drops and the hand of
// creative worlds; then the creative inventory (inventory.cpp).

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/creative/creative.h"
#include "mods/lumra/lumra.h"

namespace creative {

namespace {

const std::string CREATIVE_PRIV = "creative";

}  // namespace

bool Creative::is_enabled_for(const std::string& name) {
  return server().is_creative_enabled(name);
}

void Creative::refresh_after_priv_change(const std::string& name) {
  // One step later, so that the new privileges are in place for everything that asks.
  server().after(0, [this, name] {
    engine::ObjectRef player = server().get_player_by_name(name);
    if (!player.valid()) return;
    lumra::Lumra& lumra = server().package<lumra::Lumra>();
    if (lumra.get_page(player).starts_with("creative:"))
      lumra.set_page(player, lumra.get_homepage_name(player));
    else
      lumra.set_player_inventory_formspec(player, nullptr);
  });
}

void Creative::load_entry() {
  engine::PrivilegeDef priv;
  priv.description = get_translator("Allow player to use creative inventory");
  priv.give_to_singleplayer = false;
  priv.give_to_admin = false;
  priv.on_grant = [this](const std::string& name, const std::string&) {
    refresh_after_priv_change(name);
  };
  priv.on_revoke = [this](const std::string& name, const std::string&) {
    refresh_after_priv_change(name);
  };
  server().register_privilege(CREATIVE_PRIV, std::move(priv));

  // A player holding the privilege counts as creative too; "" asks the world alone.
  auto kept_query = server().core().is_creative_enabled;
  server().core().is_creative_enabled = [this, kept_query](const std::string& name) {
    auto world = [&](const std::string& n) {
      return kept_query ? kept_query(n) : server().settings().get_bool("creative_mode", false);
    };
    if (name.empty()) return world("");
    return server().privileges().has_priv(name, CREATIVE_PRIV) || world(name);
  };

  if (server().settings().get_bool("creative_mode", false)) {
    server().content().override_item("", [](engine::ItemDef& hand) {
      hand.range = 10;
      engine::ToolCapabilities caps;
      caps.full_punch_interval = 0.5;
      caps.max_drop_level = 3;
      engine::ToolGroupCap digging;
      digging.times = {{1, 42}, {2, 42}, {3, 42}};
      digging.uses = 0;
      digging.maxlevel = 256;
      for (const char* group : {"crumbly", "cracky", "snappy", "choppy", "oddly_breakable_by_hand"})
        caps.groupcaps[group] = digging;
      engine::ToolGroupCap immediate;
      immediate.times = {{2, 42}, {3, 0}};
      immediate.uses = 0;
      immediate.maxlevel = 256;
      caps.groupcaps["dig_immediate"] = immediate;
      caps.damage_groups["fleshy"] = 10;
      hand.tool_capabilities = caps;
    });
  }

  // A creative placer keeps the placed item.
  server().hooks().placenode.add(
      [this](engine::Pos, const engine::Node&, engine::ObjectRef placer, const engine::Node&,
             const engine::ItemStack&, const engine::PointedThing&) {
        if (!placer.valid() || !placer.is_player()) return false;
        return is_enabled_for(placer.get_player_name());
      },
      "creative");

  // A creative digger gets each drop only when "main" does not hold it yet; nothing is
  // dropped into the world.
  auto kept_drops = server().core().handle_node_drops;
  server().core().handle_node_drops =
      [this, kept_drops](engine::Pos pos, const std::vector<engine::ItemStack>& drops,
                         engine::ObjectRef digger) {
        if (!digger.valid() || !digger.is_player() || !is_enabled_for(digger.get_player_name())) {
          if (kept_drops) kept_drops(pos, drops, digger);
          return;
        }
        engine::Inventory* inv = digger.get_inventory();
        if (!inv) return;
        for (const engine::ItemStack& item : drops)
          if (!inv->contains_item("main", item, true))
            inv->add_item("main", item, server().content());
      };
}

void Creative::load() {
  load_entry();
  load_inventory();
}

}  // namespace creative
