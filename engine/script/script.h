#pragma once
// The engine's script language: a small dynamic language in which server administrators run
// code typed at run time (the world editor's code commands). Code sees one global environment
// per ScriptEnv, the engine's interface bound into it, and nothing outside the server: it
// cannot reach files, processes or the network.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Server;
}

namespace engine::script {

class Interpreter;  // the implementation

// A compiled function taking one argument (see ScriptEnv::compile_function).
class Function {
 public:
  Function();
  ~Function();
  Function(Function&&) noexcept;
  Function& operator=(Function&&) noexcept;
  explicit operator bool() const;
  // Calls the function with a position record {x=, y=, z=}; nullopt on success, else the
  // runtime error text.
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
  // else the compile or runtime error text.
  std::optional<std::string> run_chunk(std::string_view code);
  // Compiles `code` as the body of a function with one parameter named `param`; on a compile
  // error answers the error text and leaves `out` empty.
  std::optional<std::string> compile_function(std::string_view code, std::string_view param,
                                              Function& out);
  // Sets a global value visible to later code: a package table or a value.
  void set_global_string(std::string_view name, std::string_view value);

 private:
  std::unique_ptr<Interpreter> interp_;
};

}  // namespace engine::script
