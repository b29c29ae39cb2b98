// The two key items and the item side of the key lock: binding a skeleton key, and using a
// key on a node.

#include <cstdio>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/keys/keys.h"

namespace keys {

// Creates the two key items and runs their callbacks: register_items sends the skeleton key's
// on_use to bind and the key's on_place to use_key. Both look up the pointed node's definition and
// leave the lock decision to its callbacks. bind offers the node a fresh secret from make_secret
// and writes the one it grants into the new key. A returned stack is what the hand should hold
// next, while nullopt leaves the hand alone.
std::string Keys::make_secret() {
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    char part[8];
    // Each draw gives 16 bits, padded to four digits: 10 becomes "000a" and 65535 "ffff". Without
    // the padding, secrets would vary in length.
    std::snprintf(part, sizeof part, "%04x", unsigned(server().secure_random().next(0, 65535)));
    secret += part;
  }
  return secret;
}

std::optional<engine::ItemStack> Keys::bind(engine::ItemStack itemstack, engine::ObjectRef user,
                                            const engine::PointedThing& pointed) {
  if (!pointed.is_node()) return itemstack;
  engine::Server& s = server();
  const engine::Pos pos = pointed.under;
  const engine::Node node = s.map().get_node(pos);
  const engine::NodeDef* def = s.content().find_node(node.name);
  if (!def || !def->on_skeleton_key_use) return itemstack;

  // The new secret is only an offer. A lock bound earlier answers with its existing one, so the
  // key below must carry grant->secret to match the keys already made.
  std::optional<engine::KeyLockGrant> grant = def->on_skeleton_key_use(pos, user, make_secret());
  // Refused (the node has told the player why). A grant without a secret would make a key
  // that opens nothing, so it counts as a refusal too.
  if (!grant || grant->secret.empty()) return std::nullopt;

  engine::ItemStack key("keys:key");
  key.meta().set_string("secret", grant->secret);
  key.meta().set_string("description",
                        get_translator("Key to @1's @2", user.get_player_name(), def->description));

  // Taken only after a grant. A single skeleton key leaves an empty stack, so the new key takes
  // its place in hand; from a stack of 3, 2 stay in hand and the key goes to the inventory.
  itemstack.take_item(1);
  if (itemstack.empty()) return key;
  // Starts as the whole key, so that a user without an inventory still has it dropped at their
  // position.
  engine::ItemStack leftover = key;
  if (engine::Inventory* inv = user.get_inventory())
    leftover = inv->add_item("main", key, s.content());
  if (!leftover.empty()) {
    if (auto& add_item = s.core().add_item)
      add_item(user.get_pos(), leftover);
    else
      s.objects().add_item(user.get_pos(), leftover);
  }
  return itemstack;
}

std::optional<engine::ItemStack> Keys::use_key(engine::ItemStack itemstack,
                                               engine::ObjectRef placer,
                                               const engine::PointedThing& pointed) {
  engine::Server& s = server();
  engine::Map& map = s.map();
  if (pointed.is_node()) {
    const engine::Node under = map.get_node(pointed.under);
    const engine::NodeDef* def = s.content().find_node(under.name);
    const bool sneaking =
        placer.valid() && placer.is_player() && placer.get_player_control().sneak;
    // The node's own right-click wins unless the player sneaks; an invalid or non-player placer
    // counts as not sneaking.
    if (def && def->on_rightclick && !sneaking)
      return def->on_rightclick(pointed.under, under, placer, itemstack, pointed);
  }
  if (!pointed.is_node()) return itemstack;

  // An unloaded position yields no node, so the key comes back unchanged and on_key_use is not
  // reached.
  const std::optional<engine::Node> node = map.get_node_or_nil(pointed.under);
  if (!node || node->name == "ignore") return itemstack;
  const engine::NodeDef* def = s.content().find_node(node->name);
  if (!def) return itemstack;
  if (def->on_key_use) def->on_key_use(pointed.under, placer);
  // The key stays in the hand as it was.
  return std::nullopt;
}

void Keys::register_items() {
  const engine::Translator& S = get_translator;
  engine::ContentRegistry& content = server().content();

  engine::ItemDef skeleton;
  skeleton.description = S("Skeleton Key");
  skeleton.inventory_image = "keys_key_skeleton.png";
  skeleton.on_use = [this](engine::ItemStack itemstack, engine::ObjectRef user,
                           const engine::PointedThing& pointed) {
    return bind(std::move(itemstack), user, pointed);
  };
  content.register_craftitem("keys:skeleton_key", std::move(skeleton));

  engine::ItemDef key;
  key.description = S("Key");
  key.inventory_image = "keys_key.png";
  key.groups = {{"key", 1}, {"not_in_creative_inventory", 1}};
  key.on_place = [this](engine::ItemStack itemstack, engine::ObjectRef placer,
                        const engine::PointedThing& pointed) {
    return use_key(std::move(itemstack), placer, pointed);
  };
  content.register_craftitem("keys:key", std::move(key));
}

}  // namespace keys
