// The family's table `blockwright` as code run by //lua and //luatransform sees it: every
// operation of the editing core, the code runner, and the per-player tables as live views of
// the C++ state (reading blockwright.pos1["sam"] gives sam's position 1 now; assigning it
// moves the marker as //pos1 does).

#include <cmath>

#include "engine/script/binding.h"
#include "engine/script/core_api.h"
#include "engine/script/script.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using engine::Pos;
using engine::script::Call;
using engine::script::HostFn;
using engine::script::MapView;
using engine::script::push_pos;
using engine::script::push_string;
using engine::script::ScriptError;
using engine::script::set_field;

namespace {

// The core's own errors keep their fixed texts ("Axis must be x, y, or z!").
HostFn core_errors(HostFn fn) {
  // Only blockwright::Error is translated into a ScriptError here; every other exception passes
  // through unchanged. The wrapper is put on by `def` below, so a function added to the table in
  // another way would not get it.
  return [fn = std::move(fn)](Call& c) {
    try {
      return fn(c);
    } catch (const blockwright::Error& e) {
      throw ScriptError(e.what());
    }
  };
}

// Pushes an explicit nil and reports one result. That differs from returning 0 results: in Lua,
// tostring(f()) works on a nil result but raises an error when f returns nothing at all.
int nothing(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// Returns the number of Lua results, not the count itself, so that a host function can end with
// `return count(...)`.
int count(lua_State* L, int64_t n) {
  lua_pushinteger(L, lua_Integer(n));
  return 1;
}

// Scripts receive the three results in this order: count, first corner, second corner.
int region(lua_State* L, const blockwright::RegionResult& r) {
  lua_pushinteger(L, lua_Integer(r.count));
  push_pos(L, r.pos1);
  push_pos(L, r.pos2);
  return 3;
}

// Makes an owned copy, which stays usable whatever happens to the Lua stack afterwards.
std::string text(const Call& c, int i) { return std::string(c.string(i)); }

// An axis argument: "x", "y" or "z".
std::string axis(const Call& c, int i) {
  // The match is exact: "X", "" and "xy" are all refused. The code after the check relies on
  // arg_error not returning, as do the other argument checks in this file.
  std::string a = text(c, i);
  if (a != "x" && a != "y" && a != "z") c.arg_error(i, "axis \"x\", \"y\" or \"z\" expected");
  return a;
}

// Leaves one new table on top of the Lua stack, holding the records under 1, 2, 3 and so on in the
// order of `entries`.
void push_entries(const Call& c, const std::vector<blockwright::RegionEntry>& entries) {
  lua_State* L = c.L;
  // lua_createtable takes an int, so the size is capped before the cast. It is only a hint for
  // preallocation, and the table can still grow past it.
  lua_createtable(L, int(std::min<size_t>(entries.size(), INT32_MAX)), 0);
  lua_Integer i = 0;
  for (const blockwright::RegionEntry& e : entries) {
    // Seven slots are reserved for x, y, z, name, param1, param2 and meta.
    lua_createtable(L, 0, 7);
    for (auto [key, v] : {std::pair{"x", e.x}, std::pair{"y", e.y}, std::pair{"z", e.z}}) {
      lua_pushinteger(L, v);
      set_field(L, -2, key);
    }
    push_string(L, e.name);
    set_field(L, -2, "name");
    lua_pushinteger(L, e.param1);
    set_field(L, -2, "param1");
    lua_pushinteger(L, e.param2);
    set_field(L, -2, "param2");
    // The meta field is left out for an entry without metadata, so a script reads nil there.
    if (e.meta) {
      engine::script::push_meta_table(L, *e.meta);
      set_field(L, -2, "meta");
    }
    // Pops the finished record and stores it, which brings the list table back to the top for the
    // next round.
    lua_rawseti(L, -2, ++i);
    // Memory is checked after entries 1024, 2048 and so on, so a huge list can be stopped while it
    // is being built and not only at the end.
    if ((i & 1023) == 0) c.check_memory();
  }
}

// The entry list of allocate_with_nodes: records with whole-number x, y, z and a name.
std::vector<blockwright::RegionEntry> check_entries(const Call& c, int i) {
  // Reads x, y, z and name only; the other members of each record keep the values a new
  // RegionEntry has. The first bad entry ends the whole call with its 1-based number in the
  // message.
  c.table(i);
  std::vector<blockwright::RegionEntry> out;
  const lua_Unsigned n = lua_rawlen(c.L, i);
  // The stack height before the loop is the base for fixed indexes: the current record is at top +
  // 1 in every round.
  const int top = lua_gettop(c.L);
  for (lua_Unsigned k = 1; k <= n; ++k) {
    lua_rawgeti(c.L, i, lua_Integer(k));
    if (!lua_istable(c.L, -1)) c.arg_error(i, "entry " + std::to_string(k) + " is not a table");
    blockwright::RegionEntry e;
    int32_t* fields[3] = {&e.x, &e.y, &e.z};
    const char* keys[3] = {"x", "y", "z"};
    for (int f = 0; f < 3; ++f) {
      c.raw_field(top + 1, keys[f]);
      int isnum = 0;
      const lua_Integer v = lua_tointegerx(c.L, -1, &isnum);
      // The range is tested on the 64-bit value before it is narrowed. 5.0 is accepted as 5, while
      // 5.5 has no integer form and is refused, and 3000000000 fails because it does not fit in 32
      // bits.
      if (!isnum || v < INT32_MIN || v > INT32_MAX)
        c.arg_error(i, "entry " + std::to_string(k) + " needs a whole number " + keys[f]);
      *fields[f] = int32_t(v);
      lua_pop(c.L, 1);
    }
    // The type must be string itself; a number is not converted to a name here.
    if (c.raw_field(top + 1, "name") != LUA_TSTRING)
      c.arg_error(i, "entry " + std::to_string(k) + " needs a name");
    // The text is copied into the entry before the settop below removes the Lua string from the
    // stack.
    e.name = lua_tostring(c.L, -1);
    out.push_back(std::move(e));
    // Drops the record and the name together, so that the next record lands at top + 1 again.
    lua_settop(c.L, top);
  }
  return out;
}

// A selection corner set from code, as the position commands set it: inside the map.
Pos map_pos(const Call& c, int i, engine::Server& server) {
  // The limit itself is still inside: with a limit of 100, coordinates from -100 to 100 pass and
  // 101 is refused. llabs works in 64 bits, so the absolute value of the lowest 32-bit coordinate
  // does not overflow.
  const Pos p = c.node_pos(i);
  const int64_t limit = server.map().options().map_limit;
  if (std::llabs(p.x) > limit || std::llabs(p.y) > limit || std::llabs(p.z) > limit)
    c.arg_error(i, "position outside the map");
  return p;
}

// A view of one per-player map from names to positions; assigning moves the marker.
template <class MapT>
MapView pos_view(MapT& map, std::function<void(const std::string&, bool set)> moved,
                 engine::Server& server) {
  // The three functions hold `map` by reference and end up inside the Lua state, so the map has to
  // live as long as scripts can reach the view. `moved` is copied and may be empty.
  MapView v;
  v.keys = [&map] {
    std::vector<std::string> out;
    for (const auto& [k, p] : map) out.push_back(k);
    return out;
  };
  // An unknown name gives nil and adds nothing to the map, which indexing with [] would do.
  v.get = [&map](Call& c, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return nothing(c.L);
    push_pos(c.L, it->second);
    return 1;
  };
  // Assigning nil removes the entry. In both cases the map is changed first and `moved` is called
  // after it, so the callback finds the new state.
  v.set = [&map, moved, &server](Call& c, const std::string& key, int value) {
    if (c.absent(value)) {
      map.erase(key);
      if (moved) moved(key, false);
      return;
    }
    // The right side of an assignment is evaluated first, so a refused position leaves the map as
    // it was, with no empty entry for a new name.
    map[key] = map_pos(c, value, server);
    if (moved) moved(key, true);
  };
  return v;
}

}  // namespace

// The functions and views registered below capture the raw pointers `b` and `self` and the server
// by reference, so these objects must outlive the script state.
void BlockwrightCommands::open_script_table(engine::script::ScriptEnv& env) {
  lua_State* L = env.lua();
  engine::Server& srv = server();
  Blockwright* b = bw_;
  BlockwrightCommands* self = this;
  engine::script::push_global_table(L, "blockwright");
  // `t` is an absolute index, so it still names the table after `def` and `view` have pushed their
  // value on top of it.
  const int t = lua_gettop(L);
  // Pushes one function and lets set_field take it off again, so each call leaves the stack at the
  // same height. The full name with the "blockwright." prefix goes to push_function, the short one
  // becomes the key.
  auto def = [&](const char* name, HostFn fn) {
    engine::script::push_function(L, std::string("blockwright.") + name,
                                  core_errors(std::move(fn)));
    set_field(L, t, name);
  };
  // Does for a view what `def` does for a function, but passes its callbacks on without
  // core_errors.
  auto view = [&](const char* name, MapView v) {
    engine::script::push_map_view(L, std::string("blockwright.") + name, std::move(v));
    set_field(L, t, name);
  };

  // ---- Constants ----
  push_string(L, b->version_string);
  // The constants are copied once when the table is opened. Unlike the views below, they do not
  // follow later changes on the C++ side.
  set_field(L, t, "version_string");
  lua_pushinteger(L, Blockwright::LATEST_SERIALIZATION_VERSION);
  set_field(L, t, "LATEST_SERIALIZATION_VERSION");

  // ---- Per-player tables ----
  for (int which : {1, 2}) {
    // A set corner redraws just the marker belonging to `which`; a removed one goes through
    // marker_update, which is given only the player's name.
    auto moved = [b, which](const std::string& name, bool set) {
      if (set)
        (which == 1 ? b->mark_pos1 : b->mark_pos2)(name, true);
      else
        b->marker_update(name);
    };
    view(which == 1 ? "pos1" : "pos2", pos_view(which == 1 ? b->pos1 : b->pos2, moved, srv));
  }
  // No callback is passed here, so assigning prob_pos changes the map and touches no marker.
  view("prob_pos", pos_view(b->prob_pos, nullptr, srv));
  {
    MapView v;
    v.keys = [b] {
      std::vector<std::string> out;
      for (const auto& [k, m] : b->set_pos) out.push_back(k);
      return out;
    };
    // Returns the stored mode as a string, or nil for a player who has none.
    v.get = [b](Call& c, const std::string& key) {
      auto it = b->set_pos.find(key);
      if (it == b->set_pos.end()) return nothing(c.L);
      push_string(c.L, it->second);
      return 1;
    };
    v.set = [b](Call& c, const std::string& key, int value) {
      if (c.absent(value)) {
        b->set_pos.erase(key);
        return;
      }
      const std::string mode = text(c, value);
      // Just these four words are accepted, and the check comes before the store, so a misspelt
      // mode leaves the previous one in place.
      if (mode != "pos1" && mode != "pos1only" && mode != "pos2" && mode != "prob")
        c.arg_error(value, "mode \"pos1\", \"pos1only\", \"pos2\" or \"prob\" expected");
      b->set_pos[key] = mode;
    };
    view("set_pos", std::move(v));
  }
  {
    MapView v;
    // `inspect` is a set of names, so the keys are its elements and there is no stored value to
    // return.
    v.keys = [b] { return std::vector<std::string>(b->inspect.begin(), b->inspect.end()); };
    // A member reads as true and everyone else as nil, never as false.
    v.get = [b](Call& c, const std::string& key) {
      if (!b->inspect.count(key)) return nothing(c.L);
      lua_pushboolean(c.L, true);
      return 1;
    };
    v.set = [b](Call& c, const std::string& key, int value) {
      // Setting true twice changes nothing, because the set keeps a name once; setting false for
      // an absent name is equally harmless.
      if (c.boolean(value))
        b->inspect.insert(key);
      else
        b->inspect.erase(key);
    };
    view("inspect", std::move(v));
  }
  {
    MapView v;
    v.keys = [b] {
      std::vector<std::string> out;
      for (const auto& [k, l] : b->prob_list) out.push_back(k);
      return out;
    };
    // Each read builds a new table. Changing that table, for instance with table.insert, does not
    // alter the C++ list until the script assigns the table back to prob_list[name].
    v.get = [b](Call& c, const std::string& key) {
      auto it = b->prob_list.find(key);
      if (it == b->prob_list.end()) return nothing(c.L);
      lua_createtable(c.L, int(it->second.size()), 0);
      lua_Integer i = 0;
      for (const blockwright::ProbEntry& e : it->second) {
        lua_createtable(c.L, 0, 2);
        push_pos(c.L, e.pos);
        set_field(c.L, -2, "pos");
        lua_pushnumber(c.L, e.prob);
        set_field(c.L, -2, "prob");
        lua_rawseti(c.L, -2, ++i);
      }
      return 1;
    };
    v.set = [b, &srv](Call& c, const std::string& key, int value) {
      if (c.absent(value)) {
        b->prob_list.erase(key);
        return;
      }
      // All entries are read into a local list first. If entry 3 of 5 is bad, the error leaves the
      // player's old list untouched, because the store at the end is never reached.
      c.table(value);
      std::vector<blockwright::ProbEntry> list;
      const lua_Unsigned n = lua_rawlen(c.L, value);
      const int top = lua_gettop(c.L);
      for (lua_Unsigned k = 1; k <= n; ++k) {
        lua_rawgeti(c.L, value, lua_Integer(k));
        const std::string which = "entry " + std::to_string(k);
        if (!lua_istable(c.L, -1)) c.arg_error(value, which + " is not a table");
        blockwright::ProbEntry e;
        // The record sits at top + 1, so the field just pushed is at top + 2, the index that
        // map_pos is given next.
        if (c.raw_field(top + 1, "pos") != LUA_TTABLE)
          c.arg_error(value, which + " needs a position 'pos'");
        e.pos = map_pos(c, top + 2, srv);
        // Removes the position so that the `prob` value takes its place above the record.
        lua_pop(c.L, 1);
        c.raw_field(top + 1, "prob");
        int isnum = 0;
        e.prob = double(lua_tonumberx(c.L, -1, &isnum));
        // NaN and the infinities count as numbers for Lua and have to be excluded separately.
        if (!isnum || !std::isfinite(e.prob)) c.arg_error(value, which + " needs a number 'prob'");
        list.push_back(e);
        lua_settop(c.L, top);
      }
      b->prob_list[key] = std::move(list);
    };
    view("prob_list", std::move(v));
  }
  // The marker entities: read-only (the markers are drawn by the marker functions).
  for (int which : {1, 2}) {
    MapView v;
    // The reference is bound once and captured by both functions, so they read the current map on
    // every access. `v.set` stays empty, which is what makes this view read-only.
    auto& markers = which == 1 ? b->marker1 : b->marker2;
    v.keys = [&markers] {
      std::vector<std::string> out;
      for (const auto& [k, o] : markers) out.push_back(k);
      return out;
    };
    v.get = [&markers](Call& c, const std::string& key) {
      auto it = markers.find(key);
      if (it == markers.end()) return nothing(c.L);
      engine::script::push_object(c.L, it->second);
      return 1;
    };
    view(which == 1 ? "marker1" : "marker2", std::move(v));
  }
  {
    // This view has no setter either.
    MapView v;
    v.keys = [b] {
      std::vector<std::string> out;
      for (const auto& [k, l] : b->marker_region) out.push_back(k);
      return out;
    };
    v.get = [b](Call& c, const std::string& key) {
      auto it = b->marker_region.find(key);
      if (it == b->marker_region.end()) return nothing(c.L);
      lua_newtable(c.L);
      lua_Integer i = 0;
      for (const engine::ObjectRef& o : it->second) {
        // Objects that are gone are skipped without advancing `i`, so the result has no holes: of
        // three objects with the second invalid, the others appear at 1 and 2.
        if (!o.valid()) continue;
        engine::script::push_object(c.L, o);
        lua_rawseti(c.L, -2, ++i);
      }
      return 1;
    };
    view("marker_region", std::move(v));
  }
  {
    // Read-only as well. Scripts get a description of each command, built anew per read; its C++
    // callbacks such as parse and func are not exposed.
    MapView v;
    v.keys = [b] {
      std::vector<std::string> out;
      for (const auto& [k, d] : b->registered_commands) out.push_back(k);
      return out;
    };
    v.get = [b](Call& c, const std::string& key) {
      auto it = b->registered_commands.find(key);
      if (it == b->registered_commands.end()) return nothing(c.L);
      const blockwright::CommandDef& d = *it->second;
      lua_createtable(c.L, 0, 4);
      // Privileges are given as a set, {name = true}, so a script can test privs.blockwright
      // directly without searching a list.
      lua_newtable(c.L);
      for (const std::string& p : d.privs) {
        lua_pushboolean(c.L, true);
        set_field(c.L, -2, p);
      }
      set_field(c.L, -2, "privs");
      // A command without parameter help has no `params` field, which a script can tell apart from
      // an empty text.
      if (d.params) {
        push_string(c.L, *d.params);
        set_field(c.L, -2, "params");
      }
      push_string(c.L, d.description);
      set_field(c.L, -2, "description");
      lua_pushinteger(c.L, d.require_pos);
      set_field(c.L, -2, "require_pos");
      return 1;
    };
    view("registered_commands", std::move(v));
  }

  // ---- Messages, names, facing ----
  def("player_notify", [b](Call& c) {
    const std::string name = text(c, 1), message = text(c, 2);
    b->player_notify(name, message);
    return 0;
  });
  def("normalize_nodename", [b](Call& c) {
    // An empty optional, meaning no name was found for the input, becomes nil.
    auto n = b->normalize_nodename(c.string(1));
    if (!n) return nothing(c.L);
    push_string(c.L, *n);
    return 1;
  });
  def("player_axis", [b](Call& c) {
    // Gives two results, the axis letter and the sign of the direction along it.
    const auto a = b->player_axis(text(c, 1));
    push_string(c.L, a.axis);
    lua_pushinteger(c.L, a.sign);
    return 2;
  });
  def("strip_escapes", [](Call& c) {
    push_string(c.L, Blockwright::strip_escapes(c.string(1)));
    return 1;
  });
  def("check_filename", [](Call& c) {
    lua_pushboolean(c.L, Blockwright::check_filename(c.string(1)));
    return 1;
  });

  // ---- Regions ----
  def("sort_pos", [](Call& c) {
    auto [lo, hi] = Blockwright::sort_pos(c.node_pos(1), c.node_pos(2));
    push_pos(c.L, lo);
    push_pos(c.L, hi);
    return 2;
  });
  def("volume",
      [](Call& c) { return count(c.L, Blockwright::volume(c.node_pos(1), c.node_pos(2))); });
  def("get_axis_others", [](Call& c) {
    auto [a1, a2] = Blockwright::get_axis_others(c.string(1));
    push_string(c.L, a1);
    push_string(c.L, a2);
    return 2;
  });
  def("keep_loaded", [b](Call& c) {
    b->keep_loaded(c.node_pos(1), c.node_pos(2));
    return 0;
  });

  // ---- Filling and replacing ----
  def("set", [b](Call& c) {
    const Pos p1 = c.node_pos(1), p2 = c.node_pos(2);
    // Argument 3 may be a list of node names or a single name. The Lua type picks the overload,
    // and anything that is not a table is read as a string.
    if (lua_type(c.L, 3) == LUA_TTABLE) return count(c.L, b->set(p1, p2, c.strings(3)));
    return count(c.L, b->set(p1, p2, c.string(3)));
  });
  def("set_param2", [b](Call& c) {
    // The bounds given to integer() keep the value within 32 bits, so the cast to int loses
    // nothing.
    return count(
        c.L, b->set_param2(c.node_pos(1), c.node_pos(2), int(c.integer(3, INT32_MIN, INT32_MAX))));
  });
  def("replace", [b](Call& c) {
    const std::string search = text(c, 3), replacement = text(c, 4);
    return count(c.L, b->replace(c.node_pos(1), c.node_pos(2), search, replacement, c.boolean(5)));
  });
  def("replaceinverse", [b](Call& c) {
    const std::string search = text(c, 3), replacement = text(c, 4);
    return count(c.L, b->replaceinverse(c.node_pos(1), c.node_pos(2), search, replacement));
  });
  def("delete_meta",
      [b](Call& c) { return count(c.L, b->delete_meta(c.node_pos(1), c.node_pos(2))); });
  def("fixlight", [b](Call& c) { return count(c.L, b->fixlight(c.node_pos(1), c.node_pos(2))); });
  def("clear_objects",
      [b](Call& c) { return count(c.L, b->clear_objects(c.node_pos(1), c.node_pos(2))); });
  def("clearobjects",
      [b](Call& c) { return count(c.L, b->clearobjects(c.node_pos(1), c.node_pos(2))); });

  // ---- Copying, moving, stacking ----
  def("copy2", [b](Call& c) {
    return count(c.L, b->copy2(c.node_pos(1), c.node_pos(2), c.node_pos(3), c.boolean(4)));
  });
  def("copy", [b](Call& c) {
    return count(c.L, b->copy(c.node_pos(1), c.node_pos(2), axis(c, 3), c.int32(4)));
  });
  def("move", [b](Call& c) {
    return count(c.L, b->move(c.node_pos(1), c.node_pos(2), axis(c, 3), c.int32(4)));
  });
  // stack(pos1, pos2, axis, count [, finished]) and stack2(pos1, pos2, direction, amount
  // [, finished]): `finished` is called once the last copy is made (maybe in a later step).
  auto finished = [](const Call& c, int i) -> std::function<void()> {
    // A missing argument gives an empty std::function, which tells the core that there is nothing
    // to call.
    if (c.absent(i)) return {};
    // `finished` is evaluated as an argument of the core call, so a value of the wrong type is
    // refused before any copy is made.
    if (lua_type(c.L, i) != LUA_TFUNCTION) c.type_error(i, "function");
    // The Lua stack slot is gone once this call returns, yet the function may be needed in a later
    // step, so it is kept beyond the call.
    return engine::script::keep_for_later(c.L, i, 0,
                                          "the function blockwright.stack calls when done");
  };
  def("stack", [b, finished](Call& c) {
    const Pos p1 = c.node_pos(1), p2 = c.node_pos(2);
    const std::string a = axis(c, 3);
    const int32_t n = c.int32(4);
    return count(c.L, b->stack(p1, p2, a, n, finished(c, 5)));
  });
  def("stack2", [b, finished](Call& c) {
    // The direction is read like a position, as three node coordinates, not as an axis letter.
    const Pos p1 = c.node_pos(1), p2 = c.node_pos(2), dir = c.node_pos(3);
    const int32_t n = c.int32(4);
    return count(c.L, b->stack2(p1, p2, dir, n, finished(c, 5)));
  });

  // ---- Transforms ----
  def("stretch", [b](Call& c) {
    return region(c.L,
                  b->stretch(c.node_pos(1), c.node_pos(2), c.int32(3), c.int32(4), c.int32(5)));
  });
  // Each letter is checked on its own; whether the two may be equal is not decided here.
  def("transpose", [b](Call& c) {
    return region(c.L, b->transpose(c.node_pos(1), c.node_pos(2), axis(c, 3), axis(c, 4)));
  });
  def("flip",
      [b](Call& c) { return count(c.L, b->flip(c.node_pos(1), c.node_pos(2), axis(c, 3))); });
  def("rotate", [b](Call& c) {
    return region(c.L, b->rotate(c.node_pos(1), c.node_pos(2), axis(c, 3), c.int32(4)));
  });
  def("orient",
      [b](Call& c) { return count(c.L, b->orient(c.node_pos(1), c.node_pos(2), c.int32(3))); });
  def("scale",
      [b](Call& c) { return region(c.L, b->scale(c.node_pos(1), c.node_pos(2), c.int32(3))); });

  // ---- Shapes ----
  def("cube", [b](Call& c) {
    const std::string node = text(c, 5);
    return count(c.L,
                 b->cube(c.node_pos(1), c.int32(2), c.int32(3), c.int32(4), node, c.boolean(6)));
  });
  for (auto [name, hollow] : {std::pair{"sphere", false}, std::pair{"hollow_sphere", true}}) {
    // A structured binding cannot be captured by a lambda in C++17, hence the plain copy. With
    // `fixed` true the || stops early, so hollow_sphere does not look at argument 4 at all, while
    // sphere takes its hollowness from it.
    const bool fixed = hollow;
    def(name, [b, fixed](Call& c) {
      const std::string node = text(c, 3);
      return count(c.L, b->sphere(c.node_pos(1), c.int32(2), node, fixed || c.boolean(4)));
    });
  }
  for (auto [name, hollow] : {std::pair{"dome", false}, std::pair{"hollow_dome", true}}) {
    // Works like the sphere pair: hollow_dome ignores argument 4, dome reads it.
    const bool fixed = hollow;
    def(name, [b, fixed](Call& c) {
      const std::string node = text(c, 3);
      return count(c.L, b->dome(c.node_pos(1), c.int32(2), node, fixed || c.boolean(4)));
    });
  }
  // cylinder(pos, axis, length, radius1, radius2, node [, hollow]) or the older
  // cylinder(pos, axis, length, radius, node [, hollow]).
  for (auto [name, hollow] : {std::pair{"cylinder", false}, std::pair{"hollow_cylinder", true}}) {
    const bool fixed = hollow;
    def(name, [b, fixed](Call& c) {
      const Pos p = c.node_pos(1);
      const std::string a = axis(c, 2);
      const int32_t length = c.int32(3), r1 = c.int32(4);
      // The type of argument 5 tells the two forms apart. (pos, "y", 10, 3, 1, "stone") has a
      // number there, so the radii are 3 and 1 and the node is argument 6. (pos, "y", 10, 3,
      // "stone", true) has a string, so the single radius is 3 and hollow is argument 6. A numeric
      // string such as "1" counts as a node name.
      if (lua_type(c.L, 5) == LUA_TNUMBER) {
        const int32_t r2 = c.int32(5);
        const std::string node = text(c, 6);
        return count(c.L, b->cylinder(p, a, length, r1, r2, node, fixed || c.boolean(7)));
      }
      const std::string node = text(c, 5);
      return count(c.L, b->cylinder(p, a, length, r1, node, fixed || c.boolean(6)));
    });
  }
  def("pyramid", [b](Call& c) {
    const std::string node = text(c, 4);
    return count(c.L, b->pyramid(c.node_pos(1), axis(c, 2), c.int32(3), node, c.boolean(5)));
  });
  def("spiral", [b](Call& c) {
    const std::string node = text(c, 5);
    return count(c.L, b->spiral(c.node_pos(1), c.int32(2), c.int32(3), c.int32(4), node));
  });

  // ---- Hiding ----
  def("hide", [b](Call& c) { return count(c.L, b->hide(c.node_pos(1), c.node_pos(2))); });
  def("suppress", [b](Call& c) {
    const std::string node = text(c, 3);
    return count(c.L, b->suppress(c.node_pos(1), c.node_pos(2), node));
  });
  def("highlight", [b](Call& c) {
    const std::string node = text(c, 3);
    return count(c.L, b->highlight(c.node_pos(1), c.node_pos(2), node));
  });
  def("restore", [b](Call& c) { return count(c.L, b->restore(c.node_pos(1), c.node_pos(2))); });

  // ---- Region texts (data only: nothing in a region text is ever run) ----
  def("serialize", [b](Call& c) {
    auto r = b->serialize(c.node_pos(1), c.node_pos(2));
    // The text can be large and is about to be copied into Lua, so memory is checked before the
    // copy.
    c.check_memory();
    push_string(c.L, r.text);
    lua_pushinteger(c.L, lua_Integer(r.count));
    return 2;
  });
  def("read_header", [](Call& c) {
    auto h = Blockwright::read_header(c.string(1));
    // A text without a readable header gives a single nil; otherwise there are always three
    // results.
    if (!h) return nothing(c.L);
    lua_pushinteger(c.L, lua_Integer(h->version));
    if (h->extra_fields) {
      lua_createtable(c.L, int(h->extra_fields->size()), 0);
      for (size_t i = 0; i < h->extra_fields->size(); ++i) {
        push_string(c.L, (*h->extra_fields)[i]);
        lua_rawseti(c.L, -2, lua_Integer(i + 1));
      }
    } else {
      // The nil keeps the second place filled, so that the content is the third result with or
      // without extra fields.
      lua_pushnil(c.L);
    }
    push_string(c.L, h->content);
    return 3;
  });
  // Shared by the allocate functions: nil on failure, otherwise the lowest corner, the highest
  // corner and the count.
  auto allocation = [](lua_State* L, const std::optional<blockwright::Allocation>& a) {
    if (!a) return nothing(L);
    push_pos(L, a->min);
    push_pos(L, a->max);
    lua_pushinteger(L, lua_Integer(a->count));
    return 3;
  };
  def("allocate", [b, allocation](Call& c) {
    return allocation(c.L, b->allocate(c.node_pos(1), c.string(2)));
  });
  def("allocate_old", [b, allocation](Call& c) {
    return allocation(c.L, b->allocate_old(c.node_pos(1), c.string(2)));
  });
  def("allocate_with_nodes", [allocation](Call& c) {
    const Pos origin = c.node_pos(1);
    const auto entries = check_entries(c, 2);
    // An empty list has no lowest or highest corner to return, so it is refused before the core is
    // asked.
    if (entries.empty()) c.arg_error(2, "the entry list is empty");
    return allocation(c.L, Blockwright::allocate_with_nodes(origin, entries));
  });
  // Keeps failure and zero apart: no value becomes nil, a count of 0 stays 0. Since 0 is true in
  // Lua, `if blockwright.deserialize(...)` tests for success and not for nodes written.
  auto written = [](lua_State* L, const std::optional<int64_t>& n) {
    return n ? count(L, *n) : nothing(L);
  };
  def("deserialize",
      [b, written](Call& c) { return written(c.L, b->deserialize(c.node_pos(1), c.string(2))); });
  def("deserialize_old", [b, written](Call& c) {
    return written(c.L, b->deserialize_old(c.node_pos(1), c.string(2)));
  });
  def("load_schematic", [b](Call& c) {
    auto entries = b->load_schematic(c.string(1));
    if (!entries) return nothing(c.L);
    // The records carry the x, y, z and name that check_entries demands, so a script can hand a
    // non-empty result straight to allocate_with_nodes.
    push_entries(c, *entries);
    return 1;
  });
  def("valueversion", [b](Call& c) { return count(c.L, b->valueversion(c.string(1))); });

  // ---- Region arithmetic on a player's selection ----
  auto cuboid = [](lua_State* L, const blockwright::CuboidResult& r) {
    lua_pushboolean(L, r.ok);
    if (r.ok) return 1;
    push_string(L, r.error);
    return 2;
  };
  def("cuboid_volumetric_expand", [b, cuboid](Call& c) {
    return cuboid(c.L, b->cuboid_volumetric_expand(text(c, 1), c.int32(2)));
  });
  def("cuboid_linear_expand", [b, cuboid](Call& c) {
    const std::string name = text(c, 1), a = axis(c, 2);
    // The bounds are applied before the cast, so a large number is refused and not cut down to an
    // int.
    const int direction = int(c.integer(3, -1, 1));
    return cuboid(c.L, b->cuboid_linear_expand(name, a, direction, c.int32(4)));
  });
  def("cuboid_shift", [b, cuboid](Call& c) {
    const std::string name = text(c, 1), a = axis(c, 2);
    return cuboid(c.L, b->cuboid_shift(name, a, c.int32(3)));
  });
  def("marker_move", [b](Call& c) {
    const std::string name = text(c, 1);
    // The marker number must be 1 or 2, matching pos1 and pos2.
    lua_pushboolean(c.L, b->marker_move(name, int(c.integer(2, 1, 2)), c.node_pos(3)));
    return 1;
  });
  def("get_expansion_directions", [](Call& c) {
    // A missing position stays an empty optional and is passed on as such, so a script may call
    // this with one corner or none set.
    std::optional<Pos> p1, p2;
    if (!c.absent(1)) p1 = c.node_pos(1);
    if (!c.absent(2)) p2 = c.node_pos(2);
    auto d = Blockwright::get_expansion_directions(p1, p2);
    if (!d) return nothing(c.L);
    push_pos(c.L, d->first);
    push_pos(c.L, d->second);
    return 2;
  });
  def("marker_get_closest_to_player",
      [b](Call& c) { return count(c.L, b->marker_get_closest_to_player(text(c, 1))); });
  def("marker_get_closest_to_axis", [b](Call& c) {
    // The axis word is read as plain text and judged by the core, not by axis(); an empty answer
    // becomes nil.
    const std::string name = text(c, 1), a = text(c, 2);
    auto n = b->marker_get_closest_to_axis(name, a, int(c.integer(3, INT32_MIN, INT32_MAX)));
    return n ? count(c.L, *n) : nothing(c.L);
  });
  def("translate_direction", [b](Call& c) {
    const std::string name = text(c, 1);
    auto d = b->translate_direction(name, c.string(2));
    if (!d) return nothing(c.L);
    push_string(c.L, d->axis);
    lua_pushinteger(c.L, d->sign);
    return 2;
  });

  // ---- Markers ----
  for (int which : {1, 2}) {
    // One loop serves both names; `which` is captured by value, so each function keeps its own
    // marker.
    def(which == 1 ? "mark_pos1" : "mark_pos2", [b, which](Call& c) {
      const std::string name = text(c, 1);
      (which == 1 ? b->mark_pos1 : b->mark_pos2)(name, c.boolean(2));
      return 0;
    });
  }
  def("mark_region", [b](Call& c) {
    b->mark_region(text(c, 1));
    return 0;
  });
  def("marker_update", [b](Call& c) {
    b->marker_update(text(c, 1));
    return 0;
  });

  // ---- The code runner ----
  auto outcome = [](lua_State* L, const std::optional<std::string>& error) {
    // Success returns no results and failure one string, so after `local err =
    // blockwright.lua(code)` err is nil when the code ran without error.
    if (!error) return 0;
    push_string(L, *error);
    return 1;
  };
  // The runner belongs to the command package, so these two functions call `self` and not the
  // editing core `b`.
  def("lua", [self, outcome](Call& c) { return outcome(c.L, self->lua(c.string(1))); });
  def("luatransform", [self, outcome](Call& c) {
    const Pos p1 = c.node_pos(1), p2 = c.node_pos(2);
    return outcome(c.L, self->luatransform(p1, p2, c.string(3)));
  });

  // Removes the global table pushed at the start, leaving the stack as it was found.
  lua_pop(L, 1);
}

}  // namespace blockwright_commands
