// The framework's start-up, in the order its parts build on one another: the registries,
// world queries, mob class and damage handling first (they need no registration), then the
// path finder's budgets, the steering code with its movement methods, and spawning.

#include "engine/content/registry.h"
#include "engine/objects/entity.h"
#include "engine/server/server.h"
#include "mods/movari/movari.h"

namespace movari {

void Movari::load() {
  load_pathfinding();
  load_steering();
  load_spawning();
  load_abm_spawning();
}

MobDef& Movari::register_mob(const std::string& name, MobDef def) {
  const double width = def.hitbox.width, height = def.hitbox.height;
  const engine::Aabb box{-width, 0, -width, width, height, width};
  engine::ObjectProperties& props = def.properties;
  props.physical = true;
  props.collide_with_objects = def.collide_with_objects.value_or(false);
  props.visual = "mesh";
  props.makes_footstep_sound = def.makes_footstep_sound.value_or(false);
  // An unset selection box follows the collision box, as for any entity.
  if (props.selectionbox == engine::ObjectProperties{}.selectionbox) props.selectionbox = box;
  props.collisionbox = box;
  if (props.textures.empty() && !def.textures.empty()) props.textures = def.textures.front();
  props.hp_max = int(def.max_health);
  def._movari_mob = true;
  if (!def.sounds.count("hit")) {
    MobSound hit;
    hit.name = "movari_hit";
    hit.gain = 0.5;
    hit.distance = 16;
    def.sounds["hit"] = hit;
  }

  auto stored = std::make_shared<MobDef>(std::move(def));
  engine::EntityDef entity;
  entity.initial_properties = stored->properties;
  entity.ext.set(MobKind{stored});
  entity.factory = [this, stored]() -> std::unique_ptr<engine::Entity> {
    return std::make_unique<Mob>(*this, stored);
  };
  const engine::EntityDef& registered = server().content().register_entity(name, std::move(entity));
  stored->name = registered.name;
  registered_mobs[registered.name] = stored;
  return *stored;
}

}  // namespace movari
