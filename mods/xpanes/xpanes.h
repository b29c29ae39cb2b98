#pragma once
// Panes and bars: thin vertical panes that join up with their neighbours, and the steel bar
// door and trapdoor. Each pane kind is a flat pane (also the item) and a connected pane with a
// centre post and arms; after every placement and dig, and once for each stored map block
// holding panes, the panes around the change choose between the two.

#include <string>
#include <string_view>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace xpanes {

// A pane kind.
struct PaneDef {
  std::string description;
  // 1 the face texture, 2 not read, 3 the edge texture.
  std::vector<std::string> textures;
  std::string inventory_image, wield_image;
  engine::NodeSounds sounds;
  engine::Groups groups;
  // Rows of the shaped recipe giving 16 flat panes (none when empty).
  std::vector<std::vector<std::string>> recipe;
  // Blend transparency instead of clipping it.
  bool use_texture_alpha = false;
};

class Xpanes final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "xpanes"; }
  void load() override;

  engine::Translator get_translator{"xpanes"};

  // Registers the flat pane "xpanes:" + name + "_flat", the connected pane "xpanes:" + name,
  // the fifteen older names of the kind and its recipe.
  void register_pane(const std::string& name, const PaneDef& def);

 private:
  // Reshapes the pane at `pos` by its neighbours (nothing for other nodes).
  void update_pane(engine::Pos pos);
  // The pane at `pos` and its four horizontal neighbours.
  void update_around(engine::Pos pos, bool self);
  void register_package_panes();
  void register_bar_door_and_trapdoor();
};

}  // namespace xpanes
