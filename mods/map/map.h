#pragma once
// The mapping kit: while a player carries one in the main list, the minimap can be shown;
// creative players have the minimap without it, and only they have its radar mode. The HUD
// flags follow the inventory through a join hook, a refresh of every player that re-arms
// itself, and using the kit.

#include <functional>
#include <string_view>

#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace map {

class Map final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "map"; }
  void load() override;

  // Seconds between two refreshes of every connected player.
  static constexpr double REFRESH_INTERVAL = 5.3;

  // Sets the player's HUD flags "minimap" and "minimap_radar" from what the player carries.
  // Called through this member at the moment of use, so another package may replace it.
  std::function<void(engine::ObjectRef player)> update_hud_flags;

 private:
  void set_flags(engine::ObjectRef player);
  // Refreshes through the public member (it may have been replaced, or cleared).
  void refresh(engine::ObjectRef player);
  void refresh_all_and_rearm();

  engine::Translator S_{"map"};
};

}  // namespace map
