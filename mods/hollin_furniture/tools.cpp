// The `tools` unit: the hammer, which turns a sofa through its five shapes, and the shears.
// The place action of both turns the pointed node a quarter turn. Each counted action wears
// the tool by one two-hundredth of its life, except while the world is in creative mode.

#include <optional>
#include <string>
#include <string_view>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::ItemStack;
using engine::Node;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

// 65535 / (200 - 1), rounded down: the 200th action breaks the tool.
constexpr int WEAR_PER_ACTION = 65535 / (200 - 1);

// The hammer's sofa cycle: single, right end, middle, left end, corner, single again.
constexpr std::string_view kSofaCycle[] = {"sofa_", "sofa_r_", "sofa_m_", "sofa_l_", "sofa_c_"};

// A face turn in the screwdriver's terms, for nodes that turn themselves.
constexpr int ROTATE_FACE = 1;

}  // namespace

void HollinFurniture::load_tools() {
  // One counted action: the tool wears unless the world is in creative mode (read at each
  // action); a tool at the end of its life breaks and leaves the hand empty.
  auto wear = [this](ItemStack tool) {
    if (!server().settings().get_bool("creative_mode", false))
      tool.add_wear(WEAR_PER_ACTION, server().content());
    return tool;
  };
  // Refuses a change at a protected position, reporting it.
  auto may_change = [this](Pos pos, ObjectRef user) {
    const std::string who = user.valid() ? user.get_player_name() : "";
    if (!server().is_protected(pos, who)) return true;
    server().record_protection_violation(pos, who);
    return false;
  };

  // The place action of both tools: the next facing about the vertical axis, keeping the
  // node's name and metadata. A node whose second parameter is a facing turns (a colour kept
  // in its upper bits stays), and so does one whose second parameter means nothing; one whose
  // second parameter means something else (a wall mounting, a liquid level, a colour) is left
  // alone, since changing it would not turn the node but break it. A node's own turning rule
  // is asked first, so that a two-node piece is never turned by halves; a refused turn costs
  // nothing.
  auto quarter_turn = [this, wear, may_change](
                          ItemStack tool, ObjectRef user,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return std::nullopt;
    const Pos pos = pointed.under;
    const std::optional<Node> node = server().map().get_node_or_nil(pos);
    if (!node) return std::nullopt;
    const engine::NodeDef* def = server().content().find_node(node->name);
    if (!def) return std::nullopt;
    int mask = 0;
    if (def->paramtype2 == "facedir" || def->paramtype2 == "4dir" || def->paramtype2.empty() ||
        def->paramtype2 == "none")
      mask = 0xFF;
    else if (def->paramtype2 == "colorfacedir")
      mask = 0x1F;
    else if (def->paramtype2 == "color4dir")
      mask = 0x03;
    if (mask == 0 || def->on_rotate.kind == engine::RotateRule::Kind::Forbid) return std::nullopt;
    if (!may_change(pos, user)) return std::nullopt;
    const int p = node->param2 & mask;
    const int turned = (node->param2 & ~mask & 0xFF) | (p + 1 > 3 ? 0 : p + 1);
    engine::RotateRule::Result answer = engine::RotateRule::Outcome::HandlerApplies;
    if (def->on_rotate.kind == engine::RotateRule::Kind::Custom && def->on_rotate.fn)
      answer = def->on_rotate.fn(pos, *node, user, ROTATE_FACE, turned);
    if (answer == engine::RotateRule::Outcome::Refuse) return std::nullopt;
    if (answer == engine::RotateRule::Outcome::HandlerApplies)
      server().map().swap_node(pos, Node(node->name, node->param1, uint8_t(turned)));
    return wear(std::move(tool));
  };

  engine::ItemDef hammer;
  hammer.description = "Hammer";
  hammer.inventory_image = "hf_hammer.png";
  hammer.on_use = [this, wear, may_change](
                      ItemStack tool, ObjectRef user,
                      const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return std::nullopt;
    const Pos pos = pointed.under;
    const std::optional<Node> node = server().map().get_node_or_nil(pos);
    if (!node) return std::nullopt;
    // A sofa shape of some colour moves one step along the cycle, keeping its facing.
    static constexpr std::string_view package_prefix = "hollin_furniture:";
    std::string_view own = node->name;
    own = own.substr(0, package_prefix.size()) == package_prefix ? own.substr(package_prefix.size())
                                                                 : std::string_view();
    constexpr size_t n = std::size(kSofaCycle);
    for (size_t i = 0; i < n; ++i) {
      if (own.substr(0, kSofaCycle[i].size()) != kSofaCycle[i]) continue;
      const std::string key(own.substr(kSofaCycle[i].size()));
      if (!find_colour(key)) continue;
      const std::string next = node_name(std::string(kSofaCycle[(i + 1) % n]) + key);
      if (!server().content().find_node(next)) break;
      if (!may_change(pos, user)) return std::nullopt;
      server().map().swap_node(pos, Node(next, node->param1, node->param2));
      break;
    }
    return wear(std::move(tool));
  };
  hammer.on_place = quarter_turn;
  server().content().register_tool(node_name("hammer"), std::move(hammer));

  engine::ItemDef shears;
  shears.description = "Shears";
  shears.inventory_image = "hf_shears.png";
  // Using the shears only wears them.
  shears.on_use = [wear](ItemStack tool, ObjectRef,
                         const PointedThing& pointed) -> std::optional<ItemStack> {
    if (!pointed.is_node()) return std::nullopt;
    return wear(std::move(tool));
  };
  shears.on_place = quarter_turn;
  server().content().register_tool(node_name("shears"), std::move(shears));
}

}  // namespace hollin_furniture
