#pragma once
// Bones: what happens to a dead player's items. By "bones_mode" they stay with the player
// ("keep"), are thrown out where the player died ("drop"), or go into a bones node there
// ("bones", also for any other value). Bones belong to the dead player at first and are
// shared with everybody after "share_bones_time" (sooner on ground protected against the
// dead player); they survive explosions.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace bones {

class Bones final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "bones"; }
  void load() override;

  // The player inventory lists a death empties, in this order. Other packages may append
  // names; the death hook reads it at each death.
  std::vector<std::string> player_inventory_lists{"main", "craft"};

 private:
  // Whether `player_name` may empty or dig the bones at `pos`.
  bool may_get(engine::Pos pos, const std::string& player_name) const;
  // Whether bones of the dead player may take `pos`.
  bool may_replace(engine::Pos pos, engine::ObjectRef player) const;
  // The whole stack as one dropped item at `pos`, thrown a little.
  void drop_stack(engine::Vec3 pos, const engine::ItemStack& stack);
  // Gives one bones item to the player, or drops it at `pos` when there is no room.
  void give_bones_item(engine::ObjectRef player, engine::Pos pos);
  void register_node();
  void on_death(engine::ObjectRef player);
  bool on_timer(engine::Pos pos, double elapsed);
  void on_punch(engine::Pos pos, engine::ObjectRef puncher);

  engine::Translator S{"bones"};
  // The bones form, built at load.
  std::string formspec_;
  // "share_bones_time" and "share_bones_time_early", read once at load.
  double share_time_ = 1200;
  double share_time_early_ = 300;
};

}  // namespace bones
