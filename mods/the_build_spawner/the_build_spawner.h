#pragma once
// Prefab buildings and concrete blocks. Sixteen plain concrete nodes to build with, and build
// items that write a whole building at once from a region text file shipped in the package's
// data folder ("schemes/<file>", made by tools/buildgen). Placing a build item writes its
// building in front of the pointed face, moved by the item's offset; the space is not
// tested for being free, but a building that would reach a protected position or leave the
// map is not written and the item stays in the hand.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace the_build_spawner {

// One concrete node.
struct ConcreteDef {
  std::string_view name;  // without the package prefix
  std::string_view description;
  std::string_view texture;
};

// One build item.
struct BuildDef {
  std::string_view item;
  std::string_view description;
  std::string_view inventory_image;
  std::string_view file;  // in the folder "schemes" of the package's data
  std::string_view size;  // shown by an item-tooltip package; nothing here reads it
  int32_t offset_x, offset_y, offset_z;  // from the position in front of the pointed face
  bool needs_outside_furniture = false;  // registered only along with that furniture set
};

// The size text of a build item, in the definition's extensions, for an item-tooltip package
// to show under the description.
struct TooltipHelp {
  std::string text;
};

class TheBuildSpawner final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "the_build_spawner"; }
  // Registers the concrete nodes, then the build items.
  void load() override;

  static constexpr std::array<ConcreteDef, 16> CONCRETE{{
      {"black", "Concrete_Black", "assets_concrete_black.png"},
      {"blue", "Concrete_Blue", "assets_concrete_blue.png"},
      {"brown", "Concrete_brown", "assets_concrete_brown.png"},
      {"cyan", "Concrete_cyan", "assets_concrete_cyan.png"},
      {"green", "Green Concrete", "assets_concrete_green.png"},
      {"grey", "Concrete_grey", "assets_concrete_smiley.png"},
      {"lime", "Concrete_lime", "assets_concrete_lime.png"},
      {"magenta", "Concrete_magenta", "assets_concrete_magenta.png"},
      {"orange", "Concrete_orange", "assets_concrete_orange.png"},
      {"pink", "Concrete_pink", "assets_concrete_pink.png"},
      {"purple", "Concrete_purple", "assets_concrete_purple.png"},
      {"red", "Concrete_Red", "assets_concrete_red.png"},
      {"white", "Concrete_White", "assets_concrete_white.png"},
      {"yellow", "Concrete_yellow", "assets_concrete_yellow.png"},
      {"dark_grey", "Concrete_darkgrey", "assets_concrete_darkgrey.png"},
      {"dark_blue", "Concrete_dark_blue", "assets_concrete_dark_blue.png"},
  }};

  static constexpr std::array<BuildDef, 20> BUILDS{{
      {"the_build_spawner:tower_1", "Tower_1", "tower_satu.png", "tower_1.bwr",
       "length(7),breadth(5),height(22)", -3, -1, -2},
      {"the_build_spawner:tower_2", "Tower_2", "tower_dua.png", "tower_2.bwr",
       "length(6),breadth(6),height(25)", -2, -1, -2},
      {"the_build_spawner:tower_3", "Tower_3", "tower_tiga.png", "tower_3.bwr",
       "length(5),breadth(5),height(24)", -2, -1, -2},
      {"the_build_spawner:tower_4", "Tower_4", "tower_empat.png", "tower_4.bwr",
       "length(10),breadth(10),height(31)", -4, -1, -4},
      {"the_build_spawner:school", "School", "school.png", "school.bwr",
       "length(31),breadth(13),height(14)", 0, -1, 0},
      {"the_build_spawner:house_1", "house_1", "house_tiga.png", "house_1.bwr",
       "length(23),breadth(23),height(22)", 0, -1, 0},
      {"the_build_spawner:house_2", "house_2", "house_dua.png", "house_2.bwr",
       "length(17),breadth(13),height(11)", 0, 0, 0},
      {"the_build_spawner:bank", "bank", "bank.png", "bank.bwr",
       "length(16),breadth(16),height(14)", 0, 0, 0},
      {"the_build_spawner:minishop_north", "minishop(north_facing)", "shop_north.png",
       "mini_shop(north_facing).bwr", "length(18),breadth(6),height(5)", 0, 0, 0},
      {"the_build_spawner:minishop_south", "minishop(south_facing)", "shop_south.png",
       "mini_shop(south_facing).bwr", "length(18),breadth(6),height(5)", 0, 0, 0},
      {"the_build_spawner:minishop_west", "minishop(west_facing)", "shop_west.png",
       "mini_shop(west_facing).bwr", "length(18),breadth(6),height(5)", 0, 0, 0},
      {"the_build_spawner:minishop_east", "minishop(east_facing)", "shop_east.png",
       "mini_shop(east_facing).bwr", "length(18),breadth(6),height(5)", 0, 0, 0},
      {"the_build_spawner:bakery", "bakery", "bakery.png", "bakery.bwr",
       "length(18),breadth(17),height(9)", 0, -1, 0},
      {"the_build_spawner:police_station", "Police station", "police.png", "police_station.bwr",
       "length(24),breadth(14),height(8)", 0, -1, 0},
      {"the_build_spawner:hotel", "Hotel", "hotel.png", "hotel.bwr",
       "length(41),breadth(33),height(28)", 0, -1, 0},
      {"the_build_spawner:restraunt", "Restraunt", "restaurant.png", "restraunt.bwr",
       "length(24),breadth(13),height(9)", 0, 0, 0},
      {"the_build_spawner:hospital", "Hospital", "hospital.png", "hospital.bwr",
       "length(31),breadth(18),height(16)", 0, 0, 0},
      {"the_build_spawner:cemetery", "Cemetery", "cemetry.png", "cemetery.bwr",
       "length(19),breadth(16),height(10)", 0, -1, 0},
      {"the_build_spawner:mall", "Mall", "mall.png", "mall.bwr",
       "length(55),breadth(42),height(11)", 0, -1, 0},
      {"the_build_spawner:house_3", "house_3", "house_satu.png", "house_3.bwr",
       "length(17),breadth(16),height(7)", 0, -1, 0, true},
  }};

  // The largest build file read (the biggest shipped one is a small fraction of it).
  static constexpr std::uintmax_t MAX_BUILD_FILE = std::uintmax_t(64) << 20;

  // The folder the build files are read from: "schemes" in the package's data folder, set
  // at load.
  std::filesystem::path schemes_dir;
  // The path of a build file.
  std::filesystem::path build_file_path(const BuildDef& build) const;
  // Places a build item: writes the building at the position in front of the pointed face
  // plus the item's offset and answers the stack with one item taken; the stack unchanged
  // when nothing was pointed at, the file cannot be read, or the building would reach a
  // protected position or leave the map.
  std::optional<engine::ItemStack> place_build(const BuildDef& build, engine::ItemStack itemstack,
                                               engine::ObjectRef placer,
                                               const engine::PointedThing& pointed);

 private:
  void register_blocks();
  void register_builds();
};

}  // namespace the_build_spawner
