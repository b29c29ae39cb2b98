#pragma once
// One Lua 5.4 state with the limits the server puts on code typed at run time:
//
// - Memory: every allocation of the state goes through its allocator, which keeps the count
//   of bytes in use. While code runs, an allocation past the memory limit is refused, and
//   the code fails with "not enough memory". Host code (the C++ side of the bindings, and
//   setting the state up) is never refused below a margin over the limit, so that no Lua
//   error can start inside a C++ frame; a binding that builds something large checks
//   over_limit() as it goes and throws instead.
// - Time: a run (the outermost Run) may last the time limit. Code runs with no debug hook
//   while it is within the limit, at the interpreter's full speed: a POSIX timer of the State
//   sends a real-time signal to the thread of the run when the limit has passed, and the
//   signal's handler sets the hook on the Lua thread (coroutine) that runs the code then (the
//   State keeps track of it: the sandbox's coroutine functions tell it of every switch).
//   The timer repeats every few milliseconds until the run ends, so that no arming is lost.
//   Past the limit every instruction raises the time-limit error, in every coroutine, so
//   that no pcall in the code can catch it for good. Where no timer can be made, or when the
//   limit is measured on a clock handed in (set_clock), an instruction-count hook looks at
//   the clock every ten thousand instructions instead. Code running outside a run is
//   stopped the same way. Lua runs message handlers, finalizers and the closing handlers of
//   a coroutine killed by the hook with the hook off: the sandbox keeps code from making any
//   of them (see state.cpp).
//
// C++ exceptions never cross a Lua frame: the bindings' boundary (engine/script/binding.h)
// turns them into Lua errors. Lua errors cross a C++ frame only for an allocation past the
// margin inside host code.

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace engine::script {

// The chunk name of code the engine itself runs (the box walk): errors give no position in it.
inline constexpr const char* kInternalChunk = "=internal";

// Field names the bindings read and write at every call, kept interned so that pushing one
// is an array read (a text key would be looked up by its characters each time).
enum class Key : int { X, Y, Z, Name, Param1, Param2, Count };

struct Limits {
  size_t memory_bytes = size_t(256) << 20;
  uint64_t time_us = 5'000'000;
};

class State {
 public:
  // `seed` seeds math.random. The time limit is measured on the machine's monotonic clock.
  State(Limits limits, uint64_t seed);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* lua() const { return L_; }
  // The State a lua_State (or one of its coroutines) belongs to.
  static State& of(lua_State* L);
  // Whether the time limit has stopped this thread (a coroutine): it must not be closed.
  static bool stopped(lua_State* L);

  // Measures the time limit on `clock` (monotonic microseconds) from the next outermost run
  // on: a timer cannot follow such a clock, so the count hook reads it (code runs slower).
  // An empty function goes back to the machine's clock.
  void set_clock(std::function<uint64_t()> clock) { now_us_ = std::move(clock); }

  // Limits for the next outermost run (a run in progress keeps its deadline).
  void set_limits(Limits limits);
  const Limits& limits() const { return limits_; }
  size_t memory_used() const { return used_; }
  bool over_limit() const { return used_ > limits_.memory_bytes; }
  // Whether `bytes` more still fit below the memory limit (always, outside runs).
  bool has_room(size_t bytes) const {
    return !running() || (used_ <= limits_.memory_bytes && bytes <= limits_.memory_bytes - used_);
  }

  // A run of code: the outermost one starts the time limit (arms the timer, or the count hook
  // where there is none); nested ones (code that runs code) share it. While a run is open the
  // memory limit applies to code.
  class Run {
   public:
    explicit Run(State& state);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    State& state_;
    int saved_host_depth_;
  };
  bool running() const { return run_depth_ > 0; }
  // Whether the running code has passed its time limit.
  bool expired() const { return expired_.load(); }

  // Tells the State that Lua code runs on the thread `T` from now on (the sandbox's
  // coroutine.resume and coroutine.close call it around every switch): past the limit it
  // sets the hook there, so that the switch cannot take code out of the limit's reach.
  void switch_to(lua_State* T);

  // Calls the function below `nargs` arguments on the stack in protected mode, with a message
  // handler that makes every error value a text. Nothing on success (the results on the
  // stack), else the error text (nothing left on the stack).
  std::optional<std::string> pcall(int nargs, int nresults);
  // Compiles a text chunk (never a binary one) and leaves the function on the stack;
  // nothing on success, else the compiler's message (nothing left on the stack).
  std::optional<std::string> load(std::string_view code, const char* chunk_name);

  // The boundary of a C++ binding called on the thread (coroutine) `L`: allocations are
  // granted up to the margin while inside. enter_host answers the thread to hand back to
  // leave_host.
  lua_State* enter_host(lua_State* L) {
    ++host_depth_;
    lua_State* previous = current_;
    current_ = L;
    return previous;
  }
  void leave_host(lua_State* previous) {
    --host_depth_;
    current_ = previous;
  }
  // The thread host code works on: the one whose binding runs now, else the main thread.
  // Code that C++ runs from inside a binding runs there, on top of its caller.
  lua_State* current() const { return current_; }

  // Where print() writes, and where warnings (an error in a finalizer, warn()) and the
  // errors of deferred calls go. The text of one call is cut at 64 KiB. Never throws.
  void set_output(std::function<void(std::string_view)> sink) { output_ = std::move(sink); }
  void set_log(std::function<void(LogLevel, std::string_view)> sink) { log_ = std::move(sink); }
  void emit_output(std::string_view text) noexcept;
  void emit_log(LogLevel level, std::string_view text) noexcept;

  // Pushes a field name of Key.
  void push_key(lua_State* L, Key key) const {
    lua_rawgeti(L, LUA_REGISTRYINDEX, key_refs_[int(key)]);
  }

  // Whether the State is still there: deferred calls hold this and test it first.
  std::weak_ptr<State*> alive() const { return alive_; }

  // The text of the time-limit error and of the memory-limit error.
  std::string time_limit_text() const;
  const char* time_limit_c_text() const { return time_text_; }
  std::string memory_limit_text() const;

 private:
  static void* allocate(void* ud, void* ptr, size_t osize, size_t nsize);
  static void hook(lua_State* L, lua_Debug* ar);
  static void on_signal(int, siginfo_t* info, void*);
  // The clock the limit is measured on now.
  uint64_t now_us() const;
  // Sets the hook that fails every instruction on `T` (also from the signal handler).
  static void arm_stop(lua_State* T);
  // Arms the timer for the run that starts now; false where there is none.
  bool start_timer();
  void stop_timer();
  static int message_handler(lua_State* L);
  size_t allowance() const;
  static void clear_above_top(lua_State* L);

  lua_State* L_ = nullptr;
  lua_State* current_ = nullptr;
  std::function<uint64_t()> now_us_;
  std::function<void(std::string_view)> output_;
  std::function<void(LogLevel, std::string_view)> log_;
  std::shared_ptr<State*> alive_ = std::make_shared<State*>(this);
  std::string warning_;  // a warning given in pieces
  bool warning_open_ = false;
  Limits limits_;
  size_t used_ = 0;
  int run_depth_ = 0;
  int host_depth_ = 0;
  // Written before the timer is armed; the signal handler reads it.
  uint64_t deadline_us_ = 0;
  // Set past the deadline, by the hook or by the signal handler.
  std::atomic<bool> expired_ = false;
  // The thread that runs code now (the main thread at rest); the signal handler reads it.
  std::atomic<lua_State*> running_ = nullptr;
  // Whether the timer keeps the run in progress (code runs without the hook).
  bool timed_ = false;
  // The POSIX timer and the thread (kernel id) its signal goes to.
  bool has_timer_ = false;
  timer_t timer_{};
  pid_t timer_thread_ = 0;
  // The State whose run this one's is nested in on the same thread (see on_signal).
  State* outer_on_thread_ = nullptr;
  int key_refs_[int(Key::Count)] = {};
  // The time-limit error's text, ready for the hook (which must not build C++ strings).
  char time_text_[128] = {};
};

}  // namespace engine::script
