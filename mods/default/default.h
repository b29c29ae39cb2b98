#pragma once
// The base package: terrain, plants, liquids, trees, tools, craft items, recipes, furnace,
// chests, torches, books, building nodes, natural processes and world-generation
// registrations, and the helpers every other package uses.
//
// Each part of the package lives in its own file and keeps its members in its own section
// below; load() runs the parts in the package's fixed order.

#include <functional>
#include <memory>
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
#include "mods/player_api/player_api.h"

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
  // The player-model package's registry, attachment table and model functions under their
  // older names: the very same objects, joined at load when that package is loaded (nullptr
  // and empty otherwise).
  std::map<std::string, player_api::ModelDef, std::less<>>* registered_player_models = nullptr;
  std::map<std::string, bool, std::less<>>* player_attached = nullptr;
  std::function<void(const std::string&, player_api::ModelDef)> player_register_model;
  std::function<player_api::Appearance*(engine::ObjectRef)> player_get_animation;
  std::function<void(engine::ObjectRef, const std::string&)> player_set_model;
  std::function<void(engine::ObjectRef, std::optional<std::vector<std::string>>)>
      player_set_textures;
  std::function<void(engine::ObjectRef, const std::string&, std::optional<double>)>
      player_set_animation;

  // ---- trees and leaf decay (trees.cpp) ----
  // What register_leafdecay wires together: a node of `leaves` (fruit too) decays once no
  // node of `trunks` stands within `radius` of it. All three are required.
  struct LeafDecayDef {
    std::vector<std::string> trunks;
    std::vector<std::string> leaves;
    std::optional<int> radius;
  };

  // The functions below that are std::function members are replaceable: every caller goes
  // through the member at the moment of the call.

  // Whether the sapling at `pos` may grow now: soil below and light 13 or more.
  std::function<bool(engine::Pos pos)> can_grow;
  // The saplings' timer handler: grows the sapling at `pos` by its kind and the map
  // generator, or tries again in 300 s when it cannot grow yet.
  std::function<void(engine::Pos pos)> grow_sapling;
  // The node-by-node builders used under the "v6" map generator.
  std::function<void(engine::Pos pos, bool is_apple_tree)> grow_tree;
  std::function<void(engine::Pos pos)> grow_jungle_tree;
  std::function<void(engine::Pos pos, bool snow)> grow_pine_tree;
  // The schematic growers: each places its shape from the package's "schematics" folder
  // around `pos`, into free space only (the sapling's own cell is replaced).
  std::function<void(engine::Pos pos)> grow_new_apple_tree;
  std::function<void(engine::Pos pos)> grow_new_jungle_tree;
  std::function<void(engine::Pos pos)> grow_new_emergent_jungle_tree;
  std::function<void(engine::Pos pos)> grow_new_pine_tree;
  std::function<void(engine::Pos pos)> grow_new_snowy_pine_tree;
  std::function<void(engine::Pos pos)> grow_new_acacia_tree;
  std::function<void(engine::Pos pos)> grow_new_aspen_tree;
  std::function<void(engine::Pos pos)> grow_bush;
  std::function<void(engine::Pos pos)> grow_blueberry_bush;
  std::function<void(engine::Pos pos)> grow_acacia_bush;
  std::function<void(engine::Pos pos)> grow_pine_bush;
  std::function<void(engine::Pos pos)> grow_large_cactus;
  // Places the sapling `sapling_name` for a player, refusing a place where its future tree
  // (the box `minp_relative` .. `maxp_relative` around it, tested every `interval` nodes)
  // would reach into protection, or where no walkable node holds it. Answers the stack left.
  engine::ItemStack sapling_on_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                     const engine::PointedThing& pointed,
                                     const std::string& sapling_name, engine::Pos minp_relative,
                                     engine::Pos maxp_relative, int interval);
  // The leaves' after-place callback: marks leaves a player placed (second parameter 1).
  std::function<void(engine::Pos pos, engine::ObjectRef placer, engine::ItemStack& itemstack,
                     const engine::PointedThing& pointed)>
      after_place_leaves;
  // Wires decay between a set of trunks and a set of leaves: a removed trunk starts the
  // timers of the natural leaves near it. Throws engine::RegistrationError for a definition
  // that lacks a part.
  void register_leafdecay(const LeafDecayDef& def);

  // ---- natural processes (processes.cpp) ----
  // Lava beside water or ice: a source becomes obsidian, flowing lava stone.
  std::function<void(engine::Pos pos, const engine::Node& node)> cool_lava;
  // Grows the cactus or papyrus column standing at `pos` by one node; true when it grew.
  std::function<bool(engine::Pos pos, const engine::Node& node)> grow_cactus;
  std::function<bool(engine::Pos pos, const engine::Node& node)> grow_papyrus;

 private:
  // Growth state: the schematics read so far and the decay particles' gravity.
  struct TreeState;
  std::shared_ptr<TreeState> trees_;
  void register_natural_processes();  // processes.cpp, run where the functions part ends
  void register_tree_leafdecay();     // trees.cpp, run after the tree nodes are registered
  void set_tree_growers();            // trees.cpp: the growth test, dispatcher and growers
  // Places a growth schematic with its minimum corner at pos + offset.
  void place_growth_schematic(engine::Pos pos, const std::string& file, engine::Pos offset,
                              bool random_rotation);

 public:
  // ---- nodes (nodes_*.cpp) ----
  // The rooted corals' placement handler: plants the wielded coral onto a coral skeleton
  // that has a water source in front of the pointed face.
  engine::ItemStack coral_on_place(engine::ItemStack itemstack, engine::ObjectRef placer,
                                   const engine::PointedThing& pointed);
  // A fence or fence rail: its texture, the item its recipe uses, and node fields that win
  // over the defaults (a field still holding the node definition's own default counts as not
  // given).
  struct FenceDef : engine::NodeDef {
    std::string texture;
    std::string material;
  };
  // A mese post light: the wood texture of its post, the planks its recipe uses, and node
  // fields that win over the defaults (as for fences).
  struct MesepostDef : engine::NodeDef {
    std::string texture;
    std::string material;
  };
  // Registers the fence `name` (in the group "fence", connecting to fences, walls, planks and
  // trunks) and its recipe.
  void register_fence(const std::string& name, FenceDef def);
  // Registers the fence rail `name` (in the group "fence", connecting to fences and walls)
  // and its recipe.
  void register_fence_rail(const std::string& name, FenceDef def);
  // Registers the mese post light `name` and its recipe.
  void register_mesepost(const std::string& name, MesepostDef def);

  // ---- chests (chests.cpp) ----
  // A chest kind: node fields plus the lid sounds and whether it is locked.
  struct ChestDef : engine::NodeDef {
    std::string sound_open, sound_close;
    bool protected_ = false;  // a locked chest (`protected` is a C++ keyword)
  };
  // The `chest` table: chest registration, the chest form, the lid and the open chests.
  class ChestTable {
   public:
    explicit ChestTable(Default& base) : base_(base) {}
    // Who has which chest open, by player name.
    struct OpenChest {
      engine::Pos pos;
      std::string sound;  // played when the lid closes
      std::string swap;   // the closed sibling's name
    };
    // Registers the closed chest `prefixed_name` (a leading ":" registers under another
    // prefix) and its open sibling `prefixed_name` + "_open"; `def` is copied.
    void register_chest(const std::string& prefixed_name, const ChestDef& def);
    // The form of the chest at `pos`: its "main" list over the player's.
    std::string get_chest_formspec(engine::Pos pos) const;
    // True when the node above `pos` keeps the lid from opening.
    bool chest_lid_obstructed(engine::Pos pos) const;
    // Closes the lid of the chest `player_name` has open, once nobody else has it open.
    void chest_lid_close(const std::string& player_name);
    std::map<std::string, OpenChest, std::less<>> open_chests;

   private:
    // The right-click of a chest: the lid opens and the form is shown.
    void open(engine::Pos pos, const engine::Node& node, engine::ObjectRef clicker,
              const std::string& sound_open, const std::string& sound_close,
              const std::string& plain_name);
    Default& base_;
  };
  ChestTable chest{*this};
  // The older name of chest.register_chest.
  void register_chest(const std::string& prefixed_name, const ChestDef& def);

  // ---- furnace (furnace.cpp) ----
  // The form of a burning furnace: the flame filled to `fuel_percent`, the arrow to
  // `item_percent`.
  static std::string get_furnace_active_formspec(int fuel_percent, int item_percent);
  // The form of an idle furnace.
  static std::string get_furnace_inactive_formspec();

 private:
  // The furnace's timer handler: consumes `elapsed` seconds of cooking and burning; true
  // keeps the timer running.
  bool furnace_node_timer(engine::Pos pos, double elapsed);
  // Fades out the burning sounds of the furnace at `pos` and forgets them.
  void stop_furnace_sound(engine::Pos pos);
  // Per furnace, the handles of its burning sounds still playing, oldest first (at most 3).
  std::map<engine::Pos, std::vector<int64_t>> furnace_fire_sounds_;

 public:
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
  // The ores of the "v6" generator: blobs, then scattered minerals, in registration order.
  void register_mgv6_ores();
  // The ores of every other generator: strata, blobs, then scattered minerals. The strata
  // and the dirt blobs name biomes, so this runs after register_biomes.
  void register_ores();
  // The 43 biomes of every generator but "v6".
  void register_biomes();
  // The decorations of the "v6" generator (papyrus, cacti, grasses, dry shrubs).
  void register_mgv6_decorations();
  // The decorations of every other generator; the emergent jungle tree only when the
  // map generator's "chunksize" is 5 or more.
  void register_decorations();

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

  // ---- frame state and shared pieces (functions.cpp) ----
  // The secret a key carries: its "secret" field, else the one in its older single-text
  // metadata (read as bounded JSON); "" when it has neither.
  static std::string key_secret(const engine::ItemStack& key);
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
