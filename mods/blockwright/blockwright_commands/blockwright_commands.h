#pragma once
// The world-editing chat commands: the privilege `blockwright`, the command registry and its
// dispatcher (filling the shared table's `register_command` and `alias_command`), the
// confirmation gate with //y and //n, the selection, node, shape, copy and transform, region
// file, engine-schematic, code and region-arithmetic commands, the selection markers
// (filling `mark_pos1`, `mark_pos2`, `mark_region`, `marker_update`) and the wand.
//
// The per-player tables live in the shared table (`blockwright::Blockwright`); this package
// keeps only what is private to it: the pending confirmations, the wand's click times, the
// run's marker sentinel, the plant set of //clearcut and the script environment of the code
// commands.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/server/package.h"

namespace engine::script {
class ScriptEnv;
}

namespace blockwright {
class Blockwright;
}

namespace blockwright_commands {

class BlockwrightCommands final : public engine::Package {
 public:
  explicit BlockwrightCommands(engine::Server& server);
  ~BlockwrightCommands() override;
  std::string_view name() const override { return "blockwright_commands"; }
  // Registers the privilege, the gate, the registry, the region commands, the markers, the
  // wand and then the package's own commands, in that order.
  void load() override;

  // A count from which an operation waits for //y.
  static constexpr int64_t CONFIRMATION_COUNT = 20000;
  // The wand's two clicks into the air within this many microseconds reset the selection.
  static constexpr uint64_t DOUBLE_CLICK_US = 1000000;

  // The dispatcher that the engine chat command of every registered command runs: position
  // check, parse, node count and gate, then the command's func.
  void chatcommand_handler(const std::string& command, const std::string& name,
                           const std::string& param);

  // The gate: a count below CONFIRMATION_COUNT runs the action now, a larger one makes it
  // the player's pending action (replacing any earlier one) and asks for //y.
  void safe_region(const std::string& name, int64_t count, std::function<void()> action);
  // Drops the player's pending action without a message.
  void reset_pending(const std::string& name);
  // Whether the player has an action waiting for //y.
  bool has_pending(const std::string& name) const { return pending_.count(name) != 0; }

  // The node count of the player's selection (0 unless both corners are set).
  int64_t check_region(const std::string& name) const;

  // Runs the text as one chunk of the engine's script language in the package's global
  // environment; nothing on success, else the compile or runtime error text.
  std::optional<std::string> lua(std::string_view code);
  // Runs the text as the body of a function of `pos` once per position of the box (x
  // outermost, z innermost, one position record reused); the first error ends the walk and
  // is answered. The whole walk is one run under the script time limit.
  std::optional<std::string> luatransform(engine::Pos pos1, engine::Pos pos2,
                                          std::string_view code);

  // The server's script environment, made at its first use: the engine's interface `core`
  // and the family's table `blockwright` (code_table.cpp: the core's operations, the code
  // runner and live views of the per-player tables).
  engine::script::ScriptEnv& script_env();

  // The text every marker of this run is activated with.
  const std::string& init_sentinel() const { return init_sentinel_; }

  // ---- What the command files share (framework.cpp) ----
  // The shared table of the editing family.
  blockwright::Blockwright& bw() const { return *bw_; }
  // The position with each coordinate clamped into the map.
  engine::Pos inside_map(engine::Pos p) const;
  // Clamps both stored corners of the player into the map.
  void clamp_selection(const std::string& name);
  // The largest distance or size that player input is taken with: the map's width.
  int64_t max_extent() const;
  // The path of a file of the world's schematic folder, or nothing when the world has no
  // folder or the name breaks the file-name rule.
  std::optional<std::string> schem_path(std::string_view file_name) const;
  // The nodes of the map blocks the player's selection touches: what reading it at once
  // takes (0 unless both corners are set).
  int64_t selection_area(const std::string& name) const;
  // The registered plants that //clearcut removes, made at its first use (node.cpp).
  const std::set<std::string, std::less<>>& clearcut_plants();

 private:
  // framework.cpp: the registry and its dispatcher, //about and //help.
  void install_registry();
  void register_framework_commands();
  // selection.cpp: selection and inspection, and the punch hooks they rely on.
  void register_selection_commands();
  void register_selection_hooks();
  // node.cpp, shape.cpp, transform.cpp: node, shape, and copy and transform commands.
  void register_node_commands();
  void register_shape_commands();
  void register_transform_commands();
  // file.cpp: region files, engine schematics and the probability form.
  void register_file_commands();
  void register_probability_form();
  // code.cpp: //lua and //luatransform.
  void register_code_commands();
  // code_table.cpp: the table `blockwright` in the script environment.
  void open_script_table(engine::script::ScriptEnv& env);
  // safe.cpp: //y and //n.
  void register_confirmation();
  // cuboid.cpp: outset, inset, shift, expand, contract, cubeapply.
  void register_cuboid_commands();
  // mark.cpp: the marker entities and the redraw functions.
  void register_markers();
  void mark_pos(const std::string& name, int which, bool region_too);
  void mark_region(const std::string& name);
  // wand.cpp: the wand tool.
  void register_wand();

  blockwright::Blockwright* bw_ = nullptr;
  std::map<std::string, std::function<void()>, std::less<>> pending_;
  std::map<std::string, uint64_t, std::less<>> punched_air_time_;
  std::string init_sentinel_;
  std::optional<std::set<std::string, std::less<>>> clearcut_cache_;
  std::unique_ptr<engine::script::ScriptEnv> script_;
};

}  // namespace blockwright_commands
