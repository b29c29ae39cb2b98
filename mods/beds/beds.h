#pragma once
// Beds: two-node beds that players lie down in at night, the night skip once every connected
// player is in bed (or, on the Force button, more than half of them), and the bed respawn
// table that puts a player who lay in a bed back there on respawn. The table lives in memory
// for the server run and in the world file "beds_spawns".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/node_def.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace beds {

// What a bed definition gives for each half: the foot (bottom) and the head (top).
template <class T>
struct Halves {
  T bottom;
  T top;
};

// A bed as register_bed receives it.
struct BedDef {
  std::string description;
  std::string inventory_image;
  std::string wield_image;
  // Six images per half, in the face order top, bottom, right, left, back, front.
  Halves<std::vector<engine::TileDef>> tiles;
  // The drawn boxes of each half, in node units.
  Halves<std::vector<engine::Aabb>> nodebox;
  // The foot half's selection box, reaching over the head half.
  engine::Aabb selectionbox;
  // Shaped recipe rows ("" = an empty cell).
  std::vector<std::vector<std::string>> recipe;
  // The wood sounds when absent.
  std::optional<engine::NodeSounds> sounds;
};

// A player in bed: the physics override as it was when lying down.
struct Sleeper {
  engine::PhysicsOverride physics_override;
};

class Beds final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "beds"; }
  void load() override;

  // Player name to the record of a player in bed; an entry means "in bed".
  std::map<std::string, Sleeper, std::less<>> player;
  // Player name to the foot position of the bed the player lies in.
  std::map<std::string, engine::Pos, std::less<>> bed_position;
  // Player name to where the player stood when lying down (kept after getting up).
  std::map<std::string, engine::Vec3, std::less<>> pos;
  // The bed respawn table: player name to the position the player respawns at.
  std::map<std::string, engine::Vec3, std::less<>> spawn;
  // The package's translator.
  engine::Translator get_translator{"beds"};
  // The base text of the bed form.
  std::string formspec;

  // Registers `name`.."_bottom" (the foot half and the bed item), `name`.."_top", the alias
  // `name` and the recipe. Throws engine::RegistrationError as the registry does.
  void register_bed(const std::string& name, const BedDef& def);
  // A right-click on the bed whose foot half is at `pos`.
  void on_rightclick(engine::Pos pos, engine::ObjectRef player);
  // Gets every player in bed up.
  void kick_players();
  // Sets the time of day to 0.23.
  void skip_night();
  // False while some player lies in the bed whose foot half is at `pos`.
  bool can_dig(engine::Pos pos) const;
  // Reads the respawn table from the world folder (the older file first).
  void read_spawns();
  // Writes the respawn table to "beds_spawns"; nothing when it cannot be written.
  void save_spawns();
  // The current position of every player in bed becomes that player's respawn point, unless
  // it is protected against the player; then save_spawns.
  void set_spawns();
  // Drops every respawn point that rounds to `pos`; then save_spawns.
  void remove_spawns_at(engine::Pos pos);

 private:
  // The parts of the package, in load order.
  void load_api();
  void load_functions();
  void load_beds();

  // Lying down and getting up.
  bool lay_down(engine::ObjectRef player, engine::Vec3 stand_pos, engine::Pos bed_pos);
  // `leaving`: the player is disconnecting (the object is left alone).
  bool get_up(engine::ObjectRef player, const std::string& name, bool leaving);
  // Connected players, without one who is leaving now.
  int connected_count(std::string_view leaving = "") const;
  int in_bed_count() const;
  bool is_everyone_in_bed(std::string_view leaving = "") const;
  bool night_skip_enabled() const;
  void update_formspecs(bool finished);
  // The 2 s step after everyone lay down: the last form, then the night skip.
  void schedule_night_skip();

  // Placement and removal of the halves.
  engine::ItemStack place_bed(const std::string& name, engine::ItemStack itemstack,
                              engine::ObjectRef placer, const engine::PointedThing& pointed);
  void destruct_half(engine::Pos pos, bool is_head);
  bool rotate_bed(const std::string& name, engine::Pos pos, const engine::Node& node,
                  engine::ObjectRef user, int new_param2);

  // Set while one half removes the other (or a rotation rewrites the bed), so that the
  // destruct callbacks this causes leave everything else alone.
  bool rewriting_ = false;
  // The respawn file exists but could not be read at load: it is never written over.
  bool spawns_file_unreadable_ = false;
};

// The look yaw of a player lying in a bed with this facing.
double bed_yaw(int param2);
// The text of "beds_spawns" for a respawn table.
std::string spawns_to_text(const std::map<std::string, engine::Vec3, std::less<>>& spawns);
// Reads the text of "beds_spawns": lines of three numbers and a name; malformed lines are
// skipped.
std::map<std::string, engine::Vec3, std::less<>> spawns_from_text(std::string_view text);

}  // namespace beds
