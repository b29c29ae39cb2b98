// The `joyb` unit: the game console and the console with a cartridge plugged in. Decoration
// only; they have no recipes.
//
// The plugged-in console keeps a right-click handler that reacts only to a wielded
// cartridge. Its next state would be a node this package does not register, so the handler
// sets nothing: the console stays as it is and the cartridge stays in hand.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;

// The flat body, the slightly smaller raised top and two knobs out of the front face near
// its right-hand edge.
const std::vector<Aabb> kConsole{
    {-0.4375, -0.5, -0.4375, 0.4375, -0.1875, 0.4375},
    {-0.375, -0.1875, -0.375, 0.375, -0.125, 0.375},
    {0.1875, -0.375, -0.5, 0.25, -0.3125, -0.4375},
    {0.3125, -0.375, -0.5, 0.375, -0.3125, -0.4375},
};

std::vector<engine::TileDef> console_faces(const char* top) {
  return {top,
          "hf_venext_bottom.png",
          "hf_venext_side.png",
          "hf_venext_side2.png",
          "hf_venext_back.png",
          "hf_venext_front.png"};
}

}  // namespace

void HollinFurniture::load_joyb() {
  const engine::Groups groups{{"snappy", 1}, {"bendy", 2}, {"cracky", 1}};

  register_furniture_node(
      "venext_console",
      box_node("jOyBoX", console_faces("hf_venext_top1.png"), kConsole, groups));

  std::vector<Aabb> with_cart = kConsole;
  // Upright in the top, half the node wide, up to 0.1 above the middle.
  with_cart.push_back({-0.25, -0.125, -0.0625, 0.25, 0.1, 0.125});
  engine::NodeDef cart =
      box_node("jOyBoX (with cartridge)", console_faces("hf_venext_top.png"), with_cart, groups);
  cart.on_rightclick = [](engine::Pos, const engine::Node&, engine::ObjectRef,
                          engine::ItemStack stack, const engine::PointedThing&) { return stack; };
  register_furniture_node("jOyBoX_cart", std::move(cart));
}

}  // namespace hollin_furniture
