#pragma once
// Butterflies: three colours of small insects that show in bright light and hide in the
// dark. Each is a visible node and a hidden twin that swap on a 30-second node timer; the
// map generator scatters them over flowery grassland, and a map-generation hook starts the
// timers of the ones it placed.
//
// The package offers nothing to other packages but its registered names (the animals
// follow and eat the visible butterflies).

#include <array>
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

namespace butterflies {

class Butterflies final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "butterflies"; }
  void load() override;

  // The colours in registration order: "butterflies:butterfly_<colour>" is the visible
  // node, "butterflies:hidden_butterfly_<colour>" its hidden twin.
  static constexpr std::array<std::string_view, 3> COLOURS = {"white", "red", "violet"};
  // The light from which a butterfly shows (below it, it hides).
  static constexpr int SHOW_LIGHT = 11;
  // Seconds between two looks at the light.
  static constexpr double SWAP_INTERVAL = 30;

 private:
  void register_butterfly(std::string_view colour);
  // The node timer of every butterfly node: show or hide by the light now, and look again
  // in SWAP_INTERVAL seconds.
  bool swap_by_light(engine::Pos pos);
  bool is_butterfly(std::string_view node) const;

  // Map generation (mapgen.cpp): the decoration, and the hook that starts the timers of the
  // butterflies it placed in a generated chunk.
  void register_decoration();
  void start_generated_timers();

  engine::Translator S_{"butterflies"};
  std::optional<engine::DecorationId> decoration_;
};

}  // namespace butterflies
