#pragma once
// Homes: a player holding the privilege "home" stores one home position (player metadata
// "sethome:home") with /sethome and goes back to it with /home. Homes of the older world
// file "homes" are still read and served, and are pruned from the file as their players set
// new homes.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace sethome {

class Sethome final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "sethome"; }
  void load() override;

  // Stores the home of an online player; false when the player is not online or there is
  // no position. Drops the player's entry from the older file when that file can be written.
  bool set(const std::string& name, std::optional<engine::Vec3> pos);
  // The home of an online player: the stored one, else the older file's entry.
  std::optional<engine::Vec3> get(const std::string& name) const;
  // Moves an online player with a home there; false otherwise.
  bool go(const std::string& name);

 private:
  void read_legacy_homes();

  engine::Translator S{"sethome"};
  // The older file's homes: player name to position.
  std::map<std::string, engine::Vec3, std::less<>> homepos_;
};

// The homes of the older file's text: lines "x y z name"; lines that do not fit are skipped.
std::map<std::string, engine::Vec3, std::less<>> legacy_homes_from_text(std::string_view text);
// The older file's text for a table of homes.
std::string legacy_homes_to_text(const std::map<std::string, engine::Vec3, std::less<>>& homes);
// The metadata text of a home: "(x,y,z)" with every coordinate in full precision.
std::string home_to_text(engine::Vec3 pos);

}  // namespace sethome
