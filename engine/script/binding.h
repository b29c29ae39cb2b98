#pragma once
// Binding C++ to the script language.
//
// A host function is a C++ callable taking a Call (its arguments) and answering how many
// results it pushed. The boundary around it (push_function) catches every C++ exception and
// raises it as an error of the calling code, after every C++ object of the call is gone:
// a ScriptError with its text as it stands, any other exception with the function's name in
// front ("core.set_node: kaboom"). Host code therefore never calls lua_error itself, and
// reads tables raw (no metamethod of the code runs inside a C++ frame). The argument checks
// throw ScriptError in the form code knows from the standard library:
// "bad argument #2 to 'core.set_node' (node table expected, got string)".

#include <cstdint>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/value.h"
#include "engine/script/state.h"

namespace engine::script {

// An error of the running code, raised from host code.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments of one host-function call (1-based, as on the Lua stack).
class Call {
 public:
  Call(lua_State* L, std::string_view name) : L(L), name_(name) {}

  lua_State* const L;
  // How errors name the function: "core.set_node", "ItemStack:get_name".
  std::string_view name() const { return name_; }
  int count() const { return lua_gettop(L); }
  bool absent(int i) const { return lua_isnoneornil(L, i); }
  State& state() const { return State::of(L); }

  [[noreturn]] void arg_error(int i, std::string_view why) const;
  // "<expected> expected, got <type>".
  [[noreturn]] void type_error(int i, std::string_view expected) const;
  // Throws the memory-limit error when the code's state has grown past its limit (for host
  // code that builds large results).
  void check_memory() const;

  // A number (any, or finite only).
  double number(int i) const;
  double finite(int i) const;
  // A whole number within [min, max].
  int64_t integer(int i, int64_t min, int64_t max) const;
  int32_t int32(int i) const { return int32_t(integer(i, INT32_MIN, INT32_MAX)); }
  // A string (numbers are turned into one). The view lives as long as the argument.
  std::string_view string(int i) const;
  // The argument's truth: only nil, false and no value are false.
  bool boolean(int i) const { return lua_toboolean(L, i) != 0; }
  void table(int i) const;
  // A node position {x=, y=, z=}: each a number, rounded to the nearest whole number inside
  // the 32-bit range.
  Pos node_pos(int i) const;
  // An object position {x=, y=, z=} of finite numbers.
  Vec3 vec(int i) const;
  // A list of strings, or one string taken as a list of one.
  std::vector<std::string> strings(int i) const;

  // The same, or `def` when the argument is nil or absent.
  double opt_finite(int i, double def) const { return absent(i) ? def : finite(i); }
  int64_t opt_integer(int i, int64_t min, int64_t max, int64_t def) const {
    return absent(i) ? def : integer(i, min, max);
  }
  std::optional<std::string_view> opt_string(int i) const {
    if (absent(i)) return std::nullopt;
    return string(i);
  }

  // Pushes t[key] of the table at `i` without metamethods and answers its type.
  int raw_field(int i, const char* key) const;
  int raw_field(int i, Key key) const;

 private:
  std::string_view name_;
};

// A C++ function code can call; answers the count of results it pushed.
using HostFn = std::function<int(Call&)>;

// Pushes a function that runs `fn` behind the boundary; errors name it `name`.
void push_function(lua_State* L, std::string name, HostFn fn);

// ---- Values ----

// Pushes a text; throws the memory-limit error (from host code) when it cannot fit.
void push_string(lua_State* L, std::string_view s);
// {x=, y=, z=} with whole numbers (integers of the language).
void push_pos(lua_State* L, Pos p);
// {x=, y=, z=} with the coordinates as they are.
void push_vec(lua_State* L, Vec3 v);
// A record as a table of the language (nil, booleans, numbers, strings, tables).
void push_value(lua_State* L, const Value& v);
// A copy of the value at `i` as a record: nullopt when it is not data (a function, a
// userdata, a table nested deeper than 64 or holding itself). Function entries of tables and
// keys other than strings and numbers are left out.
std::optional<Value> to_value(lua_State* L, int i);
// Stores the value on top of the stack as t[name] of the table at `table`, without
// metamethods, and pops it.
void set_field(lua_State* L, int table, std::string_view name);
// Pushes the global table `name`, making it (raw) when the global is not a table.
void push_global_table(lua_State* L, std::string_view name);

// ---- Tables that look into C++ ----

// A table of the language that shows a C++ map from names to values: reading t[key] asks
// `get` now, assigning t[key] = v calls `set` (a view without `set` refuses writes), and
// pairs(t) walks the keys `keys` gives. Keys are strings; reading another key gives nil.
struct MapView {
  std::function<std::vector<std::string>()> keys;
  // Pushes the value for the key (nil when absent); answers 1.
  std::function<int(Call&, const std::string& key)> get;
  // Takes the value at stack index `value` (nil removes).
  std::function<void(Call&, const std::string& key, int value)> set;
};
void push_map_view(lua_State* L, std::string name, MapView view);

// Replaces the table on top of the stack by a read-only view of it: reading, #, pairs work;
// writing raises "<name> is read-only". Nested tables must be made read-only first.
void make_readonly(lua_State* L, std::string name);

// ---- C++ values in the language (full userdata) ----

// Makes the metatable of a userdata type named `type_name` with its methods (each called as
// value:method(...), named "type_name:method" in errors) and a finalizer that destroys T.
template <class T>
void define_type(lua_State* L, const char* type_name,
                 const std::vector<std::pair<std::string, HostFn>>& methods);
// A new userdata holding `value`, with its type's metatable.
template <class T>
T* push_user(lua_State* L, const char* type_name, T value);
// The T held at `i`, or nullptr when that is no value of the type.
template <class T>
T* to_user(lua_State* L, int i, const char* type_name) {
  return static_cast<T*>(luaL_testudata(L, i, type_name));
}
// The T at argument `i`, or an error naming the expected type.
template <class T>
T& check_user(const Call& c, int i, const char* type_name) {
  if (T* t = to_user<T>(c.L, i, type_name)) return *t;
  c.type_error(i, type_name);
}

// ---- Calls from C++ into code, later ----

// A function of the code (with arguments) kept for a later call: the function at stack index
// `fn` and the `nargs` values after it. Calling it runs a run of its own and sends an error
// to the state's log at "error", naming `what`. Once the State is gone it does nothing.
std::function<void()> keep_for_later(lua_State* L, int fn, int nargs, std::string what);

// ---- Details of the templates ----

namespace detail {
void finish_type(lua_State* L, const char* type_name,
                 const std::vector<std::pair<std::string, HostFn>>& methods, lua_CFunction gc);
// The finalizer also takes the metatable away: code that brings the value back from another
// finalizer then sees a bare userdata, never a destroyed T.
template <class T>
int destroy_user(lua_State* L) {
  if (void* p = lua_touserdata(L, 1)) {
    static_cast<T*>(p)->~T();
    lua_pushnil(L);
    lua_setmetatable(L, 1);
  }
  return 0;
}
}  // namespace detail

template <class T>
void define_type(lua_State* L, const char* type_name,
                 const std::vector<std::pair<std::string, HostFn>>& methods) {
  detail::finish_type(L, type_name, methods, &detail::destroy_user<T>);
}

template <class T>
T* push_user(lua_State* L, const char* type_name, T value) {
  void* p = lua_newuserdatauv(L, sizeof(T), 0);
  T* t = new (p) T(std::move(value));
  luaL_setmetatable(L, type_name);
  return t;
}

}  // namespace engine::script
