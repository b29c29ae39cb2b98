#pragma once
// Binoculars: while a player carries them in the main list, the zoom key works with a narrow
// field of view; creative players zoom less without them; everyone else cannot zoom. The
// setting follows the inventory through a join hook, a refresh of every player that re-arms
// itself, and using the binoculars.

#include <functional>
#include <string_view>

#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace binoculars {

class Binoculars final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "binoculars"; }
  void load() override;

  // Field of view of the zoom key (degrees) with binoculars, in creative mode without them,
  // and otherwise (0 switches the zoom key off).
  static constexpr double ZOOM_FOV_BINOCULARS = 10;
  static constexpr double ZOOM_FOV_CREATIVE = 15;
  static constexpr double ZOOM_FOV_NONE = 0;
  // Seconds between two refreshes of every connected player.
  static constexpr double REFRESH_INTERVAL = 4.7;

  // Sets the player's zoom field of view from what the player carries. Called through this
  // member at the moment of use, so another package may replace it.
  std::function<void(engine::ObjectRef player)> update_player_property;

 private:
  // The zoom field of view the player should have now.
  double wanted_fov(engine::ObjectRef player);
  void set_zoom(engine::ObjectRef player);
  // Refreshes through the public member (it may have been replaced, or cleared).
  void refresh(engine::ObjectRef player);
  void refresh_all_and_rearm();

  engine::Translator S_{"binoculars"};
};

}  // namespace binoculars
