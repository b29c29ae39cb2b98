/*
 * Runs Lua text in one state that lives as long as its environment, either at once as a chunk or
 * compiled into a handle that is later called over a box of positions. The box walk and the
 * compiled functions are kept as registry references, and a box call pushes both and lets the Lua
 * loop do the iterating. Before each protected call the limits are read again from the settings,
 * then a Run is opened around the call. Failures come back as text, and an empty optional means
 * success.
 */
#include "engine/script/script.h"

#include <algorithm>
#include <cmath>
#include <lua.hpp>

#include "engine/core/settings_table.h"
#include "engine/core/text.h"
#include "engine/script/binding.h"
#include "engine/script/core_api.h"
#include "engine/server/server.h"

namespace engine::script {

namespace {

// Calls f(pos) over a box with one position record; the whole walk runs as one chunk so that
// a call costs what a call of the language costs.
constexpr std::string_view kWalk = R"(local f, x0, y0, z0, x1, y1, z1 = ...
local pos = {x = x0, y = y0, z = z0}
for x = x0, x1 do
  for y = y0, y1 do
    for z = z0, z1 do
      pos.x = x
      pos.y = y
      pos.z = z
      f(pos)
    end
  end
end)";

// Accepts ASCII-style identifiers: "_x1" passes, while "", "1x" and "a, b" fail, so the parameter
// text cannot add syntax to the wrapper built around it. Lua keywords such as "end" pass here and
// are refused by the compiler.
bool is_name(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

}  // namespace

// ---- Function ----

struct Function::Impl {
  // Weak, so a handle that outlives its environment does not keep the Lua state alive; the
  // destructor then has nothing to release.
  std::weak_ptr<State> state;
  ScriptEnv* env = nullptr;  // alive while `state` is: the env owns the state
  int ref = LUA_NOREF;
  ~Impl() {
    if (auto s = state.lock()) luaL_unref(s->current(), LUA_REGISTRYINDEX, ref);
  }
};

Function::Function() = default;
Function::~Function() = default;
Function::Function(Function&&) noexcept = default;
Function& Function::operator=(Function&&) noexcept = default;

// False for a default-constructed or moved-from handle, and also once the state is gone.
Function::operator bool() const { return impl_ && !impl_->state.expired(); }

std::optional<std::string> Function::call_over_box(Pos lo, Pos hi) {
  if (!impl_) return "no function was compiled";
  auto state = impl_->state.lock();
  if (!state) return "the script environment of this function is gone";
  lua_State* L = state->current();
  // Room for the walk, the function and six coordinates: 1 + 1 + 6 = 8 slots.
  if (!lua_checkstack(L, 8)) return "stack overflow";
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->env->walk_ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl_->ref);
  for (int32_t v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) lua_pushinteger(L, v);
  // Must precede the Run, because the limits are left alone while the state is running.
  impl_->env->refresh_limits();
  State::Run run(*state);
  return state->pcall(7, 0);
}

// ---- ScriptEnv ----

Limits ScriptEnv::limits_from_settings(Server& server) {
  const Settings& settings = server.settings();
  Limits l;
  l.memory_bytes = size_t(settings.get_number(setting::script_memory_limit) * double(1 << 20));
  l.time_us = uint64_t(settings.get_number(setting::script_time_limit) * 1e6);
  return l;
}

ScriptEnv::ScriptEnv(Server& server)
    : server_(server),
      state_(std::make_shared<State>(limits_from_settings(server), server.random().next_u64())) {
  // Both sinks capture the server by reference, so it must outlive this environment.
  state_->set_output(
      [&server](std::string_view text) { server.log().action(escape_control_chars(text)); });
  state_->set_log([&server](LogLevel level, std::string_view text) {
    server.log().write(level, escape_control_chars(text));
  });
  lua_State* L = state_->lua();
  open_core(L, server);
  if (auto err = state_->load(kWalk, kInternalChunk))
    throw std::logic_error("the box walk does not compile: " + *err);
  // Pops the compiled walk and keeps it in the registry, so it is compiled once per environment.
  walk_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

ScriptEnv::~ScriptEnv() = default;

lua_State* ScriptEnv::lua() { return state_->current(); }
State& ScriptEnv::state() { return *state_; }

void ScriptEnv::refresh_limits() {
  if (!state_->running()) state_->set_limits(limits_from_settings(server_));
}

std::optional<std::string> ScriptEnv::run_chunk(std::string_view code) {
  if (auto err = state_->load(code, "=code")) return err;
  refresh_limits();
  State::Run run(*state_);
  return state_->pcall(0, 0);
}

std::optional<std::string> ScriptEnv::compile_function(std::string_view code,
                                                       std::string_view param, Function& out) {
  // Cleared first, so every failing path leaves the handle empty and any function it held is
  // released.
  out = Function();
  if (!is_name(param)) return "invalid parameter name '" + std::string(param) + "'";
  // The text must stand as a block of its own (so the compiler's message names its own
  // lines); as the body of the function it then means the same.
  if (auto err = state_->load(code, "=code")) return err;
  lua_State* L = state_->current();
  // The first load only checks syntax; its chunk is dropped without being run.
  lua_pop(L, 1);
  // The code starts on the wrapper's first line, which keeps its line numbers. The newline before
  // "end" stops a trailing "--" comment from swallowing it. This load can still fail where the
  // first passed: "..." is legal in a chunk but not in a function with fixed parameters.
  const std::string wrapped =
      "return function(" + std::string(param) + ") " + std::string(code) + "\nend";
  if (auto err = state_->load(wrapped, "=code")) return err;
  {
    // This run only creates the closure; the body does not execute until the function is called.
    refresh_limits();
    State::Run run(*state_);
    if (auto err = state_->pcall(0, 1)) return err;
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return std::string("could not make the function");
  }
  auto impl = std::make_unique<Function::Impl>();
  impl->state = state_;
  impl->env = this;
  impl->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  out.impl_ = std::move(impl);
  return std::nullopt;
}

void ScriptEnv::set_output(std::function<void(std::string_view)> sink) {
  state_->set_output(std::move(sink));
}

void ScriptEnv::set_time_source(std::function<uint64_t()> now_us) {
  state_->set_clock(std::move(now_us));
}

std::optional<Value> ScriptEnv::get_global(std::string_view name) {
  lua_State* L = state_->current();
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  push_string(L, name);
  // Raw access, so a metatable on the globals table cannot run script code outside a protected
  // call.
  lua_rawget(L, -2);
  std::optional<Value> v;
  if (!lua_isnil(L, -1)) v = to_value(L, -1);
  lua_pop(L, 2);
  return v;
}

void ScriptEnv::set_global(std::string_view name, const Value& value) {
  lua_State* L = state_->current();
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  push_value(L, value);
  set_field(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace engine::script
