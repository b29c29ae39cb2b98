#pragma once
// The interpreter behind a ScriptEnv: the heap, the global table, the call machinery with
// its bounds (nested calls, the machine stack, a step budget) and the error texts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/random.h"
#include "engine/script/ast.h"
#include "engine/script/value.h"

namespace engine {
class Server;
}

namespace engine::script {

// An error raised by code or by the interpreter: any value (a text for runtime faults, with
// "line N: " in front). A protected call catches it.
struct ScriptError {
  Val value;
  int line;
};

// The step budget ran out. Nothing inside the code catches it: it ends the whole run.
struct ScriptStop {
  std::string message;
};

// What a builtin function receives.
struct NativeArgs {
  const Val* args;
  int count;
  ValList& out;
  int line;  // of the call, for error texts
  const Native* self;

  const Val& arg(int i) const { return i < count ? args[i] : kNil; }
  void ret(Val v) { out.push(std::move(v)); }
};

// A handle on a compiled function held from C++ (Function::Impl); the interpreter empties
// every handle when it goes away, so a handle that outlives it fails cleanly.
struct FunctionHandle {
  Interpreter* interp = nullptr;
  Val fn;
  Val pos;  // the position record passed on every call, reused
};

// Slots of the frames of running functions. Segments never move, so a frame's slots stay put.
class SlotStack {
 public:
  Val* push(int n);
  // Frees the top frame (its slots are cleared to nil).
  void pop(Val* base, int n);

 private:
  struct Segment {
    std::unique_ptr<Val[]> vals;
    size_t size = 0;
    size_t top = 0;
  };
  std::vector<Segment> segs_;
  size_t cur_ = 0;
};

class Interpreter {
 public:
  static constexpr int kMaxCallDepth = 200;
  static constexpr size_t kMaxStackBytes = size_t(2) << 20;  // machine stack for nested calls
  static constexpr size_t kMaxStringBytes = size_t(64) << 20;

  // `server` may be null: then only the language and its plain libraries are bound.
  explicit Interpreter(Server* server);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // ---- Compiling and running ----
  // Compiles `code` as a function with the named parameters; nullptr with `error` set (the
  // compiler's text with its line) on a compile error.
  std::shared_ptr<Chunk> compile(std::string_view code, const std::vector<std::string>& params,
                                 std::string* error);
  // The function value of a compiled chunk.
  Val closure_of(const std::shared_ptr<Chunk>& chunk);
  // Calls `fn` as a run of its own: the outermost run starts the step budget afresh and
  // marks the machine stack. Empty on success, else the error text.
  std::optional<std::string> run(const Val& fn, const Val* args, int count, ValList* results);

  // ---- Calls ----
  // Calls `fn`; results replace `out`. `callee` (may be null) names the function in errors.
  void call(const Val& fn, const Val* args, int count, ValList& out, int line,
            const Expr* callee);
  // Counts one step; past the budget the run stops.
  void step(int line) {
    if (++steps_ > step_limit_) stop(line);
  }
  // Counts `n` steps at once (builtins that do much work).
  void charge(uint64_t n, int line);
  void set_step_limit(uint64_t steps) { step_limit_ = steps; }
  uint64_t step_limit() const { return step_limit_; }
  uint64_t steps_used() const { return steps_; }

  // ---- Errors ----
  [[noreturn]] void raise(int line, std::string_view message);
  [[noreturn]] void stop(int line);
  // " (local 'x')" or "" for an error text.
  static std::string named(const Expr* e);

  // ---- Operations shared by the tree and the libraries ----
  Val index(const Val& obj, const Val& key, int line, const Expr* obj_expr);
  void set_index(const Val& obj, const Val& key, Val v, int line, const Expr* obj_expr);
  Val arith(BinOp op, const Val& a, const Val& b, int line, const Expr* ea, const Expr* eb);
  Val concat(const Val& a, const Val& b, int line, const Expr* ea, const Expr* eb);
  bool less(const Val& a, const Val& b, int line, bool or_equal);
  Val length(const Val& v, int line, const Expr* e);
  // A string value; raises past kMaxStringBytes.
  Val make_string(std::string s, int line);
  // Text of a value as tostring answers it.
  std::string to_text(const Val& v) const;
  static const char* type_name(const Val& v);

  // ---- State ----
  Heap& heap() { return heap_; }
  Server* server() const { return server_; }
  const Val& globals() const { return globals_; }
  const Val& string_library() const { return string_lib_; }
  void set_string_library(Val t) { string_lib_ = std::move(t); }
  // Builtins the generic `for` runs without a call.
  const Val& next_function() const { return next_fn_; }
  const Val& ipairs_step_function() const { return ipairs_step_; }
  void set_iterators(Val next_fn, Val ipairs_step) {
    next_fn_ = std::move(next_fn);
    ipairs_step_ = std::move(ipairs_step);
  }
  // A string value for a name (keys of records the bindings build and read, constants of
  // the code). Short ones are made once per interpreter, so table lookups with them mostly
  // compare pointers.
  Val name(std::string_view s);
  // Registers a builtin as a field of `table` (a global when `table` is the global table).
  void def(const Val& table, std::string_view key, NativeFn fn, std::string full_name);
  // Registers a host function the same way.
  void def_host(const Val& table, std::string_view key, std::unique_ptr<HostCall> host,
                std::string full_name);
  // Where print writes (the server's log at "action" level when unset).
  void set_output(std::function<void(std::string_view)> sink) { output_ = std::move(sink); }
  void write_output(std::string_view text);

  void add_handle(FunctionHandle* h) { handles_.insert(h); }
  void remove_handle(FunctionHandle* h) { handles_.erase(h); }
  // The server's runtime generator, or the interpreter's own without a server.
  Random& random();

 private:
  Heap heap_;  // first: destroyed after every value below

 public:
  // Keys the bindings use for records, made once.
  Val key_x, key_y, key_z, key_name, key_param1, key_param2, key_pos;
  // The methods every metadata object of core.get_meta carries.
  Val meta_methods;

 private:
  void call_closure(Closure* cl, const Val* args, int count, ValList& out, int line);
  void call_native(Native* nf, const Val* args, int count, ValList& out, int line);

  Server* server_;
  Random own_random_{0};
  Val globals_;
  Val string_lib_;
  Val next_fn_, ipairs_step_;
  SlotStack slots_;
  std::function<void(std::string_view)> output_;
  std::unordered_set<FunctionHandle*> handles_;
  std::unordered_map<std::string, Val> names_;

  uint64_t steps_ = 0;
  uint64_t step_limit_ = 100000000;
  int depth_ = 0;      // nested calls
  int runs_ = 0;       // nested runs (a builtin may start one)
  uintptr_t stack_base_ = 0;
};

// The standard libraries: base functions, math, string, table.
void open_base_library(Interpreter& in);
// The engine's interface: `core` and print's default target.
void open_engine_library(Interpreter& in, Server& server);

// Compiles a text into a chunk (the parser).
std::shared_ptr<Chunk> compile_chunk(Interpreter& in, std::string_view code,
                                     const std::vector<std::string>& params, std::string* error);

// Number text as the language reads it (decimal with fraction and exponent, or 0x hex),
// the whole text; false when it is not one.
bool parse_number(std::string_view text, double& out);

}  // namespace engine::script
