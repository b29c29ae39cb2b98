// Region files and engine schematics in the world's "schems" folder: //save, //allocate and
// //load keep regions as region texts (read and written piece by piece, whatever their size),
// //kvschemcreate, //kvschemplace and //kvschemprob go through the engine's schematic files,
// with per-node probabilities entered by punching nodes and answering a form.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/mapgen/map_ops.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/params.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::RegionFileResult;
using blockwright::RegionFileStatus;
using engine::Pos;
using engine::Value;

namespace {

// Builds one CommandDef per command and registers them from a table, plus a form hook that
// collects probabilities. A definition's parse turns the typed text into values, and the
// dispatcher checks the corners asked for by require_pos before it calls func, which is why the
// functions read pos1 and pos2 with at(). Names become paths through schem_path, and a name it
// refuses ends in the same kind of answer as a file that can't be opened or written. Probabilities
// pass through prob_list, kept per player: //kvschemprob start empties it, the form adds to it,
// and //kvschemcreate reads and then clears it.
CommandDef file_command(std::string params, std::string description, int require_pos) {
  CommandDef d = command({"blockwright"}, std::move(params), std::move(description), require_pos);
  d.parse = file_param;
  return d;
}

// Makes text for messages when schem_path gave no path. Files are opened through schem_path's
// result, not through this one.
std::string shown_path(BlockwrightCommands& c, const std::string& file) {
  return (c.server().world_dir() / "schems" / file).string();
}

// The answer to a region file that was not read; `shown` names the file.
std::string read_problem(const RegionFileResult& r, const std::string& shown) {
  switch (r.status) {
    case RegionFileStatus::CannotOpen: return "could not open file \"" + shown + "\"";
    case RegionFileStatus::TooLarge:
      return "file too large: \"" + shown + "\" has " + std::to_string(r.file_size) +
             " bytes, at most " + std::to_string(Blockwright::MAX_WHOLE_REGION_TEXT);
    case RegionFileStatus::Invalid: return "File is invalid!";
    case RegionFileStatus::TooNew: return "File was created with newer version of Blockwright!";
    // Seen from //load; //allocate answers this status itself, as an empty schematic, before it
    // asks for a text here.
    case RegionFileStatus::Unreadable: return "File is invalid!";
    case RegionFileStatus::ReadError: return "could not read file \"" + shown + "\"";
    case RegionFileStatus::RegionTooLarge: return region_too_large(r.nodes, r.max_nodes);
    case RegionFileStatus::Ok: break;
  }
  return "";
}

// Region texts keep no air: a lower corner without a node is lost on the way back.
void warn_if_misaligned(BlockwrightCommands& c, const std::string& name, Pos p1, Pos p2) {
  // A corner that isn't loaded comes back as nil and counts as air, so the caller has to load it
  // first or the warning may be wrong. It is advice only and doesn't stop the save.
  auto corner = c.server().map().get_node_or_nil(Blockwright::sort_pos(p1, p2).first);
  if (!corner || corner->name == "air")
    c.bw().player_notify(
        name, std::string("Warning: The schematic contains excessive free space and WILL be ") +
                  "misaligned when allocated or loaded. To avoid this, shrink your " +
                  "area to cover exactly the nodes to be saved.");
}

CommandDef save_command(BlockwrightCommands& c) {
  CommandDef d = region_command(
      c, "<file>", "Save the current Blockwright region to \"(world folder)/schems/<file>.bwr\"");
  d.parse = file_param;
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string() + ".bwr";
    const Pos p1 = c.bw().pos1.at(name), p2 = c.bw().pos2.at(name);
    auto path = c.schem_path(file);
    // Stays empty when the name is refused as well as when the writing fails, and both give the
    // same answer below. A count of 0 is a value, so it is reported as "0 nodes saved".
    std::optional<int64_t> count;
    if (path) {
      // With an error code, a folder that can't be made doesn't throw. The code is not looked at:
      // count alone decides what the player is told.
      std::error_code ec;
      std::filesystem::create_directories(c.server().world_dir() / "schems", ec);
      count = c.bw().save_region_file(p1, p2, *path);
    } else {
      const Pos lower = Blockwright::sort_pos(p1, p2).first;
      c.bw().keep_loaded(lower, lower);  // what the warning below looks at
    }
    // The warning looks at the corner once the region is loaded, as the writing left it.
    warn_if_misaligned(c, name, p1, p2);
    if (!count) {
      c.bw().player_notify(name,
                           "Could not save file to \"" + path.value_or(shown_path(c, file)) + "\"");
      return CommandResult{};
    }
    c.bw().player_notify(name, std::to_string(*count) + " nodes saved");
    return CommandResult{};
  };
  return d;
}

CommandDef allocate_command(BlockwrightCommands& c) {
  CommandDef d = file_command("<file>",
                              "Set the region defined by nodes from \"(world "
                              "folder)/schems/<file>.bwr\" as the current Blockwright region",
                              1);
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string() + ".bwr";
    auto path = c.schem_path(file);
    RegionFileResult r;
    // Set beforehand so that a refused name, for which allocate_file is never called, is answered
    // like a file that doesn't open.
    r.status = RegionFileStatus::CannotOpen;
    if (path) r = c.bw().allocate_file(c.bw().pos1.at(name), *path);
    // An Ok result can still come without a box. Both this test and the next must stay ahead of
    // the code that reads r.box.
    if (r.status == RegionFileStatus::Unreadable || (r.status == RegionFileStatus::Ok && !r.box)) {
      c.bw().player_notify(name, "Schematic empty, nothing allocated");
      return CommandResult{};
    }
    if (r.status != RegionFileStatus::Ok) {
      c.bw().player_notify(name, read_problem(r, path.value_or(shown_path(c, file))));
      return CommandResult{};
    }
    // Position 1 was the origin for the file and is replaced here by the box's lower corner, so a
    // second //allocate starts from that corner. Failures return earlier and leave the selection
    // as it was.
    c.bw().pos1[name] = r.box->min;
    c.bw().pos2[name] = r.box->max;
    // Called once both corners are set, so the markers are not updated from one new and one old
    // corner.
    c.bw().marker_update(name);
    c.bw().player_notify(name, std::to_string(r.box->count) + " nodes allocated");
    return CommandResult{};
  };
  return d;
}

CommandDef load_command(BlockwrightCommands& c) {
  CommandDef d = file_command("<file>",
                              "Load nodes from \"(world folder)/schems/<file>[.bwr[m]]\" with "
                              "position 1 of the current Blockwright region as the origin",
                              1);
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    // Spaces and tabs may be part of a name, other white space and '~' may not: "my house" goes
    // on, "house~" is refused before a path is tried.
    for (char ch : file)
      if (ch == '~' || (scan::is_space(ch) && ch != ' ' && ch != '\t')) {
        c.bw().player_notify(name, "invalid file name: " + file);
        return CommandResult{};
      }
    // The first of the three names that opens is read.
    RegionFileResult r;
    r.status = RegionFileStatus::CannotOpen;
    // For "house" this tries "house", "house.bwr", then "house.bwrm". Any status other than
    // CannotOpen ends the search, so a file "house" with invalid content is reported and
    // "house.bwr" is not tried. A refused path leaves r as it was, and the loop goes on.
    for (const char* ext : {"", ".bwr", ".bwrm"}) {
      if (auto path = c.schem_path(file + ext)) r = c.bw().deserialize_file(c.bw().pos1.at(name), *path);
      if (r.status != RegionFileStatus::CannotOpen) break;
    }
    // Nodes are placed while the file is being read, so an error part way can leave some in the
    // map; the player is told how many. With none placed, the plain read error below is enough.
    if (r.status == RegionFileStatus::ReadError && r.placed > 0) {
      c.bw().player_notify(name, "could not read file \"" + file + "\" to its end; " +
                                     std::to_string(r.placed) + " nodes loaded");
      return CommandResult{};
    }
    c.bw().player_notify(name, r.status == RegionFileStatus::Ok
                                   ? std::to_string(r.placed) + " nodes loaded"
                                   : read_problem(r, file));
    return CommandResult{};
  };
  return d;
}

CommandDef kvschemcreate_command(BlockwrightCommands& c) {
  CommandDef d = file_command("<file>",
                              "Save the current Blockwright region using the engine's schematic "
                              "format to \"(world folder)/schems/<filename>.kvs\"",
                              2);
  // The dispatcher hands this volume to safe_region together with the work, before func runs. It
  // is 0 if a corner is missing.
  d.nodes_needed = [&c](const std::string& name, const Value&) { return c.check_region(name); };
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    Pos p1 = c.bw().pos1.at(name), p2 = c.bw().pos2.at(name);
    std::vector<engine::SchematicProbability> probs;
    // A player who never entered probabilities has no list, and the schematic is then made with
    // none.
    if (auto it = c.bw().prob_list.find(name); it != c.bw().prob_list.end())
      for (const blockwright::ProbEntry& e : it->second) {
        // Entries are kept as typed, so the range is enforced here: 300 becomes 255, -4 becomes 0,
        // and 127.5 is rounded to 128. Clamping first also keeps the rounded value within an int.
        const double p = std::clamp(e.prob, 0.0, 255.0);
        probs.push_back({e.pos, int(std::lround(p))});
      }
    bool ok = false;
    if (auto path = c.schem_path(file + ".kvs")) {
      std::error_code ec;
      std::filesystem::create_directories(c.server().world_dir() / "schems", ec);
      // Stored map blocks are brought in first, as a read of the region would.
      if (Blockwright::volume(p1, p2) <= engine::SCHEMATIC_MAX_VOLUME) c.bw().keep_loaded(p1, p2);
      std::string error;
      ok = engine::create_schematic(c.server().map(), p1, p2, probs, *path, {}, &error);
      // The cause goes to the log; the player gets a general failure message. A refused name gets
      // that message too, without a log line.
      if (!ok) c.server().log().warning("Blockwright: engine schematic not written: " + error);
    }
    c.bw().player_notify(
        name, ok ? "Saved engine schematic to " + file : "Failed to create engine schematic");
    // Runs after a failure as well, so probabilities must be entered again before another try. The
    // index also creates an empty list for a player who had none.
    c.bw().prob_list[name].clear();
    return CommandResult{};
  };
  return d;
}

CommandDef kvschemplace_command(BlockwrightCommands& c) {
  CommandDef d = file_command("<file>",
                              "Load nodes from \"(world folder)/schems/<file>.kvs\" with position "
                              "1 of the current Blockwright region as the origin",
                              1);
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    Pos p1 = c.bw().pos1.at(name);
    // Remains false for a refused name, which the player sees as a failed placing.
    bool ok = false;
    if (auto path = c.schem_path(file + ".kvs")) {
      std::string error;
      ok = engine::place_schematic_file(c.server().map(), p1, *path, {}, &error);
      if (!ok) c.server().log().warning("Blockwright: engine schematic not placed: " + error);
    }
    c.bw().player_notify(name, ok ? "Placed engine schematic " + file + " at " + position_text(p1)
                                  : "Failed to place engine schematic");
    return CommandResult{};
  };
  return d;
}

void list_probabilities(Blockwright& bw, const std::string& name) {
  auto it = bw.prob_list.find(name);
  // Without a list nothing is sent at all, whereas a list that exists but is empty still gives the
  // heading and an empty line.
  if (it == bw.prob_list.end()) return;
  std::string text;
  for (const blockwright::ProbEntry& e : it->second) {
    // Shows the value as a share of 256, rounded to two decimals: 127 gives 49.609375, shown as
    // 49.61, and 128 gives 50. The entry is not clamped here, so 512 is listed as 200%.
    const double percent = std::floor(e.prob / 256.0 * 100.0 * 100.0 + 0.5) / 100.0;
    text += position_text(e.pos) + ": " + engine::format_number(percent) + "% | ";
  }
  bw.player_notify(name, "currently set node probabilities:");
  bw.player_notify(name, text);
}

CommandDef kvschemprob_command(BlockwrightCommands& c) {
  CommandDef d = command({"blockwright"}, "start/finish/get",
                         "Begins node probability entry for engine schematics, gets the nodes "
                         "that have probabilities set, or ends node probability entry",
                         0);
  // The match is exact, so "Start" is refused. Since nothing else gets through, func can treat
  // whatever is neither start nor finish as get.
  d.parse = [](const std::string& param) {
    if (param != "start" && param != "finish" && param != "get")
      return refused("unknown subcommand: " + param);
    return parsed(Value::list({param}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    Blockwright& bw = c.bw();
    const std::string& sub = v.at(0).as_string();
    if (sub == "start") {
      // Starting again drops the entries made so far. The list has to exist from here on, because
      // the form ignores answers from players without one.
      bw.set_pos[name] = "prob";
      bw.prob_list[name] = {};
      bw.player_notify(name, "select engine schematic probability values by punching nodes");
    } else if (sub == "finish") {
      // Ends the punching mode but keeps prob_list, which //kvschemcreate still has to read.
      bw.set_pos.erase(name);
      bw.player_notify(name, "finished engine schematic probability selection");
    } else {
      list_probabilities(bw, name);
    }
    return CommandResult{};
  };
  return d;
}

// Names stand without slashes: register_command adds one and the chat prefix is the other, so
// "save" is typed as //save. A new row is all a further command needs to be registered.
constexpr CommandRow kCommands[] = {
    {"save", save_command},
    {"allocate", allocate_command},
    {"load", load_command},
    {"kvschemcreate", kvschemcreate_command},
    {"kvschemplace", kvschemplace_command},
    {"kvschemprob", kvschemprob_command},
};

}  // namespace

// Must run after install_registry, which sets register_command. The functions made here keep a
// reference to this object, so it has to outlive the registered commands.
void BlockwrightCommands::register_file_commands() {
  for (const CommandRow& row : kCommands) bw().register_command(row.name, row.make(*this));
}

// The answer of the probability form; other handlers see the same submission.
void BlockwrightCommands::register_probability_form() {
  server().add_hook(server().hooks().player_receive_fields,
                    [this](engine::ObjectRef player, const std::string& formname,
                           const engine::FormFields& fields) {
                      if (formname != "prob_val_enter") return false;
                      const std::string name = player.get_player_name();
                      auto text = fields.find("text");
                      // An empty text, as well as a submission without the field, adds no entry.
                      if (name.empty() || text == fields.end() || text->second.empty())
                        return false;
                      // Looked up with find, so that an answer from a player who never started
                      // probability entry creates nothing. The node comes from prob_pos, since the
                      // form itself carries just the number.
                      auto list = bw().prob_list.find(name);
                      auto at = bw().prob_pos.find(name);
                      auto prob = scan::as_number(text->second);
                      if (list == bw().prob_list.end() || at == bw().prob_pos.end() || !prob)
                        return false;
                      // The number is stored without a range check, which //kvschemcreate makes up
                      // for by clamping. Answering twice for one node adds two entries, and both
                      // are passed on in the order given.
                      list->second.push_back({at->second, *prob});
                      return false;
                    });
}

}  // namespace blockwright_commands
