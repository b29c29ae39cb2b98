#pragma once
// Fire: a basic flame that spreads to flammable nodes beside igniters, burns them and goes
// out when nothing flammable is left beside it; a permanent flame on the coal block; flint
// and steel to light both; and the crackle each player hears from the flames near them.
//
// Nodes take part through two definition callbacks: `on_burn(pos)` runs instead of the
// removal of a flammable node a flame burns, `on_ignite(pos, igniter)` instead of the flame
// flint and steel would set.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace fire {

class Fire final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "fire"; }
  void load() override;

  // Recomputes the flame sound of one player. Empty when "flame_sound" is off.
  std::function<void(engine::ObjectRef player)> update_player_sound;
  // Does nothing: kept for flame nodes of other packages that still call it.
  void update_sounds_around() {}

  // Whether flames spread and burn in this world (read at load).
  bool fire_enabled() const { return fire_enabled_; }

 private:
  void register_flames();
  void register_flint_and_steel();
  void extend_coal_block();
  void register_spreading();
  void register_flame_sound();  // flame_sound.cpp

  // Flint and steel's use: lights the pointed node or sets a flame in front of it.
  std::optional<engine::ItemStack> strike(engine::ItemStack itemstack, engine::ObjectRef user,
                                          const engine::PointedThing& pointed);
  void play_player_sound(engine::ObjectRef player);
  void stop_player_sound(const std::string& name);

  bool fire_enabled_ = false;
  // The flame sound playing for each player, and the time since the last update.
  std::map<std::string, int64_t, std::less<>> sound_handles_;
  double sound_timer_ = 0;
  engine::Translator S_{"fire"};
};

}  // namespace fire
