// The boats package: the boat entity, its item, recipe and fuel.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/boats/boats.h"

namespace boats {

// Registers the entity, then the item whose placement handler spawns that entity, then the recipe
// and fuel entry for the item. The factory and the placement handler both capture this package, so
// it has to outlive what it registers. A placement that misses water or fails to spawn returns the
// stack unchanged.
void Boats::load() {
  engine::ContentRegistry& content = server().content();

  engine::EntityDef def;
  engine::ObjectProperties& props = def.initial_properties;
  props.physical = true;
  // The top must stay at 0.3: a lower one lets a submerged boat fall through the world.
  props.collisionbox = engine::Aabb(-0.5, -0.35, -0.5, 0.5, 0.3, 0.5);
  props.visual = "mesh";
  props.mesh = "boats_boat.obj";
  props.textures = {"default_wood.png"};
  def.factory = [this] { return std::make_unique<Boat>(*this); };
  content.register_entity("boats:boat", std::move(def));

  engine::ItemDef item;
  item.description = S_("Boat");
  item.inventory_image = "boats_inventory.png";
  item.wield_image = "boats_wield.png";
  item.wield_scale = {2, 2, 1};
  // Lets the player point at liquids; otherwise the pointed node would be the ground under the
  // water and the water check below would refuse it.
  item.liquids_pointable = true;
  item.groups = {{"flammable", 2}};
  item.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                         const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    engine::Server& srv = server();
    // The pointed node's own right-click comes first, and its result ends the placement.
    if (auto handled = engine::rightclick_pointed_node(srv, placer, stack, pointed)) return handled;
    if (!pointed.is_node() || !is_water(pointed.under)) return stack;
    // Half a node above the centre is the water's top face: water at y = 0 puts the boat at y =
    // 0.5.
    engine::ObjectRef boat =
        srv.objects().add_entity(engine::Vec3(pointed.under) + engine::Vec3{0, 0.5, 0}, "boats:boat");
    if (!boat.valid()) return stack;
    if (placer.valid()) boat.set_yaw(placer.is_player() ? placer.get_look_horizontal() : placer.get_yaw());
    // Comes after the check that the boat exists, so a failed spawn costs no item.
    if (!srv.is_creative_enabled(placer.valid() ? placer.get_player_name() : "")) stack.take_item();
    return stack;
  };
  content.register_craftitem("boats:boat", std::move(item));

  engine::CraftRecipe recipe;
  recipe.output = "boats:boat";
  recipe.recipe = {{"", "", ""},
                   {"group:wood", "", "group:wood"},
                   {"group:wood", "group:wood", "group:wood"}};
  content.crafts().register_craft(std::move(recipe));

  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"boats:boat"};
  fuel.burntime = 20;
  content.crafts().register_craft(std::move(fuel));
}

}  // namespace boats
