/*
 * Connects C++ functions and values to Lua. push_function() wraps a host function in a closure
 * over call_host(), which runs it with a Call and turns exceptions into Lua errors once the C++
 * frames are unwound. Inside, the Call methods check arguments and throw ScriptError, while
 * push_value() and to_value() copy data between the two sides. Views, read-only tables and
 * userdata types are metatables built from these parts. keep_for_later() holds a Lua function and
 * its arguments in the registry so that C++ can call it after the present call has ended.
 */
#include "engine/script/binding.h"

#include <cmath>
#include <cstring>

namespace engine::script {

namespace {

constexpr const char* kHostFunctionType = "host function";
// Bounds the recursion of to_value_at(): a table that contains itself would otherwise never end.
constexpr int kMaxDataDepth = 64;

// Lives in memory owned by Lua, so its destructor runs from the __gc set in push_function().
struct HostFunction {
  std::string name;
  HostFn fn;
};

// The boundary of every host function. Nothing of C++ is alive when lua_error runs: the
// message is on the Lua stack by then, and the exception and the Call are gone.
int call_host(lua_State* L) {
  auto* hf = static_cast<HostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  State& state = State::of(L);
  lua_State* previous = state.enter_host(L);
  // Negative means failure with the message on top of the stack. It stays -1 when the function
  // throws.
  int results = -1;
  try {
    Call call(L, hf->name);
    results = hf->fn(call);
  } catch (const ScriptError& e) {
    // Level 1 is the code that called the host function, so the message starts with the script's
    // own place.
    luaL_where(L, 1);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  } catch (const std::exception& e) {
    // Other exceptions know nothing of the script, so the function's name is put before their
    // text.
    luaL_where(L, 1);
    lua_pushlstring(L, hf->name.data(), hf->name.size());
    lua_pushliteral(L, ": ");
    lua_pushstring(L, e.what());
    lua_concat(L, 4);
  } catch (...) {
    luaL_where(L, 1);
    lua_pushlstring(L, hf->name.data(), hf->name.size());
    lua_pushliteral(L, ": unknown error");
    lua_concat(L, 3);
  }
  // Looked at only after success; a failed call already has its message.
  if (results >= 0 && state.running() && state.over_limit()) {
    // What the call made pushed the code past its limit: it fails as an allocation would.
    const std::string text = state.memory_limit_text();
    lua_pushlstring(L, text.data(), text.size());
    results = -1;
  }
  if (results < 0) {
    // Only the message stays, so that the collector may take what the call made.
    lua_insert(L, 1);
    // The insert moved the message to the bottom, and this drops everything above it.
    lua_settop(L, 1);
  }
  // Must come before lua_error(), which jumps away and never returns here.
  state.leave_host(previous);
  if (results < 0) return lua_error(L);
  return results;
}

// The iterator of pairs() over a snapshot table.
int snapshot_next(lua_State* L) {
  // On the first round the key is nil, which makes lua_next() start at the beginning.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

// Upvalue 1 is the name given to make_readonly(). It runs for each assignment, since the table the
// script holds is empty and no key is ever found there.
int readonly_newindex(lua_State* L) {
  return luaL_error(L, "%s is read-only", lua_tostring(L, lua_upvalueindex(1)));
}

// Walks the real table kept in the upvalue; the one the script holds has no entries of its own.
int readonly_pairs(lua_State* L) {
  lua_pushcfunction(L, snapshot_next);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushnil(L);
  return 3;
}

int readonly_len(lua_State* L) {
  lua_pushinteger(L, lua_Integer(lua_rawlen(L, lua_upvalueindex(1))));
  return 1;
}

// Prefers the name in the metatable, so that errors speak of the userdata's type instead of plain
// "userdata".
std::string type_name_at(lua_State* L, int i) {
  if (luaL_getmetafield(L, i, "__name") == LUA_TSTRING) {
    std::string name = lua_tostring(L, -1);
    lua_pop(L, 1);
    return name;
  }
  return luaL_typename(L, i);
}

// Copies a Lua value, tables deeply, and answers nullopt for what cannot be copied, such as
// userdata. A function fails at the top level but not inside a table: in the list part it becomes
// nil, so later entries keep their places, and under a key it is left out.
std::optional<Value> to_value_at(lua_State* L, int i, int depth) {
  switch (lua_type(L, i)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return Value();
    case LUA_TBOOLEAN:
      return Value(lua_toboolean(L, i) != 0);
    case LUA_TNUMBER:
      // Integers become doubles too, so those beyond 2^53 may lose their last digits.
      return Value(double(lua_tonumber(L, i)));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, i, &len);
      return Value(std::string(s, len));
    }
    case LUA_TTABLE:
      break;
    default:
      return std::nullopt;
  }
  // Each level leaves a key and a value on the Lua stack while it goes deeper, so room is asked
  // for every time.
  if (depth >= kMaxDataDepth || !lua_checkstack(L, 3)) return std::nullopt;
  // Made absolute because the pushes below would shift a negative index.
  i = lua_absindex(L, i);
  Value out = Value::table();
  const lua_Unsigned n = lua_rawlen(L, i);
  for (lua_Unsigned k = 1; k <= n; ++k) {
    lua_rawgeti(L, i, lua_Integer(k));
    std::optional<Value> v =
        lua_type(L, -1) == LUA_TFUNCTION ? Value() : to_value_at(L, -1, depth + 1);
    lua_pop(L, 1);
    if (!v) return std::nullopt;
    out.push_back(std::move(*v));
  }
  lua_pushnil(L);
  while (lua_next(L, i)) {
    const int kt = lua_type(L, -2);
    bool in_list = false;
    if (kt == LUA_TNUMBER && lua_isinteger(L, -2)) {
      const lua_Integer k = lua_tointeger(L, -2);
      // True for keys the first loop has copied: with n = 3, key 3 is skipped and key 4 is taken.
      // The sign is tested before the unsigned cast, so -1 cannot wrap round.
      in_list = k >= 1 && lua_Unsigned(k) <= n;
    }
    if (!in_list && (kt == LUA_TSTRING || kt == LUA_TNUMBER) && lua_type(L, -1) != LUA_TFUNCTION) {
      // lua_tostring() runs only on keys that are strings. On a number it would change the key in
      // place and confuse lua_next().
      Value key = kt == LUA_TSTRING ? Value(std::string(lua_tostring(L, -2)))
                                    : Value(double(lua_tonumber(L, -2)));
      std::optional<Value> v = to_value_at(L, -1, depth + 1);
      if (!v) {
        // Takes the key and the value off, so the stack is balanced on failure as well.
        lua_pop(L, 2);
        return std::nullopt;
      }
      out.set_key(key, std::move(*v));
    }
    // Removes the value only; lua_next() needs the key to go on.
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace

// ---- Call ----

void Call::arg_error(int i, std::string_view why) const {
  std::string shown(name_);
  // Methods count their arguments after the value they are called on, as the standard
  // library does.
  if (shown.find(':') != std::string::npos) {
    if (i == 1) throw ScriptError("calling '" + shown + "' on bad self (" + std::string(why) + ")");
    // For a name like "obj:hit", stack index 2 is reported as argument #1.
    --i;
  }
  throw ScriptError("bad argument #" + std::to_string(i) + " to '" + shown + "' (" +
                    std::string(why) + ")");
}

// Does not return, since arg_error() throws on both of its ways. The readers below rely on this
// and go on as if the value were right. A missing argument is told as "no value", apart from an
// explicit nil.
void Call::type_error(int i, std::string_view expected) const {
  arg_error(i, std::string(expected) + " expected, got " +
                   (lua_type(L, i) == LUA_TNONE ? std::string("no value") : type_name_at(L, i)));
}

// Meant for loops that create many values: it fails in the middle of the work, where call_host()
// would notice only at the end.
void Call::check_memory() const {
  State& s = state();
  if (s.running() && s.over_limit()) throw ScriptError(s.memory_limit_text());
}

double Call::number(int i) const {
  int isnum = 0;
  // Follows Lua's own conversion, so the string "12" passes as 12.
  const lua_Number n = lua_tonumberx(L, i, &isnum);
  if (!isnum) type_error(i, "number");
  return double(n);
}

double Call::finite(int i) const {
  const double n = number(i);
  if (!std::isfinite(n)) arg_error(i, "finite number expected");
  return n;
}

int64_t Call::integer(int i, int64_t min, int64_t max) const {
  int isnum = 0;
  // Accepts 3, 3.0 and "3". The number 3.5 gets its own error below, so that it is not told to be
  // a number.
  const lua_Integer v = lua_tointegerx(L, i, &isnum);
  if (!isnum) {
    if (lua_type(L, i) == LUA_TNUMBER) arg_error(i, "number has no integer representation");
    type_error(i, "number");
  }
  // Both limits are allowed values.
  if (v < min || v > max)
    arg_error(i, "out of range: a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + " expected");
  return int64_t(v);
}

std::string_view Call::string(int i) const {
  const int t = lua_type(L, i);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) type_error(i, "string");
  size_t len = 0;
  // Turns a number argument into a string in its stack slot. The view points into Lua's memory and
  // holds only while that value is kept there.
  const char* s = lua_tolstring(L, i, &len);
  return std::string_view(s, len);
}

void Call::table(int i) const {
  if (lua_type(L, i) != LUA_TTABLE) type_error(i, "table");
}

// Raw access, so no metamethod of the script runs. The value stays on the stack for the caller to
// pop, and its type is returned.
int Call::raw_field(int i, const char* key) const {
  i = lua_absindex(L, i);
  lua_pushstring(L, key);
  return lua_rawget(L, i);
}

int Call::raw_field(int i, Key key) const {
  i = lua_absindex(L, i);
  state().push_key(L, key);
  return lua_rawget(L, i);
}

Vec3 Call::vec(int i) const {
  if (lua_type(L, i) != LUA_TTABLE) type_error(i, "position");
  double xyz[3];
  const Key keys[3] = {Key::X, Key::Y, Key::Z};
  for (int k = 0; k < 3; ++k) {
    const int t = raw_field(i, keys[k]);
    const double v = double(lua_tonumber(L, -1));
    // Popped before the checks, so a throw leaves nothing behind.
    lua_pop(L, 1);
    const char axis[2] = {char('x' + k), 0};
    // The raw type decides, so a coordinate given as the string "1" is refused although
    // lua_tonumber() would convert it.
    if (t != LUA_TNUMBER)
      arg_error(i, std::string("position expected, field '") + axis + "' is " + lua_typename(L, t));
    if (!std::isfinite(v)) arg_error(i, std::string("position field '") + axis + "' is not finite");
    xyz[k] = v;
  }
  return Vec3{xyz[0], xyz[1], xyz[2]};
}

Pos Call::node_pos(int i) const {
  const Vec3 v = vec(i);
  int32_t out[3];
  const double xyz[3] = {v.x, v.y, v.z};
  for (int k = 0; k < 3; ++k) {
    // Rounds to the nearest node, halves upwards: 2.5 gives 3 and -2.5 gives -2.
    const double r = std::floor(xyz[k] + 0.5);
    // Tested before the cast, which is undefined for a double outside int32_t. The limit is
    // symmetric, so -2147483648 is refused too.
    if (!(std::fabs(r) <= 2147483647.0)) arg_error(i, "position coordinate out of range");
    out[k] = int32_t(r);
  }
  return Pos{out[0], out[1], out[2]};
}

std::vector<std::string> Call::strings(int i) const {
  // One string stands for a list of one. Numbers are not taken here, unlike in string().
  if (lua_type(L, i) == LUA_TSTRING) return {std::string(string(i))};
  if (lua_type(L, i) != LUA_TTABLE) type_error(i, "string or list of strings");
  std::vector<std::string> out;
  const lua_Unsigned n = lua_rawlen(L, i);
  for (lua_Unsigned k = 1; k <= n; ++k) {
    if (lua_rawgeti(L, i, lua_Integer(k)) != LUA_TSTRING) {
      lua_pop(L, 1);
      arg_error(i, "list of strings expected, entry " + std::to_string(k) + " is not a string");
    }
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    out.emplace_back(s, len);
    lua_pop(L, 1);
  }
  return out;
}

// ---- Functions ----

void push_function(lua_State* L, std::string name, HostFn fn) {
  void* p = lua_newuserdatauv(L, sizeof(HostFunction), 0);
  // Built before the metatable is attached, so __gc cannot meet an object that was never
  // constructed.
  new (p) HostFunction{std::move(name), std::move(fn)};
  // True only the first time in a state; later calls find the finished metatable and reuse it.
  if (luaL_newmetatable(L, kHostFunctionType)) {
    lua_pushcfunction(L, detail::destroy_user<HostFunction>);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  // The closure holds the userdata as upvalue 1, which keeps it alive as long as the function.
  lua_pushcclosure(L, call_host, 1);
}

// ---- Values ----

void push_string(lua_State* L, std::string_view s) {
  // A long text that cannot fit fails here, as a C++ error, rather than in the allocator.
  if (s.size() > 4096 && !State::of(L).has_room(s.size() + 64))
    throw ScriptError(State::of(L).memory_limit_text());
  lua_pushlstring(L, s.data(), s.size());
}

namespace {
// {x=, y=, z=} from three numbers already pushed.
void make_xyz(lua_State* L) {
  const State& s = State::of(L);
  lua_createtable(L, 0, 3);
  const Key keys[3] = {Key::X, Key::Y, Key::Z};
  for (int k = 0; k < 3; ++k) {
    s.push_key(L, keys[k]);
    // With the table and the key above the three numbers, x is at -5, y at -4 and z at -3.
    lua_pushvalue(L, -5 + k);
    lua_rawset(L, -3);
  }
  // Puts the table in the place of x; popping y and z then leaves it alone on top.
  lua_replace(L, -4);
  lua_pop(L, 2);
}
}  // namespace

void push_pos(lua_State* L, Pos p) {
  lua_pushinteger(L, p.x);
  lua_pushinteger(L, p.y);
  lua_pushinteger(L, p.z);
  make_xyz(L);
}

void push_vec(lua_State* L, Vec3 v) {
  // Pushed as floats even when whole, unlike push_pos(), so Lua prints 1 as 1.0.
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  make_xyz(L);
}

void push_value(lua_State* L, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil:
      lua_pushnil(L);
      return;
    case Value::Type::Bool:
      lua_pushboolean(L, v.as_bool());
      return;
    case Value::Type::Number:
      if (v.is_integer())
        lua_pushinteger(L, lua_Integer(v.as_int()));
      else
        lua_pushnumber(L, v.as_number());
      return;
    case Value::Type::String:
      push_string(L, v.as_string());
      return;
    case Value::Type::Table:
      break;
  }
  if (!lua_checkstack(L, 3)) throw ScriptError("a record nested too deep for the script language");
  const auto& list = v.list_part();
  // The sizes only reserve room, so capping them at the int range loses no entries.
  lua_createtable(L, int(std::min<size_t>(list.size(), INT32_MAX)),
                  int(std::min<size_t>(v.keyed_part().size(), INT32_MAX)));
  for (size_t i = 0; i < list.size(); ++i) {
    push_value(L, list[i]);
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  for (const auto& [k, x] : v.keyed_part()) {
    // Lua raises an error for a nil or NaN key, and storing a nil value would leave no entry.
    if (k.is_nil() || x.is_nil() || (k.is_number() && std::isnan(k.as_number()))) continue;
    push_value(L, k);
    push_value(L, x);
    lua_rawset(L, -3);
  }
}

std::optional<Value> to_value(lua_State* L, int i) { return to_value_at(L, i, 0); }

void set_field(lua_State* L, int table, std::string_view name) {
  // Resolved before the name is pushed, as that would shift a negative index. The value to store
  // is expected on top and is popped.
  table = lua_absindex(L, table);
  push_string(L, name);
  lua_insert(L, -2);
  lua_rawset(L, table);
}

void push_global_table(lua_State* L, std::string_view name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  push_string(L, name);
  // Anything but a table under this name is replaced by a new table. One table is left on the
  // stack in both cases.
  if (lua_rawget(L, -2) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    push_string(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// ---- Views ----

void push_map_view(lua_State* L, std::string name, MapView view) {
  // Shared by the three closures below, so the view lives until the last of them is collected.
  auto v = std::make_shared<MapView>(std::move(view));
  // Stays empty, so that reads and writes of the script reach the metamethods.
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 4);
  push_function(L, name, [v](Call& c) {
    // Reading with another kind of key gives nil, while writing with one is an error.
    if (lua_type(c.L, 2) != LUA_TSTRING) {
      lua_pushnil(c.L);
      return 1;
    }
    return v->get(c, std::string(c.string(2)));
  });
  lua_setfield(L, -2, "__index");
  push_function(L, name, [v, name](Call& c) {
    if (!v->set) throw ScriptError(name + " is read-only");
    if (lua_type(c.L, 2) != LUA_TSTRING)
      throw ScriptError(name + ": keys are strings (player names)");
    // Index 3 is the new value, after the table and the key.
    v->set(c, std::string(c.string(2)), 3);
    return 0;
  });
  lua_setfield(L, -2, "__newindex");
  push_function(L, name, [v](Call& c) {
    lua_pushcfunction(c.L, snapshot_next);
    // A copy is walked, so the script may add or remove entries during the loop without disturbing
    // it.
    lua_newtable(c.L);
    for (const std::string& key : v->keys()) {
      push_string(c.L, key);
      // Has to leave exactly one value on the stack, because lua_rawset() takes the two on top as
      // key and value.
      v->get(c, key);
      lua_rawset(c.L, -3);
      c.check_memory();
    }
    lua_pushnil(c.L);
    return 3;
  });
  lua_setfield(L, -2, "__pairs");
  // With this field set, getmetatable() answers false and setmetatable() refuses to replace the
  // metatable.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
}

// Replaces the table on top of the stack by an empty one that forwards to it. Later changes to the
// original show through, and tables nested in it can still be written.
void make_readonly(lua_State* L, std::string name) {
  const int t = lua_gettop(L);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 5);
  lua_pushvalue(L, t);
  lua_setfield(L, -2, "__index");
  push_string(L, name);
  lua_pushcclosure(L, readonly_newindex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, t);
  lua_pushcclosure(L, readonly_pairs, 1);
  lua_setfield(L, -2, "__pairs");
  lua_pushvalue(L, t);
  lua_pushcclosure(L, readonly_len, 1);
  lua_setfield(L, -2, "__len");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  // Moves the new table into the original's slot, so the stack keeps its height.
  lua_replace(L, t);
}

// ---- Userdata types ----

void detail::finish_type(lua_State* L, const char* type_name,
                         const std::vector<std::pair<std::string, HostFn>>& methods,
                         lua_CFunction gc) {
  luaL_newmetatable(L, type_name);
  lua_createtable(L, 0, int(methods.size()));
  for (const auto& [method, fn] : methods) {
    // The colon in the name is what makes arg_error() count arguments without the object itself.
    push_function(L, std::string(type_name) + ":" + method, fn);
    // Metamethods (__tostring, __eq) go into the metatable itself.
    set_field(L, method.rfind("__", 0) == 0 ? -3 : -2, method);
  }
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

// ---- Later calls ----

namespace {
// Owns one registry reference and frees it when the last copy of the returned function goes. The
// weak pointer tells whether the Lua state still exists; if it does not, there is nothing to free.
struct LaterCall {
  std::weak_ptr<State*> alive;
  int ref = LUA_NOREF;
  int count = 0;  // the function and its arguments
  std::string what;
  LaterCall(std::weak_ptr<State*> a, int r, int n, std::string w)
      : alive(std::move(a)), ref(r), count(n), what(std::move(w)) {}
  ~LaterCall() {
    if (auto a = alive.lock()) luaL_unref((*a)->current(), LUA_REGISTRYINDEX, ref);
  }
  // A copy would free the same reference twice.
  LaterCall(const LaterCall&) = delete;
  LaterCall& operator=(const LaterCall&) = delete;
};
}  // namespace

// Expects the function at index fn with its arguments right behind it. They are packed in one
// table, so a single reference holds them all, and the returned function can be called more than
// once.
std::function<void()> keep_for_later(lua_State* L, int fn, int nargs, std::string what) {
  fn = lua_absindex(L, fn);
  lua_createtable(L, nargs + 1, 0);
  for (int i = 0; i <= nargs; ++i) {
    lua_pushvalue(L, fn + i);
    lua_rawseti(L, -2, i + 1);
  }
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  auto later = std::make_shared<LaterCall>(State::of(L).alive(), ref, nargs + 1, std::move(what));
  return [later]() {
    auto alive = later->alive.lock();
    if (!alive) return;
    State& s = **alive;
    // The thread current at the time of the call, as the one that asked for the call may have
    // ended.
    lua_State* L = s.current();
    if (!lua_checkstack(L, later->count + 2)) {
      s.emit_log(LogLevel::Error, later->what + ": too many arguments");
      return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, later->ref);
    const int t = lua_gettop(L);
    // Unpacks the function and then its arguments. For f(a, b) the count is 3, so the call below
    // gets 2 arguments.
    for (int i = 1; i <= later->count; ++i) lua_rawgeti(L, t, i);
    lua_remove(L, t);
    State::Run run(s);
    // No script is waiting for the result, so an error is logged with the caller's description.
    if (auto err = s.pcall(later->count - 1, 0))
      s.emit_log(LogLevel::Error, later->what + ": " + *err);
  };
}

}  // namespace engine::script
