// The rotation rule: the two ready-made rules, the rotation functions of the facing and
// wall-mounted kinds, and the handler doing one turn.

#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/screwdriver/screwdriver.h"

namespace screwdriver {

namespace {

// Wall-mounted orientations: 0 hangs on the node above, 1 below, 2 +x, 3 -x, 4 +z, 5 -z.
// Face turns swap ceiling and floor and cycle the walls; axis turns cycle all six.
constexpr int WALLMOUNTED_FACE[8] = {1, 0, 5, 4, 2, 3, 0, 0};
constexpr int WALLMOUNTED_AXIS[8] = {3, 0, 5, 4, 2, 1, 0, 0};

}  // namespace

Screwdriver::Screwdriver(engine::Server& server) : Package(server) {
  // Set up with the package object, so that packages loading earlier can copy them too.
  disallow.kind = engine::RotateRule::Kind::Forbid;
  rotate_simple.kind = engine::RotateRule::Kind::Custom;
  // Face turns are left to the handler; every other mode is refused.
  rotate_simple.fn = [](engine::Pos, const engine::Node&, engine::ObjectRef, int mode, int) {
    return mode == ROTATE_FACE ? engine::RotateRule::Outcome::HandlerApplies
                               : engine::RotateRule::Outcome::Refuse;
  };
  RotateFn facedir = [](engine::Pos, const engine::Node& node, int mode) {
    return rotate_facedir(node.param2, mode);
  };
  RotateFn wallmounted = [this](engine::Pos pos, const engine::Node& node, int mode) {
    return rotate_wallmounted(pos, node, mode);
  };
  rotate["facedir"] = facedir;
  rotate["colorfacedir"] = facedir;
  rotate["wallmounted"] = wallmounted;
  rotate["colorwallmounted"] = wallmounted;
}

int Screwdriver::rotate_facedir(int param2, int mode) {
  const int r = param2 % 32;
  const int rest = param2 - r;
  if (r >= 24) return rest;  // no orientation: back to 0
  const int group = r / 4;
  if (mode == ROTATE_FACE) return rest + group * 4 + (r % 4 + 1) % 4;
  return rest + ((group + 1) % 6) * 4;
}

int Screwdriver::rotate_wallmounted_step(int param2, int mode) {
  const int r = param2 % 8;
  const int rest = param2 - r;
  return rest + (mode == ROTATE_FACE ? WALLMOUNTED_FACE[r] : WALLMOUNTED_AXIS[r]);
}

int Screwdriver::rotate_wallmounted(engine::Pos pos, const engine::Node& node, int mode) {
  const int rest = node.param2 - node.param2 % 8;
  int candidate = rotate_wallmounted_step(node.param2 % 8, mode);
  const engine::ContentRegistry& content = server().content();
  if (content.get_item_group(node.name, "attached_node") != 0) {
    // An attached node looks for an orientation in which something holds it.
    for (int tries = 0; tries < 5; ++tries) {
      const engine::Pos support = pos + engine::wallmounted_to_dir(uint8_t(candidate));
      const engine::NodeDef* def = content.find_node(server().map().get_node(support).name);
      if (!def || def->walkable) break;
      candidate = rotate_wallmounted_step(candidate, mode);
    }
  }
  return rest + candidate;
}

std::optional<engine::ItemStack> Screwdriver::handler(engine::ItemStack itemstack,
                                                      engine::ObjectRef user,
                                                      const engine::PointedThing& pointed,
                                                      int mode, int uses) {
  if (!pointed.is_node()) return std::nullopt;
  engine::Server& s = server();
  const engine::Pos pos = pointed.under;
  const std::string pn = user.valid() ? user.get_player_name() : "";
  if (s.is_protected(pos, pn)) {
    s.record_protection_violation(pos, pn);
    return std::nullopt;
  }

  const engine::Node node = s.map().get_node(pos);
  const engine::NodeDef* def = s.content().find_node(node.name);
  if (!def) return itemstack;

  const engine::RotateRule& rule = def->on_rotate;
  const bool custom = rule.kind == engine::RotateRule::Kind::Custom && rule.fn;
  auto fn = rotate.find(def->paramtype2);
  if (fn == rotate.end() && !custom) return itemstack;
  const int new_param2 = fn != rotate.end() ? fn->second(pos, node, mode) : node.param2;

  bool turned_itself = false;
  if (custom) {
    // A node with its own rule skips the dig test.
    const engine::RotateRule::Result answer = rule.fn(pos, node, user, mode, new_param2);
    if (answer == engine::RotateRule::Outcome::Refuse) return itemstack;
    turned_itself = answer == engine::RotateRule::Outcome::TurnedItself;
  } else if (rule.kind == engine::RotateRule::Kind::Forbid) {
    return itemstack;
  } else if (def->can_dig && !def->can_dig(pos, user)) {
    return itemstack;
  }

  if (!turned_itself && new_param2 != node.param2) {
    s.map().swap_node(pos, engine::Node(node.name, node.param1, uint8_t(new_param2)));
    // An attached node left without support drops.
    s.objects().check_for_falling(pos);
  }
  if (!s.is_creative_enabled(pn)) itemstack.add_wear_by_uses(uses, s.content());
  return itemstack;
}

}  // namespace screwdriver
