// The code commands //lua and //luatransform and the script environment they run in.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/script/script.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using engine::Pos;
using engine::Value;

namespace {

// A position argument of a script call: a table with numeric x, y and z, each rounded to the
// nearest whole number and kept in the 32-bit range.
Pos script_pos(const std::vector<Value>& args, size_t i, std::string_view fn) {
  const Value* v = i < args.size() ? &args[i] : nullptr;
  if (!v || !v->is_table() || !v->get("x").is_number() || !v->get("y").is_number() ||
      !v->get("z").is_number())
    throw std::invalid_argument("bad argument #" + std::to_string(i + 1) + " to '" +
                                std::string(fn) + "' (position expected)");
  auto coord = [](double c) {
    return int32_t(scan::clamp(int64_t(std::floor(std::clamp(c, -3.0e9, 3.0e9) + 0.5)),
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()));
  };
  return {coord(v->get("x").as_number()), coord(v->get("y").as_number()),
          coord(v->get("z").as_number())};
}

const std::string& script_text(const std::vector<Value>& args, size_t i, std::string_view fn) {
  if (i >= args.size() || !args[i].is_string())
    throw std::invalid_argument("bad argument #" + std::to_string(i + 1) + " to '" +
                                std::string(fn) + "' (string expected)");
  return args[i].as_string();
}

Value script_pos_value(Pos p) {
  return Value::record({{"x", double(p.x)}, {"y", double(p.y)}, {"z", double(p.z)}});
}

}  // namespace

engine::script::ScriptEnv& BlockwrightCommands::script_env() {
  if (script_) return *script_;
  script_ = std::make_unique<engine::script::ScriptEnv>(server());
  engine::script::ScriptEnv& env = *script_;
  // The family's table as code sees it: its version and the operations that take data (the
  // per-player tables live in C++ and are reached through the commands, not from here).
  env.set_global("blockwright", Value::record({{"version_string", bw().version_string}}));
  using Args = std::vector<Value>;
  auto def = [&env](const char* name, engine::script::ScriptEnv::HostFunction fn) {
    env.set_global_function("blockwright", name, std::move(fn));
  };
  def("player_notify", [this](const Args& a) {
    bw().player_notify(script_text(a, 0, "blockwright.player_notify"),
                       script_text(a, 1, "blockwright.player_notify"));
    return Args{};
  });
  def("normalize_nodename", [this](const Args& a) {
    auto name = bw().normalize_nodename(script_text(a, 0, "blockwright.normalize_nodename"));
    return name ? Args{Value(*name)} : Args{Value()};
  });
  def("player_axis", [this](const Args& a) {
    auto axis = bw().player_axis(script_text(a, 0, "blockwright.player_axis"));
    return Args{Value(axis.axis), Value(double(axis.sign))};
  });
  def("volume", [](const Args& a) {
    return Args{Value(double(Blockwright::volume(script_pos(a, 0, "blockwright.volume"),
                                                 script_pos(a, 1, "blockwright.volume"))))};
  });
  def("sort_pos", [](const Args& a) {
    auto [lo, hi] = Blockwright::sort_pos(script_pos(a, 0, "blockwright.sort_pos"),
                                          script_pos(a, 1, "blockwright.sort_pos"));
    return Args{script_pos_value(lo), script_pos_value(hi)};
  });
  def("set", [this](const Args& a) {
    const char* fn = "blockwright.set";
    Pos p1 = script_pos(a, 0, fn), p2 = script_pos(a, 1, fn);
    if (a.size() > 2 && a[2].is_table()) {
      std::vector<std::string> names;
      for (const Value& n : a[2].list_part()) names.push_back(n.as_string());
      return Args{Value(double(bw().set(p1, p2, names)))};
    }
    return Args{Value(double(bw().set(p1, p2, script_text(a, 2, fn))))};
  });
  def("replace", [this](const Args& a) {
    const char* fn = "blockwright.replace";
    return Args{Value(double(bw().replace(script_pos(a, 0, fn), script_pos(a, 1, fn),
                                          script_text(a, 2, fn), script_text(a, 3, fn),
                                          a.size() > 4 && a[4].truthy())))};
  });
  return env;
}

std::optional<std::string> BlockwrightCommands::lua(std::string_view code) {
  return script_env().run_chunk(code);
}

std::optional<std::string> BlockwrightCommands::luatransform(Pos pos1, Pos pos2,
                                                             std::string_view code) {
  auto [lo, hi] = Blockwright::sort_pos(pos1, pos2);
  engine::script::ScriptEnv& env = script_env();
  engine::script::Function fn;
  if (auto error = env.compile_function(code, "pos", fn)) return error;
  if (!fn) return std::string("could not make the function");
  bw().keep_loaded(lo, hi);
  for (int64_t x = lo.x; x <= hi.x; ++x)
    for (int64_t y = lo.y; y <= hi.y; ++y)
      for (int64_t z = lo.z; z <= hi.z; ++z)
        if (auto error = fn.call_with_pos(int(x), int(y), int(z))) return error;
  return std::nullopt;
}

void BlockwrightCommands::register_code_commands() {
  const engine::PrivSet privs{"blockwright", "server"};
  auto whole_text = [](const std::string& param) { return parsed(Value::list({param})); };

  CommandDef lua_cmd =
      command(privs, "<code>", "Executes <code> as a Lua chunk in the global namespace", 0);
  lua_cmd.parse = whole_text;
  lua_cmd.func = [this](const std::string& name, const Value& v) {
    const std::string& code = v.at(0).as_string();
    auto error = lua(code);
    const std::string shown = engine::escape_control_chars(code);
    if (error) {
      bw().player_notify(name, "code error: " + *error);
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
  transform.nodes_needed = [this](const std::string& name, const Value&) {
    return check_region(name);
  };
  transform.func = [this](const std::string& name, const Value& v) {
    const std::string& code = v.at(0).as_string();
    auto error = luatransform(bw().pos1.at(name), bw().pos2.at(name), code);
    const std::string shown = engine::escape_control_chars(code);
    if (error) {
      bw().player_notify(name, "code error: " + *error);
      server().log().action(name + " tried to execute luatransform " + shown);
    } else {
      bw().player_notify(name, "code successfully executed");
      server().log().action(name + " executed luatransform " + shown);
    }
    return CommandResult{};
  };
  bw().register_command("luatransform", std::move(transform));
}

}  // namespace blockwright_commands
