// Placing the shapes: the facing from where the placer stands, upside down against a
// ceiling or the upper half of a side, and slabs that take the orientation of the slab they
// are placed against.

#include <cmath>
#include <string>

#include "engine/server/item_actions.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/stairs/stairs.h"

namespace stairs {

int Stairs::upside_down(int rotation) {
  // Axis "down" turns the node over around z, which mirrors the x directions.
  const int f = rotation % 4 + 20;
  if (f == 21) return 23;
  if (f == 23) return 21;
  return f;
}

engine::ItemStack Stairs::rotate_and_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                           const engine::PointedThing& pointed) {
  const engine::Pos under = pointed.under, above = pointed.above;
  int facing = 0;
  if (placer.valid()) {
    const engine::Vec3 diff = engine::Vec3(above) - placer.get_pos();
    facing = engine::dir_to_facedir(diff);
    // Placing against the side of the node one stands on, overhanging the spot: the step
    // would face away from the placer, so turn it round.
    if (under.y == above.y && std::abs(diff.x) <= 0.5 && std::abs(diff.z) <= 0.5 && diff.y < 0)
      facing = (facing + 2) % 4;

    const engine::Vec3 face = engine::pointed_thing_to_face_pos(placer, pointed);
    const double h = face.y - std::floor(face.y);
    const bool ceiling = above.y == under.y - 1;
    if (ceiling || (h > 0 && h < 0.5)) facing = upside_down(facing);
  }
  return server().core().item_place(itemstack, placer, pointed, facing).stack;
}

engine::ItemStack Stairs::slab_on_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                        const engine::PointedThing& pointed) {
  if (!pointed.is_node()) return itemstack;
  const engine::Node under = server().map().get_node(pointed.under);
  if (!under.name.starts_with("stairs:slab_")) return rotate_and_place(itemstack, placer, pointed);

  // Against a slab: rest on an upside-down slab, hang under an upright one, else lie as the
  // pointed slab does.
  const engine::Pos face = pointed.above - pointed.under;
  int param2 = under.param2;
  if (face == engine::Pos{0, 1, 0} && param2 >= 20)
    param2 -= 20;
  else if (face == engine::Pos{0, -1, 0} && param2 <= 3)
    param2 += 20;

  engine::ItemStack one = itemstack;
  one.set_count(1);
  const engine::PlaceResult placed =
      server().core().item_place_node(one, placer, pointed, param2, false);
  const std::string player_name = placer.valid() ? placer.get_player_name() : std::string();
  if (placed.placed && !server().is_creative_enabled(player_name)) itemstack.take_item(1);
  return itemstack;
}

}  // namespace stairs
