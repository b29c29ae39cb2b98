#pragma once
// The dropped item as this game has it: the engine's dropped item, plus burning up when it
// lies in lava, or in fire with a chance that grows with the item's flammability.

#include <optional>

#include "engine/objects/builtin_entities.h"

namespace default_ {

class Default;

class BurningItem : public engine::BuiltinItem {
 public:
  explicit BurningItem(Default& base) : base_(base) {}

  // The held item's "flammable" rating when it has one (not 0); unset: it never burns.
  std::optional<int> flammable;
  // Seconds since the last burning check; restarts when the entity comes back from storage.
  double ignite_timer = 0;

  // The engine's item setting, then the held item's flammability.
  void set_item(std::optional<engine::ItemStack> item = std::nullopt) override;
  // Removes the item in a puff of smoke.
  void burn_up();
  // The engine's step, then every 10 s the burning check.
  void on_step(double dtime, const engine::MoveResult* moveresult) override;

 private:
  Default& base_;
};

}  // namespace default_
