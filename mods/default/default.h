#pragma once
// The base package: terrain, plants, liquids, trees, tools, craft items, recipes, furnace,
// chests, torches, books, building nodes, natural processes and world-generation
// registrations, and the helpers every other package uses.
//
// Each part of the package lives in its own file and keeps its members in its own section
// below; load() runs the parts in the package's fixed order.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/content/node_def.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace default_ {

// Who performs an action written to the action log: a player, an entity, or another
// package's object acting as a player.
struct LogActor {
  // The name the object reports as its player name ("" for entities).
  std::string name;
  bool is_player = false;
  // The object's fake-player mark: false when it has none, true, or a text saying what acts
  // (a pipe, a machine); a text is shown in the log line.
  std::variant<bool, std::string> is_fake_player = false;

  LogActor() = default;
  // The actor for a player or entity handle (an invalid handle acts as a nameless non-player).
  LogActor(engine::ObjectRef object);
};

// One piece of an action-log line: a text, a number, a position, or absent (the pieces end
// at the first absent one).
class LogPiece {
 public:
  LogPiece(std::nullopt_t) {}
  LogPiece(const char* text) : text_(text ? text : ""), present_(text != nullptr) {}
  LogPiece(std::string_view text) : text_(text), present_(true) {}
  LogPiece(const std::string& text) : text_(text), present_(true) {}
  // Positions are written "(x,y,z)".
  LogPiece(engine::Pos pos);
  LogPiece(engine::Vec3 pos);
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      LogPiece(T number)
      : text_(engine::format_number(double(number))), present_(true) {}

  bool present() const { return present_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool present_ = false;
};

class Default final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "default"; }
  void load() override;

  // ---- frame and shared helpers (init.cpp, functions.cpp) ----
  static constexpr int LIGHT_MAX = 14;
  // The package's translator: every player-facing text of the package goes through it.
  engine::Translator get_translator{"default"};

  // Form text of eight "gui_hb_bg.png" backdrops for the hotbar row starting at (x, y).
  static std::string get_hotbar_bg(double x, double y);
  // The old survival inventory form, built at load (kept for older packages).
  std::string gui_survival_form;

  // The sound-table family: each fills the entries the caller left absent and returns the
  // same table; the caller's entries always win. Material helpers end with the base helper.
  static engine::NodeSounds node_sound_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_stone_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_dirt_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_sand_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_gravel_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_wood_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_leaves_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_glass_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_ice_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_metal_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_water_defaults(engine::NodeSounds table = {});
  static engine::NodeSounds node_sound_snow_defaults(engine::NodeSounds table = {});

  // Appends every non-empty stack of the node's list `inventory` to `drops`, in slot order.
  void get_inventory_drops(engine::Pos pos, std::string_view inventory,
                           std::vector<engine::ItemStack>& drops);
  // After-dig helper: digs the nodes of the same kind stacked on `pos` for the digger,
  // bottom-up through the engine's dig, as a loop (a column of any height is safe).
  void dig_up(engine::Pos pos, const engine::Node& node, engine::ObjectRef digger);
  // Writes one "action" line: the actor's name, then the pieces.
  void log_player_action(const LogActor& actor, const std::vector<LogPiece>& pieces);
  // Sets the node's after-move/put/take callbacks to log the action with `name` as the noun.
  void set_inventory_action_loggers(engine::NodeDef& def, const std::string& name);
  // Whether the player may use an owned, key-lockable node.
  bool can_interact_with_node(engine::ObjectRef player, engine::Pos pos);
  // A shapeless craft of `ingredient` and `result` giving a `result` that copies the grid's
  // `result` item's metadata; the copied item stays in the grid.
  void register_craft_metadata_copy(const std::string& ingredient, const std::string& result);

  // ---- legacy names (legacy.cpp) ----
  // Deprecated: reports its use in the log; the node's definition is left as it is.
  void register_falling_node(const std::string& nodename, const std::string& texture);
  // Turns the node at `pos` into a falling node (`nodename` is not used).
  void spawn_falling_node(engine::Pos pos, const std::string& nodename);
  // The old misspelt name of gui_survival_form (the same text).
  std::string gui_suvival_form;
  // Empty form pieces, so that forms built by joining them still work.
  std::string gui_bg, gui_bg_img, gui_slots;
  // Deprecated: the engine's area-protection query (the first protected position found).
  std::optional<engine::Pos> intersects_protection(engine::Pos minp, engine::Pos maxp,
                                                   const std::string& player_name, int interval);
  // Read from the water and lava source definitions at load. Node definitions carry no
  // alpha value, so WATER_ALPHA stays unset.
  std::optional<int> WATER_ALPHA;
  int WATER_VISC = 0;
  int LAVA_VISC = 0;

  // ---- trees and leaf decay (trees.cpp) ----

  // ---- nodes (nodes_*.cpp) ----

  // ---- chests (chests.cpp) ----

  // ---- furnace (furnace.cpp) ----

  // ---- torches (torch.cpp) and the burning dropped item (item_entity.cpp) ----

  // ---- tools (tools.cpp), craft items and books (craftitems.cpp), recipes (crafting.cpp) ----
  // The use callback of both book items: shows `user` the book form "default:book" (Write for
  // an unwritten book, Read for another player's, the tabs for the owner) and answers the
  // stack, converted when it held legacy book data.
  engine::ItemStack book_on_use(engine::ItemStack itemstack, engine::ObjectRef user);
  // Per player with a book form open: the hand slot (0-based) of the book the form belongs
  // to. Set by every use and page turn, dropped when the player leaves.
  struct BookWriter {
    int wield_index = 0;
  };
  std::map<std::string, BookWriter, std::less<>> book_writers;
  // The tab (1 Write, 2 Read) last chosen in any owner's book form: one value for the whole
  // server, unset (counting as 1) until the first switch.
  std::optional<int> tab_number;

  // ---- world generation (mapgen.cpp) and aliases (aliases.cpp) ----

 private:
  // The package's parts, in load order.
  void load_functions();
  void load_trees();
  void load_nodes();
  void load_chests();
  void load_furnace();
  void load_torch();
  void load_tools();
  void load_item_entity();
  void load_craftitems();
  void load_crafting();
  void load_mapgen();
  void load_aliases();
  void load_legacy();

  // The node groups of the `nodes` part (nodes.cpp runs them in this order).
  void register_stone_nodes();     // nodes_stone.cpp: stone, soils, sands, ores, blocks
  void register_liquid_nodes();    // nodes_liquids.cpp
  void register_tree_nodes();      // nodes_trees.cpp: trunks, wood, leaves, saplings, bushes
  void register_plant_nodes();     // nodes_plants.cpp: cactus, papyrus, grasses
  void register_coral_nodes();     // nodes_coral.cpp: kelp and corals
  void register_building_nodes();  // nodes_building.cpp: bookshelf, signs, fences, glass ...

  // ---- frame state (functions.cpp) ----
  // "log_non_player_actions", read once at load.
  bool log_non_player_actions_ = false;
  // The column dig_up is working through: the node it is digging now, and whether that
  // node's after-dig callback asked for the next one.
  struct DigUpColumn {
    bool active = false;
    std::string name;
    engine::Pos current;
    bool go_on = false;
  };
  DigUpColumn dig_up_;
};

}  // namespace default_
