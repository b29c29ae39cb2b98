// The entry: the privilege, the registry and its dispatcher, and the package's own commands
// (about and help, selection and inspection, node, shape, copy and transform, region file,
// engine-schematic commands) with the punch and form hooks they rely on; the code commands
// are in code.cpp.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/mapgen/map_ops.h"
#include "engine/objects/object_ref.h"
#include "engine/script/script.h"
#include "engine/server/privileges.h"
#include "engine/server/server.h"
#include "engine/storage/file_name.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::ParseResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

// Where //about sends players for more.
constexpr std::string_view HOME_PAGE = "https://trovgame.example/blockwright";
// A //mix list is drawn from uniformly; its weights are reduced by their common divisor and
// may then hold at most this many entries.
constexpr int64_t MIX_MAX_ENTRIES = 4096;
// Region files are read whole up to this size (the region text reader's own bound).
constexpr std::uintmax_t MAX_REGION_FILE = std::uintmax_t(256) << 20;


// A sign of 1 gives "+" and anything else gives "-", so axis "x" with sign -1 reads "x-". The
// inspection answers use it to tell a player which way they face.
std::string facing_text(const blockwright::AxisSign& a) {
  return a.axis + (a.sign == 1 ? "+" : "-");
}

// The privilege set carried by the commands here that read or change a region. It is copied into
// the chat definition, which the engine checks on typing, and into the command record, which the
// dispatcher checks again when the action runs.
engine::PrivSet editing_privs() { return {"blockwright"}; }

// Multiplies two node counts and answers the largest int64_t when the product does not fit. The
// results are work estimates for safe_region, and a wrapped product could turn a huge job into a
// small or negative number. The operands passed in this file are not negative, so saturating
// upwards is the right direction.
int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<int64_t>::max();
  return r;
}
// A node count estimate from a real number: rounded up, saturated.
int64_t count_up(double v) {
  // Written as a negated "less than" so that NaN and infinity also take the saturated answer. The
  // bound of 9.0e18 lies just under 2^63 (about 9.22e18), which keeps the cast below within range;
  // converting a larger double to int64_t would be undefined.
  if (!(v < 9.0e18)) return std::numeric_limits<int64_t>::max();
  return int64_t(std::ceil(v));
}

// Narrows without a range test, so it depends on the parse functions having bounded the number
// first: coordinates to the map limit, sizes and counts to max_extent().
int32_t as_i32(const Value& v) { return int32_t(v.as_int()); }

// Reads a file whole when it is a plain file of bounded size.
std::optional<std::string> read_whole(const std::string& path) {
  // The error_code overloads report trouble as a value instead of throwing, so a missing file or a
  // directory simply ends in nullopt and the command can answer the player.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  // The size is tested before a byte is read, so an oversized file costs no memory. When file_size
  // fails it sets ec and its result means nothing, hence the test of ec first.
  if (ec || size > MAX_REGION_FILE) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // Only the input stream is tested. Copying an empty file sets the fail state on out, not on in,
  // so an empty file comes back as an empty string and not as a failure.
  if (in.bad()) return std::nullopt;
  return out.str();
}

}  // namespace

BlockwrightCommands::BlockwrightCommands(engine::Server& server) : Package(server) {}
BlockwrightCommands::~BlockwrightCommands() = default;

// The order matters. bw_ is set first because everything after it reaches the Blockwright package
// through it. The privilege exists before the commands that name it, and install_registry()
// supplies register_command before the register_*_commands() functions below call it. The hooks
// come last and read the player state that those commands set.
void BlockwrightCommands::load() {
  bw_ = &server().package<Blockwright>();
  // Markers carry this as their activation data: one stored by a server run of the past
  // finds another text and removes itself.
  init_sentinel_ = "bw" + std::to_string(server().random().next_u64());

  engine::PrivilegeDef priv;
  priv.description = "Can use Blockwright commands";
  server().register_privilege("blockwright", std::move(priv));

  register_confirmation();
  install_registry();
  register_cuboid_commands();
  register_markers();
  register_wand();

  register_framework_commands();
  register_selection_commands();
  register_node_commands();
  register_shape_commands();
  register_transform_commands();
  register_file_commands();
  register_code_commands();
  register_hooks();
}

// ---- Shared helpers ----

int64_t BlockwrightCommands::max_extent() const {
  // Coordinates run from -limit to limit with zero between them, so a limit of 100 gives a width
  // of 201. The widening to 64 bits comes before the doubling so that the product cannot overflow.
  return 2 * int64_t(server().map().options().map_limit) + 1;
}

// Pulls the player's stored corners back inside the map, coordinate by coordinate. A corner that
// is not set stays unset. Markers are not touched, so a caller that has them on show must call
// marker_update() afterwards, as //move does.
void BlockwrightCommands::clamp_selection(const std::string& name) {
  const int64_t limit = server().map().options().map_limit;
  auto clamp_pos = [&](Pos& p) {
    p.x = int32_t(scan::clamp(p.x, -limit, limit));
    p.y = int32_t(scan::clamp(p.y, -limit, limit));
    p.z = int32_t(scan::clamp(p.z, -limit, limit));
  };
  if (auto it = bw().pos1.find(name); it != bw().pos1.end()) clamp_pos(it->second);
  if (auto it = bw().pos2.find(name); it != bw().pos2.end()) clamp_pos(it->second);
}

// The work estimate for commands that act on the whole selection. A missing corner gives 0 instead
// of an error; for commands that need two corners the dispatcher has already turned such a player
// away before it asks for the estimate.
int64_t BlockwrightCommands::check_region(const std::string& name) const {
  auto i1 = bw().pos1.find(name);
  auto i2 = bw().pos2.find(name);
  if (i1 == bw().pos1.end() || i2 == bw().pos2.end()) return 0;
  return Blockwright::volume(i1->second, i2->second);
}

// Turns a player's file name into a path in the world's "schems" folder. The answer is nullopt
// when the server has no world folder or when safe_file_path refuses the name, so callers must
// test it before use. The folder itself is not created here; the two saving commands do that.
std::optional<std::string> BlockwrightCommands::schem_path(std::string_view file_name) const {
  if (server().world_dir().empty()) return std::nullopt;
  auto p = engine::safe_file_path(server().world_dir(), "schems", file_name);
  if (!p) return std::nullopt;
  return p->string();
}

// ---- Registry and dispatcher ----

void BlockwrightCommands::install_registry() {
  // Checks a command record, then enters it in two tables: the engine's chat commands, for typing,
  // and registered_commands, for the dispatcher and //help. The checks throw before either table
  // is touched, so a bad record leaves nothing half registered.
  bw().register_command = [this](const std::string& name, CommandDef def) {
    // `def` is this registration's own copy: later changes to the caller's record do nothing.
    if (name.empty()) throw std::invalid_argument("Blockwright: a command needs a name");
    if (def.require_pos < 0 || def.require_pos > 2)
      throw std::invalid_argument("Blockwright: command " + name +
                                  ": require_pos must be 0, 1 or 2");
    if (!def.parse) {
      // A command may leave out its parser only if it states an empty parameter text, which
      // declares that it takes none; an unset text counts as an omission and throws. The default
      // parser set below ignores what was typed, so "//mark abc" acts like "//mark".
      if (!def.params || !def.params->empty())
        throw std::invalid_argument("Blockwright: command " + name + " has no parse function");
      def.parse = [](const std::string&) { return parsed(); };
    }
    if (!def.func) throw std::invalid_argument("Blockwright: command " + name + " has no func");

    engine::ChatCommandDef chat;
    chat.privs = def.privs;
    chat.params = def.params.value_or("");
    chat.description = def.description;
    // The handler keeps the command's name, not its record, and looks the record up on each call,
    // so registering a name again takes effect here too. It reports success with an empty text
    // because the replies are sent from within the dispatcher.
    chat.func = [this, name](const std::string& player, const std::string& param) {
      chatcommand_handler(name, player, param);
      return engine::ChatCommandResult{true, ""};
    };
    // The leading slash becomes part of the engine's command name, which is why players type two:
    // "about" is reached as //about. This must come before the next line, which moves def away
    // after its texts and privileges were copied.
    server().register_chatcommand("/" + name, std::move(chat));
    bw().registered_commands[name] = std::make_shared<CommandDef>(std::move(def));
  };

  // Gives an existing command a second name. The target must be present in both tables and the
  // alias must still be free; otherwise a line is logged and neither table changes. The copied
  // chat handler still holds the target's name, so typing the alias dispatches the target, while
  // the shared record makes the alias appear in //help.
  bw().alias_command = [this](const std::string& alias, const std::string& target) {
    auto it = bw().registered_commands.find(target);
    if (it == bw().registered_commands.end()) {
      server().log().error("blockwright_shortcommands: original " + target + " does not exist");
      return;
    }
    if (server().chat().find("/" + alias)) {
      server().log().error("blockwright_shortcommands: alias " + alias + " already exists");
      return;
    }
    const engine::ChatCommandDef* chat = server().chat().find("/" + target);
    if (!chat) {
      server().log().error("blockwright_shortcommands: original " + target + " does not exist");
      return;
    }
    engine::ChatCommandDef copy = *chat;  // the same privileges, texts and handler
    server().register_chatcommand("/" + alias, std::move(copy));
    bw().registered_commands[alias] = it->second;
  };
}

namespace {

// Sends the missing-position answer and answers false when the player lacks the corners
// the command needs.
bool positions_ready(Blockwright& bw, const CommandDef& def, const std::string& name) {
  // Tests for the exact corner count the record asks for. With require_pos 1 a lone second corner
  // is not enough, and with 0 neither test applies. The dispatcher calls this once before parsing
  // and again when the action runs.
  if (def.require_pos == 2 && (!bw.pos1.count(name) || !bw.pos2.count(name))) {
    bw.player_notify(name, "no region selected");
    return false;
  }
  if (def.require_pos == 1 && !bw.pos1.count(name)) {
    bw.player_notify(name, "no position 1 selected");
    return false;
  }
  return true;
}

}  // namespace

// Takes a typed command through its stages: corners, parse, estimate, action. For "//sphere 10
// <node>" the parser answers the radius and the node, nodes_needed answers 4189, and safe_region
// gets that number together with the action. A refusal at one stage stops the rest, so a misspelt
// node name is reported before a confirmation is asked for.
void BlockwrightCommands::chatcommand_handler(const std::string& command, const std::string& name,
                                              const std::string& param) {
  auto it = bw().registered_commands.find(command);
  if (it == bw().registered_commands.end()) return;
  // Shares ownership of the record. The action may wait for a confirmation, and this keeps the
  // definition alive even if the name is registered anew in the meantime.
  std::shared_ptr<CommandDef> def = it->second;
  if (!positions_ready(bw(), *def, name)) return;

  ParseResult p = def->parse(param);
  // A parser that refuses without a text of its own leaves error empty, and the player then reads
  // the general "invalid usage".
  if (!p.ok) {
    bw().player_notify(name, p.error.value_or("invalid usage"));
    return;
  }
  // Captures by value because the action can outlive this call. The parsed values are copied, not
  // moved, since nodes_needed still reads p.values further down.
  auto action = [this, def, name, values = p.values] {
    // A confirmed action reads the selection of the moment it runs: the brush or the wand
    // may have cleared a corner since it was counted.
    if (!positions_ready(bw(), *def, name)) return;
    // The engine checked the privileges when the command was typed; an action that waited
    // for //y runs only if the player still holds them (they may have been revoked since).
    auto missing = server().check_player_privs(name, def->privs);
    if (!missing.empty()) {
      bw().player_notify(name, "Missing privileges: " + engine::join(missing, ", "));
      return;
    }
    // Most functions notify the player themselves and answer an empty result; a message is sent
    // from here only when the function returned one, as //help does.
    CommandResult r = def->func(name, values);
    if (r.message) server().feedback().chat_send_player(name, *r.message);
  };
  // A command without an estimate runs at once. That covers the ones that touch only the
  // selection, and also //allocate, //load and //kvschemplace, whose size depends on a file that
  // is not yet read at this point.
  if (def->nodes_needed)
    safe_region(name, def->nodes_needed(name, p.values), std::move(action));
  else
    action();
}

// ---- //about and //help ----

void BlockwrightCommands::register_framework_commands() {
  // The empty privilege set lets a player without the blockwright privilege run this and learn
  // that the mod is there.
  CommandDef about = command({}, "", "Get information about the Blockwright mod", 0);
  about.func = [this](const std::string& name, const Value&) {
    bw().player_notify(name, "Blockwright " + bw().version_string +
                                 " is available on this server. Type //help to get a list of " +
                                 "commands, or get more information at " + std::string(HOME_PAGE));
    return CommandResult{};
  };
  bw().register_command("about", std::move(about));

  CommandDef help = command({}, "[all/<cmd>]", "Get help for Blockwright commands", 0);
  // Accepts every text and keeps it whole, so the choice between the list, "all" and one command
  // is left to the function below.
  help.parse = [](const std::string& param) { return parsed(Value::list({param})); };
  help.func = [this](const std::string& name, const Value& v) {
    // The command itself asks for no privilege, so the engine lets everyone through to this test,
    // which gives a fuller answer than the engine's refusal would.
    if (!server().privileges().has_priv(name, "blockwright"))
      return answer(false, "You are not allowed to use any Blockwright commands.");
    auto help_line = [](const std::string& cmd, const CommandDef& def) {
      std::string line = engine::colorize("#00ffff", "//" + cmd);
      if (def.params && !def.params->empty()) line += " " + *def.params;
      if (!def.description.empty()) line += ": " + def.description;
      return line;
    };
    // True when the player lacks none of the command's privileges. It filters the two listings;
    // help on one named command is answered without it.
    auto holds = [&](const CommandDef& def) {
      return server().check_player_privs(name, def.privs).empty();
    };
    const std::string& text = v.at(0).as_string();
    if (text.empty()) {
      std::vector<std::string> names;
      for (const auto& [cmd, def] : bw().registered_commands)
        if (holds(*def)) names.push_back(cmd);
      return answer(true, "Available commands: " + engine::join(names, " ") + "\n" +
                              "Use '//help <cmd>' to get more information," +
                              " or '//help all' to list everything.");
    }
    if (text == "all") {
      std::string out = "Available commands:";
      for (const auto& [cmd, def] : bw().registered_commands)
        if (holds(*def)) out += "\n" + help_line(cmd, *def);
      return answer(true, out);
    }
    auto it = bw().registered_commands.find(text);
    if (it == bw().registered_commands.end())
      return answer(false, "Command not available: " + text);
    return answer(true, help_line(it->first, *it->second));
  };
  bw().register_command("help", std::move(help));
}

// ---- Selection and inspection ----

void BlockwrightCommands::register_selection_commands() {
  CommandDef inspect = command(editing_privs(), "[on/off/1/0/true/false/yes/no/enable/disable]",
                               "Enable or disable node inspection", 0);
  // The match is exact, so "ON" is refused. The empty string stands among the "on" words, so a
  // bare //inspect switches inspection on; it does not toggle.
  inspect.parse = [](const std::string& param) {
    for (const char* on : {"on", "1", "true", "yes", "enable", ""})
      if (param == on) return parsed(Value::list({true}));
    for (const char* off : {"off", "0", "false", "no", "disable"})
      if (param == off) return parsed(Value::list({false}));
    return refused();
  };
  inspect.func = [this](const std::string& name, const Value& v) {
    // The set of names in bw().inspect is the whole state of this mode. The first punch hook reads
    // it on every punch, so the change takes effect with the next one.
    if (v.at(0).as_bool()) {
      bw().inspect.insert(name);
      bw().player_notify(name, "inspector: inspection enabled for " + name +
                                   ", currently facing the " + facing_text(bw().player_axis(name)) +
                                   " axis");
    } else {
      bw().inspect.erase(name);
      bw().player_notify(name, "inspector: inspection disabled");
    }
    return CommandResult{};
  };
  bw().register_command("inspect", std::move(inspect));

  CommandDef reset = command(editing_privs(), "", "Reset the region so that it is empty", 0);
  // Erases the corners before marker_update() so that the markers are redrawn for a player with no
  // selection. Ending the punch mode matters as well: without it the next punch after a reset
  // would still set a corner.
  reset.func = [this](const std::string& name, const Value&) {
    bw().pos1.erase(name);
    bw().pos2.erase(name);
    bw().marker_update(name);
    bw().set_pos.erase(name);
    reset_pending(name);
    bw().player_notify(name, "region reset");
    return CommandResult{};
  };
  bw().register_command("reset", std::move(reset));

  CommandDef mark = command(editing_privs(), "", "Show markers at the region positions", 0);
  mark.func = [this](const std::string& name, const Value&) {
    bw().marker_update(name);
    bw().player_notify(name, "region marked");
    return CommandResult{};
  };
  bw().register_command("mark", std::move(mark));

  CommandDef unmark = command(editing_privs(), "", "Hide markers if currently shown", 0);
  // Hides the markers without losing the selection. The corners are set aside and erased,
  // marker_update() then finds no corners to show, and the corners are put back with no further
  // redraw. Restoring them before the update would leave the markers standing.
  unmark.func = [this](const std::string& name, const Value&) {
    std::optional<Pos> p1, p2;
    if (auto it = bw().pos1.find(name); it != bw().pos1.end()) p1 = it->second;
    if (auto it = bw().pos2.find(name); it != bw().pos2.end()) p2 = it->second;
    bw().pos1.erase(name);
    bw().pos2.erase(name);
    bw().marker_update(name);
    if (p1) bw().pos1[name] = *p1;
    if (p2) bw().pos2[name] = *p2;
    bw().player_notify(name, "region unmarked");
    return CommandResult{};
  };
  bw().register_command("unmark", std::move(unmark));

  for (int which : {1, 2}) {
    const std::string n = std::to_string(which);
    CommandDef pos =
        command(editing_privs(), "",
                "Set Blockwright region position " + n + " to the player's location", 0);
    pos.func = [this, which, n](const std::string& name, const Value&) {
      engine::ObjectRef player = server().get_player_by_name(name);
      // The command may come from a name with no player object in the world; there is no position
      // to take then, and the selection stays as it was.
      if (!player.valid()) return CommandResult{};
      engine::Vec3 at = player.get_pos();
      const int64_t limit = server().map().options().map_limit;
      // Rounds to the nearest node with halves going up, so 2.5 becomes 3 and -2.5 becomes -2;
      // std::round would give -3 for the latter. Rounding in one direction on both sides of zero
      // treats positions alike across the origin. The result is then held within the map limit.
      auto round = [&](double c) {
        return int32_t(scan::clamp(int64_t(std::floor(c + 0.5)), -limit, limit));
      };
      Pos p{round(at.x), round(at.y), round(at.z)};
      (which == 1 ? bw().pos1 : bw().pos2)[name] = p;
      (which == 1 ? bw().mark_pos1 : bw().mark_pos2)(name, true);
      bw().player_notify(name, "position " + n + " set to " + position_text(p));
      return CommandResult{};
    };
    bw().register_command("pos" + n, std::move(pos));
  }

  CommandDef p =
      command(editing_privs(), "set/set1/set2/get",
              "Set Blockwright region, Blockwright position 1, or Blockwright position 2 "
              "by punching nodes, or display the current Blockwright region",
              0);
  p.parse = [](const std::string& param) {
    for (const char* sub : {"set", "set1", "set2", "get"})
      if (param == sub) return parsed(Value::list({param}));
    return refused("unknown subcommand: " + param);
  };
  // The first three subcommands only store a mode, which the second punch hook carries out. "pos1"
  // moves on to "pos2" after a punch, while "pos1only" and "pos2" end after one, so "set" takes
  // two punches and "set1" and "set2" take one. "get" reads the corners and leaves a running mode
  // alone.
  p.func = [this](const std::string& name, const Value& v) {
    const std::string& sub = v.at(0).as_string();
    if (sub == "set") {
      bw().set_pos[name] = "pos1";
      bw().player_notify(name, "select positions by punching two nodes");
    } else if (sub == "set1") {
      bw().set_pos[name] = "pos1only";
      bw().player_notify(name, "select position 1 by punching a node");
    } else if (sub == "set2") {
      bw().set_pos[name] = "pos2";
      bw().player_notify(name, "select position 2 by punching a node");
    } else {
      auto i1 = bw().pos1.find(name);
      bw().player_notify(name, i1 != bw().pos1.end() ? "position 1: " + position_text(i1->second)
                                                     : "position 1 not set");
      auto i2 = bw().pos2.find(name);
      bw().player_notify(name, i2 != bw().pos2.end() ? "position 2: " + position_text(i2->second)
                                                     : "position 2 not set");
    }
    return CommandResult{};
  };
  bw().register_command("p", std::move(p));

  CommandDef fixedpos =
      command(editing_privs(), "set1/set2 <x> <y> <z>",
              "Set a Blockwright region position to the position at (<x>, <y>, <z>)", 0);
  // Reads the word, then three signed numbers with white space before each, then the end of the
  // text. With a map limit of 1000, "set1 10 -5 4000" gives 1, 10, -5 and 1000. The word takes in
  // letters and digits together, so "set10" is refused and not read as "set1" followed by 0.
  fixedpos.parse = [this](const std::string& param) {
    Cursor c(param);
    std::string_view word = c.run([](char ch) { return scan::is_lower(ch) || scan::is_digit(ch); });
    if (word != "set1" && word != "set2") return refused();
    int64_t xyz[3];
    for (int64_t& v : xyz) {
      if (!c.ws1()) return refused();
      auto n = c.signed_number();
      if (!n) return refused();
      // Corners stay inside the map whatever is typed.
      const int64_t limit = server().map().options().map_limit;
      v = scan::clamp(*n, -limit, limit);
    }
    if (!c.at_end()) return refused();
    return parsed(Value::list({word == "set1" ? 1 : 2, xyz[0], xyz[1], xyz[2]}));
  };
  fixedpos.func = [this](const std::string& name, const Value& v) {
    const int which = int(v.at(0).as_int());
    Pos p{as_i32(v.at(1)), as_i32(v.at(2)), as_i32(v.at(3))};
    (which == 1 ? bw().pos1 : bw().pos2)[name] = p;
    (which == 1 ? bw().mark_pos1 : bw().mark_pos2)(name, true);
    bw().player_notify(name, "position " + std::to_string(which) + " set to " + position_text(p));
    return CommandResult{};
  };
  bw().register_command("fixedpos", std::move(fixedpos));

  CommandDef volume =
      command(editing_privs(), "", "Display the volume of the current Blockwright region", 2);
  // Both corners are known to exist here because the command was registered with require_pos 2 and
  // the dispatcher tested that; the at() calls would throw otherwise.
  volume.func = [this](const std::string& name, const Value&) {
    auto [lo, hi] = Blockwright::sort_pos(bw().pos1.at(name), bw().pos2.at(name));
    // Both ends belong to the region, hence the 1: from 3 to 7 there are 5 nodes. The difference
    // is taken in 64 bits because corners far apart could overflow 32.
    auto size = [](int32_t a, int32_t b) { return std::to_string(int64_t(b) - a + 1); };
    bw().player_notify(name, "current region has a volume of " +
                                 std::to_string(Blockwright::volume(lo, hi)) + " nodes (" +
                                 size(lo.x, hi.x) + "*" + size(lo.y, hi.y) + "*" +
                                 size(lo.z, hi.z) + ")");
    return CommandResult{};
  };
  bw().register_command("volume", std::move(volume));
}

// ---- Node commands ----

void BlockwrightCommands::register_node_commands() {
  // The base record for the node commands: two corners needed, with the region's volume as the
  // estimate whatever the parameters are. The estimate is an upper bound for commands that change
  // part of the region, such as //replace or //drain.
  auto region_cmd = [this](std::string params, std::string description) {
    CommandDef d = command(editing_privs(), std::move(params), std::move(description), 2);
    d.nodes_needed = [this](const std::string& name, const Value&) { return check_region(name); };
    return d;
  };
  // A command whose work is one core call on the selection, answering a count.
  auto simple = [&](const char* cmd, const char* description, const char* suffix,
                    std::function<int64_t(Pos, Pos)> work) {
    CommandDef d = region_cmd("", description);
    // The suffix and the work are owned by the lambda, as it stays in the registry long after this
    // call has returned. The corners are looked up at run time, so the work gets the selection as
    // it then is.
    d.func = [this, suffix = std::string(suffix), work = std::move(work)](const std::string& name,
                                                                          const Value&) {
      const int64_t n = work(bw().pos1.at(name), bw().pos2.at(name));
      bw().player_notify(name, std::to_string(n) + suffix);
      return CommandResult{};
    };
    bw().register_command(cmd, std::move(d));
  };
  // A command taking one node text, the whole parameter.
  auto with_node = [&](const char* cmd, const char* params, const char* description,
                       const char* suffix,
                       std::function<int64_t(Pos, Pos, const std::string&)> work) {
    CommandDef d = region_cmd(params, description);
    // The name is resolved while parsing, so an unknown node is refused before the volume is
    // counted or a confirmation is asked for, and the work gets the resolved name, not the typed
    // one.
    d.parse = [this](const std::string& param) {
      auto node = bw().normalize_nodename(param);
      if (!node) return refused("invalid node name: " + param);
      return parsed(Value::list({*node}));
    };
    d.func = [this, suffix = std::string(suffix), work = std::move(work)](const std::string& name,
                                                                          const Value& v) {
      const int64_t n = work(bw().pos1.at(name), bw().pos2.at(name), v.at(0).as_string());
      bw().player_notify(name, std::to_string(n) + suffix);
      return CommandResult{};
    };
    bw().register_command(cmd, std::move(d));
  };

  CommandDef deleteblocks =
      region_cmd("", "remove all MapBlocks (16x16x16) containing the selected area from the map");
  // Works on whole map blocks, so it reaches beyond the selection: a region from x 5 to x 20
  // touches blocks 0 and 1 and clears x 0 to 31. The corners must be sorted first, since the lower
  // one names the first block and the upper one the last.
  deleteblocks.func = [this](const std::string& name, const Value&) {
    auto [lo, hi] = Blockwright::sort_pos(bw().pos1.at(name), bw().pos2.at(name));
    bool ok = true;
    try {
      server().map().delete_blocks(engine::block_pos(lo), engine::block_pos(hi));
    } catch (const std::exception& e) {
      server().log().error(std::string("Blockwright: deleting map blocks failed: ") + e.what());
      ok = false;
    }
    bw().player_notify(name,
                       ok ? "Area deleted." : "There was an error during deletion of the area.");
    return CommandResult{};
  };
  bw().register_command("deleteblocks", std::move(deleteblocks));

  with_node("set", "<node>", "Set the current Blockwright region to <node>", " nodes set",
            [this](Pos a, Pos b, const std::string& node) { return bw().set(a, b, node); });

  CommandDef param2 = region_cmd(
      "<param2>", "Set param2 of all nodes in the current Blockwright region to <param2>");
  // The range is tested on the number as typed, before the fraction is dropped: 12.7 becomes 12,
  // but 255.5 and -0.5 are refused although their neighbours 255 and 0 are valid.
  param2.parse = [](const std::string& param) {
    auto n = scan::as_number(param);
    if (!n) return refused();
    if (*n < 0 || *n > 255)
      return refused("Param2 is out of range (must be between 0 and 255 inclusive!)");
    // A fraction becomes the whole number below it.
    return parsed(Value::list({std::floor(*n)}));
  };
  param2.func = [this](const std::string& name, const Value& v) {
    const int64_t n =
        bw().set_param2(bw().pos1.at(name), bw().pos2.at(name), int(v.at(0).as_int()));
    bw().player_notify(name, std::to_string(n) + " nodes altered");
    return CommandResult{};
  };
  bw().register_command("param2", std::move(param2));

  CommandDef mix =
      region_cmd("<node1> [count1] <node2> [count2] ...",
                 "Fill the current Blockwright region with a random mix of <node1>, ...");
  // Turns the words into a flat list in which a node stands as often as its weight. For "a 3 b 1"
  // the weights are 1+3=4 and 1+1=2; their common divisor 2 reduces them to 2 and 1, and the list
  // is a, a, b. A node without a count has weight 1.
  mix.parse = [this](const std::string& param) {
    // Each node with its weight: 1, plus the counts that follow it.
    std::vector<std::pair<std::string, int64_t>> entries;
    for (const std::string& word : scan::words(param)) {
      auto n = scan::as_number(word);
      // A number counts as a weight only once a node precedes it. As the first word it falls
      // through and is tried as a node name. A count below 1 adds nothing but is still consumed,
      // so the node before it keeps its weight.
      if (n && !entries.empty()) {
        if (*n >= 1) {
          // The cap of 9.0e15 is just below 2^53, so the floored double converts exactly, and it
          // leaves ample room in int64_t for the sum below.
          const int64_t add = *n >= 9.0e15 ? int64_t(9.0e15) : int64_t(std::floor(*n));
          int64_t& w = entries.back().second;
          // Compares against the cap minus the new share instead of adding first, so several huge
          // counts for one node settle at the cap and cannot overflow.
          w = w > int64_t(9.0e15) - add ? int64_t(9.0e15) : w + add;
        }
        continue;
      }
      auto node = bw().normalize_nodename(word);
      if (!node) return refused("invalid node name: " + word);
      entries.emplace_back(*node, 1);
    }
    if (entries.empty()) return refused();
    // Nodes are drawn uniformly from the list, so only the weights' proportions matter.
    int64_t g = 0;
    // Starting from 0 works because gcd(0, n) is n. The weights are at least 1, so g is at least 1
    // after the loop and the division below is sound.
    for (auto& e : entries) g = std::gcd(g, e.second);
    int64_t total = 0;
    for (auto& e : entries) {
      e.second /= g;
      total += e.second;
      // Tested inside the loop, so the total stops growing at the first excess. With "a 4095 b"
      // the weights are 4096 and 1 with no common divisor, and 4097 entries are refused; "a 4094
      // b" comes to exactly 4096 and passes. Without this bound a short command could ask for an
      // enormous list.
      if (total > MIX_MAX_ENTRIES) return refused();
    }
    Value list = Value::table();
    for (auto& [node, w] : entries)
      for (int64_t i = 0; i < w; ++i) list.push_back(node);
    return parsed(Value::list({list}));
  };
  mix.func = [this](const std::string& name, const Value& v) {
    std::vector<std::string> nodes;
    const Value& list = v.at(0);
    for (size_t i = 0; i < list.size(); ++i) nodes.push_back(list.at(i).as_string());
    const int64_t n = bw().set(bw().pos1.at(name), bw().pos2.at(name), nodes);
    bw().player_notify(name, std::to_string(n) + " nodes set");
    return CommandResult{};
  };
  bw().register_command("mix", std::move(mix));

  // Registers two commands that differ in the inverse flag passed to the core call and in their
  // description. The flag is captured by value, since the loop variable is gone when the command
  // runs.
  for (bool inverse : {false, true}) {
    CommandDef replace = region_cmd(
        "<search node> <replace node>",
        inverse ? "Replace all nodes other than <search node> with <replace node> in the current "
                  "Blockwright region"
                : "Replace all instances of <search node> with <replace node> in the current "
                  "Blockwright region");
    // The search name ends at the first white space and the remainder is the replacement, so the
    // replacement text may contain blanks while the search text may not. Both are resolved here,
    // with separate messages telling the player which of the two was wrong.
    replace.parse = [this](const std::string& param) {
      Cursor c(param);
      std::string search(c.run([](char ch) { return !scan::is_space(ch); }));
      if (search.empty()) return refused();
      auto rest = c.ws_then_rest();
      if (!rest) return refused();
      auto s = bw().normalize_nodename(search);
      if (!s) return refused("invalid search node name: " + search);
      auto r = bw().normalize_nodename(*rest);
      if (!r) return refused("invalid replace node name: " + *rest);
      return parsed(Value::list({*s, *r}));
    };
    replace.func = [this, inverse](const std::string& name, const Value& v) {
      const int64_t n = bw().replace(bw().pos1.at(name), bw().pos2.at(name), v.at(0).as_string(),
                                     v.at(1).as_string(), inverse);
      bw().player_notify(name, std::to_string(n) + " nodes replaced");
      return CommandResult{};
    };
    bw().register_command(inverse ? "replaceinverse" : "replace", std::move(replace));
  }

  simple("fixlight", "Fix the lighting in the current Blockwright region", " nodes updated",
         [this](Pos a, Pos b) { return bw().fixlight(a, b); });

  // Walks the box x outermost, then y, then z over the live map; positions whose map block
  // is not in memory are passed over a block column at a time.
  auto walk_loaded = [this](Pos lo, Pos hi,
                            const std::function<void(Pos, const engine::Node&)>& fn) {
    engine::Map& map = server().map();
    // The counters are 64 bits wide so that a corner at the largest int32_t value still ends the
    // loop; a 32-bit counter would overflow on the last step.
    for (int64_t x = lo.x; x <= hi.x; ++x)
      for (int64_t y = lo.y; y <= hi.y; ++y)
        for (int64_t z = lo.z; z <= hi.z; ++z) {
          Pos p{int32_t(x), int32_t(y), int32_t(z)};
          if (!map.get_block(engine::block_pos(p))) {
            // Jumps to the last z of the current 16-node block, and the loop's increment then
            // enters the next one. For z = 5 that is 15, then 16; for z = -20 the shift gives
            // block -2, so z becomes -17 and then -16. The arithmetic shift rounds down, which is
            // what makes negative coordinates work.
            z = (int64_t(p.z >> 4) + 1) * 16 - 1;  // the rest of this block along z
            continue;
          }
          auto node = map.get_node_or_nil(p);
          if (node) fn(p, *node);
        }
  };

  simple("drain", "Remove any fluid node within the current Blockwright region", " nodes updated",
         [this, walk_loaded](Pos a, Pos b) {
           auto [lo, hi] = Blockwright::sort_pos(a, b);
           int64_t count = 0;
           walk_loaded(lo, hi, [&](Pos p, const engine::Node& node) {
             const engine::NodeDef* def = server().content().find_node(node.name);
             // A node whose name has no definition is left in place. Both drawtypes are needed:
             // "liquid" is the source and "flowingliquid" what spreads from it.
             if (!def || (def->drawtype != "liquid" && def->drawtype != "flowingliquid")) return;
             server().map().remove_node(p);
             ++count;
           });
           return count;
         });

  simple("clearcut", "Remove any plant, tree or foilage-like nodes in the selected region",
         " nodes removed", [this](Pos a, Pos b) {
           const engine::ContentRegistry& content = server().content();
           // The set of plant names is worked out on the first use and then kept, so later runs
           // pay a lookup per node and not a scan of the definitions. Nodes registered after that
           // first use are not in it.
           if (!clearcut_cache_) {
             std::set<std::string, std::less<>> plants;
             for (const std::string& n : content.node_names()) {
               const engine::NodeDef* def = content.find_node(n);
               if (!def) continue;
               bool plant = false;
               // Only the presence of the group counts here, not its rating, so a group listed
               // with rating 0 also makes the node a plant.
               for (const char* g :
                    {"flower", "grass", "flora", "plant", "leaves", "tree", "leafdecay", "sapling"})
                 plant = plant || def->groups.count(g) != 0;
               // Catches plants that carry none of the groups above: ground content that can be
               // built over, is drawn plantlike, and either lets sunlight through or does not
               // block walking.
               plant = plant || (def->is_ground_content && def->buildable_to &&
                                 (def->sunlight_propagates || !def->walkable) &&
                                 def->drawtype == "plantlike");
               // The last resort for growth with another drawtype: ground content that one can
               // walk through and that burns.
               plant = plant ||
                       (def->is_ground_content && !def->walkable && def->groups.count("flammable"));
               if (plant) plants.insert(n);
             }
             clearcut_cache_ = std::move(plants);
           }
           auto [lo, hi] = Blockwright::sort_pos(a, b);
           engine::Map& map = server().map();
           int64_t count = 0;
           for (int64_t x = lo.x; x <= hi.x; ++x)
             for (int64_t z = lo.z; z <= hi.z; ++z) {
               bool flag = false, has_plants = false;
               // The upward pass clears what rests on plants. The flag is true while the node
               // below was a plant or a loose node just removed, so a stack of loose nodes above a
               // plant goes as a whole, and the first firm node ends the run. A loose node with no
               // plant under it stays. The plants themselves are left for the second pass.
               for (int64_t y = lo.y; y <= hi.y; ++y) {
                 Pos p{int32_t(x), int32_t(y), int32_t(z)};
                 auto node = map.get_node_or_nil(p);
                 // A position that cannot be read is passed over without clearing the flag, so it
                 // neither starts nor ends a run.
                 if (!node) continue;
                 if (clearcut_cache_->count(node->name)) {
                   flag = has_plants = true;
                   continue;
                 }
                 const engine::NodeDef* def = content.find_node(node->name);
                 // Loose means attached to a neighbour, or able to fall and be built over. Falling
                 // nodes that cannot be built over, which would include solid ones, are not
                 // counted and end the run.
                 const bool loose =
                     def && (def->groups.count("attached_node") ||
                             (def->buildable_to && def->groups.count("falling_node")));
                 if (flag && loose) {
                   map.remove_node(p);
                   ++count;
                 } else {
                   flag = false;
                 }
               }
               // Without a plant in the column the first pass removed nothing, as the flag was not
               // raised, and the second pass would find nothing either.
               if (!has_plants) continue;
               // Top down: no plant loses the node under it while it still stands.
               for (int64_t y = hi.y; y >= lo.y; --y) {
                 Pos p{int32_t(x), int32_t(y), int32_t(z)};
                 auto node = map.get_node_or_nil(p);
                 if (node && clearcut_cache_->count(node->name)) {
                   map.remove_node(p);
                   ++count;
                 }
               }
             }
           return count;
         });

  simple("hide", "Hide all nodes in the current Blockwright region non-destructively",
         " nodes hidden", [this](Pos a, Pos b) { return bw().hide(a, b); });
  with_node("suppress", "<node>",
            "Suppress all <node> in the current Blockwright region non-destructively",
            " nodes suppressed",
            [this](Pos a, Pos b, const std::string& node) { return bw().suppress(a, b, node); });
  with_node("highlight", "<node>",
            "Highlight <node> in the current Blockwright region by hiding everything else "
            "non-destructively",
            " nodes highlighted",
            [this](Pos a, Pos b, const std::string& node) { return bw().highlight(a, b, node); });
  simple("restore", "Restores nodes hidden with Blockwright in the current Blockwright region",
         " nodes restored", [this](Pos a, Pos b) { return bw().restore(a, b); });
  simple("clearobjects", "Clears all objects within the Blockwright region", " objects cleared",
         [this](Pos a, Pos b) { return bw().clear_objects(a, b); });
}

// ---- Shapes ----

void BlockwrightCommands::register_shape_commands() {
  const double PI = 3.14159265358979323846;
  // The base record for shapes: position 1 is enough. It sets no estimate, because the size comes
  // from the parameters and not from a selection, so every shape below adds its own.
  auto shape_cmd = [](std::string params, std::string description) {
    return command(editing_privs(), std::move(params), std::move(description), 1);
  };
  // Sizes are bounded by the map's width: no shape is larger than the world.
  auto bound = [this](int64_t v) { return scan::clamp(v, -max_extent(), max_extent()); };
  auto node_of = [this](const std::string& text) { return bw().normalize_nodename(text); };
  auto added = [this](const std::string& name, int64_t n) {
    bw().player_notify(name, std::to_string(n) + " nodes added");
    return CommandResult{};
  };

  // Each round registers the cube, sphere, dome, cylinder and pyramid commands under their plain
  // or their "hollow" names. The flag is captured by value in the functions that draw.
  for (bool hollow : {true, false}) {
    const std::string h = hollow ? "hollow" : "";
    const std::string a = hollow ? "Add a hollow cube" : "Add a cube";
    CommandDef cube =
        shape_cmd("<width> <height> <length> <node>",
                  a + " with its ground level centered at Blockwright position 1 with dimensions "
                      "<width> x <height> x <length>, composed of <node>.");
    // Reads three sizes with white space between them and takes the rest of the text as the node,
    // so "5 3 5 <node>" gives 5, 3, 5 and the resolved name. A size beyond the map's width is
    // lowered to it, not refused.
    cube.parse = [bound, node_of](const std::string& param) {
      Cursor c(param);
      int64_t size[3];
      for (int i = 0; i < 3; ++i) {
        if (i > 0 && !c.ws1()) return refused();
        auto n = c.unsigned_number();
        if (!n) return refused();
        size[i] = bound(*n);
      }
      auto text = c.ws_then_rest();
      if (!text) return refused();
      auto node = node_of(*text);
      if (!node) return refused("invalid node name: " + *text);
      return parsed(Value::list({size[0], size[1], size[2], *node}));
    };
    // Counts the full box, for the hollow cube as well, so the estimate may exceed the nodes
    // placed. Three sizes at the map's width can make a very large product, hence the saturating
    // steps.
    cube.nodes_needed = [](const std::string&, const Value& v) {
      return sat_mul(sat_mul(v.at(0).as_int(), v.at(1).as_int()), v.at(2).as_int());
    };
    cube.func = [this, hollow, added](const std::string& name, const Value& v) {
      return added(name, bw().cube(bw().pos1.at(name), as_i32(v.at(0)), as_i32(v.at(1)),
                                   as_i32(v.at(2)), v.at(3).as_string(), hollow));
    };
    bw().register_command(h + "cube", std::move(cube));

    for (bool dome : {false, true}) {
      const std::string kind = dome ? "dome" : "sphere";
      CommandDef d = shape_cmd("<radius> <node>",
                               std::string(hollow ? "Add hollow " : "Add ") + kind +
                                   " centered at Blockwright position 1 with radius <radius>, "
                                   "composed of <node>");
      d.parse = [bound, node_of](const std::string& param) {
        Cursor c(param);
        auto r = c.unsigned_number();
        if (!r) return refused();
        auto text = c.ws_then_rest();
        if (!text) return refused();
        auto node = node_of(*text);
        if (!node) return refused("invalid node name: " + *text);
        return parsed(Value::list({bound(*r), *node}));
      };
      // The volume of a ball, or half of it for a dome, with hollow shapes counted as solid. A
      // radius of 10 gives 4188.8, rounded up to 4189, for the sphere and 2095 for the dome. The
      // work is done in doubles, where the cube of a large radius cannot overflow as an integer
      // would.
      d.nodes_needed = [dome, PI](const std::string&, const Value& v) {
        const double r = v.at(0).as_number();
        return count_up((dome ? 2.0 : 4.0) * PI * r * r * r / 3.0);
      };
      d.func = [this, hollow, dome, added](const std::string& name, const Value& v) {
        Pos p = bw().pos1.at(name);
        const std::string node = v.at(1).as_string();
        return added(name, dome ? bw().dome(p, as_i32(v.at(0)), node, hollow)
                                : bw().sphere(p, as_i32(v.at(0)), node, hollow));
      };
      bw().register_command(h + kind, std::move(d));
    }

    CommandDef cyl = shape_cmd(
        "x/y/z/? <length> <radius1> [radius2] <node>",
        std::string(hollow ? "Add hollow cylinder" : "Add cylinder") +
            " at Blockwright position 1 along the given axis with length <length>, base radius "
            "<radius1> (and top radius [radius2]), composed of <node>");
    // Tries the text twice from the start. "y 10 3 5 <node>" succeeds in the first round with
    // radii 3 and 5. "y 10 3 <node>" fails there at the second radius, and the second round reads
    // it with one radius used at both ends. A node name that cannot be resolved is refused at
    // once, without the second round.
    cyl.parse = [bound, node_of](const std::string& param) {
      // Two radii first: a number after radius1 is always radius2.
      for (bool two : {true, false}) {
        Cursor c(param);
        auto axis = c.axis();
        // The axis is read alike in both rounds, so a failure here is final, whereas the failures
        // below move on to the next round.
        if (!axis || !c.ws1()) return refused();
        auto length = c.signed_number();
        if (!length || !c.ws1()) continue;
        auto r1 = c.unsigned_number();
        if (!r1) continue;
        std::optional<int64_t> r2 = r1;
        if (two) {
          if (!c.ws1()) continue;
          r2 = c.unsigned_number();
          if (!r2) continue;
        }
        auto text = c.ws_then_rest();
        if (!text) continue;
        auto node = node_of(*text);
        if (!node) return refused("invalid node name: " + *text);
        return parsed(Value::list({*axis, bound(*length), bound(*r1), bound(*r2), *node}));
      }
      return refused();
    };
    // Uses the larger radius for the whole length, so a tapered shape is counted as the cylinder
    // around it and not underestimated. The length may be negative for direction, hence the
    // absolute value: length -10 with radii 3 and 5 gives 785.4, counted as 786.
    cyl.nodes_needed = [PI](const std::string&, const Value& v) {
      const double r = std::max(v.at(2).as_number(), v.at(3).as_number());
      return count_up(PI * r * r * std::fabs(v.at(1).as_number()));
    };
    cyl.func = [this, hollow, added](const std::string& name, const Value& v) {
      std::string axis = v.at(0).as_string();
      int64_t length = v.at(1).as_int();
      // "?" is settled when the command runs, since the parser does not know the player. The
      // facing sign multiplies the typed one: 5 while facing x- becomes x with -5, and -5 becomes
      // x with 5.
      if (axis == "?") {
        auto facing = bw().player_axis(name);
        axis = facing.axis;
        length *= facing.sign;
      }
      return added(name, bw().cylinder(bw().pos1.at(name), axis, int32_t(length), as_i32(v.at(2)),
                                       as_i32(v.at(3)), v.at(4).as_string(), hollow));
    };
    bw().register_command(h + "cylinder", std::move(cyl));

    CommandDef pyr = shape_cmd(
        "x/y/z/? <height> <node>",
        std::string(hollow ? "Add hollow pyramid" : "Add pyramid") +
            " centered at Blockwright position 1 along the given axis with height <height>, "
            "composed of <node>");
    // Reads an axis, a signed height and the node text. The sign of the height is the direction
    // along the axis, so it is kept here and dropped only in the estimate.
    pyr.parse = [bound, node_of](const std::string& param) {
      Cursor c(param);
      auto axis = c.axis();
      if (!axis || !c.ws1()) return refused();
      auto height = c.signed_number();
      if (!height) return refused();
      auto text = c.ws_then_rest();
      if (!text) return refused();
      auto node = node_of(*text);
      if (!node) return refused("invalid node name: " + *text);
      return parsed(Value::list({*axis, bound(*height), *node}));
    };
    // The volume of a pyramid on a square base with side 2h+1: a height of 4 gives 9 * 9 * 4 / 3 =
    // 108. The hollow form uses the same number.
    pyr.nodes_needed = [](const std::string&, const Value& v) {
      const double h = std::fabs(v.at(1).as_number());
      return count_up((2 * h + 1) * (2 * h + 1) * h / 3.0);
    };
    pyr.func = [this, hollow, added](const std::string& name, const Value& v) {
      std::string axis = v.at(0).as_string();
      int64_t height = v.at(1).as_int();
      if (axis == "?") {
        auto facing = bw().player_axis(name);
        axis = facing.axis;
        height *= facing.sign;
      }
      return added(name, bw().pyramid(bw().pos1.at(name), axis, int32_t(height),
                                      v.at(2).as_string(), hollow));
    };
    bw().register_command(h + "pyramid", std::move(pyr));
  }

  CommandDef spiral = shape_cmd("<length> <height> <space> <node>",
                                "Add spiral centered at Blockwright position 1 with side length "
                                "<length>, height <height>, space between walls <space>, composed "
                                "of <node>");
  spiral.parse = [bound, node_of](const std::string& param) {
    Cursor c(param);
    int64_t n[3];
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && !c.ws1()) return refused();
      auto v = c.unsigned_number();
      if (!v) return refused();
      n[i] = bound(*v);
    }
    auto text = c.ws_then_rest();
    if (!text) return refused();
    auto node = node_of(*text);
    if (!node) return refused("invalid node name: " + *text);
    return parsed(Value::list({n[0], n[1], n[2], *node}));
  };
  // One wall side plus its gap, times the height: length 20, space 3 and height 5 give 115. The
  // sum needs no saturation because the parser held both terms to the map's width.
  spiral.nodes_needed = [](const std::string&, const Value& v) {
    return sat_mul(v.at(0).as_int() + v.at(2).as_int(), v.at(1).as_int());
  };
  spiral.func = [this, added](const std::string& name, const Value& v) {
    return added(name, bw().spiral(bw().pos1.at(name), as_i32(v.at(0)), as_i32(v.at(1)),
                                   as_i32(v.at(2)), v.at(3).as_string()));
  };
  bw().register_command("spiral", std::move(spiral));
}

// ---- Copy and transform ----

void BlockwrightCommands::register_transform_commands() {
  // Like the helper of the node commands but without an estimate, since the operations here differ
  // in how many nodes they touch; each one sets nodes_needed itself.
  auto region_cmd = [](std::string params, std::string description) {
    return command(editing_privs(), std::move(params), std::move(description), 2);
  };
  auto bound = [this](int64_t v) { return scan::clamp(v, -max_extent(), max_extent()); };
  auto volume_of = [this](const std::string& name) { return check_region(name); };
  auto notify_count = [this](const std::string& name, int64_t n, const char* suffix) {
    bw().player_notify(name, std::to_string(n) + suffix);
    return CommandResult{};
  };
  // An axis and a whole number with an optional sign, the whole text.
  auto axis_amount = [bound](const std::string& param) {
    // The shared parser of //copy, //move and //stack. Text after the number is refused. "?" is
    // passed on unchanged, for resolve() to replace once the player is known.
    Cursor c(param);
    auto axis = c.axis();
    if (!axis || !c.ws1()) return refused();
    auto n = c.signed_number();
    if (!n || !c.at_end()) return refused();
    return parsed(Value::list({*axis, bound(*n)}));
  };
  // The axis and amount after "?" became the facing axis, its sign applied.
  auto resolve = [this](const std::string& name, const Value& v) {
    // Called from the command functions and not while parsing, so the facing is that of the moment
    // the action runs. "? 5" while facing z- gives z and -5. The narrowing at the end relies on
    // axis_amount having bounded the number.
    std::string axis = v.at(0).as_string();
    int64_t amount = v.at(1).as_int();
    if (axis == "?") {
      auto facing = bw().player_axis(name);
      axis = facing.axis;
      amount *= facing.sign;
    }
    return std::make_pair(axis, int32_t(amount));
  };

  CommandDef copy =
      region_cmd("x/y/z/? <amount>",
                 "Copy the current Blockwright region along the given axis by <amount> "
                 "nodes");
  copy.parse = axis_amount;
  // Twice the volume, for the nodes read at the old place and those written at the new one.
  copy.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return sat_mul(volume_of(name), 2);
  };
  copy.func = [this, resolve, notify_count](const std::string& name, const Value& v) {
    auto [axis, amount] = resolve(name, v);
    return notify_count(name, bw().copy(bw().pos1.at(name), bw().pos2.at(name), axis, amount),
                        " nodes copied");
  };
  bw().register_command("copy", std::move(copy));

  CommandDef move =
      region_cmd("x/y/z/? <amount>",
                 "Move the current Blockwright region along the given axis by <amount> "
                 "nodes");
  move.parse = axis_amount;
  move.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return sat_mul(volume_of(name), 2);
  };
  move.func = [this, resolve, notify_count](const std::string& name, const Value& v) {
    auto [axis, amount] = resolve(name, v);
    // References into the stored selection, so the shift below changes the player's corners
    // directly. The core call has to come first, as it needs the corners where the content still
    // lies.
    Pos& p1 = bw().pos1.at(name);
    Pos& p2 = bw().pos2.at(name);
    const int64_t n = bw().move(p1, p2, axis, amount);
    // The selection follows the moved content.
    const int ax = axis == "x" ? 0 : axis == "y" ? 1 : 2;
    // Adds in 64 bits and clamps to what int32_t holds, because the sum could wrap.
    // clamp_selection() then applies the tighter map limit. With a limit of 100, a selection from
    // x 90 to 95 moved by 10 becomes 100 to 105 and ends as 100 to 100, so it can shrink at the
    // edge.
    for (Pos* p : {&p1, &p2}) {
      int32_t& c = ax == 0 ? p->x : ax == 1 ? p->y : p->z;
      c = int32_t(scan::clamp(int64_t(c) + amount, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()));
    }
    clamp_selection(name);
    bw().marker_update(name);
    return notify_count(name, n, " nodes moved");
  };
  bw().register_command("move", std::move(move));

  CommandDef stack = region_cmd("x/y/z/? <count>",
                                "Stack the current Blockwright region along the given axis <count> "
                                "times");
  stack.parse = axis_amount;
  // The sign of the count is only a direction, so the estimate takes its absolute value: 24 nodes
  // stacked -3 times count as 72.
  stack.nodes_needed = [volume_of](const std::string& name, const Value& v) {
    return sat_mul(volume_of(name), std::abs(v.at(1).as_int()));
  };
  stack.func = [this, resolve, volume_of](const std::string& name, const Value& v) {
    auto [axis, count] = resolve(name, v);
    const int64_t total = sat_mul(volume_of(name), std::abs(int64_t(count)));
    // stack() reports through a callback, not through a return value, so the message waits for it.
    // The callback owns copies of the name and the total because it may run after this function
    // has returned. The total is computed from the volume and the count beforehand.
    bw().stack(bw().pos1.at(name), bw().pos2.at(name), axis, count, [this, name, total] {
      bw().player_notify(name, std::to_string(total) + " nodes stacked");
    });
    return CommandResult{};
  };
  bw().register_command("stack", std::move(stack));

  CommandDef stack2 =
      region_cmd("<count> <x> <y> <z>",
                 "Stack the current Blockwright region <count> times by offset <x>, "
                 "<y>, <z>");
  stack2.parse = [bound](const std::string& param) {
    // The count: the first digit run that has at least one character after it (optional
    // white space between); the increments come from what follows.
    std::optional<int64_t> count;
    std::string incs;
    for (size_t s = 0; s < param.size() && !count; ++s) {
      if (!scan::is_digit(param[s])) continue;
      size_t run_end = s;
      while (run_end < param.size() && scan::is_digit(param[run_end])) ++run_end;
      // Gives back digits from the end of the run until something follows the count. For "3 5 0 0"
      // the first try holds: count 3, remainder "5 0 0". For "12" the full run has nothing after
      // it, so the count becomes 1 with the remainder "2", and the text is then refused for its
      // increments.
      for (size_t e = run_end; e > s && !count; --e) {
        Cursor c(param, e);
        size_t ws = c.ws0();
        if (!c.at_end()) {
          incs = param.substr(c.i);
        } else if (ws > 0) {
          // Only white space followed the count. Its last character becomes the remainder, so the
          // count is accepted and the refusal that follows names the increments as the problem.
          incs = param.substr(param.size() - 1);
        } else {
          continue;
        }
        count = scan::digits_value(std::string_view(param).substr(s, e - s));
      }
    }
    if (!count) return refused("invalid count: " + param);
    // The first three signed numbers separated by single blanks.
    for (size_t s = 0; s < incs.size(); ++s) {
      // Tries each starting point in turn, so characters before the first number are skipped, and
      // text after the third is not looked at: "3 (5 0 0)" yields count 3 and offset 5, 0, 0. Two
      // blanks between numbers break a try, as exactly one is stepped over.
      Cursor c(incs, s);
      int64_t xyz[3];
      bool ok = true;
      for (int i = 0; i < 3 && ok; ++i) {
        if (i > 0) {
          if (c.peek() != ' ') {
            ok = false;
            break;
          }
          ++c.i;
        }
        auto n = c.signed_number();
        if (!n)
          ok = false;
        else
          xyz[i] = bound(*n);
      }
      if (ok) return parsed(Value::list({bound(*count), xyz[0], xyz[1], xyz[2]}));
    }
    return refused("invalid increments: " + param);
  };
  // The offset plays no part in the estimate. The count is read from digits alone and so cannot be
  // negative, which is why no absolute value is taken here.
  stack2.nodes_needed = [volume_of](const std::string& name, const Value& v) {
    return sat_mul(volume_of(name), v.at(0).as_int());
  };
  stack2.func = [this, volume_of](const std::string& name, const Value& v) {
    const int32_t count = as_i32(v.at(0));
    const Pos offset{as_i32(v.at(1)), as_i32(v.at(2)), as_i32(v.at(3))};
    const int64_t total = sat_mul(volume_of(name), count);
    bw().stack2(bw().pos1.at(name), bw().pos2.at(name), offset, count, [this, name, total] {
      bw().player_notify(name, std::to_string(total) + " nodes stacked");
    });
    return CommandResult{};
  };
  bw().register_command("stack2", std::move(stack2));

  // Stores the corners an operation answers and redraws the markers.
  auto take_region = [this](const std::string& name, const blockwright::RegionResult& r) {
    bw().pos1[name] = r.pos1;
    bw().pos2[name] = r.pos2;
    bw().marker_update(name);
  };

  CommandDef stretch = region_cmd(
      "<stretchx> <stretchy> <stretchz>",
      "Scale the current Blockwright positions and region by a factor of <stretchx>, <stretchy>, "
      "<stretchz> along the X, Y, and Z axes, repectively, with position 1 as the origin");
  // Takes three whole factors and nothing after them. A zero would leave no extent along its axis,
  // so it is refused with its own message; shrinking by a fraction cannot be expressed.
  stretch.parse = [bound](const std::string& param) {
    Cursor c(param);
    int64_t f[3];
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && !c.ws1()) return refused();
      auto n = c.unsigned_number();
      if (!n) return refused();
      f[i] = bound(*n);
    }
    if (!c.at_end()) return refused();
    if (f[0] == 0 || f[1] == 0 || f[2] == 0) return refused("invalid scaling factors: " + param);
    return parsed(Value::list({f[0], f[1], f[2]}));
  };
  // The size of the result: 24 nodes stretched by 2, 1 and 3 become 144. Each step saturates, as
  // the factors may be as large as the map's width.
  stretch.nodes_needed = [volume_of](const std::string& name, const Value& v) {
    return sat_mul(sat_mul(sat_mul(volume_of(name), v.at(0).as_int()), v.at(1).as_int()),
                   v.at(2).as_int());
  };
  stretch.func = [this, take_region, notify_count](const std::string& name, const Value& v) {
    auto r = bw().stretch(bw().pos1.at(name), bw().pos2.at(name), as_i32(v.at(0)), as_i32(v.at(1)),
                          as_i32(v.at(2)));
    // The region has changed size, so the corners in the result replace the stored ones; otherwise
    // the next command would act on the old extent.
    take_region(name, r);
    return notify_count(name, r.count, " nodes stretched");
  };
  bw().register_command("stretch", std::move(stretch));

  CommandDef transpose = region_cmd(
      "x/y/z/? x/y/z/?", "Transpose the current Blockwright region along the given axes");
  transpose.parse = [](const std::string& param) {
    Cursor c(param);
    auto a1 = c.axis();
    if (!a1 || !c.ws1()) return refused();
    auto a2 = c.axis();
    if (!a2 || !c.at_end()) return refused();
    if (*a1 == *a2) return refused("invalid usage: axes must be different");
    return parsed(Value::list({*a1, *a2}));
  };
  transpose.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return volume_of(name);
  };
  transpose.func = [this, take_region, notify_count](const std::string& name, const Value& v) {
    std::string a1 = v.at(0).as_string(), a2 = v.at(1).as_string();
    // Only the axis letter of the facing is used. Exchanging two axes has no direction, so the
    // sign has no meaning here.
    if (a1 == "?") a1 = bw().player_axis(name).axis;
    if (a2 == "?") a2 = bw().player_axis(name).axis;
    auto r = bw().transpose(bw().pos1.at(name), bw().pos2.at(name), a1, a2);
    take_region(name, r);
    return notify_count(name, r.count, " nodes transposed");
  };
  bw().register_command("transpose", std::move(transpose));

  CommandDef flip =
      region_cmd("x/y/z/?", "Flip the current Blockwright region along the given axis");
  flip.parse = [](const std::string& param) {
    if (param != "x" && param != "y" && param != "z" && param != "?") return refused();
    return parsed(Value::list({param}));
  };
  flip.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return volume_of(name);
  };
  flip.func = [this, notify_count](const std::string& name, const Value& v) {
    std::string axis = v.at(0).as_string();
    if (axis == "?") axis = bw().player_axis(name).axis;
    return notify_count(name, bw().flip(bw().pos1.at(name), bw().pos2.at(name), axis),
                        " nodes flipped");
  };
  bw().register_command("flip", std::move(flip));

  CommandDef rotate = region_cmd(
      "x/y/z/? <angle>",
      "Rotate the current Blockwright region around the given axis by angle <angle> (90 degree "
      "increment)");
  // Accepts quarter turns that change something: 45 is refused, and so are 0 and 720. The
  // remainder keeps the sign, so 450 becomes 90 and -450 becomes -90, and the function gets one of
  // 90, 180 and 270 with either sign.
  rotate.parse = [](const std::string& param) {
    Cursor c(param);
    auto axis = c.axis();
    if (!axis || !c.ws1()) return refused();
    auto angle = c.signed_number();
    if (!angle || !c.at_end()) return refused();
    if (*angle % 90 != 0 || *angle % 360 == 0)
      return refused("invalid usage: angle must be multiple of 90");
    return parsed(Value::list({*axis, *angle % 360}));
  };
  rotate.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return volume_of(name);
  };
  rotate.func = [this, take_region, notify_count](const std::string& name, const Value& v) {
    std::string axis = v.at(0).as_string();
    if (axis == "?") axis = bw().player_axis(name).axis;
    auto r = bw().rotate(bw().pos1.at(name), bw().pos2.at(name), axis, int(v.at(1).as_int()));
    take_region(name, r);
    return notify_count(name, r.count, " nodes rotated");
  };
  bw().register_command("rotate", std::move(rotate));

  CommandDef orient = region_cmd(
      "<angle>",
      "Rotate oriented nodes in the current Blockwright region around the Y axis by angle <angle> "
      "(90 degree increment)");
  // Unlike //rotate this also accepts full turns, which reduce to 0: both 0 and 360 pass. The sign
  // is kept in the remainder here too.
  orient.parse = [](const std::string& param) {
    Cursor c(param);
    auto angle = c.signed_number();
    if (!angle || !c.at_end()) return refused();
    if (*angle % 90 != 0) return refused("invalid usage: angle must be multiple of 90");
    return parsed(Value::list({*angle % 360}));
  };
  orient.nodes_needed = [volume_of](const std::string& name, const Value&) {
    return volume_of(name);
  };
  orient.func = [this, notify_count](const std::string& name, const Value& v) {
    return notify_count(name,
                        bw().orient(bw().pos1.at(name), bw().pos2.at(name), int(v.at(0).as_int())),
                        " nodes oriented");
  };
  bw().register_command("orient", std::move(orient));
}

// ---- Region files and engine schematics ----

void BlockwrightCommands::register_file_commands() {
  // A file name: not empty, and within both the schematic folder's name rule and the engine's
  // one rule for file names (no "." or "..", no control characters, a bounded length with
  // the longest extension added).
  auto file_param = [](const std::string& param) {
    if (param.empty()) return refused();
    // The 5 is the length of ".bwrm", the longest extension a command adds later. Testing it here
    // means that the finished name still fits, whichever extension is used.
    if (!Blockwright::check_filename(param) || !engine::is_safe_file_name(param) ||
        param.size() + 5 > engine::MAX_FILE_NAME_LENGTH)
      return refused("Disallowed file name: " + param);
    return parsed(Value::list({param}));
  };
  // For messages only: it shows where the file would have been when schem_path() gave no path. The
  // file operations themselves go through schem_path().
  auto shown_path = [this](const std::string& file) {
    return (server().world_dir() / "schems" / file).string();
  };
  auto region_file_cmd = [&](std::string params, std::string description, int require_pos) {
    CommandDef d = command(editing_privs(), std::move(params), std::move(description), require_pos);
    d.parse = file_param;
    return d;
  };
  // The version test of a region text; the answer to send when it fails.
  auto version_problem = [](std::string_view text) -> std::optional<std::string> {
    // A text without a readable header and one with version 0 are both called invalid, while a
    // higher version than this code writes gets its own answer. //allocate and //load ask this
    // before they change the selection or the world.
    auto header = Blockwright::read_header(text);
    if (!header || header->version == 0) return "File is invalid!";
    if (header->version > Blockwright::LATEST_SERIALIZATION_VERSION)
      return "File was created with newer version of Blockwright!";
    return std::nullopt;
  };

  CommandDef save = region_file_cmd(
      "<file>", "Save the current Blockwright region to \"(world folder)/schems/<file>.bwr\"", 2);
  save.nodes_needed = [this](const std::string& name, const Value&) { return check_region(name); };
  // The region is turned into text before the file is opened, because opening truncates an
  // existing file of that name. The node count reported at the end comes from that same result,
  // and only after the write has succeeded.
  save.func = [this, shown_path](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string() + ".bwr";
    Pos p1 = bw().pos1.at(name), p2 = bw().pos2.at(name);
    blockwright::SerializeResult r = bw().serialize(p1, p2);
    // Region texts keep no air: a lower corner without a node is lost on the way back.
    auto corner = server().map().get_node_or_nil(Blockwright::sort_pos(p1, p2).first);
    // The warning does not stop the save. A corner that cannot be read is treated like air.
    if (!corner || corner->name == "air")
      bw().player_notify(
          name, std::string("Warning: The schematic contains excessive free space and WILL be ") +
                    "misaligned when allocated or loaded. To avoid this, shrink your " +
                    "area to cover exactly the nodes to be saved.");
    auto path = schem_path(file);
    bool ok = false;
    if (path) {
      std::error_code ec;
      // The error code is not looked at: if the folder could not be made, opening the file below
      // fails and the player is told through that path.
      std::filesystem::create_directories(server().world_dir() / "schems", ec);
      std::ofstream out(*path, std::ios::binary | std::ios::trunc);
      if (out) {
        out.write(r.text.data(), std::streamsize(r.text.size()));
        // Writes are buffered, so a full disk may show only when the buffer goes out. The stream
        // is therefore flushed and closed before its state decides whether the save succeeded.
        out.flush();
        out.close();
        ok = !out.fail();
      }
    }
    if (!ok) {
      bw().player_notify(name,
                         "Could not save file to \"" + path.value_or(shown_path(file)) + "\"");
      return CommandResult{};
    }
    bw().player_notify(name, std::to_string(r.count) + " nodes saved");
    return CommandResult{};
  };
  bw().register_command("save", std::move(save));

  CommandDef allocate = region_file_cmd(
      "<file>",
      "Set the region defined by nodes from \"(world folder)/schems/<file>.bwr\" as the current "
      "Blockwright region",
      1);
  // Needs position 1 alone, as the origin for the file's extent, and places no nodes. The
  // selection changes only after the file was read, its version accepted and a box found; position
  // 1 then becomes the box's lower corner, which need not be the origin it started from.
  allocate.func = [this, shown_path, version_problem](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string() + ".bwr";
    auto path = schem_path(file);
    std::optional<std::string> text = path ? read_whole(*path) : std::nullopt;
    if (!text) {
      bw().player_notify(name, "could not open file \"" + path.value_or(shown_path(file)) + "\"");
      return CommandResult{};
    }
    if (auto problem = version_problem(*text)) {
      bw().player_notify(name, *problem);
      return CommandResult{};
    }
    auto box = bw().allocate(bw().pos1.at(name), *text);
    if (!box) {
      bw().player_notify(name, "Schematic empty, nothing allocated");
      return CommandResult{};
    }
    bw().pos1[name] = box->min;
    bw().pos2[name] = box->max;
    bw().marker_update(name);
    bw().player_notify(name, std::to_string(box->count) + " nodes allocated");
    return CommandResult{};
  };
  bw().register_command("allocate", std::move(allocate));

  CommandDef load = region_file_cmd(
      "<file>",
      "Load nodes from \"(world folder)/schems/<file>[.bwr[m]]\" with position 1 of the current "
      "Blockwright region as the origin",
      1);
  load.func = [this, version_problem](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    // An extra rule of this command on top of the parser's tests: "~" and white space other than
    // blank and tab are refused, with a message of its own.
    for (char c : file)
      if (c == '~' || (scan::is_space(c) && c != ' ' && c != '\t')) {
        bw().player_notify(name, "invalid file name: " + file);
        return CommandResult{};
      }
    std::optional<std::string> text;
    // Tries the name as typed, then with each extension, and the first file that can be read wins.
    // If that one turns out to be invalid, the remaining extensions are not tried. A failed read
    // resets text to nullopt, so the loop goes on.
    for (const char* ext : {"", ".bwr", ".bwrm"}) {
      if (auto path = schem_path(file + ext)) text = read_whole(*path);
      if (text) break;
    }
    if (!text) {
      bw().player_notify(name, "could not open file \"" + file + "\"");
      return CommandResult{};
    }
    if (auto problem = version_problem(*text)) {
      bw().player_notify(name, *problem);
      return CommandResult{};
    }
    // An empty result means that the text could not be read as a region, which is told apart from
    // a valid file that places 0 nodes.
    auto count = bw().deserialize(bw().pos1.at(name), *text);
    bw().player_notify(name, count ? std::to_string(*count) + " nodes loaded" : "File is invalid!");
    return CommandResult{};
  };
  bw().register_command("load", std::move(load));

  CommandDef kvcreate = region_file_cmd(
      "<file>",
      "Save the current Blockwright region using the engine's schematic format to \"(world "
      "folder)/schems/<filename>.kvs\"",
      2);
  kvcreate.nodes_needed = [this](const std::string& name, const Value&) {
    return check_region(name);
  };
  kvcreate.func = [this](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    Pos p1 = bw().pos1.at(name), p2 = bw().pos2.at(name);
    std::vector<engine::SchematicProbability> probs;
    if (auto it = bw().prob_list.find(name); it != bw().prob_list.end())
      for (const blockwright::ProbEntry& e : it->second) {
        // The form stores numbers as typed, so the range is enforced here: 300 becomes 255 and -4
        // becomes 0. Rounding takes halves away from zero, so 127.5 becomes 128.
        const double p = std::clamp(e.prob, 0.0, 255.0);
        probs.push_back({e.pos, int(std::lround(p))});
      }
    bool ok = false;
    if (auto path = schem_path(file + ".kvs")) {
      std::error_code ec;
      std::filesystem::create_directories(server().world_dir() / "schems", ec);
      // Stored map blocks are brought in first, as a read of the region would.
      if (Blockwright::volume(p1, p2) <= engine::SCHEMATIC_MAX_VOLUME) bw().keep_loaded(p1, p2);
      std::string error;
      ok = engine::create_schematic(server().map(), p1, p2, probs, *path, {}, &error);
      if (!ok) server().log().warning("Blockwright: engine schematic not written: " + error);
    }
    bw().player_notify(
        name, ok ? "Saved engine schematic to " + file : "Failed to create engine schematic");
    // The probabilities belong to one attempt and are dropped whether or not the file was written,
    // so they have to be entered again for the next. The index also creates an empty list for a
    // player who had none.
    bw().prob_list[name].clear();
    return CommandResult{};
  };
  bw().register_command("kvschemcreate", std::move(kvcreate));

  CommandDef kvplace = region_file_cmd(
      "<file>",
      "Load nodes from \"(world folder)/schems/<file>.kvs\" with position 1 of the current "
      "Blockwright region as the origin",
      1);
  // Uses position 1 as the origin and leaves the selection alone. The reason for a failure goes to
  // the log, while the player gets a general answer.
  kvplace.func = [this](const std::string& name, const Value& v) {
    const std::string file = v.at(0).as_string();
    Pos p1 = bw().pos1.at(name);
    bool ok = false;
    if (auto path = schem_path(file + ".kvs")) {
      std::string error;
      ok = engine::place_schematic_file(server().map(), p1, *path, {}, &error);
      if (!ok) server().log().warning("Blockwright: engine schematic not placed: " + error);
    }
    bw().player_notify(name, ok ? "Placed engine schematic " + file + " at " + position_text(p1)
                                : "Failed to place engine schematic");
    return CommandResult{};
  };
  bw().register_command("kvschemplace", std::move(kvplace));

  CommandDef kvprob = command(editing_privs(), "start/finish/get",
                              "Begins node probability entry for engine schematics, gets the "
                              "nodes that have probabilities set, or ends node probability entry",
                              0);
  kvprob.parse = [](const std::string& param) {
    if (param != "start" && param != "finish" && param != "get")
      return refused("unknown subcommand: " + param);
    return parsed(Value::list({param}));
  };
  kvprob.func = [this](const std::string& name, const Value& v) {
    const std::string& sub = v.at(0).as_string();
    // The mode and the list are set together: the punch hook needs the mode to open the form, and
    // the form hook stores a value only if a list exists. Starting again empties the list.
    if (sub == "start") {
      bw().set_pos[name] = "prob";
      bw().prob_list[name] = {};
      bw().player_notify(name, "select engine schematic probability values by punching nodes");
    } else if (sub == "finish") {
      // Ends the punch mode but keeps the list, which //kvschemcreate reads afterwards.
      bw().set_pos.erase(name);
      bw().player_notify(name, "finished engine schematic probability selection");
    } else {
      auto it = bw().prob_list.find(name);
      if (it == bw().prob_list.end()) return CommandResult{};
      std::string text;
      for (const blockwright::ProbEntry& e : it->second) {
        // Shows the stored value as a share of 256 with two decimals: 128 gives 50 and 255 gives
        // 99.61. Multiplying by 100 a second time, rounding and dividing again is what keeps the
        // two decimals.
        const double percent = std::floor(e.prob / 256.0 * 100.0 * 100.0 + 0.5) / 100.0;
        text += position_text(e.pos) + ": " + engine::format_number(percent) + "% | ";
      }
      bw().player_notify(name, "currently set node probabilities:");
      bw().player_notify(name, text);
    }
    return CommandResult{};
  };
  bw().register_command("kvschemprob", std::move(kvprob));
}

// ---- Punch and form hooks ----

void BlockwrightCommands::register_hooks() {
  engine::Hooks& hooks = server().hooks();

  // Inspection first, so that one punch tells the node before the selection it makes.
  server().add_hook(hooks.punchnode, [this](Pos pos, const engine::Node& node,
                                            engine::ObjectRef puncher,
                                            const engine::PointedThing&) {
    const std::string name = puncher.get_player_name();
    // A puncher that is not a player has no name, so it drops out here along with players who have
    // inspection switched off.
    if (name.empty() || !bw().inspect.count(name)) return;
    // Takes the strongest light of the six neighbours, since the question is what reaches the
    // punched node, and an opaque node holds no light itself. A neighbour whose light cannot be
    // read counts as 0.
    int light = 0;
    const engine::Map& map = server().map();
    for (Pos d :
         {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 1, 0}, Pos{0, -1, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
      light = std::max(light, map.get_node_light(pos + d, server().time_of_day()).value_or(0));
    bw().player_notify(name, "inspector: " + node.name + " at " + position_text(pos) +
                                 " (param1=" + std::to_string(node.param1) +
                                 ", param2=" + std::to_string(node.param2) + ", received light=" +
                                 std::to_string(light) + ") punched facing the " +
                                 facing_text(bw().player_axis(name)) + " axis");
  });

  // Carries out the mode that //p or //kvschemprob stored for the player. After "//p set" the
  // first punch sets position 1 and turns the mode into "pos2", the second sets position 2 and
  // removes it. The "prob" mode stays until it is ended or replaced, so every punch in it opens
  // the form.
  server().add_hook(hooks.punchnode, [this](Pos pos, const engine::Node&, engine::ObjectRef puncher,
                                            const engine::PointedThing&) {
    const std::string name = puncher.get_player_name();
    if (name.empty()) return;
    auto mode = bw().set_pos.find(name);
    if (mode == bw().set_pos.end()) return;
    if (mode->second == "pos1" || mode->second == "pos1only") {
      bw().pos1[name] = pos;
      bw().mark_pos1(name, true);
      // Either rewrites the mode in place or erases it. Erasing makes the iterator invalid, so
      // mode must not be read after this point in the branch.
      if (mode->second == "pos1")
        mode->second = "pos2";
      else
        bw().set_pos.erase(mode);
      bw().player_notify(name, "position 1 set to " + position_text(pos));
    } else if (mode->second == "pos2") {
      bw().pos2[name] = pos;
      bw().mark_pos2(name, true);
      bw().set_pos.erase(mode);
      bw().player_notify(name, "position 2 set to " + position_text(pos));
    } else if (mode->second == "prob") {
      // The form's answer carries only the typed text, so the punched position is remembered here
      // for the handler below. Another punch before the answer replaces it.
      bw().prob_pos[name] = pos;
      server().show_formspec(name, "prob_val_enter", "field[text;;]");
    }
  });

  // The answer of the probability form; other handlers see the same submission.
  server().add_hook(hooks.player_receive_fields,
                    [this](engine::ObjectRef player, const std::string& formname,
                           const engine::FormFields& fields) {
                      if (formname != "prob_val_enter") return false;
                      const std::string name = player.get_player_name();
                      auto text = fields.find("text");
                      // An empty field counts as no entry, so closing the form without typing
                      // leaves the list as it was.
                      if (name.empty() || text == fields.end() || text->second.empty())
                        return false;
                      auto list = bw().prob_list.find(name);
                      auto at = bw().prob_pos.find(name);
                      auto prob = scan::as_number(text->second);
                      // The list exists once "start" was given and the position once a node was
                      // punched, so a submission outside that sequence is dropped, as is text that
                      // is not a number.
                      if (list == bw().prob_list.end() || at == bw().prob_pos.end() || !prob)
                        return false;
                      // Entries are appended without looking for an earlier one at the same
                      // position, so a node entered twice stands in the list twice, in the order
                      // of entry.
                      list->second.push_back({at->second, *prob});
                      return false;
                    });
}

}  // namespace blockwright_commands
