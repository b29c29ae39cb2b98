// The code commands //lua and //luatransform and the script environment they run in.

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/script/script.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using engine::Pos;
using engine::Value;

// Runs code typed by players in one script environment, made on first use and shared by both
// commands, so globals set by one //lua are still there for the next run. Errors come back as
// optional text, where nothing means success. Each command takes its parameter text whole, runs
// it, tells the player the outcome and logs it.
engine::script::ScriptEnv& BlockwrightCommands::script_env() {
  if (script_) return *script_;
  script_ = std::make_unique<engine::script::ScriptEnv>(server());
  open_script_table(*script_);
  return *script_;
}

std::optional<std::string> BlockwrightCommands::lua(std::string_view code) {
  return script_env().run_chunk(code);
}

std::optional<std::string> BlockwrightCommands::luatransform(Pos pos1, Pos pos2,
                                                             std::string_view code) {
  auto [lo, hi] = Blockwright::sort_pos(pos1, pos2);
  engine::script::ScriptEnv& env = script_env();
  engine::script::Function fn;
  // Compiled once, ahead of loading the box, so code that does not compile returns its error
  // before any node is visited.
  if (auto error = env.compile_function(code, "pos", fn)) return error;
  if (!fn) return std::string("could not make the function");
  bw().keep_loaded(lo, hi);
  // One run for the whole walk: the time limit covers the command, not each node.
  return fn.call_over_box(lo, hi);
}

void BlockwrightCommands::register_code_commands() {
  const engine::PrivSet privs{"blockwright", "server"};
  // The text stays one unsplit value, so blanks and line breaks in the code survive; each func
  // reads it back with at(0).
  auto whole_text = [](const std::string& param) { return parsed(Value::list({param})); };

  CommandDef lua_cmd =
      command(privs, "<code>", "Executes <code> as a Lua chunk in the global namespace", 0);
  lua_cmd.parse = whole_text;
  lua_cmd.func = [this](const std::string& name, const Value& v) {
    const std::string& code = v.at(0).as_string();
    auto error = lua(code);
    // Escaped for the log only, so a line break in the code cannot split the entry; the code
    // itself runs unescaped.
    const std::string shown = engine::escape_control_chars(code);
    if (error) {
      bw().player_notify(name, "code error: " + *error);
      // Failed runs are logged too, since a chunk may have changed things before its runtime
      // error.
      server().log().action(name + " tried to execute " + shown);
    } else {
      bw().player_notify(name, "code successfully executed");
      server().log().action(name + " executed " + shown);
    }
    return CommandResult{};
  };
  bw().register_command("lua", std::move(lua_cmd));

  CommandDef transform = command(privs, "<code>",
                                 "Executes <code> as a Lua chunk in the global namespace with the "
                                 "variable pos available, for each node in the current Blockwright "
                                 "region",
                                 2);
  transform.parse = whole_text;
  // The count feeds the confirmation gate: a box of 27 by 27 by 27 is 19683 nodes and runs at
  // once, while 28 by 28 by 28 is 21952 and waits for //y.
  transform.nodes_needed = [this](const std::string& name, const Value&) {
    return check_region(name);
  };
  transform.func = [this](const std::string& name, const Value& v) {
    const std::string& code = v.at(0).as_string();
    // Both at() calls rely on the requirement of two positions given above, which the dispatcher
    // checks before it runs the func.
    auto error = luatransform(bw().pos1.at(name), bw().pos2.at(name), code);
    const std::string shown = engine::escape_control_chars(code);
    if (error) {
      bw().player_notify(name, "code error: " + *error);
      server().log().action(name + " tried to execute luatransform " + shown);
    } else {
      bw().player_notify(name, "code successfully executed");
      server().log().action(name + " executed luatransform " + shown);
    }
    // The result stays empty because the player has already been notified above.
    return CommandResult{};
  };
  bw().register_command("luatransform", std::move(transform));
}

}  // namespace blockwright_commands
