#pragma once
// The engine's script language: Lua 5.4, for code that server administrators type at run time
// (the world editor's code commands). One ScriptEnv is one Lua state with one global
// environment that persists between runs: a function defined by one run is there for the
// next. engine/script/LANGUAGE.md says what code sees.
//
// Code runs in a sandbox (the standard libraries without files, processes, the network or
// binary chunks) under two limits read from the server's settings at the start of each run:
// "script_memory_limit" (MiB, 256 by default) and "script_time_limit" (seconds, 5 by
// default). Past either, the code fails with an error text and the server goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/value.h"
#include "engine/script/state.h"

struct lua_State;

namespace engine {
class Server;
}

namespace engine::script {

class ScriptEnv;

// A function compiled by ScriptEnv::compile_function. Once its ScriptEnv is gone every call
// fails with an error text.
class Function {
 public:
  Function();
  ~Function();
  Function(Function&&) noexcept;
  Function& operator=(Function&&) noexcept;
  explicit operator bool() const;

  // Calls the function once for every position of the box from `lo` to `hi` (corners
  // sorted): x outermost, then y, then z innermost, each upwards. Every call gets the same
  // position record {x=, y=, z=}, changed between calls: code that keeps a position must copy
  // it. The whole walk is one run under the time limit; the first error ends it and is
  // answered (what the calls before it did stays).
  std::optional<std::string> call_over_box(Pos lo, Pos hi);

 private:
  friend class ScriptEnv;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ScriptEnv {
 public:
  // A fresh state with the sandbox and the engine's interface (the global table `core`).
  explicit ScriptEnv(Server& server);
  ~ScriptEnv();
  ScriptEnv(const ScriptEnv&) = delete;
  ScriptEnv& operator=(const ScriptEnv&) = delete;

  // Compiles the text as one chunk and runs it in the global environment, without
  // arguments. Nothing on success, else the compiler's message or the runtime error text
  // ("code:3: ..."). What the chunk returns is dropped.
  std::optional<std::string> run_chunk(std::string_view code);
  // Compiles the text as the body of a function with one parameter named `param`. On a
  // compile error answers the compiler's message and leaves `out` empty.
  std::optional<std::string> compile_function(std::string_view code, std::string_view param,
                                              Function& out);

  // Where print() writes (by default the server's log at "action").
  void set_output(std::function<void(std::string_view)> sink);
  // The clock the time limit is measured on, in monotonic microseconds. By default it is the
  // machine's monotonic clock, kept by a timer while code runs without the debug hook (the
  // server's game clock is not used: in a scripted run it moves only on `step` and would
  // never end an endless loop). A clock handed in here is read by the count hook instead,
  // every ten thousand instructions: tests hand in their manual clock to stop code after a
  // known count of instructions. An empty function goes back to the default.
  void set_time_source(std::function<uint64_t()> now_us);

  // A copy of a global's data (see to_value); nullopt when it is nil or not data.
  std::optional<Value> get_global(std::string_view name);
  // Sets a global to a record (tables become tables of the language).
  void set_global(std::string_view name, const Value& value);

  // The Lua state, for bindings (engine/script/binding.h); use it outside runs, or from
  // inside a binding through its Call.
  lua_State* lua();
  State& state();
  Server& server() { return server_; }

  // The limits the settings give now, within sane bounds (8 MiB to 64 GiB, 0.01 s to 1 h).
  static Limits limits_from_settings(Server& server);

 private:
  friend class Function;
  // Reads the limits for a run that starts now (a nested run keeps the outer one's).
  void refresh_limits();

  Server& server_;
  std::shared_ptr<State> state_;
  int walk_ref_ = -1;  // the box walk (registry reference)
};

}  // namespace engine::script
