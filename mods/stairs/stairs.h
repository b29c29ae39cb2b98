#pragma once
// Stairs and slabs: turns a full building node into a stair, an inner and an outer corner
// stair and a slab, each placed facing the player and turned upside down when placed
// against a ceiling or the upper half of a side; slabs placed against a slab take its
// orientation. Registers the sets of the base materials and offers the registration
// functions to every package.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/node_def.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace stairs {

// The one field of an old world's upside-down stair or slab node (registered only with
// "enable_stairs_replace_abm"): the node it is turned into.
struct LegacyReplacement {
  std::string replace_name;
};

class Stairs final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "stairs"; }
  void load() override;

  // The arguments every shape takes. `recipeitem` (none or empty: no recipes, no fuel) is
  // the ingredient of the recipes, the result of the recipe back, the source of the fuel
  // value and, when it is a node, of light, texture alpha mode and sunlight passing.
  // `images` are in face order (top, bottom, right, left, back, front); `description` is
  // shown unchanged; `worldaligntex` aligns the textures to the world grid.

  // Registers "stairs:stair_<subname>" with its recipes and fuel.
  void register_stair(const std::string& subname, const std::optional<std::string>& recipeitem,
                      const engine::Groups& groups, const std::vector<engine::TileDef>& images,
                      const std::string& description, const engine::NodeSounds& sounds,
                      bool worldaligntex);
  // Registers "stairs:slab_<subname>" with its recipes and fuel.
  void register_slab(const std::string& subname, const std::optional<std::string>& recipeitem,
                     const engine::Groups& groups, const std::vector<engine::TileDef>& images,
                     const std::string& description, const engine::NodeSounds& sounds,
                     bool worldaligntex);
  // Registers "stairs:stair_inner_<subname>"; shown as `full_description` when given, else
  // as "Inner " and the description.
  void register_stair_inner(const std::string& subname,
                            const std::optional<std::string>& recipeitem,
                            const engine::Groups& groups,
                            const std::vector<engine::TileDef>& images,
                            const std::string& description, const engine::NodeSounds& sounds,
                            bool worldaligntex,
                            const std::optional<std::string>& full_description = std::nullopt);
  // Registers "stairs:stair_outer_<subname>"; shown as `full_description` when given, else
  // as "Outer " and the description.
  void register_stair_outer(const std::string& subname,
                            const std::optional<std::string>& recipeitem,
                            const engine::Groups& groups,
                            const std::vector<engine::TileDef>& images,
                            const std::string& description, const engine::NodeSounds& sounds,
                            bool worldaligntex,
                            const std::optional<std::string>& full_description = std::nullopt);
  // Registers the stair, the inner stair, the outer stair and the slab, in this order.
  void register_stair_and_slab(
      const std::string& subname, const std::optional<std::string>& recipeitem,
      const engine::Groups& groups, const std::vector<engine::TileDef>& images,
      const std::string& desc_stair, const std::string& desc_slab,
      const engine::NodeSounds& sounds, bool worldaligntex,
      const std::optional<std::string>& desc_stair_inner = std::nullopt,
      const std::optional<std::string>& desc_stair_outer = std::nullopt);

 private:
  // The shared part of the four shapes: groups with `shape_group` added, looks, light
  // fields of the recipe item, and the placement callback.
  engine::NodeDef shape_def(const std::optional<std::string>& recipeitem,
                            const engine::Groups& groups, std::string_view shape_group,
                            std::vector<engine::TileDef> tiles, const std::string& description,
                            const engine::NodeSounds& sounds);
  // Registers `name` (without its leading colon), replacing a node of that name with a
  // warning.
  void register_shape(const std::string& name, engine::NodeDef def);
  // A fuel entry for `name` burning `fraction` of one recipe item's burn time, rounded down,
  // when the recipe item burns at all.
  void register_shape_fuel(const std::string& name, const std::optional<std::string>& recipeitem,
                           double fraction);
  // The old world's upside-down node named `legacy_name`, turned into `replace_name`.
  void register_legacy_node(const std::string& legacy_name, const std::string& replace_name);

  // The placement rule of every shape: the facing from where the placer stands, upside down
  // against a ceiling or the upper half of a side, placed by the engine's placement.
  engine::ItemStack rotate_and_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                     const engine::PointedThing& pointed);
  // The slab's placement: against a slab it takes that slab's orientation, else the rule
  // above.
  engine::ItemStack slab_on_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                  const engine::PointedThing& pointed);

  // The upside-down facing whose upper step points the way the upright `rotation` (0..3)
  // does: 0 -> 20, 1 -> 23, 2 -> 22, 3 -> 21.
  static int upside_down(int rotation);

  // The built-in material sets and the glass sets.
  void register_builtin_sets();
  void register_glass_sets();

  // "enable_stairs_replace_abm", read once at load.
  bool replace_legacy_ = false;
  engine::Translator S_{"stairs"};
};

}  // namespace stairs
