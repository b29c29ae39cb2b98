/*
 * Gives dropped items the ability to burn, by replacing the class behind the engine's item entity.
 * Setting the item stores its flammable rating, and each step uses that rating to decide whether
 * to count time at all. About every ten seconds the node at the item's position is checked: lava
 * burns the item outright, an igniter by chance. Burning removes the entity and leaves smoke and a
 * sound.
 */
#include "mods/default/item_entity.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

void BurningItem::set_item(std::optional<engine::ItemStack> item) {
  BuiltinItem::set_item(item);
  const engine::ContentRegistry& content = base_.server().content();
  // Without a given item the stored itemstring is parsed, and text that does not parse counts as
  // an empty stack.
  const engine::ItemStack stack =
      item ? *item : engine::ItemStack::parse(itemstring, content).value_or(engine::ItemStack());
  const int rating = content.get_item_group(stack.name(), "flammable");
  if (rating != 0)
    flammable = rating;
  else
    flammable.reset();
}

void BurningItem::burn_up() {
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  // The position is read before the removal because the sound and smoke still need it.
  const engine::Vec3 p = self.get_pos();
  itemstring.clear();
  self.remove();

  engine::Feedback& feedback = base_.server().feedback();
  engine::SoundParams sound;
  sound.pos = p;
  sound.gain = 1.0;
  sound.max_hear_distance = 8;
  feedback.sound_play({"default_item_smoke"}, sound, true);

  engine::ParticleSpawnerDef smoke;
  smoke.amount = 3;
  smoke.time = 0.1;
  smoke.minpos = {p.x - 0.1, p.y + 0.1, p.z - 0.1};
  smoke.maxpos = {p.x + 0.1, p.y + 0.2, p.z + 0.1};
  smoke.minvel = smoke.maxvel = {0, 2.5, 0};
  smoke.minacc = {-0.15, -0.02, -0.15};
  smoke.maxacc = {0.15, -0.01, 0.15};
  smoke.minexptime = 4;
  smoke.maxexptime = 6;
  smoke.minsize = smoke.maxsize = 5;
  smoke.collisiondetection = true;
  smoke.texture = "default_item_smoke.png";
  feedback.add_particlespawner(smoke);
}

void BurningItem::on_step(double dtime, const engine::MoveResult* moveresult) {
  BuiltinItem::on_step(dtime, moveresult);
  if (!flammable) return;
  ignite_timer += dtime;
  if (ignite_timer <= 10) return;
  ignite_timer = 0;

  engine::ObjectRef self = object();
  if (!self.valid()) return;  // the engine's step removed it (picked up, merged, expired)
  engine::Server& s = base_.server();
  const std::optional<engine::Node> node =
      s.map().get_node_or_nil(engine::to_node_pos(self.get_pos()));
  // The timer is already back at 0, so an item over an unloaded node waits a full interval again.
  if (!node) return;
  const engine::ContentRegistry& content = s.content();
  if (content.get_item_group(node->name, "lava") > 0) {
    burn_up();
    return;
  }
  // Flammable 3 in igniter 2 draws from 0 to 6, and only a 0 spares the item until the next check.
  const int burn_chance = *flammable * content.get_item_group(node->name, "igniter");
  if (burn_chance > 0 && s.random().next(0, burn_chance) != 0) burn_up();
}

void Default::load_item_entity() {
  engine::ContentRegistry& content = server().content();
  // The engine's definition stays as it is but for the class its entities are made of.
  engine::EntityDef def;
  // Copied before registering, as the same name is registered again below.
  if (const engine::EntityDef* builtin = content.find_entity(engine::BUILTIN_ITEM)) def = *builtin;
  def.factory = [this] { return std::make_unique<BurningItem>(*this); };
  content.register_entity(engine::BUILTIN_ITEM, std::move(def));
}

}  // namespace default_
