#pragma once
// Doors, trapdoors and fence gates: two-node doors that choose their hinge side so that two
// of them form a double door, one-node trapdoors, and gates in fence lines. Locked doors and
// trapdoors belong to their placer and open only for the owner, holders of the
// protection-bypass privilege and players holding a matching key.
//
// The door object (`get`) lets other code open, close and query doors and trapdoors.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/node_def.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace doors {

// The `door` field of each of a door's four variant nodes (def.ext.get<doors::DoorField>()).
// Index 0 is the closing, index 1 the opening.
struct DoorField {
  std::string name;                  // the door's item name
  std::array<std::string, 2> sounds;  // close, open
  std::array<double, 2> gains{0.3, 0.3};
};

// The opening and closing sounds both nodes of a trapdoor keep
// (def.ext.get<doors::TrapdoorSounds>()).
struct TrapdoorSounds {
  std::string sound_open, sound_close;
  double gain_open = 0.3, gain_close = 0.3;
};

// The toggle fields of both nodes of a fence gate (def.ext.get<doors::GateField>()).
struct GateField {
  std::string gate;        // the node to swap to
  std::string gate_sound;  // the sound the swap plays
};

// A door: its node fields (textures in `tiles`, the item's image in `inventory_image`, the
// groups, sounds, an own right-click handler ...) pass into the four variant nodes, plus the
// door's own fields below.
struct DoorDef : engine::NodeDef {
  // Rows of a shaped recipe giving one door item (none when empty).
  std::vector<std::vector<std::string>> recipe;
  bool protected_ = false;  // a locked door (`protected` is a C++ keyword)
  // Older definitions: true makes a locked door (register_door only).
  std::optional<bool> only_placer_can_open;
  std::string sound_open, sound_close;  // "" = the default sounds
  std::optional<double> gain_open, gain_close;
};

// A trapdoor: node fields for both nodes plus the trapdoor's own fields.
struct TrapdoorDef : engine::NodeDef {
  std::string tile_front;  // texture of the faces (required)
  std::string tile_side;   // texture of the edges (required)
  // Replacement boxes, used only when both are given.
  std::optional<engine::NodeBox> nodebox_closed, nodebox_opened;
  bool protected_ = false;
  std::string sound_open, sound_close;  // "" = the default sounds
  std::optional<double> gain_open, gain_close;
};

// A fence gate: node fields for both nodes (description, groups, sounds ...) plus its
// texture and the item in the middle column of its recipe.
struct FenceGateDef : engine::NodeDef {
  engine::TileDef texture;
  std::string material;
};

class Doors;

// A door or trapdoor at a position, as `get` finds it.
class DoorObject {
 public:
  enum class Kind { Door, Trapdoor };
  DoorObject(Doors& doors, engine::Pos pos, Kind kind) : pos(pos), doors_(&doors), kind_(kind) {}

  engine::Pos pos;
  Kind kind() const { return kind_; }

  // True when open.
  bool state() const;
  // Opens a closed door for `player` (none skips the access test); false when already open
  // or refused.
  bool open(std::optional<engine::ObjectRef> player = std::nullopt) const;
  // Closes an open door; false when already closed or refused.
  bool close(std::optional<engine::ObjectRef> player = std::nullopt) const;
  // Opens or closes; true when the door changed.
  bool toggle(std::optional<engine::ObjectRef> player = std::nullopt) const;

 private:
  Doors* doors_;
  Kind kind_;
};

class Doors final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "doors"; }
  void load() override;

  engine::Translator get_translator{"doors"};

  // Every door variant node (four per door) and every trapdoor node (closed and open).
  std::set<std::string, std::less<>> registered_doors;
  std::set<std::string, std::less<>> registered_trapdoors;

  // The door object of the door or trapdoor node at `pos`, or nothing.
  std::optional<DoorObject> get(engine::Pos pos);

  // Opens or closes the door at `pos` (`node` is read when not given). With a clicker, the
  // access test decides first; an invalid handle is refused. True when the door changed.
  bool door_toggle(engine::Pos pos, std::optional<engine::Node> node = std::nullopt,
                   std::optional<engine::ObjectRef> clicker = std::nullopt);
  // Opens a closed trapdoor or closes an open one, as door_toggle.
  bool trapdoor_toggle(engine::Pos pos, std::optional<engine::Node> node = std::nullopt,
                       std::optional<engine::ObjectRef> clicker = std::nullopt);

  // Registers one door: the item `name` and its variant nodes `name`_a .. _d (a name without
  // a colon gets the prefix "doors:"). Throws engine::RegistrationError without groups.
  void register_(std::string name, DoorDef def);
  // The older entry point: the name must carry a package prefix and a colon.
  void register_door(const std::string& name, DoorDef def);
  // Registers the trapdoor `name` and `name`_open (a name without a colon gets "doors:").
  void register_trapdoor(std::string name, TrapdoorDef def);
  // Registers the gate nodes `name`_closed and `name`_open and the gate's recipe.
  void register_fencegate(const std::string& name, FenceGateDef def);

  // Moves an owner stored by older versions ("doors_owner") to "owner".
  void replace_old_owner_information(engine::Pos pos);
  // Whether `digger` may dig the locked door or trapdoor at `pos`.
  bool can_dig_door(engine::Pos pos, engine::ObjectRef digger);

 private:
  // The cell a door placed at `pointed` takes (the pointed node when it can be built into,
  // else the one in front of it), when that cell and the one above can take it.
  std::optional<engine::Pos> door_cell(const engine::PointedThing& pointed);
  // Sets the door's lower node facing `dir` and its upper segment at `pos`; answers the door
  // state (2 for the second door of a double door, hinged on the right, else 0).
  int set_door_nodes(const std::string& item_name, engine::Pos pos, int dir);
  // The door item's placement handler.
  std::optional<engine::ItemStack> place_door(const std::string& item_name, bool locked,
                                              const engine::ItemStack& itemstack,
                                              engine::ObjectRef placer,
                                              const engine::PointedThing& pointed);
  // The node side of the key lock of locked doors and trapdoors.
  std::optional<engine::KeyLockGrant> bind_key(engine::Pos pos, engine::ObjectRef player,
                                               const std::string& newsecret,
                                               const std::string& refusal,
                                               const std::string& lock_description);
  // Converts an older door's lower node at `pos` into the current layout.
  void convert_old_door(const std::string& item_name, engine::Pos pos, const engine::Node& node);
  // Removes the door's upper segment above `pos` (only that segment).
  void remove_hidden_above(engine::Pos pos);
  void play(const std::string& sound, double gain, engine::Pos pos, double range);

  // Parts of register_: the conversion of doors in the older layout, the door item and its
  // recipe (taken out of `def`), and the door nodes' callbacks.
  void register_old_door_conversion(const std::string& name);
  void register_door_item(const std::string& name, DoorDef& def);
  void set_door_behaviour(const std::string& name, DoorDef& def);

  void register_hidden_segment();
  void register_package_doors();
  void register_package_trapdoors();
  void register_package_gates();

  // How far gate collision boxes reach above their cell ("enable_fence_tall"), read at load.
  double fence_extra_ = 0;
};

}  // namespace doors
