#pragma once
// Stone walls: one node whose drawn and collision shapes grow an arm toward each
// neighbouring wall, stone node, fence or fence gate, so that rows of walls need no updating
// code. Registers the three cobblestone walls.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace walls {

// A wall's textures: a list of texture names, or one name standing for a list of one.
struct WallTextures {
  std::vector<std::string> names;

  WallTextures(std::vector<std::string> list) : names(std::move(list)) {}
  WallTextures(std::initializer_list<std::string> list) : names(list) {}
  WallTextures(std::string single) : names{std::move(single)} {}
  WallTextures(const char* single) : names{std::string(single)} {}
};

class Walls final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "walls"; }
  void load() override;

  // Registers the wall node `wall_name` (carrying the calling package's prefix) and its
  // recipe: six walls from two rows of three `wall_mat` under an empty row.
  // (`register` is a C++ keyword, hence the underscore.)
  void register_(const std::string& wall_name, const std::string& wall_desc,
                 const WallTextures& wall_texture, const std::string& wall_mat,
                 const engine::NodeSounds& wall_sounds);

 private:
  // How far the collision boxes reach above the cell: 3/8 with "enable_fence_tall", read
  // once at load.
  double collision_extra_ = 0;
  engine::Translator S_{"walls"};
};

}  // namespace walls
