// The entry and the command framework: the privilege, the registry and its dispatcher
// (position check, parse, the read limit, node count and gate), the helpers the command
// files share, and //about and //help. The commands themselves are in one file per family.

#include <stdexcept>

#include "engine/core/text.h"
#include "engine/script/script.h"
#include "engine/server/privileges.h"
#include "engine/server/server.h"
#include "engine/storage/file_name.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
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

namespace {

// Where //about sends players for more.
constexpr std::string_view HOME_PAGE = "https://trovgame.example/blockwright";

}  // namespace

BlockwrightCommands::BlockwrightCommands(engine::Server& server) : Package(server) {}
BlockwrightCommands::~BlockwrightCommands() = default;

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
  register_selection_hooks();
  register_probability_form();
}

// ---- Shared helpers ----

int64_t BlockwrightCommands::max_extent() const {
  return 2 * int64_t(server().map().options().map_limit) + 1;
}

Pos BlockwrightCommands::inside_map(Pos p) const {
  const int64_t limit = server().map().options().map_limit;
  return {int32_t(scan::clamp(p.x, -limit, limit)), int32_t(scan::clamp(p.y, -limit, limit)),
          int32_t(scan::clamp(p.z, -limit, limit))};
}

void BlockwrightCommands::clamp_selection(const std::string& name) {
  if (auto it = bw().pos1.find(name); it != bw().pos1.end()) it->second = inside_map(it->second);
  if (auto it = bw().pos2.find(name); it != bw().pos2.end()) it->second = inside_map(it->second);
}

int64_t BlockwrightCommands::check_region(const std::string& name) const {
  auto i1 = bw().pos1.find(name);
  auto i2 = bw().pos2.find(name);
  if (i1 == bw().pos1.end() || i2 == bw().pos2.end()) return 0;
  return Blockwright::volume(i1->second, i2->second);
}

int64_t BlockwrightCommands::selection_area(const std::string& name) const {
  auto i1 = bw().pos1.find(name);
  auto i2 = bw().pos2.find(name);
  if (i1 == bw().pos1.end() || i2 == bw().pos2.end()) return 0;
  engine::Box area = engine::VoxelManip::area_for(i1->second, i2->second);
  return Blockwright::volume(area.min, area.max);
}

std::optional<std::string> BlockwrightCommands::schem_path(std::string_view file_name) const {
  if (server().world_dir().empty()) return std::nullopt;
  auto p = engine::safe_file_path(server().world_dir(), "schems", file_name);
  if (!p) return std::nullopt;
  return p->string();
}

// ---- Registry and dispatcher ----

namespace {

// Checks a definition as it is registered and fills what it may leave out.
void complete_definition(const std::string& name, CommandDef& def) {
  if (name.empty()) throw std::invalid_argument("Blockwright: a command needs a name");
  if (def.require_pos < 0 || def.require_pos > 2)
    throw std::invalid_argument("Blockwright: command " + name +
                                ": require_pos must be 0, 1 or 2");
  if (!def.parse) {
    if (!def.params || !def.params->empty())
      throw std::invalid_argument("Blockwright: command " + name + " has no parse function");
    def.parse = [](const std::string&) { return parsed(); };
  }
  if (!def.func) throw std::invalid_argument("Blockwright: command " + name + " has no func");
}

}  // namespace

void BlockwrightCommands::install_registry() {
  bw().register_command = [this](const std::string& name, CommandDef def) {
    // `def` is this registration's own copy: later changes to the caller's record do nothing.
    complete_definition(name, def);
    // However the work is reached (typed, confirmed, by the brush or //cubeapply), a read of
    // the map beyond the manipulator's limit is answered with the limit.
    def.func = [this, func = std::move(def.func)](const std::string& player, const Value& v) {
      try {
        return func(player, v);
      } catch (const engine::VoxelAreaTooLarge& e) {
        bw().player_notify(player, region_too_large(e.volume, engine::VOXEL_MANIP_MAX_VOLUME));
        return CommandResult{};
      }
    };
    engine::ChatCommandDef chat;
    chat.privs = def.privs;
    chat.params = def.params.value_or("");
    chat.description = def.description;
    chat.func = [this, name](const std::string& player, const std::string& param) {
      chatcommand_handler(name, player, param);
      return engine::ChatCommandResult{true, ""};
    };
    server().register_chatcommand("/" + name, std::move(chat));
    bw().registered_commands[name] = std::make_shared<CommandDef>(std::move(def));
  };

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

void BlockwrightCommands::chatcommand_handler(const std::string& command, const std::string& name,
                                              const std::string& param) {
  auto it = bw().registered_commands.find(command);
  if (it == bw().registered_commands.end()) return;
  std::shared_ptr<CommandDef> def = it->second;
  if (!positions_ready(bw(), *def, name)) return;

  ParseResult p = def->parse(param);
  if (!p.ok) {
    bw().player_notify(name, p.error.value_or("invalid usage"));
    return;
  }
  // Work that could never be done is refused before anyone is asked to confirm it.
  if (def->nodes_loaded) {
    const int64_t loaded = def->nodes_loaded(name, p.values);
    if (loaded > engine::VOXEL_MANIP_MAX_VOLUME) {
      bw().player_notify(name, region_too_large(loaded, engine::VOXEL_MANIP_MAX_VOLUME));
      return;
    }
  }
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
    CommandResult r = def->func(name, values);
    if (r.message) server().feedback().chat_send_player(name, *r.message);
  };
  if (def->nodes_needed)
    safe_region(name, def->nodes_needed(name, p.values), std::move(action));
  else
    action();
}

// ---- //about and //help ----

namespace {

std::string help_line(const std::string& cmd, const CommandDef& def) {
  std::string line = engine::colorize("#00ffff", "//" + cmd);
  if (def.params && !def.params->empty()) line += " " + *def.params;
  if (!def.description.empty()) line += ": " + def.description;
  return line;
}

CommandResult help(BlockwrightCommands& c, const std::string& name, const std::string& text) {
  engine::Server& server = c.server();
  if (!server.privileges().has_priv(name, "blockwright"))
    return answer(false, "You are not allowed to use any Blockwright commands.");
  auto holds = [&](const CommandDef& def) {
    return server.check_player_privs(name, def.privs).empty();
  };
  const auto& commands = c.bw().registered_commands;
  if (text.empty()) {
    std::vector<std::string> names;
    for (const auto& [cmd, def] : commands)
      if (holds(*def)) names.push_back(cmd);
    return answer(true, "Available commands: " + engine::join(names, " ") + "\n" +
                            "Use '//help <cmd>' to get more information," +
                            " or '//help all' to list everything.");
  }
  if (text == "all") {
    std::string out = "Available commands:";
    for (const auto& [cmd, def] : commands)
      if (holds(*def)) out += "\n" + help_line(cmd, *def);
    return answer(true, out);
  }
  auto it = commands.find(text);
  if (it == commands.end()) return answer(false, "Command not available: " + text);
  return answer(true, help_line(it->first, *it->second));
}

}  // namespace

void BlockwrightCommands::register_framework_commands() {
  CommandDef about = command({}, "", "Get information about the Blockwright mod", 0);
  about.func = [this](const std::string& name, const Value&) {
    bw().player_notify(name, "Blockwright " + bw().version_string +
                                 " is available on this server. Type //help to get a list of " +
                                 "commands, or get more information at " + std::string(HOME_PAGE));
    return CommandResult{};
  };
  bw().register_command("about", std::move(about));

  CommandDef help_cmd = command({}, "[all/<cmd>]", "Get help for Blockwright commands", 0);
  help_cmd.parse = [](const std::string& param) { return parsed(Value::list({param})); };
  help_cmd.func = [this](const std::string& name, const Value& v) {
    return help(*this, name, v.at(0).as_string());
  };
  bw().register_command("help", std::move(help_cmd));
}

}  // namespace blockwright_commands
