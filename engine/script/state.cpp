#include "engine/script/state.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace engine::script {

namespace {

// Instructions between two looks at the clock: a few tens of microseconds of code.
constexpr int kCheckEvery = 10000;
// What print() hands on at most per call: the rest of a longer text is cut.
constexpr size_t kMaxOutput = 64 * 1024;
// The hook that fails every instruction: also at calls and returns, so that code inside a
// library function that calls back (table.sort, string.gsub) is stopped at its next call.
constexpr int kStopMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;
// How often the timer's signal comes again past the deadline while the run goes on. Lua
// itself may clear the mark the hook leaves on the running function when the signal lands
// between two of its own steps: the next signal sets it again.
constexpr long kRepeatNs = 10'000'000;

// The State running code on this thread now (the innermost, when runs of several States
// nest), for the time limit's signal handler; null between runs. The first run on a thread
// writes it before its timer is armed, so the handler never makes the variable.
thread_local std::atomic<State*> tls_running_state = nullptr;

int timer_signal() { return SIGRTMIN + 2; }

uint64_t monotonic_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}

// ---- The sandbox: the standard libraries code may use ----

// load() for text chunks only: binary chunks could break the state from inside.
int text_only_load(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  if (n >= 2)
    lua_pushvalue(L, 2);
  else
    lua_pushnil(L);
  lua_pushliteral(L, "t");
  int args = 3;
  if (n >= 4) {
    lua_pushvalue(L, 4);
    args = 4;
  }
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// collectgarbage() with the options whose effect ends with the call: stopping the collector
// or changing its mode would outlive the code that asked.
int bounded_collectgarbage(lua_State* L) {
  static const char* const allowed[] = {"collect", "count", "step", "isrunning"};
  const char* option = luaL_optstring(L, 1, "collect");
  for (const char* a : allowed) {
    if (std::strcmp(option, a) == 0) {
      lua_pushvalue(L, lua_upvalueindex(1));
      lua_insert(L, 1);
      lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
      return lua_gettop(L);
    }
  }
  return luaL_error(L, "collectgarbage: option '%s' is not allowed", option);
}

// setmetatable() refusing finalizers: the collector runs them with the debug hook switched
// off, so a finalizer that never ends would hold the server for good. (A metatable that gets
// its __gc field later does not make the table finalized.)
int setmetatable_without_finalizer(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL)
      return luaL_error(L, "setmetatable: finalizers (__gc) are not allowed");
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// xpcall() calling the handler after the failed call has unwound, as a plain call: Lua runs a
// message handler for an error raised by the debug hook with the hook off, so a handler that
// never ends could not be stopped. Code sees the same results (it has no debug library to
// look at the stack from inside a handler).
constexpr const char* kXpcall = R"lua(local pcall, type, error = pcall, type, error
local function finish(handler, ok, ...)
  if ok then return true, ... end
  local _, result = pcall(handler, (...))
  return false, result
end
return function(f, handler, ...)
  if type(handler) ~= "function" then
    error("bad argument #2 to 'xpcall' (function expected, got " .. type(handler) .. ")", 2)
  end
  return finish(handler, pcall(f, ...))
end)lua";

// coroutine.resume() telling the State about the switch to the coroutine and back (the
// library's own, with the same results and messages).
int resume_tracked(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argexpected(L, co, 1, "coroutine");
  State& state = State::of(L);
  const int nargs = lua_gettop(L) - 1;
  if (!lua_checkstack(co, nargs)) {
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "too many arguments to resume");
    return 2;
  }
  lua_xmove(L, co, nargs);
  int nresults = 0;
  state.switch_to(co);
  const int status = lua_resume(co, L, nargs, &nresults);
  state.switch_to(L);
  if (status == LUA_OK || status == LUA_YIELD) {
    if (!lua_checkstack(L, nresults + 1)) {
      lua_pop(co, nresults);
      lua_pushboolean(L, 0);
      lua_pushliteral(L, "too many results to resume");
      return 2;
    }
    lua_pushboolean(L, 1);
    lua_xmove(co, L, nresults);
    return nresults + 1;
  }
  lua_xmove(co, L, 1);  // the error
  lua_pushboolean(L, 0);
  lua_insert(L, -2);
  return 2;
}

// coroutine.close(), which runs the coroutine's pending closing handlers there: the State is
// told about the switch, and a coroutine the time limit stopped is left alone (answering
// false and the time-limit text), as Lua would run its handlers with the hook off (an error
// raised by the hook leaves it off in that coroutine), where nothing could stop them.
int close_tracked(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argexpected(L, co, 1, "coroutine");
  State& state = State::of(L);
  if (State::stopped(co)) {
    lua_pushboolean(L, 0);
    lua_pushstring(L, state.time_limit_c_text());
    return 2;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  // Protected, so that the switch back is told also when the library refuses.
  state.switch_to(co);
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  state.switch_to(L);
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

// coroutine.wrap() on top of create, resume and the close above, with the standard results.
constexpr const char* kWrap = R"lua(local create, resume, close, error, type = ...
local function finish(co, ok, ...)
  if ok then return ... end
  close(co)
  local err = ...
  if type(err) == "string" then error(err, 2) end
  error(err, 0)
end
return function(f)
  local co = create(f)
  return function(...) return finish(co, resume(co, ...)) end
end)lua";

// table.move() whose long moves run as code, where the time limit can stop them: the C loop
// of the library cannot be stopped, and table.move({}, 1, 1e15, 1) would run for years.
// Short moves and the argument checks stay with the library.
constexpr const char* kTableMove = R"lua(local move, tointeger, maxinteger, error = ...
return function(a1, f, e, t, a2)
  local fi, ei, ti = tointeger(f), tointeger(e), tointeger(t)
  if not (fi and ei and ti) or ei - fi < 1024 then return move(a1, f, e, t, a2) end
  move(a1, fi, fi - 1, ti, a2)
  if not (fi > 0 or ei < maxinteger + fi) then
    error("bad argument #3 to 'move' (too many elements to move)", 2)
  end
  local n = ei - fi + 1
  if ti > maxinteger - n + 1 then error("bad argument #4 to 'move' (destination wrap around)", 2) end
  local dest = a2
  if dest == nil then dest = a1 end
  if ti > ei or ti <= fi or dest ~= a1 then
    for i = 0, n - 1 do dest[ti + i] = a1[fi + i] end
  else
    for i = n - 1, 0, -1 do dest[ti + i] = a1[fi + i] end
  end
  return dest
end)lua";

// print(...): the values as tostring() gives them, separated by tabs, to the state's output.
int print_to_output(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  State::of(L).emit_output(std::string_view(text, len));
  return 0;
}

// Opens the libraries in protected mode; argument 1 is the seed of math.random.
int open_sandbox(lua_State* L) {
  const lua_Integer seed = lua_tointeger(L, 1);
  const struct {
    const char* name;
    lua_CFunction open;
  } libs[] = {{LUA_GNAME, luaopen_base},       {LUA_STRLIBNAME, luaopen_string},
              {LUA_TABLIBNAME, luaopen_table}, {LUA_MATHLIBNAME, luaopen_math},
              {LUA_UTF8LIBNAME, luaopen_utf8}, {LUA_COLIBNAME, luaopen_coroutine},
              {LUA_OSLIBNAME, luaopen_os}};
  for (const auto& lib : libs) {
    luaL_requiref(L, lib.name, lib.open, 1);
    lua_pop(L, 1);
  }
  // Nothing that reaches files.
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_getglobal(L, "load");
  lua_pushcclosure(L, text_only_load, 1);
  lua_setglobal(L, "load");
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, bounded_collectgarbage, 1);
  lua_setglobal(L, "collectgarbage");
  lua_pushcfunction(L, print_to_output);
  lua_setglobal(L, "print");
  lua_getglobal(L, "setmetatable");
  lua_pushcclosure(L, setmetatable_without_finalizer, 1);
  lua_setglobal(L, "setmetatable");
  if (luaL_loadbufferx(L, kXpcall, std::strlen(kXpcall), kInternalChunk, "t") != LUA_OK)
    return lua_error(L);
  lua_call(L, 0, 1);
  lua_setglobal(L, "xpcall");
  lua_getglobal(L, "coroutine");
  lua_pushcfunction(L, resume_tracked);
  lua_setfield(L, -2, "resume");
  lua_getfield(L, -1, "close");
  lua_pushcclosure(L, close_tracked, 1);
  lua_setfield(L, -2, "close");
  if (luaL_loadbufferx(L, kWrap, std::strlen(kWrap), kInternalChunk, "t") != LUA_OK)
    return lua_error(L);
  lua_getfield(L, -2, "create");
  lua_getfield(L, -3, "resume");
  lua_getfield(L, -4, "close");
  lua_getglobal(L, "error");
  lua_getglobal(L, "type");
  lua_call(L, 5, 1);
  lua_setfield(L, -2, "wrap");
  lua_pop(L, 1);
  lua_getglobal(L, "table");
  if (luaL_loadbufferx(L, kTableMove, std::strlen(kTableMove), kInternalChunk, "t") != LUA_OK)
    return lua_error(L);
  lua_getfield(L, -2, "move");
  lua_getglobal(L, "math");
  lua_getfield(L, -1, "tointeger");
  lua_getfield(L, -2, "maxinteger");
  lua_remove(L, -3);
  lua_getglobal(L, "error");
  lua_call(L, 4, 1);
  lua_setfield(L, -2, "move");
  lua_pop(L, 1);
  // Of os only the clocks and dates: no processes, environment or files.
  lua_getglobal(L, "os");
  lua_createtable(L, 0, 4);
  for (const char* keep : {"time", "clock", "date", "difftime"}) {
    lua_getfield(L, -2, keep);
    lua_setfield(L, -2, keep);
  }
  lua_setglobal(L, "os");
  lua_pop(L, 1);
  lua_settop(L, 0);
  // Draws repeat with the server's seed.
  lua_getglobal(L, "math");
  lua_getfield(L, -1, "randomseed");
  lua_pushinteger(L, seed);
  lua_call(L, 1, 0);
  lua_settop(L, 0);
  return 0;
}

int panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "script: unprotected error: %s\n", msg ? msg : "?");
  return 0;  // Lua aborts
}

}  // namespace

State::State(Limits limits, uint64_t seed) {
  set_limits(limits);
  L_ = lua_newstate(&State::allocate, this);
  if (!L_) throw std::runtime_error("cannot make a Lua state");
  current_ = L_;
  running_ = L_;
  *static_cast<State**>(lua_getextraspace(L_)) = this;
  lua_atpanic(L_, panic);
  lua_setwarnf(
      L_,
      [](void* ud, const char* msg, int tocont) {
        State& s = *static_cast<State*>(ud);
        // Control messages ("@on", "@off") are not text; every other warning is shown.
        if (!s.warning_open_ && msg[0] == '@') return;
        try {
          if (s.warning_.size() < kMaxOutput) s.warning_ += msg;
          s.warning_open_ = tocont != 0;
          if (!tocont) {
            std::string text = std::move(s.warning_);
            s.warning_.clear();
            s.emit_log(LogLevel::Warning, "script warning: " + text);
          }
        } catch (...) {
          s.warning_.clear();
          s.warning_open_ = false;
        }
      },
      this);
  lua_sethook(L_, &State::hook, LUA_MASKCOUNT, kCheckEvery);
  lua_pushcfunction(L_, open_sandbox);
  lua_pushinteger(L_, lua_Integer(seed));
  if (lua_pcall(L_, 1, 0, 0) != LUA_OK) {
    std::string msg = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
    lua_close(L_);
    throw std::runtime_error("cannot open the script libraries: " + msg);
  }
  const char* keys[int(Key::Count)] = {"x", "y", "z", "name", "param1", "param2"};
  for (int k = 0; k < int(Key::Count); ++k) {
    lua_pushstring(L_, keys[k]);
    key_refs_[k] = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
}

State::~State() {
  alive_.reset();
  // A signal still on its way finds no State running on the thread and does nothing.
  if (has_timer_) timer_delete(timer_);
  lua_close(L_);
}

// Each thread's extra space holds its State, with the lowest bit set once the time limit has
// stopped that thread (see stopped()).
State& State::of(lua_State* L) {
  const uintptr_t raw = *static_cast<uintptr_t*>(lua_getextraspace(L));
  return *reinterpret_cast<State*>(raw & ~uintptr_t(1));
}

bool State::stopped(lua_State* L) {
  return (*static_cast<uintptr_t*>(lua_getextraspace(L)) & 1) != 0;
}

size_t State::allowance() const {
  if (run_depth_ == 0) return std::numeric_limits<size_t>::max();
  if (host_depth_ > 0)
    return limits_.memory_bytes + std::max(limits_.memory_bytes / 4, size_t(16) << 20);
  return limits_.memory_bytes;
}

void* State::allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  State& s = *static_cast<State*>(ud);
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    s.used_ -= old;
    return nullptr;
  }
  if (nsize > old) {
    const size_t grow = nsize - old;
    if (s.used_ + grow < s.used_ || s.used_ + grow > s.allowance()) return nullptr;
  }
  void* p = std::realloc(ptr, nsize);
  if (!p) return nullptr;
  s.used_ = s.used_ - old + nsize;
  return p;
}

uint64_t State::now_us() const {
  if (!now_us_) return monotonic_us();
  try {
    return now_us_();
  } catch (...) {
    return deadline_us_;  // a clock that fails ends the run
  }
}

void State::arm_stop(lua_State* T) { lua_sethook(T, &State::hook, kStopMask, 1); }

void State::switch_to(lua_State* T) {
  running_.store(T);
  if (expired_.load())
    arm_stop(T);
  else if (!(running() && timed_) && !lua_gethook(T))
    // A coroutine made while the signal kept the limit, resumed where the hook keeps it.
    lua_sethook(T, &State::hook, LUA_MASKCOUNT, kCheckEvery);
}

void State::hook(lua_State* L, lua_Debug*) {
  State& s = of(L);
  if (!s.expired_.load() && s.run_depth_ > 0) {
    if (s.now_us() < s.deadline_us_) {
      // A thread stopped (or only marked) by an earlier run's limit looks at the clock at
      // the usual pace again. The hook is never taken off here: the signal may arm it at the
      // same time, and the count hook sees the limit at its next look anyway.
      if (lua_gethookmask(L) != LUA_MASKCOUNT || lua_gethookcount(L) != kCheckEvery)
        lua_sethook(L, &State::hook, LUA_MASKCOUNT, kCheckEvery);
      if (!s.expired_.load()) return;
    } else {
      s.expired_.store(true);
    }
  }
  // From here on every instruction fails, so that the error reaches the outermost run.
  arm_stop(L);
  if (L != s.L_) *static_cast<uintptr_t*>(lua_getextraspace(L)) |= 1;
  // The position in the code that was running (its caller's when the hook came at the call
  // of a library function or at its return); none inside the engine's own chunks.
  lua_Debug here;
  int level = 0;
  if (lua_getstack(L, 0, &here) && lua_getinfo(L, "S", &here) && here.what[0] == 'C') level = 1;
  if (lua_getstack(L, level, &here) && lua_getinfo(L, "S", &here) &&
      std::strcmp(here.source, kInternalChunk) == 0)
    lua_pushliteral(L, "");
  else
    luaL_where(L, level);
  lua_pushstring(L, s.time_text_);
  lua_concat(L, 2);
  lua_error(L);
}

namespace {
// Installs the signal handler once for the process (it is never taken away: a signal of a
// timer already deleted may still come); false when the signal is someone else's.
bool install_signal_handler(void (*handler)(int, siginfo_t*, void*)) {
  static const bool installed = [handler] {
    struct sigaction old {};
    if (sigaction(timer_signal(), nullptr, &old) != 0) return false;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return false;
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(timer_signal(), &action, nullptr) == 0;
  }();
  return installed;
}

timespec to_timespec(uint64_t us) {
  timespec t{};
  t.tv_sec = time_t(us / 1'000'000);
  t.tv_nsec = long(us % 1'000'000) * 1000;
  return t;
}
}  // namespace

void State::on_signal(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (info->si_code == SI_TIMER) {
    // Only a State that runs on this thread now, and only past its deadline: a signal of an
    // earlier run (or of another State) that comes late is dropped.
    for (State* s = tls_running_state.load(); s; s = s->outer_on_thread_) {
      if (s != info->si_value.sival_ptr) continue;
      if (monotonic_us() >= s->deadline_us_) {
        s->expired_.store(true);
        arm_stop(s->running_.load());
      }
      break;
    }
  }
  errno = saved_errno;
}

bool State::start_timer() {
  if (now_us_ || !install_signal_handler(&State::on_signal)) return false;
  const pid_t thread = gettid();
  if (has_timer_ && timer_thread_ != thread) {
    timer_delete(timer_);
    has_timer_ = false;
  }
  if (!has_timer_) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = timer_signal();
    event.sigev_value.sival_ptr = this;
    event._sigev_un._tid = thread;  // the thread the signal goes to
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return false;
    has_timer_ = true;
    timer_thread_ = thread;
  }
  outer_on_thread_ = tls_running_state.load();
  tls_running_state.store(this);
  itimerspec when{};
  when.it_value = to_timespec(deadline_us_);
  when.it_interval.tv_nsec = kRepeatNs;
  if (timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) {
    tls_running_state.store(outer_on_thread_);
    return false;
  }
  return true;
}

void State::stop_timer() {
  // The handler stops looking at this State before the timer stops: a signal that comes
  // after the run does nothing.
  tls_running_state.store(outer_on_thread_);
  itimerspec off{};
  timer_settime(timer_, 0, &off, nullptr);
}

State::Run::Run(State& state) : state_(state), saved_host_depth_(state.host_depth_) {
  if (state_.run_depth_++ == 0) {
    state_.expired_.store(false);
    state_.running_.store(state_.L_);
    const uint64_t limit = state_.limits_.time_us;
    const uint64_t now = state_.now_us();
    state_.deadline_us_ = now > std::numeric_limits<uint64_t>::max() - limit
                              ? std::numeric_limits<uint64_t>::max()
                              : now + limit;
    // Code runs without the hook while the timer keeps the limit; the main thread has no
    // Lua frames now, so nothing of the hook stays behind.
    lua_sethook(state_.L_, nullptr, 0, 0);
    state_.timed_ = state_.start_timer();
    if (!state_.timed_) lua_sethook(state_.L_, &State::hook, LUA_MASKCOUNT, kCheckEvery);
  }
  state_.host_depth_ = 0;
}

State::Run::~Run() {
  state_.host_depth_ = saved_host_depth_;
  if (--state_.run_depth_ == 0) {
    if (state_.timed_) state_.stop_timer();
    state_.timed_ = false;
    // Code that runs outside a run is stopped by the count hook.
    lua_sethook(state_.L_, &State::hook, LUA_MASKCOUNT, kCheckEvery);
  }
}

int State::message_handler(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) return 1;
  if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
  lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  return 1;
}

std::optional<std::string> State::pcall(int nargs, int nresults) {
  lua_State* L = current_;
  const int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, &State::message_handler);
  lua_insert(L, base);
  lua_State* const previous = running_.load();
  switch_to(L);
  const int status = lua_pcall(L, nargs, nresults, base);
  switch_to(previous);
  lua_remove(L, base);
  if (status == LUA_OK) return std::nullopt;
  std::string msg;
  if (status == LUA_ERRMEM) {
    msg = memory_limit_text();
  } else if (status == LUA_ERRERR && expired_) {
    msg = time_limit_text();
  } else {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    msg = s ? std::string(s, len) : std::string("error");
  }
  lua_pop(L, 1);
  clear_above_top(L);
  return msg;
}

void State::clear_above_top(lua_State* L) {
  // The failed code's values stay in the stack slots above the top, where the registers of
  // the next run's functions (not yet written) would keep them alive for the collector.
  constexpr int kSlots = 1024;
  const int top = lua_gettop(L);
  if (lua_checkstack(L, kSlots)) {
    lua_settop(L, top + kSlots);
    lua_settop(L, top);
  }
}

std::optional<std::string> State::load(std::string_view code, const char* chunk_name) {
  lua_State* L = current_;
  if (luaL_loadbufferx(L, code.data(), code.size(), chunk_name, "t") == LUA_OK) return std::nullopt;
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  std::string msg = s ? std::string(s, len) : memory_limit_text();
  lua_pop(L, 1);
  return msg;
}

namespace {
std::string_view cut_output(std::string_view text, std::string& buffer) {
  if (text.size() <= kMaxOutput) return text;
  buffer.assign(text.substr(0, kMaxOutput));
  buffer += "...";
  return buffer;
}
}  // namespace

void State::emit_output(std::string_view text) noexcept {
  try {
    std::string buffer;
    if (output_) output_(cut_output(text, buffer));
  } catch (...) {
  }
}

void State::emit_log(LogLevel level, std::string_view text) noexcept {
  try {
    std::string buffer;
    if (log_) log_(level, cut_output(text, buffer));
  } catch (...) {
  }
}

void State::set_limits(Limits limits) {
  limits_ = limits;
  std::snprintf(time_text_, sizeof time_text_,
                "code stopped: it ran longer than the time limit of %.14g s (script_time_limit)",
                double(limits_.time_us) / 1e6);
}

std::string State::time_limit_text() const { return time_text_; }

std::string State::memory_limit_text() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", double(limits_.memory_bytes) / double(1 << 20));
  return std::string("not enough memory: the code may use ") + buf + " MiB (script_memory_limit)";
}

}  // namespace engine::script
