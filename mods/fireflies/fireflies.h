#pragma once
// Fireflies: small glowing insects that show in dim light and hide in bright light,
// swapping between a visible node and its hidden twin on a 30-second node timer; the bug net
// that catches visible insects; the firefly in a bottle, a small lamp that lets its firefly
// out when right-clicked; and the decorations that scatter hidden fireflies over the
// forests, with a map-generation hook that starts their timers.
//
// The package offers nothing to other packages but its registered names.

#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/mapgen/decoration.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace fireflies {

class Fireflies final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "fireflies"; }
  void load() override;

  // The light up to which a firefly shows (above it, it hides).
  static constexpr int SHOW_LIGHT = 11;
  // Seconds between two looks at the light.
  static constexpr double SWAP_INTERVAL = 30;
  // Uses of a bug net before it breaks.
  static constexpr int BUG_NET_USES = 256;

 private:
  // The firefly and its hidden twin (firefly.cpp).
  void register_fireflies();
  bool swap_by_light(engine::Pos pos);

  // The bug net (bug_net.cpp).
  void register_bug_net();
  std::optional<engine::ItemStack> catch_with_net(engine::ItemStack itemstack,
                                                  engine::ObjectRef user,
                                                  const engine::PointedThing& pointed);

  // The firefly in a bottle (bottle.cpp).
  void register_bottle();
  void release_firefly(engine::Pos pos, engine::ObjectRef clicker);

  // Map generation (mapgen.cpp).
  void register_decorations();
  void start_generated_timers();

  engine::Translator S_{"fireflies"};
  // The decorations whose notified surface nodes carry a firefly 3 (low) and 4 (high) above.
  std::optional<engine::DecorationId> low_, high_;
};

}  // namespace fireflies
