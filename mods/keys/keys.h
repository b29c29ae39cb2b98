#pragma once
// Keys for locked nodes: a blank skeleton key, used by the owner on a locked node, binds the
// node to a lock secret and turns into a key carrying that secret; any player holding the
// key may then open the node. The nodes answer the key lock through their definitions'
// `on_skeleton_key_use` and `on_key_use`.

#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace keys {

class Keys final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "keys"; }
  void load() override;

  engine::Translator get_translator{"keys"};

 private:
  // The skeleton key's use: binds the pointed locked node and makes a key.
  std::optional<engine::ItemStack> bind(engine::ItemStack itemstack, engine::ObjectRef user,
                                        const engine::PointedThing& pointed);
  // The key's right-click: the node's right-click handler, or its `on_key_use` when sneaking.
  std::optional<engine::ItemStack> use_key(engine::ItemStack itemstack, engine::ObjectRef placer,
                                           const engine::PointedThing& pointed);
  // A new lock secret: 16 lowercase hexadecimal digits from the server's secure generator
  // (never the seeded one: a key must not be guessable from the world's seed).
  std::string make_secret();

  void register_items();
  void register_recipes();
  void register_aliases();
};

}  // namespace keys
