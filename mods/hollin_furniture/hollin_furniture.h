#pragma once
// The furniture package: several hundred furniture nodes generated from a colour table and a
// wood table (seats, tables, storage cabinets, kitchen and bathroom fixtures, appliances on
// node timers, switchable lights, curtains, media pieces, a fireplace, garden pieces), two
// tools and their recipes.
//
// load() runs the package's 21 units in a fixed order, one file each (init.cpp lists them).
// A name that two units register keeps the later definition (register_furniture_node).
//
// Shared behaviour lives in this table so that every unit can install it:
// - the seat operations `sit` and `sit_dig`, and the run switch `window_operate`: replaceable
//   members, called through the member when a node uses them (never while registering);
// - the install_* helpers below, which fill a node definition with one of the package's
//   patterns (a seat, dye recolouring, the storage pattern, the state switch);
// - the colour and wood tables and the naming helpers from which the families are generated.

#include <functional>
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

namespace hollin_furniture {

// One row of the furniture colour table. The key also names the row's dye ("dye:" + key),
// its wool ("wool:" + key), its wool image and the recipe colour group ("color_" + key).
struct ColourRow {
  std::string name;          // display name: "Dark Green"
  std::string key;           // "dark_green"
  std::string tint_lamp;     // column A, the table lamps: "green:225"
  std::string tint_kitchen;  // column B, the kitchen families; "" for the grey rows
  std::string tint_stool;    // column C, the stools; "" for the grey rows

  std::string dye() const { return "dye:" + key; }
  std::string wool() const { return "wool:" + key; }
  std::string wool_image() const { return "wool_" + key + ".png"; }
  std::string colour_group() const { return "color_" + key; }
};

// One row of the furniture wood table. The key names the base item ("default:" + key).
struct WoodRow {
  std::string words;  // display words: "Acacia Wood" ("Stone" for cobble)
  std::string key;    // "acacia_wood"
  std::string image;  // "default_acacia_wood.png"

  std::string item() const { return "default:" + key; }
  std::string slab() const { return "stairs:slab_" + key; }
};

// The package's second table: names borrowed from the base package and two texts. The
// package reads none of the eight filled entries itself. Node definitions that name
// WOOD_SOUNDS or STONE_SOUNDS as their sound table get nothing from them: the table never
// holds them, so those nodes keep the engine's default sounds (sound_table()).
struct ModItems {
  std::string IRON_ITEM = "default:steel_ingot";
  std::string COAL_ITEM = "default:coalblock";
  std::string CORAL_SKELETON = "default:coral_skeleton";
  std::string SILVER_SANDSTONE = "default:silver_sandstone";
  std::string INVENTORY = "default:silver_sandstone";
  std::string INFOBOX_CAN = "Trash Can";
  std::string INFOBOX_DUMP = "Dumpster";
  std::string BOXART = "";  // an empty form piece
  std::optional<engine::NodeSounds> WOOD_SOUNDS;
  std::optional<engine::NodeSounds> STONE_SOUNDS;
};

// How a node of the storage pattern keeps items: the slot count of its "storage" list and
// the four pieces of its form, joined in this order without separators.
struct StorageSpec {
  int slots = 24;
  std::string size;                                   // "size [9,10.5]"
  std::string background = "bgcolor[#080808BB;true]";
  std::string storage_list;                           // "list[current_name;storage;0.5,.2;8,3;]"
  std::string player_list;                            // "list[current_player;main;0.5,6.5;8,3;]"
};

// An appliance's open recipe table: input item name to output item name. Any package may
// extend it; neither name needs to be registered.
struct ApplianceRecipes {
  std::map<std::string, std::string, std::less<>> recipes;
  // Stores recipes[input] = output; a later call for the same input replaces the output.
  void register_recipe(const std::string& input, const std::string& output) {
    recipes[input] = output;
  }
};

// ---- tables, fireplace, living-room units, garden pieces, tools and recipes ----

// What register_hedge is given. Both nodes of a hedge share every field.
struct HedgeDef {
  std::string description = "Hedge";
  std::string texture;   // the one image on every face (required)
  std::string material;  // the item the recipe makes the hedge from (required)
  // Unset: snappy 3, flammable 2, leaves 1, hedge 1 (the full-height twin adds
  // not_in_creative_inventory 1 either way).
  std::optional<engine::Groups> groups;
  int light_source = 0;
  // Unset: the base package's leaves sounds.
  std::optional<engine::NodeSounds> sounds;
};

class HollinFurniture final : public engine::Package {
 public:
  explicit HollinFurniture(engine::Server& server);
  std::string_view name() const override { return "hollin_furniture"; }
  void load() override;

  // ---- the package table ----

  // The translation function: the text to show a player (a translation where the game has
  // one, otherwise the text unchanged).
  std::function<std::string(std::string_view text)> S;

  // The borrowed names.
  ModItems moditems;

  // The furniture colour table (fifteen rows, in table order), the thirteen-colour set (the
  // table without Dark Grey and Grey, same order), the furniture wood table (six rows,
  // cobble first), its five wood rows (without cobble), and the kitchen's five woods with
  // the kitchen's own display words ("Wooden", "Acacia", "Jungle", "Pine", "Aspen").
  const std::vector<ColourRow> colours;
  const std::vector<ColourRow> thirteen_colours;
  const std::vector<WoodRow> woods;
  const std::vector<WoodRow> five_woods;
  const std::vector<WoodRow> kitchen_woods;

  // Seats or stands up `clicker` on the seat at `pos` (the node's position, or raised by a
  // seat height): the right-click of every seat.
  std::function<void(engine::Vec3 pos, const engine::Node& node, engine::ObjectRef clicker,
                     const engine::PointedThing& pointed)>
      sit;
  // The digging check of seats: false while a seated player is within 0.1 node of `pos`.
  std::function<bool(engine::Pos pos, engine::ObjectRef digger)> sit_dig;
  // The run switch: sets the unbroken run of `old_state` nodes directly below and above
  // `pos` (at most three each way) to `new_state`, keeping each one's facing; `pos` itself
  // is left alone. A node of the run that holds stored items ends the run unchanged.
  std::function<void(engine::Pos pos, const std::string& old_state,
                     const std::string& new_state)>
      window_operate;
  // Shapes the dining table at `pos` of row `material` and/or its four neighbours into the
  // plain, corner or centre table their places call for (set by the functions unit).
  std::function<void(engine::Pos pos, const std::string& material, bool check_this,
                     bool check_others)>
      check_table;

  // The fireplace's form (built by the formspecs unit).
  std::string fireplace_formspec;
  // The recipe tables of the microwave and the oven (their rows are added by those units).
  ApplianceRecipes microwave;
  ApplianceRecipes oven;

  // ---- naming and registration helpers ----

  // "hollin_furniture:" followed by the node's own name.
  static std::string node_name(std::string_view own);
  // Registers the node `hollin_furniture:<own>`; when the name is registered already (by an
  // earlier unit) the new definition replaces the old one whole, keeping its content id.
  // Returns the stored definition.
  engine::NodeDef& register_furniture_node(std::string_view own, engine::NodeDef def);
  // `image` tinted with a tint code: image + "^[colorize:" + code.
  static std::string tint(std::string_view image, std::string_view code);
  // The sound table a definition names through moditems: the entry when the table holds one,
  // otherwise no sound table of its own (the engine's defaults apply).
  static engine::NodeSounds sound_table(const std::optional<engine::NodeSounds>& entry);
  // The colour row of `key`, or nullptr.
  const ColourRow* find_colour(std::string_view key) const;

  // A furniture node drawn as boxes (the boxes also select and collide): lit by its
  // surroundings, turned by facing when `facing`, no sound table, dropping itself.
  static engine::NodeDef box_node(std::string description, std::vector<engine::TileDef> tiles,
                                  std::vector<engine::Aabb> boxes, engine::Groups groups,
                                  bool facing = true);
  // A furniture node drawn as a mesh, otherwise as box_node.
  static engine::NodeDef mesh_node(std::string description, std::string mesh,
                                   std::vector<engine::TileDef> tiles, engine::Groups groups,
                                   bool facing = true);
  // Makes `def` a sibling shape or state: hidden from the creative inventory, dropping
  // `drop_item` (a full item name).
  static void make_sibling(engine::NodeDef& def, const std::string& drop_item);

  // ---- shared behaviours (functions.cpp) ----

  // A seat: the right-click calls `sit` with the node's position (the wielded stack stays
  // unchanged) and, with `dig_check`, the digging check is `sit_dig`; both reached through
  // the members at call time.
  void install_seat(engine::NodeDef& def, bool dig_check = true);

  // Dye recolouring: punching the node while wielding a dye turns it into the member of the
  // same family (`family_prefix`, a full name prefix such as "hollin_furniture:sofa_l_")
  // in the dye's colour.
  void install_dye_recolouring(engine::NodeDef& def, std::string family_prefix);
  // The recolouring itself: when the puncher wields "dye:" + a colour key and
  // `family_prefix` + key is a registered node, swaps the node to it, keeping its facing and
  // its metadata; the dye stays in hand. True when the node was swapped.
  bool recolour(engine::Pos pos, const engine::Node& node, engine::ObjectRef puncher,
                std::string_view family_prefix);

  // The storage pattern: construction makes "main" (24 slots, never shown) and "storage"
  // (spec.slots) and writes the form once; the node keeps no right-click handler, so the
  // engine shows the stored form; digging is allowed only while "storage" is empty; an
  // explosion drops the stored items with the node instead of losing them.
  void install_storage(engine::NodeDef& def, StorageSpec spec);
  // The form text of a storage node: its four pieces joined.
  static std::string storage_formspec(const StorageSpec& spec);
  // Whether the node at `pos` holds any item in any of its inventory lists.
  bool holds_items(engine::Pos pos) const;

  // The state switch: the right-click sets the node to `target` (a full node name) with the
  // clicked node's two parameter bytes, which resets its metadata; the wielded stack stays.
  void install_state_switch(engine::NodeDef& def, std::string target);
  // Sets the node at `pos` to `target`, carrying over `node`'s parameter bytes: the old
  // state's destruction runs, the metadata is cleared and the new state's construction runs.
  void switch_state(engine::Pos pos, const engine::Node& node, const std::string& target);

  // ---- curtains, smoke detector, room items, media pieces, toys, bathroom and bedroom ----

  // The stereo's song list: a right-click that starts the radio plays "radio_" followed by a
  // name picked at random from it (nothing while the list is empty).
  std::vector<std::string> songs{"static"};
  // Plays `sound` at the node position `pos`, heard up to `max_hear_distance` nodes away;
  // answers its handle.
  int64_t play_sound_at(engine::Pos pos, const std::string& sound, double gain,
                        double max_hear_distance, bool loop);
  // Stops the sound whose handle the node at `pos` keeps in the metadata text `key` and
  // removes the entry; nothing when no handle is stored.
  void stop_stored_sound(engine::Pos pos, std::string_view key);
  // Explosions write their crater in bulk, which runs no destruction handler: this gives a
  // node that keeps a playing sound an explosion callback that removes it through the map
  // (so its destruction handler stops the sound) and otherwise does what the explosion does
  // to a node without one: a flame where the node is flammable, else the node's drops.
  void install_blast_through_destruct(engine::NodeDef& def);

  // ---- tables, fireplace, living-room units, garden pieces, tools and recipes ----

  // Registers the hedge `name` (a full item name), its full-height twin `name` + "_full",
  // and the hedge's recipe: four hedges from two rows of three of the material. A hedge
  // placed on a hedge makes the lower one full height; digging one lowers the hedge below.
  void register_hedge(const std::string& name, HedgeDef def);

 private:
  engine::Translator translator_{"hollin_furniture"};

  // The units, in load order (one file each).
  void load_toaster();
  void load_abm();
  void load_bathroom();
  void load_bedroom();
  void load_kitchen();
  void load_living_room();
  void load_microwave();
  void load_dining_room();
  void load_outside();
  void load_misc();
  void load_oven();
  void load_joyb();
  void load_stereo();
  void load_sofa();
  void load_tv();
  void load_toys();
  void load_tools();
  void load_functions();
  void load_formspecs();
  void load_fridge();
  void load_crafts();

  // Parts of the units.
  void register_kitchen_cabinets();  // kitchen.cpp
  void register_lights();            // misc.cpp
  void register_chairs();            // dining_room.cpp
  void register_soft_seats();        // living_room.cpp: bouncy chairs and footstools
  // ---- curtains, smoke detector and room items (misc.cpp) ----
  void register_curtains();
  void register_smoke_detector();
  void register_room_items();  // barrel, fans, air conditioner, computer, stools, staircase

  // ---- tables, fireplace, living-room units, garden pieces, tools and recipes ----
  void register_tables();          // dining_room.cpp: plain, corner, centre, four-legged
  void register_living_pieces();   // living_room.cpp: coffee and end tables, entertainment
                                   // units, the video recorder
  void register_fireplace();       // living_room.cpp
  void register_outdoor_pieces();  // outside.cpp: birdbath, doorbell, paths, lamp, trampoline
  void check_table_impl(engine::Pos pos, const std::string& material, bool check_this,
                        bool check_others);  // dining_room.cpp
  void burn_fireplace(engine::Pos pos, const engine::Node& node);  // abm.cpp: one interval

  // The seat operations (functions.cpp).
  void sit_impl(engine::Vec3 pos, const engine::Node& node, engine::ObjectRef clicker,
                const engine::PointedThing& pointed);
  bool sit_dig_impl(engine::Pos pos, engine::ObjectRef digger);
  void window_operate_impl(engine::Pos pos, const std::string& old_state,
                           const std::string& new_state);
  // The attachment table entry of the player (false when absent).
  bool is_attached(const std::string& player_name) const;
};

}  // namespace hollin_furniture
