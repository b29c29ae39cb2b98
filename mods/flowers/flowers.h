#pragma once
// Flowers, mushrooms and the waterlily: their nodes, how flowers and grasses spread over
// open soil in good light and mushrooms in the dark, and where map generation puts them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace flowers {

// One of the eight flowers: its short name ("rose"), the text shown, its selection box and
// its groups. After load the groups hold everything the node was registered with.
struct FlowerData {
  std::string name;
  std::string description;
  engine::Aabb selection_box;
  engine::Groups groups;
};

class Flowers final : public engine::Package {
 private:
  // Declared first: the flower list is built with it.
  engine::Translator S_{"flowers"};

 public:
  explicit Flowers(engine::Server& server);
  std::string_view name() const override { return "flowers"; }
  void load() override;

  // The eight flowers in registration order.
  std::vector<FlowerData> datas;

  // The spread step of one flora plant (flowers and grasses) and of one mushroom. Both are
  // replaceable: the periodic callbacks call through these members when they run.
  std::function<void(engine::Pos pos, const engine::Node& node)> flower_spread;
  std::function<void(engine::Pos pos, const engine::Node& node)> mushroom_spread;

  // The decorations of the biome map generators and of the "v6" generator.
  void register_decorations();
  void register_mgv6_decorations();

 private:
  // Registers the flower node "flowers:" + flower.name, adding the groups every flower has
  // into `flower.groups`.
  void add_simple_flower(FlowerData& flower);
  void register_mushrooms();
  void register_waterlilies();
  void register_aliases();

  // The default spread steps (spread.cpp).
  void spread_flower(engine::Pos pos, const engine::Node& node);
  void spread_mushroom(engine::Pos pos, const engine::Node& node);

  // The waterlily's placement handler (waterlily.cpp).
  engine::ItemStack place_waterlily(engine::ItemStack itemstack, engine::ObjectRef placer,
                                    const engine::PointedThing& pointed);
};

}  // namespace flowers
