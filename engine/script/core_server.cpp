// core: chat, log, settings, the registered definitions, time, deferred calls and position
// texts.

#include <cmath>
#include <memory>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/script/core_api.h"
#include "engine/server/server.h"

namespace engine::script {

namespace {

// ---- Definitions ----

enum class DefKind { Items, Nodes, Tools, Craftitems };

// Decides which keys a registered_ table has. Both the listing and the lookup in push_definitions
// go through it, so a name that is listed can also be read. nullptr means the name is not a key of
// that kind.
const ItemDef* find_def(const ContentRegistry& reg, DefKind kind, std::string_view name) {
  const ItemDef* d = reg.find_item(name);
  // Aliases are not keys of these tables.
  if (!d || d->name != name) return nullptr;
  switch (kind) {
    case DefKind::Items:
      return d;
    case DefKind::Nodes:
      return d->type == ItemType::Node ? d : nullptr;
    case DefKind::Tools:
      return d->type == ItemType::Tool ? d : nullptr;
    case DefKind::Craftitems:
      return d->type == ItemType::Craft ? d : nullptr;
  }
  return nullptr;
}

const char* type_text(ItemType t) {
  switch (t) {
    case ItemType::Node:
      return "node";
    case ItemType::Craft:
      return "craft";
    case ItemType::Tool:
      return "tool";
    // Item types without a case of their own are shown to scripts as "none".
    default:
      return "none";
  }
}

// Builders of one read-only definition table; `label` names it in "is read-only" errors.
struct DefTable {
  // The methods expect the table being built on top of this stack and leave it there, so anything
  // pushed in between must be popped or stored first.
  lua_State* L;
  std::string label;

  void str(const char* key, const std::string& v) {
    push_string(L, v);
    set_field(L, -2, key);
  }
  // Stores a Lua float, while integer stores a Lua integer. The choice is visible to scripts: 4
  // stored here prints as 4.0.
  void num(const char* key, double v) {
    lua_pushnumber(L, v);
    set_field(L, -2, key);
  }
  void integer(const char* key, int64_t v) {
    lua_pushinteger(L, lua_Integer(v));
    set_field(L, -2, key);
  }
  void boolean(const char* key, bool v) {
    lua_pushboolean(L, v);
    set_field(L, -2, key);
  }
  // The table on top becomes read-only and the field `key` of the table below it.
  void seal(const char* key) {
    // The label grows with the nesting, so the groups of core.registered_nodes["a:b"] are named
    // core.registered_nodes["a:b"].groups. The table must be complete by now, as it is read-only
    // afterwards.
    make_readonly(L, label + "." + key);
    set_field(L, -2, key);
  }
  void strings(const char* key, const std::vector<std::string>& list) {
    lua_createtable(L, int(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
      push_string(L, list[i]);
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    seal(key);
  }
  template <class Map>
  void ratings(const char* key, const Map& m) {
    // Works for maps from names to integers, such as groups and damage_groups. An empty map still
    // gives an empty table, so scripts can index the field without a nil test.
    lua_newtable(L);
    for (const auto& [k, v] : m) {
      lua_pushinteger(L, v);
      set_field(L, -2, k);
    }
    seal(key);
  }
};

// Builds from the outside in and seals from the inside out. At the deepest point the stack holds
// the definition, the capabilities, groupcaps, one group and its times, and each seal or set_field
// takes the top one off again.
void push_tool_caps(DefTable& t, const ToolCapabilities& caps) {
  lua_State* L = t.L;
  lua_newtable(L);
  DefTable inner{L, t.label + ".tool_capabilities"};
  inner.num("full_punch_interval", caps.full_punch_interval);
  inner.integer("max_drop_level", caps.max_drop_level);
  inner.integer("punch_attack_uses", caps.punch_attack_uses);
  lua_newtable(L);
  for (const auto& [group, cap] : caps.groupcaps) {
    lua_newtable(L);
    DefTable g{L, inner.label + ".groupcaps." + group};
    lua_newtable(L);
    for (const auto& [rating, time] : cap.times) {
      lua_pushnumber(L, time);
      // The rating is the key itself, so ratings 1 and 3 leave a gap at 2 and the table is not a
      // plain array.
      lua_rawseti(L, -2, rating);
    }
    g.seal("times");
    g.integer("uses", cap.uses);
    g.integer("maxlevel", cap.maxlevel);
    // g.label already holds the full path of this group, so the table is closed directly; seal
    // would append the key a second time.
    make_readonly(L, g.label);
    set_field(L, -2, group);
  }
  inner.seal("groupcaps");
  inner.ratings("damage_groups", caps.damage_groups);
  t.seal("tool_capabilities");
}

void push_drop(DefTable& t, const NodeDrop& drop) {
  lua_State* L = t.L;
  // A node that drops itself gets no drop field, so scripts read nil for this case, a string for a
  // text drop and a table for the rest.
  if (drop.kind == NodeDrop::Kind::Self) return;
  if (drop.kind == NodeDrop::Kind::Text) {
    t.str("drop", drop.text);
    return;
  }
  lua_newtable(L);
  DefTable d{L, t.label + ".drop"};
  d.integer("max_items", drop.max_items);
  lua_createtable(L, int(drop.items.size()), 0);
  for (size_t i = 0; i < drop.items.size(); ++i) {
    const DropEntry& e = drop.items[i];
    lua_newtable(L);
    // Counts from 1 like the Lua index, so an error about the first entry names items[1].
    DefTable entry{L, d.label + ".items[" + std::to_string(i + 1) + "]"};
    entry.strings("items", e.items);
    entry.integer("rarity", e.rarity);
    entry.strings("tools", e.tools);
    entry.strings("tool_groups", e.tool_groups);
    entry.boolean("inherit_color", e.inherit_color);
    make_readonly(L, entry.label);
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  d.seal("items");
  t.seal("drop");
}

// Leaves one finished read-only table on the stack for the caller to store. The values are copied
// out of def, so the table does not depend on it later.
void push_definition(lua_State* L, const ItemDef& def, const std::string& label) {
  lua_newtable(L);
  DefTable t{L, label};
  t.str("name", def.name);
  t.str("type", type_text(def.type));
  t.str("mod_origin", def.owner);
  t.str("description", def.description);
  t.str("short_description", def.short_description);
  t.ratings("groups", def.groups);
  t.str("inventory_image", def.inventory_image);
  t.str("inventory_overlay", def.inventory_overlay);
  t.str("wield_image", def.wield_image);
  t.str("wield_overlay", def.wield_overlay);
  // push_vec leaves the vector on top of the definition, just where seal expects the table it has
  // to close.
  push_vec(L, def.wield_scale);
  t.seal("wield_scale");
  t.integer("stack_max", def.stack_max);
  t.num("range", def.range);
  t.boolean("liquids_pointable", def.liquids_pointable);
  t.integer("light_source", def.light_source);
  t.str("node_placement_prediction", def.node_placement_prediction);
  t.str("node_dig_prediction", def.node_dig_prediction);
  // Items without capabilities of their own have no such field, so scripts must allow for nil.
  if (def.tool_capabilities) push_tool_caps(t, *def.tool_capabilities);
  if (def.type == ItemType::Node) {
    // The cast is not checked at run time. It relies on the rule that a definition of type Node is
    // a NodeDef object, which whoever fills the registry has to keep.
    const auto& n = static_cast<const NodeDef&>(def);
    t.str("drawtype", n.drawtype);
    t.num("visual_scale", n.visual_scale);
    std::vector<std::string> tiles;
    for (const TileDef& tile : n.tiles) tiles.push_back(tile.name);
    t.strings("tiles", tiles);
    t.str("paramtype", n.paramtype);
    t.str("paramtype2", n.paramtype2);
    // A negative value stands for "not set" and leaves the field out, while 0 is a real value and
    // is written.
    if (n.place_param2 >= 0) t.integer("place_param2", n.place_param2);
    t.integer("waving", n.waving);
    t.boolean("is_ground_content", n.is_ground_content);
    t.boolean("sunlight_propagates", n.sunlight_propagates);
    t.boolean("walkable", n.walkable);
    t.boolean("pointable", n.pointable);
    t.boolean("diggable", n.diggable);
    t.boolean("climbable", n.climbable);
    t.integer("move_resistance", n.move_resistance);
    t.boolean("buildable_to", n.buildable_to);
    t.boolean("floodable", n.floodable);
    t.integer("light_source", n.light_source);
    t.integer("damage_per_second", n.damage_per_second);
    t.integer("drowning", n.drowning);
    t.integer("leveled", n.leveled);
    t.integer("leveled_max", n.leveled_max);
    t.boolean("rightclickable", n.rightclickable);
    t.str("liquidtype", n.liquidtype);
    t.str("liquid_alternative_flowing", n.liquid_alternative_flowing);
    t.str("liquid_alternative_source", n.liquid_alternative_source);
    t.integer("liquid_viscosity", n.liquid_viscosity);
    t.boolean("liquid_renewable", n.liquid_renewable);
    t.integer("liquid_range", n.liquid_range);
    t.strings("connects_to", n.connects_to);
    push_drop(t, n.drop);
  }
  // Comes last because the calls above still write to this table. It has no parent here, so seal,
  // which also stores into the table below, does not fit.
  make_readonly(L, label);
}

// core.registered_<kind>: a read-only table whose entries are made at their first reading
// and kept (the registries do not change once the server runs).
void push_definitions(lua_State* L, Server& server, DefKind kind, const std::string& name) {
  // The cache sits in the Lua registry under an integer reference, which the getter below can
  // capture by value; a stack index would be meaningless by the time it runs.
  lua_newtable(L);
  const int cache = luaL_ref(L, LUA_REGISTRYINDEX);
  Server* s = &server;
  MapView view;
  view.keys = [s, kind] {
    std::vector<std::string> out;
    const ContentRegistry& reg = s->content();
    // Nodes have a name list of their own. Tools and craftitems go through the names of all items,
    // and find_def drops those of other types.
    for (const std::string& n : kind == DefKind::Nodes ? reg.node_names() : reg.item_names())
      if (find_def(reg, kind, n)) out.push_back(n);
    return out;
  };
  // Answers with one value on the stack. On a hit the cached table is returned as it is, so
  // reading the same key twice gives the same table, not an equal copy.
  view.get = [s, kind, cache, name](Call& c, const std::string& key) {
    lua_rawgeti(c.L, LUA_REGISTRYINDEX, cache);
    push_string(c.L, key);
    if (lua_rawget(c.L, -2) == LUA_TNIL) {
      lua_pop(c.L, 1);
      const ItemDef* d = find_def(s->content(), kind, key);
      // A miss is not stored, so unknown keys do not make the cache grow. The cache table is
      // popped before nil is pushed.
      if (!d) {
        lua_pop(c.L, 1);
        lua_pushnil(c.L);
        return 1;
      }
      push_definition(c.L, *d, name + "[\"" + key + "\"]");
      push_string(c.L, key);
      lua_pushvalue(c.L, -2);
      // The stack is now cache, definition, key, definition, which puts the cache at -4. rawset
      // takes the top two and leaves the definition above the cache, the same layout as after a
      // hit.
      lua_rawset(c.L, -4);
    }
    lua_remove(c.L, -2);
    return 1;
  };
  push_map_view(L, name, std::move(view));
}

// ---- Settings: core.settings:get(key), core.settings:get_bool(key [, default]) ----

// The first argument after the table itself when called with ':'.
int first_arg(const Call& c) { return lua_type(c.L, 1) == LUA_TTABLE ? 2 : 1; }

void open_settings(lua_State* L, Server& server, int core) {
  Server* s = &server;
  lua_newtable(L);
  // Registered twice, as core.settings.get and as core.settings_get, so a change here affects
  // both.
  auto get = [s](Call& c) {
    // first_arg allows both call forms: in core.settings:get("k") the table is argument 1 and the
    // key argument 2, while in core.settings.get("k") the key is argument 1.
    auto v = s->settings().get(c.string(first_arg(c)));
    if (v)
      push_string(c.L, *v);
    else
      lua_pushnil(c.L);
    return 1;
  };
  push_function(L, "core.settings.get", get);
  set_field(L, -2, "get");
  push_function(L, "core.settings.get_bool", [s](Call& c) {
    const int i = first_arg(c);
    auto v = s->settings().get_bool(c.string(i));
    // Tests whether there is a value, not whether it is true, so a setting that is false wins over
    // a default of true. The default is used if there is no value, and nil is the answer if that
    // is absent too.
    if (v)
      lua_pushboolean(c.L, *v);
    else if (!c.absent(i + 1))
      lua_pushboolean(c.L, c.boolean(i + 1));
    else
      lua_pushnil(c.L);
    return 1;
  });
  set_field(L, -2, "get_bool");
  push_function(L, "core.settings.get_names", [s](Call& c) {
    const std::vector<std::string> keys = s->settings().keys();
    lua_createtable(c.L, int(keys.size()), 0);
    for (size_t i = 0; i < keys.size(); ++i) {
      push_string(c.L, keys[i]);
      lua_rawseti(c.L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
  set_field(L, -2, "get_names");
  // Closes the table after its three functions are in place, as it takes no more fields once it is
  // read-only.
  make_readonly(L, "core.settings");
  set_field(L, core, "settings");
  push_function(L, "core.settings_get", get);
  set_field(L, core, "settings_get");
}

// Holds a plain number and has no destructor, so a script may drop the handle without cancelling
// the job.
struct JobHandle {
  Scheduler::JobId id = 0;
};

}  // namespace

void open_core_server(lua_State* L, Server& server, int core) {
  Server* s = &server;
  auto def = [&](const char* name, HostFn fn) {
    push_function(L, std::string("core.") + name, std::move(fn));
    set_field(L, core, name);
  };
  // ---- Chat and log ----
  def("chat_send_player", [s](Call& c) {
    const std::string name(c.string(1));
    s->feedback().chat_send_player(name, std::string(c.string(2)));
    return 0;
  });
  def("chat_send_all", [s](Call& c) {
    s->feedback().chat_send_all(std::string(c.string(1)));
    return 0;
  });
  // log([level,] text): one line, with line breaks and other control characters escaped.
  def("log", [s](Call& c) {
    LogLevel level = LogLevel::Action;
    int text = 1;
    // The number of arguments decides their meaning: log("hi") writes at the Action level, while
    // log("error", "hi") takes the first as the level. The name "none" is accepted and also leaves
    // the level at Action.
    if (c.count() >= 2) {
      const std::string_view name = c.string(1);
      if (name != "none" && !parse_log_level(name, level))
        c.arg_error(1, "unknown log level '" + escape_control_chars(name) + "'");
      text = 2;
    }
    s->log().write(level, escape_control_chars(c.string(text)));
    return 0;
  });
  open_settings(L, server, core);

  // ---- Definitions ----
  const struct {
    DefKind kind;
    const char* name;
  } tables[] = {{DefKind::Items, "registered_items"},
                {DefKind::Nodes, "registered_nodes"},
                {DefKind::Tools, "registered_tools"},
                {DefKind::Craftitems, "registered_craftitems"}};
  // The name serves both as the key in core and, with its prefix, as the start of the labels in
  // error messages.
  for (const auto& t : tables) {
    push_definitions(L, server, t.kind, std::string("core.") + t.name);
    set_field(L, core, t.name);
  }
  def("get_item_group", [s](Call& c) {
    const std::string name(c.string(1));
    lua_pushinteger(c.L, s->content().get_item_group(name, c.string(2)));
    return 1;
  });

  // ---- Time ----
  def("get_timeofday", [s](Call& c) {
    lua_pushnumber(c.L, s->time_of_day());
    return 1;
  });
  def("set_timeofday", [s](Call& c) {
    const double t = c.finite(1);
    // Both ends are allowed, so 0 and 1 are passed on unchanged.
    if (t < 0 || t > 1) c.arg_error(1, "a time of day from 0 to 1 expected");
    s->set_time_of_day(t);
    return 0;
  });
  def("get_gametime", [s](Call& c) {
    lua_pushnumber(c.L, s->game_time());
    return 1;
  });
  def("get_day_count", [s](Call& c) {
    lua_pushinteger(c.L, lua_Integer(s->day_count()));
    return 1;
  });
  def("get_us_time", [s](Call& c) {
    // Clears the top bit so that the unsigned counter cannot turn negative as a Lua integer.
    // Smaller values are unchanged; a counter of 2^63 + 5 would read as 5.
    lua_pushinteger(c.L, lua_Integer(s->get_us_time() & 0x7fffffffffffffffULL));
    return 1;
  });

  // after(seconds, fn, ...): calls fn(...) on the server's scheduler; answers a job with
  // :cancel().
  define_type<JobHandle>(
      L, kJobType, {{"cancel", [s](Call& c) {
                       lua_pushboolean(
                           c.L, s->scheduler().cancel(check_user<JobHandle>(c, 1, kJobType).id));
                       return 1;
                     }}});
  def("after", [s](Call& c) {
    const double seconds = c.finite(1);
    if (seconds < 0 || seconds > 1e9) c.arg_error(1, "a delay from 0 to 1e9 seconds expected");
    if (lua_type(c.L, 2) != LUA_TFUNCTION) c.type_error(2, "function");
    // The count leaves out the delay and the function: after(2, f, a, b) has four arguments, so
    // two are kept for f. The type is tested beforehand, so a wrong argument fails at this call
    // and not when the delay is over.
    auto later = keep_for_later(c.L, 2, c.count() - 2, "a function called by core.after");
    push_user(c.L, kJobType, JobHandle{s->after(seconds, std::move(later))});
    return 1;
  });

  // ---- Position texts ----
  def("pos_to_string", [](Call& c) {
    const Vec3 v = c.vec(1);
    // The default of -1 lies outside the accepted 0..20, so pos_to_string can tell an omitted
    // argument from a request for 0 places.
    const int places = int(c.opt_integer(2, 0, 20, -1));
    push_string(c.L, pos_to_string(v, places));
    return 1;
  });
  def("string_to_pos", [](Call& c) {
    // Text that is not a position gives nil and no error, so scripts can use this to test input.
    auto v = parse_pos(c.string(1));
    if (v)
      push_vec(c.L, *v);
    else
      lua_pushnil(c.L);
    return 1;
  });
}

void open_core(lua_State* L, Server& server) {
  push_global_table(L, "core");
  // An absolute index, which stays right while the functions below push their values. They must
  // leave the stack as they found it, or the final pop would remove something other than the core
  // table.
  const int core = lua_gettop(L);
  open_core_world(L, server, core);
  open_core_items(L, server, core);
  open_core_objects(L, server, core);
  open_core_server(L, server, core);
  lua_pop(L, 1);
}

}  // namespace engine::script
