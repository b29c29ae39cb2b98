#pragma once
// The world-editing core and the one package table of the whole editing family.
//
// The five editing packages (blockwright, blockwright_commands, blockwright_brush,
// blockwright_gui, blockwright_shortcommands) share this table: the others reach it with
// `server().package<blockwright::Blockwright>()` and read or fill its members. The core owns
// the library operations below; every operation
//   - takes the region as two corners in any order and sorts copies of them,
//   - does its work within the one call (stacking alone spreads over server steps),
//   - returns the count of nodes it handled (plus the new corners where the region changes),
//   - checks no privilege, protection or size: its callers do (the command framework and its
//     confirmation step). Sizes the callers take from players must be bounded by them.
// Bulk work goes through the engine's voxel manipulator on content ids; work that must carry
// node metadata, or that sets or swaps single nodes, goes node by node through the live map.
//
// Errors with the core's fixed texts ("Axis must be x, y, or z!", "Only 90 degree increments
// are supported!") are thrown as blockwright::Error. A region whose corners, once moved or
// grown, leave the 32-bit position range throws std::out_of_range; a box too large for one
// voxel manipulator throws the engine's std::length_error.
//
// The code runner (`lua` and `luatransform`: running text in the engine's script language as
// a chunk, or as a function of `pos` over every node of a region) lives with the commands
// that use it, in `blockwright_commands` (it links the script language; this core does not).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/value.h"
#include "engine/objects/object_ref.h"
#include "engine/server/chat_commands.h"
#include "engine/server/package.h"
#include "engine/world/node_meta.h"
#include "engine/world/voxel_area.h"

namespace engine {
class VoxelManip;
}

namespace blockwright {

using engine::Pos;

struct DeferredJob;  // a running stack (manipulations.cpp)
struct SelfCheck;    // the self-check run (test.cpp)
struct SelfCheckDeleter {
  void operator()(SelfCheck* p) const;
};

// An error the core raises with one of its fixed texts.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A count with the region's corners after the operation (stretch, transpose, rotate).
struct RegionResult {
  int64_t count = 0;
  Pos pos1, pos2;
};

// A voxel manipulator that has read a box, and the area it loaded (block-aligned, at least
// the box asked for). Entry numbers: area.index(p); strides area.ystride(), area.zstride().
struct Manip {
  std::unique_ptr<engine::VoxelManip> vm;
  engine::VoxelArea area;

  Manip();
  Manip(Manip&&) noexcept;
  Manip& operator=(Manip&&) noexcept;
  ~Manip();
};

// Bulk access for the fill, copy and shape operations: read a box, work on its buffers,
// write it back. A position whose content entry holds "ignore" is left unchanged by the write.
class ManipHelpers {
 public:
  explicit ManipHelpers(engine::Server& server) : server_(server) {}

  // A content buffer for the area with every entry "ignore".
  std::vector<engine::ContentId> get_empty_data(const engine::VoxelArea& area) const;
  // Reads the box between the corners (either order).
  Manip init(Pos pos1, Pos pos2) const;
  // init of pos - radius .. pos + radius on every axis.
  Manip init_radius(Pos pos, int32_t radius) const;
  // init_axis_radius_length with the length equal to the radius.
  Manip init_axis_radius(Pos base_pos, std::string_view axis, int32_t radius) const;
  // init of the box running along `axis` from base_pos to base_pos + length and across the
  // two other axes from base_pos - radius to base_pos + radius (negative values give
  // reversed corners, which init accepts).
  Manip init_axis_radius_length(Pos base_pos, std::string_view axis, int32_t radius,
                                int32_t length) const;
  // Stores `data` (when given) as the content buffer, writes the manipulator back and brings
  // the lighting of what changed up to date.
  void finish(Manip& manip, std::vector<engine::ContentId>* data) const;

 private:
  engine::Server& server_;
};

// One node of a region text: its offset from the saved box's minimum corner, name, params
// and metadata (absent when the node had none).
struct RegionEntry {
  int32_t x = 0, y = 0, z = 0;
  std::string name;
  uint8_t param1 = 0, param2 = 0;
  std::optional<engine::NodeMetaTable> meta;
};

// The region text of a box and the number of node entries in it.
struct SerializeResult {
  std::string text;
  int64_t count = 0;
};

// A recognised region text: its version, the header's extra fields (absent for the forms
// without a header) and the content after the header.
struct RegionHeader {
  int64_t version = 0;
  std::optional<std::vector<std::string>> extra_fields;
  std::string content;
};

// The box that a region text's entries fill at an origin, and the number of entries.
struct Allocation {
  Pos min, max;
  int64_t count = 0;
};

// How reading a region file went.
enum class RegionFileStatus {
  Ok,
  CannotOpen,      // not a plain file, or it does not open
  TooLarge,        // an older form, read whole, larger than MAX_WHOLE_REGION_TEXT
  Invalid,         // not a region text, or version 0
  TooNew,          // a version above LATEST_SERIALIZATION_VERSION
  Unreadable,      // a recognised text whose content cannot be read
  ReadError,       // the file failed while being read
  RegionTooLarge,  // loading it would bring more map blocks into memory than allowed
};

// What reading a region file gave.
struct RegionFileResult {
  RegionFileStatus status = RegionFileStatus::Ok;
  uintmax_t file_size = 0;  // bytes
  int64_t entries = 0;      // entries read
  int64_t skipped = 0;      // entries that could not be read
  int64_t placed = 0;       // nodes written (deserialize_file)
  std::optional<Allocation> box;  // allocate_file: absent when no entry was read
  int64_t nodes = 0;        // RegionTooLarge: the nodes of the map blocks it needs at least
  int64_t max_nodes = 0;    // RegionTooLarge: the most allowed
};

// The answer of the selection arithmetic: success, or failure with its text.
struct CuboidResult {
  bool ok = true;
  std::string error;
};

// An axis text and a sign (1 or -1).
struct AxisSign {
  std::string axis;
  int sign = 1;
  bool operator==(const AxisSign&) const = default;
};

// ---- The command framework's records (the registry is filled by blockwright_commands) ----

// What a command's parse step answers. `values` is a list (engine::Value::table()) handed
// unchanged to nodes_needed and func; on failure `error` is the text to send, or absent for
// "invalid usage".
struct ParseResult {
  bool ok = false;
  engine::Value values = engine::Value::table();
  std::optional<std::string> error;
};

// What a command's func answers: an optional success flag and an optional message, which
// the dispatcher sends unchanged (without the family's prefix).
struct CommandResult {
  std::optional<bool> ok;
  std::optional<std::string> message;
};

// A registered editing command.
struct CommandDef {
  engine::PrivSet privs;              // privileges needed (may be empty)
  std::optional<std::string> params;  // parameter summary for help; "" = no parameters
  std::string description;            // one line for help ("" = none)
  int require_pos = 0;                // 0 none, 1 position 1, 2 both
  std::function<ParseResult(const std::string& param)> parse;
  // How many nodes the command may change; present = behind the confirmation gate.
  std::function<int64_t(const std::string& name, const engine::Value& values)> nodes_needed;
  std::function<CommandResult(const std::string& name, const engine::Value& values)> func;

  // The nodes of the map area the work reads at once (whole map blocks); present = a count
  // beyond the voxel manipulator's limit is refused before the gate, with the limit.
  std::function<int64_t(const std::string& name, const engine::Value& values)> nodes_loaded;
};

// One node probability of an engine schematic being prepared.
struct ProbEntry {
  Pos pos;
  double prob = 0;
};

class Blockwright final : public engine::Package {
 public:
  explicit Blockwright(engine::Server& server);
  ~Blockwright() override;
  std::string_view name() const override { return "blockwright"; }
  // Sets the version text, registers the placeholder node and the default message channel.
  void load() override;

  // ==== Frame ====
  std::string version_string = "1.3";
  static constexpr int LATEST_SERIALIZATION_VERSION = 5;
  // The node that stands in for a hidden node, and the metadata key holding its real name.
  static constexpr std::string_view PLACEHOLDER = "blockwright:placeholder";
  static constexpr std::string_view PLACEHOLDER_KEY = "blockwright_placeholder";

  // ==== Per-player tables (player name -> value; kept for the whole run, never stored) ====
  // Written by the selection commands, the wand, the brush and the region arithmetic.
  std::map<std::string, Pos, std::less<>> pos1, pos2;
  // Punch-selection mode: "pos1", "pos1only", "pos2" or "prob"; absent = none.
  std::map<std::string, std::string, std::less<>> set_pos;
  // Players with node inspection on.
  std::set<std::string, std::less<>> inspect;
  // The node last punched during probability entry, and each player's probability list.
  std::map<std::string, Pos, std::less<>> prob_pos;
  std::map<std::string, std::vector<ProbEntry>, std::less<>> prob_list;
  // Marker entities (blockwright_commands): position 1, position 2 and the plane markers.
  std::map<std::string, engine::ObjectRef, std::less<>> marker1, marker2;
  std::map<std::string, std::vector<engine::ObjectRef>, std::less<>> marker_region;

  // ==== Messages ====
  // Sends "Blockwright -!- " and the message to the player. Replaceable: callers call it
  // through this member at the moment of use (the brush swaps it for the length of one use).
  std::function<void(const std::string& name, const std::string& message)> player_notify;

  // ==== Command framework (filled by blockwright_commands) ====
  // Command name (as typed after the two slashes) -> definition; an alias is a second key
  // for the very same record. Ordered, so walks are in byte order of the names.
  std::map<std::string, std::shared_ptr<CommandDef>, std::less<>> registered_commands;
  // Registers one command (empty until blockwright_commands has loaded).
  std::function<void(const std::string& name, CommandDef def)> register_command;
  // Gives the registered command `target` the second name `alias` (blockwright_shortcommands).
  std::function<void(const std::string& alias, const std::string& target)> alias_command;
  // Marker redraws (blockwright_commands); empty until it has loaded.
  std::function<void(const std::string& name, bool region_too)> mark_pos1, mark_pos2;
  std::function<void(const std::string& name)> mark_region, marker_update;

  // ==== Typed names, facing, file names ====
  // A registered node name for what a player typed (alias, short name, description), or
  // nothing.
  std::optional<std::string> normalize_nodename(std::string_view text);
  // The axis the player looks along most nearly ("x", "y", "z") and its sign; ties go to z
  // before the others and to y before x.
  AxisSign player_axis(const std::string& name) const;
  // The text without the engine's colour and translation markers.
  static std::string strip_escapes(std::string_view text);
  // Whether a name may name a file of the schematic folder: at least one character, only
  // ASCII letters and digits, white space and ^&'{}[],$=!-#()%.+~_@ (no slash, no backslash).
  static bool check_filename(std::string_view name);

  // ==== Regions and bulk access ====
  // Per axis the smaller component in the first, the larger in the second.
  static std::pair<Pos, Pos> sort_pos(Pos a, Pos b);
  // The node count of the region (64-bit, saturated at INT64_MAX).
  static int64_t volume(Pos a, Pos b);
  // The first and second other axis: "x" -> y, z; "y" -> x, z; "z" -> x, y.
  static std::pair<std::string, std::string> get_axis_others(std::string_view axis);
  // Loads every map block of the box into memory for the per-node work that follows.
  void keep_loaded(Pos a, Pos b);
  ManipHelpers manip_helpers;

  // ==== Filling and replacing (node names must be registered; others throw Error) ====
  // Fills the region with the node; answers the volume.
  int64_t set(Pos a, Pos b, std::string_view node_name);
  // Fills the region with nodes drawn uniformly from the list, one draw per node in buffer
  // order; an empty list changes nothing and answers 0.
  int64_t set(Pos a, Pos b, const std::vector<std::string>& node_names);
  // Sets the second parameter (clamped to 0..255) of every node; answers the volume.
  int64_t set_param2(Pos a, Pos b, int param2);
  // Replaces the search node by the replacement (with `inverse`, every other node); answers
  // the positions changed. Positions outside the loaded world are never counted.
  int64_t replace(Pos a, Pos b, std::string_view search_node, std::string_view replace_node,
                  bool inverse = false);
  // Clears the metadata of every position that has some; answers how many.
  int64_t delete_meta(Pos a, Pos b);
  // Recomputes the lighting of the region; answers the volume.
  int64_t fixlight(Pos a, Pos b);
  // Removes every object in the region but players and the family's own entities
  // ("blockwright:" names); answers how many.
  int64_t clear_objects(Pos a, Pos b);

  // ==== Copying, moving and stacking ====
  // Copies the region (nodes, params, metadata) by the offset; answers the volume.
  int64_t copy2(Pos a, Pos b, Pos off, bool meta_backwards = false);
  // Copies along an axis by `amount` (negative: the lower direction).
  int64_t copy(Pos a, Pos b, std::string_view axis, int32_t amount);
  // Copies, then clears (air, no metadata) what the copy did not cover.
  int64_t move(Pos a, Pos b, std::string_view axis, int32_t amount);
  // |count| copies beside the region along the axis, in time-bounded batches (about one
  // server step of work per server step); `finished` runs once after the last copy, possibly
  // before this returns. Answers volume * |count|.
  int64_t stack(Pos a, Pos b, std::string_view axis, int32_t count,
                std::function<void()> finished = {});
  // `amount` copies at direction, 2 * direction, ...; a negative amount makes none.
  int64_t stack2(Pos a, Pos b, Pos direction, int32_t amount,
                 std::function<void()> finished = {});

  // ==== Stretching, transposing, flipping, rotating, orienting ====
  // Scales the region by whole factors (1 or more; others throw Error) from its lower corner.
  RegionResult stretch(Pos a, Pos b, int32_t stretch_x, int32_t stretch_y, int32_t stretch_z);
  // Exchanges two axes of the region.
  RegionResult transpose(Pos a, Pos b, std::string_view axis1, std::string_view axis2);
  // Mirrors the region along the axis; answers the half it walked.
  int64_t flip(Pos a, Pos b, std::string_view axis);
  // Turns the region by a multiple of 90 degrees around the axis.
  RegionResult rotate(Pos a, Pos b, std::string_view axis, int angle);
  // Turns the facing of wall-mounted and facing nodes by a multiple of 90 degrees around y.
  int64_t orient(Pos a, Pos b, int angle);

  // ==== Shapes (each answers the positions assigned) ====
  int64_t cube(Pos pos, int32_t width, int32_t height, int32_t length, std::string_view node_name,
               bool hollow = false);
  int64_t sphere(Pos pos, int32_t radius, std::string_view node_name, bool hollow = false);
  // A negative radius makes a bowl below the centre.
  int64_t dome(Pos pos, int32_t radius, std::string_view node_name, bool hollow = false);
  // A cylinder or cone from radius1 at the base to radius2; a negative length runs toward
  // the lower direction of the axis.
  int64_t cylinder(Pos pos, std::string_view axis, int32_t length, int32_t radius1,
                   int32_t radius2, std::string_view node_name, bool hollow = false);
  // The older form: both radii `radius`.
  int64_t cylinder(Pos pos, std::string_view axis, int32_t length, int32_t radius,
                   std::string_view node_name, bool hollow = false);
  // A negative height points toward the lower direction of the axis.
  int64_t pyramid(Pos pos, std::string_view axis, int32_t height, std::string_view node_name,
                  bool hollow = false);
  // A square spiral of walls `height` high with `spacer` free nodes between them.
  int64_t spiral(Pos pos, int32_t length, int32_t height, int32_t spacer,
                 std::string_view node_name);

  // ==== Hiding and highlighting ====
  // Hides every node but air; answers the volume.
  int64_t hide(Pos a, Pos b);
  // Hides the nodes of one name; answers how many.
  int64_t suppress(Pos a, Pos b, std::string_view node_name);
  // Hides everything but the nodes of one name (air included); answers how many there are.
  int64_t highlight(Pos a, Pos b, std::string_view node_name);
  // Brings back every hidden node; answers how many were restored.
  int64_t restore(Pos a, Pos b);

  // ==== Region text ====
  // The version-5 region text of the box and its entry count.
  SerializeResult serialize(Pos a, Pos b);
  // The version, header fields and content of a region text; nothing when not recognised.
  static std::optional<RegionHeader> read_header(std::string_view text);
  // The box the text's entries fill at the origin; nothing when unreadable or empty.
  std::optional<Allocation> allocate(Pos origin, std::string_view text);
  // The box of an already read, non-empty entry list at the origin; nothing when it leaves
  // the 32-bit position range.
  static std::optional<Allocation> allocate_with_nodes(Pos origin,
                                                       const std::vector<RegionEntry>& entries);
  // Writes the text's nodes at the origin; the number of nodes placed (0 for an empty
  // region), nothing (and nothing written) when unreadable or too large to load.
  std::optional<int64_t> deserialize(Pos origin, std::string_view text);
  // The entries of a region text of any version, in version-5 form, without those that
  // cannot be read (their number is logged); nothing when the text as a whole is unreadable.
  // Holds every entry at once: for small texts (region files go through the file forms).
  std::optional<std::vector<RegionEntry>> load_schematic(std::string_view text);

  // ==== Region files, read and written piece by piece ====
  // Older forms of region text (versions 1 to 3 and texts without a header) are read whole,
  // up to this many bytes; versions 4 and 5 with a header are read in pieces, of any size.
  static constexpr uintmax_t MAX_WHOLE_REGION_TEXT = uintmax_t(256) << 20;
  // Writes the version-5 region text of the box into the file (a new file put in place once
  // it is complete; a failed write leaves an earlier file as it was); the entry count, or
  // nothing when the file cannot be written.
  std::optional<int64_t> save_region_file(Pos a, Pos b, const std::filesystem::path& path);
  // The box the file's entries fill at the origin (RegionFileResult::box).
  RegionFileResult allocate_file(Pos origin, const std::filesystem::path& path);
  // Writes the file's nodes at the origin (RegionFileResult::placed). Nothing is written
  // unless the status is Ok (or ReadError for a file that fails while being written out).
  RegionFileResult deserialize_file(Pos origin, const std::filesystem::path& path);

  // ==== Region arithmetic on a player's selection (corners are never sorted here) ====
  // Moves both corners outward by `amount` on every axis (inward when negative).
  CuboidResult cuboid_volumetric_expand(const std::string& name, int32_t amount);
  // Moves the side facing `direction` (1 or -1) along the axis outward by `amount`.
  CuboidResult cuboid_linear_expand(const std::string& name, std::string_view axis,
                                    int direction, int32_t amount);
  // Adds `amount` to both corners on the axis.
  CuboidResult cuboid_shift(const std::string& name, std::string_view axis, int32_t amount);
  // Adds the offset to corner 1 or 2; false for another marker number or an unset corner.
  bool marker_move(const std::string& name, int marker, Pos offset);
  // Per corner, per axis, the sign that moves it outward; nothing when a corner is absent.
  static std::optional<std::pair<Pos, Pos>> get_expansion_directions(std::optional<Pos> p1,
                                                                     std::optional<Pos> p2);
  // 1 when the player is strictly nearer to position 1 than to position 2, else 2.
  int marker_get_closest_to_player(const std::string& name) const;
  // The corner lying farther in the direction along the axis (2 on a tie); nothing for a bad
  // direction or axis, or an unset corner.
  std::optional<int> marker_get_closest_to_axis(const std::string& name, std::string_view axis,
                                                int direction) const;
  // The axis and sign of a relative direction word (up, down, front, back, left, right) for
  // where the player looks; nothing for other words and for front/back/left/right while
  // the player looks along y.
  std::optional<AxisSign> translate_direction(const std::string& name, std::string_view word) const;

  // ==== Older names (each but the first two logs a "deprecated" line at every call) ====
  std::optional<Allocation> allocate_old(Pos origin, std::string_view text);
  std::optional<int64_t> deserialize_old(Pos origin, std::string_view text);
  // Writes the region text of the box to the file at `filename`, a full path that must name
  // a file directly in the world's "schems" folder by a name metaload takes; 0 when it is
  // elsewhere or cannot be written, else the node count.
  int64_t metasave(Pos a, Pos b, const std::string& filename);
  // Reads "schems/<filename>.bwrm" of the world folder (a bare name passing check_filename)
  // and writes it at the origin; 0 when it cannot be opened.
  std::optional<int64_t> metaload(Pos origin, const std::string& filename);
  RegionResult scale(Pos a, Pos b, int32_t factor);
  // The version of a region text; 0 when not recognised or newer than this library.
  int64_t valueversion(std::string_view value);
  int64_t replaceinverse(Pos a, Pos b, std::string_view search_node, std::string_view replace_node);
  int64_t clearobjects(Pos a, Pos b);
  int64_t hollow_sphere(Pos pos, int32_t radius, std::string_view node_name);
  int64_t hollow_dome(Pos pos, int32_t radius, std::string_view node_name);
  int64_t hollow_cylinder(Pos pos, std::string_view axis, int32_t length, int32_t radius,
                          std::string_view node_name);

  // ==== Self-check run ====
  // Loaded only when the setting "blockwright_self_check" is true, in a "singlenode" world:
  // the registry of checks is filled, joining players get movement and debug privileges and
  // punching a node tells its position; the run starts at the first server step, prints a
  // line per check through self_check_print, leaves "tests_ok" in the world folder when all
  // pass, and asks the server to shut down.
  void load_self_check();
  void run_tests();
  // Adds a check (a heading when `func` is empty); `dry` runs it without clearing the area.
  void register_test(std::string name, std::function<void()> func = {}, bool dry = false);
  // Where the run's lines go (standard output once the unit is loaded).
  std::function<void(const std::string& line)> self_check_print;

 private:
  // The content id of a registered node name; throws Error for any other name.
  engine::ContentId node_id(std::string_view name) const;
  // Runs `next_one` in batches of about one server step's time, a batch per server step,
  // until it answers true; then `finished`.
  void deferred_execution(std::function<bool()> next_one, std::function<void()> finished);
  void run_batch(const std::shared_ptr<DeferredJob>& job);
  // Registers blockwright:placeholder (visualization.cpp).
  void register_placeholder();
  // Swaps the node for the placeholder, storing its name in its metadata.
  void hide_node(Pos p, engine::MapNode node, engine::ContentId placeholder);
  // Reads the region with a voxel manipulator (loading it) and answers the positions in it
  // holding `id`, sorted by z, then y, then x.
  std::vector<Pos> find_in_region(Pos lo, Pos hi, engine::ContentId id);
  // Exchanges two nodes with their metadata through the live map.
  void exchange_nodes(Pos p, Pos q);
  void deprecated(std::string_view name, std::string_view replacement);

  // Registered node name -> description as matched by normalize_nodename (stripped, first
  // line, lower case); made at the first lookup that needs it.
  std::optional<std::vector<std::pair<std::string, std::string>>> description_cache_;
  uint64_t description_generation_ = 0;  // the registry's generation the cache was made at
  std::unique_ptr<SelfCheck, SelfCheckDeleter> self_check_;
};

}  // namespace blockwright
