#pragma once
// The engine's script language: a small dynamic language in which server administrators run
// code typed at run time (the world editor's code commands). Code sees one global environment
// per ScriptEnv, the engine's interface bound into it, and nothing outside the server: it
// cannot reach files, processes or the network. engine/script/LANGUAGE.md describes the
// language and its libraries.
//
// Bounds: every run (run_chunk, and each call of a Function) has a step budget (the setting
// "script_step_limit", 100000000 by default; past it the run ends with "code stopped: too
// many steps"), calls nest at most 200 deep, strings hold at most 64 MiB.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace engine {
class Server;
}

namespace engine::script {

class Interpreter;  // the implementation

// A compiled function taking one argument (see ScriptEnv::compile_function). Once its
// ScriptEnv is gone every call fails with an error text.
class Function {
 public:
  Function();
  ~Function();
  Function(Function&&) noexcept;
  Function& operator=(Function&&) noexcept;
  explicit operator bool() const;
  // Calls the function with a position record {x=, y=, z=}; nullopt on success, else the
  // runtime error text. The same record is passed on every call with its coordinates
  // changed: code that keeps a position must copy it.
  std::optional<std::string> call_with_pos(int x, int y, int z);

 private:
  friend class ScriptEnv;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ScriptEnv {
 public:
  // Binds the engine's interface (nodes, metadata, players, chat, log, settings read) into
  // a fresh global environment.
  explicit ScriptEnv(Server& server);
  ~ScriptEnv();
  ScriptEnv(const ScriptEnv&) = delete;
  ScriptEnv& operator=(const ScriptEnv&) = delete;

  // Compiles `code` as one chunk and runs it in the global environment. nullopt on success,
  // else the compile or runtime error text ("line N: ..."). What the chunk returns is dropped.
  std::optional<std::string> run_chunk(std::string_view code);
  // Compiles `code` as the body of a function with one parameter named `param`; on a compile
  // error answers the error text and leaves `out` empty.
  std::optional<std::string> compile_function(std::string_view code, std::string_view param,
                                              Function& out);
  // Sets a global value visible to later code: a package table or a value.
  void set_global_string(std::string_view name, std::string_view value);
  // Sets a global to a copy of a record (tables become tables of the language).
  void set_global(std::string_view name, const Value& value);
  // A copy of a global's data: nullopt when it is nil or holds something that is not data
  // (a function, or tables nested deeper than 64 or in a cycle). Function entries of tables
  // and keys other than texts and numbers are left out.
  std::optional<Value> get_global(std::string_view name) const;

  // A C++ function that code calls as `table.name(...)` (as the global `name(...)` when
  // `table` is empty; the global table is made when missing). It takes and answers data:
  // arguments arrive as records (function entries of tables left out), results go back as
  // values of the language. An exception it throws becomes an error of the code.
  using HostFunction = std::function<std::vector<Value>(const std::vector<Value>& args)>;
  void set_global_function(std::string_view table, std::string_view name, HostFunction fn);

  // Where print writes: a player's chat, say. By default the server's log at "action".
  void set_output(std::function<void(std::string_view)> sink);
  // Steps each run may take (replaces the setting's value).
  void set_step_limit(uint64_t steps);

 private:
  std::unique_ptr<Interpreter> interp_;
};

}  // namespace engine::script
