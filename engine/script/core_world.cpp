// core: nodes, node metadata and inventories.

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/script/core_api.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"

namespace engine::script {

namespace {

// Searches visit at most as many nodes as find_nodes_in_area takes.
constexpr int64_t kMaxSearchVolume = 4096000;
// Inventory lists as long as a map block can store.
constexpr int64_t kMaxListSize = 1 << 16;

// The value behind a metadata object in Lua is only a position. Each method that needs the
// metadata asks the map for it again, so a script may keep the object while the node there
// changes.
struct MetaHandle {
  Pos pos;
};

Map& map_of(Server& s) { return s.map(); }

int push_bool(lua_State* L, bool b) {
  lua_pushboolean(L, b);
  return 1;
}

// ---- Inventories ----

Inventory* resolve(Server& server, const InventoryLocation& loc) {
  switch (loc.type) {
    case InventoryLocation::Type::Player: {
      ObjectRef p = server.get_player_by_name(loc.name);
      // A player who can't be found gives nullptr, which check_inventory turns into a script error
      // and core.get_inventory into nil.
      return p.valid() ? p.get_inventory() : nullptr;
    }
    case InventoryLocation::Type::NodeMeta:
      // This is the address of a reference, so a node location always resolves, and
      // core.get_inventory never answers nil for one.
      return &server.map().get_meta(loc.pos).inventory();
    case InventoryLocation::Type::Detached:
      return server.detached_inventories().get(loc.name);
    default:
      return nullptr;
  }
}

// Every method that touches the contents starts here. The location is resolved again on each call,
// because the player or detached inventory may have gone since the script got its object. Use the
// reference within the call and don't store it.
Inventory& check_inventory(const Call& c, Server& server) {
  const auto& loc = check_user<InventoryLocation>(c, 1, kInventoryType);
  Inventory* inv = resolve(server, loc);
  if (!inv)
    throw ScriptError(std::string(c.name()) + ": the inventory " + loc.to_string() + " is gone");
  return *inv;
}

std::string list_name(const Call& c, int i) { return std::string(c.string(i)); }

// Leaves one new table on the Lua stack. Slots count from 0 here and from 1 in Lua, so slot 0
// lands at index 1.
void push_list(lua_State* L, const InventoryList& list) {
  lua_createtable(L, list.size(), 0);
  for (int i = 0; i < list.size(); ++i) {
    push_item(L, list.get_stack(i));
    lua_rawseti(L, -2, i + 1);
  }
}

// Converts the whole array before returning, so an error at any entry is raised before the caller
// has changed an inventory.
std::vector<ItemStack> check_item_list(const Call& c, int i, Server& server) {
  c.table(i);
  const lua_Unsigned n = lua_rawlen(c.L, i);
  // The length is tested before the loop, so an oversized table is refused without converting a
  // single entry. Exactly 65536 stacks still pass.
  if (n > lua_Unsigned(kMaxListSize)) c.arg_error(i, "a list holds at most 65536 stacks");
  std::vector<ItemStack> out;
  const int top = lua_gettop(c.L);
  for (lua_Unsigned k = 1; k <= n; ++k) {
    lua_rawgeti(c.L, i, lua_Integer(k));
    out.push_back(check_placeable_item(c, top + 1, server));
    // Drops the entry and whatever the check left above it, so the next one again lands at top +
    // 1.
    lua_settop(c.L, top);
  }
  return out;
}

void open_inventory_type(lua_State* L, Server& server) {
  // The method closures copy this pointer and run long after this function has returned, so the
  // server must outlive the Lua functions.
  Server* s = &server;
  // Turns the script's slot number into a 0-based index: with 32 slots it accepts 1 to 32 and
  // returns 0 to 31. A size of 0 leaves no valid slot, so the error then points at the list name,
  // which must be the argument just before the slot.
  auto slot = [](const Call& c, int i, const Inventory& inv, const std::string& list) {
    const int size = inv.get_size(list);
    if (size == 0) c.arg_error(i - 1, "no list '" + list + "'");
    return int(c.integer(i, 1, size)) - 1;
  };
  // get_size/set_size and get_width/set_width: a list's number, 0 to 65536.
  auto getter = [s](int (Inventory::*get)(std::string_view) const) -> HostFn {
    return [s, get](Call& c) {
      lua_pushinteger(c.L, (check_inventory(c, *s).*get)(list_name(c, 2)));
      return 1;
    };
  };
  auto setter = [s](void (Inventory::*set)(std::string_view, int)) -> HostFn {
    return [s, set](Call& c) {
      Inventory& inv = check_inventory(c, *s);
      (inv.*set)(list_name(c, 2), int(c.integer(3, 0, kMaxListSize)));
      return push_bool(c.L, true);
    };
  };
  define_type<InventoryLocation>(
      L, kInventoryType,
      {
          {"get_size", getter(&Inventory::get_size)},
          {"set_size", setter(&Inventory::set_size)},
          {"get_width", getter(&Inventory::get_width)},
          {"set_width", setter(&Inventory::set_width)},
          {"is_empty",
           [s](Call& c) {
             return push_bool(c.L, check_inventory(c, *s).is_empty(list_name(c, 2)));
           }},
          {"get_stack",
           [s, slot](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             push_item(c.L, inv.get_stack(list, slot(c, 3, inv, list)));
             return 1;
           }},
          {"set_stack",
           [s, slot](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             // The slot is checked before the item, and nothing is written until both have passed.
             const int index = slot(c, 3, inv, list);
             inv.set_stack(list, index, check_placeable_item(c, 4, *s));
             return push_bool(c.L, true);
           }},
          {"get_list",
           [s](Call& c) {
             // A list that doesn't exist gives nil rather than an empty table, so scripts can tell
             // the two apart.
             const InventoryList* list = check_inventory(c, *s).get_list(list_name(c, 2));
             if (!list)
               lua_pushnil(c.L);
             else
               push_list(c.L, *list);
             return 1;
           }},
          {"set_list",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             inv.set_list(list, check_item_list(c, 3, *s));
             return 0;
           }},
          {"get_lists",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             lua_newtable(c.L);
             for (const InventoryList& list : inv.lists()) {
               push_list(c.L, list);
               set_field(c.L, -2, list.name());
               // One list can hold up to 65536 stacks and the number of lists isn't limited here,
               // so memory is checked after each list instead of once at the end.
               c.check_memory();
             }
             return 1;
           }},
          {"room_for_item",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             // Methods that only ask about or take out an item use check_item. Those that put a
             // stack into a list use check_placeable_item.
             return push_bool(c.L, inv.room_for_item(list, check_item(c, 3, *s), s->content()));
           }},
          {"add_item",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             ItemStack item = check_placeable_item(c, 3, *s);
             // A missing list is an error here, while room_for_item, contains_item and remove_item
             // pass the name on untested. The item was checked first, so a bad item is reported
             // before a bad list name.
             if (!inv.get_list(list)) c.arg_error(2, "no list '" + list + "'");
             push_item(c.L, inv.add_item(list, item, s->content()));
             return 1;
           }},
          {"contains_item",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             return push_bool(c.L, inv.contains_item(list, check_item(c, 3, *s), c.boolean(4)));
           }},
          {"remove_item",
           [s](Call& c) {
             Inventory& inv = check_inventory(c, *s);
             const std::string list = list_name(c, 2);
             push_item(c.L,
                       inv.remove_item(list, check_item(c, 3, *s), s->content(), c.boolean(4)));
             return 1;
           }},
          {"get_location",
           [](Call& c) {
             // Reads only the stored location and resolves nothing, so it still answers after the
             // inventory itself is gone.
             const auto& loc = check_user<InventoryLocation>(c, 1, kInventoryType);
             using Type = InventoryLocation::Type;
             lua_newtable(c.L);
             push_string(c.L, loc.type == Type::Player     ? "player"
                              : loc.type == Type::NodeMeta ? "node"
                              : loc.type == Type::Detached ? "detached"
                                                           : "undefined");
             set_field(c.L, -2, "type");
             // Only the field that fits the type is added: pos for a node, name for a player or
             // detached inventory. An undefined location has just its type.
             if (loc.type == Type::NodeMeta) {
               push_pos(c.L, loc.pos);
               set_field(c.L, -2, "pos");
             } else if (loc.type == Type::Player || loc.type == Type::Detached) {
               push_string(c.L, loc.name);
               set_field(c.L, -2, "name");
             }
             return 1;
           }},
          {"__tostring",
           [](Call& c) {
             push_string(
                 c.L,
                 "InvRef(" + check_user<InventoryLocation>(c, 1, kInventoryType).to_string() + ")");
             return 1;
           }},
      });
}

// ---- Node metadata ----

void open_meta_type(lua_State* L, Server& server) {
  Server* s = &server;
  // Argument 1 must be a metadata object. Both the shared text field methods and the node methods
  // below get their metadata through this lambda.
  auto meta = [s](const Call& c) {
    return s->map().get_meta(check_user<MetaHandle>(c, 1, kMetaType).pos);
  };
  auto key = [](const Call& c) { return std::string(c.string(2)); };
  auto methods = text_field_methods(meta);
  std::vector<std::pair<std::string, HostFn>> more = {
      {"mark_as_private",
       [meta, key](Call& c) {
         const std::string k = key(c);
         // A missing third argument means true. So mark_as_private(k) sets the mark, and only an
         // explicit false clears it.
         meta(c).mark_as_private(k, c.absent(3) || c.boolean(3));
         return 0;
       }},
      {"get_keys",
       [meta](Call& c) {
         NodeMetaRef m = meta(c);
         lua_newtable(c.L);
         // The pointer is null when there is no metadata to list, and the script then gets an
         // empty table, not nil.
         if (const NodeMeta* nm = m.get()) {
           lua_Integer i = 0;
           for (const auto& [k, v] : nm->fields()) {
             push_string(c.L, k);
             lua_rawseti(c.L, -2, ++i);
           }
         }
         return 1;
       }},
      {"to_table",
       [meta](Call& c) {
         push_meta_table(c.L, meta(c).to_table());
         return 1;
       }},
      {"from_table",
       [s, meta](Call& c) {
         // Everything is gathered in t and applied by one call at the end, so an error in any
         // field or list leaves the node's metadata as it was. Without argument 2, t stays empty
         // and is applied like that.
         NodeMetaTable t;
         if (!c.absent(2)) {
           c.table(2);
           // raw_field pushes its value at top + 1, whatever its type, and resetting to top
           // afterwards removes it together with any leftovers of the walk.
           const int top = lua_gettop(c.L);
           if (c.raw_field(2, "fields") == LUA_TTABLE) {
             lua_pushnil(c.L);
             while (lua_next(c.L, top + 1)) {
               // Types are tested before any conversion because lua_tolstring rewrites a number on
               // the stack into a string. Done to a key, that would confuse lua_next. Done to a
               // value it only changes the stack copy, so the number 5 is stored as "5".
               if (lua_type(c.L, -2) != LUA_TSTRING ||
                   (lua_type(c.L, -1) != LUA_TSTRING && lua_type(c.L, -1) != LUA_TNUMBER))
                 c.arg_error(2, "fields must map strings to strings");
               size_t n = 0;
               const char* v = lua_tolstring(c.L, -1, &n);
               // A field with an empty value is left out of t.
               if (n) t.fields[lua_tostring(c.L, -2)] = std::string(v, n);
               // Pops the value only, since lua_next needs the key on top to find the next pair.
               lua_pop(c.L, 1);
             }
           }
           lua_settop(c.L, top);
           if (c.raw_field(2, "inventory") == LUA_TTABLE) {
             lua_pushnil(c.L);
             while (lua_next(c.L, top + 1)) {
               if (lua_type(c.L, -2) != LUA_TSTRING)
                 c.arg_error(2, "inventory lists are named by strings");
               const std::string name = lua_tostring(c.L, -2);
               // The list sits on top of the stack with its name below. check_item_list puts the
               // stack back to this height, so the pop that follows leaves the name for lua_next.
               t.inventory.set_list(name, check_item_list(c, lua_gettop(c.L), *s));
               lua_pop(c.L, 1);
             }
           }
           lua_settop(c.L, top);
         }
         meta(c).from_table(std::move(t));
         return push_bool(c.L, true);
       }},
      {"get_inventory",
       [](Call& c) {
         // Only the position is copied, without a look at the map. The methods of the inventory
         // object resolve it later.
         InventoryLocation loc;
         loc.type = InventoryLocation::Type::NodeMeta;
         loc.pos = check_user<MetaHandle>(c, 1, kMetaType).pos;
         push_inventory(c.L, loc);
         return 1;
       }},
  };
  methods.insert(methods.end(), more.begin(), more.end());
  define_type<MetaHandle>(L, kMetaType, methods);
}

// ---- Nodes ----

int find_radius(const Call& c, int i) {
  // (2r + 1)^3 nodes at most kMaxSearchVolume.
  int64_t r = c.integer(i, 0, INT32_MAX);
  // A radius of 79 spans 159 nodes a side, 4019679 in all, and fits. A radius of 80 spans 161 a
  // side, 4173281 in all, and is refused.
  if ((2 * r + 1) * (2 * r + 1) * (2 * r + 1) > kMaxSearchVolume || r > 1000)
    c.arg_error(i, "the radius is at most 79");
  return int(r);
}

}  // namespace

// Leaves one table on the stack. For each field the key is pushed before the value, because
// lua_rawset expects the value on top with the key right below, and pops both.
void push_node(lua_State* L, const std::string& name, uint8_t param1, uint8_t param2) {
  const State& s = State::of(L);
  lua_createtable(L, 0, 3);
  s.push_key(L, Key::Name);
  push_string(L, name);
  lua_rawset(L, -3);
  s.push_key(L, Key::Param1);
  lua_pushinteger(L, param1);
  lua_rawset(L, -3);
  s.push_key(L, Key::Param2);
  lua_pushinteger(L, param2);
  lua_rawset(L, -3);
}

// Reads a node table without changing the map, so callers can refuse bad input before they touch
// anything. The name must be registered, and param1 and param2 are optional.
MapNode check_node(const Call& c, int i, Server& server) {
  if (lua_type(c.L, i) != LUA_TTABLE) c.type_error(i, "node table");
  auto param = [&](Key key, const char* shown) -> uint8_t {
    const int t = c.raw_field(i, key);
    int isnum = 0;
    const lua_Integer v = lua_tointegerx(c.L, -1, &isnum);
    // The value is popped before the tests, so the stack is level on every way out of the lambda.
    lua_pop(c.L, 1);
    if (t == LUA_TNIL) return 0;
    // The type test turns away strings such as "7", which lua_tointegerx would convert. isnum
    // turns away fractions: 3.0 passes as 3, but 1.5 fails.
    if (t != LUA_TNUMBER || !isnum || v < 0 || v > 255)
      c.arg_error(i, std::string("node field '") + shown + "' must be a whole number 0..255");
    return uint8_t(v);
  };
  if (c.raw_field(i, Key::Name) != LUA_TSTRING) {
    const char* got = luaL_typename(c.L, -1);
    lua_pop(c.L, 1);
    c.arg_error(i, std::string("node table expected, field 'name' is ") + got);
  }
  size_t len = 0;
  const char* s = lua_tolstring(c.L, -1, &len);
  // The view points into the Lua string, so the string stays on the stack until the name has been
  // used for the last time.
  const std::string_view name(s, len);
  // A name without a definition never reaches content_id. A defined name whose id is
  // CONTENT_IGNORE is refused as well, so that id can't be placed through this check.
  const bool known = server.content().find_node(name) != nullptr;
  const ContentId id = known ? server.map().content_id(name) : CONTENT_IGNORE;
  if (id == CONTENT_IGNORE) c.arg_error(i, "'" + std::string(name) + "' is not a registered node");
  lua_pop(c.L, 1);
  return MapNode{id, param(Key::Param1, "param1"), param(Key::Param2, "param2")};
}

// Both subtables are present even when empty. Stacks are written as strings here, whereas
// push_list goes through push_item.
void push_meta_table(lua_State* L, const NodeMetaTable& meta) {
  lua_createtable(L, 0, 2);
  lua_newtable(L);
  for (const auto& [k, v] : meta.fields) {
    push_string(L, v);
    set_field(L, -2, k);
  }
  set_field(L, -2, "fields");
  lua_newtable(L);
  for (const InventoryList& list : meta.inventory.lists()) {
    lua_createtable(L, list.size(), 0);
    for (int i = 0; i < list.size(); ++i) {
      push_string(L, list.get_stack(i).to_string());
      lua_rawseti(L, -2, i + 1);
    }
    set_field(L, -2, list.name());
  }
  set_field(L, -2, "inventory");
}

// Doesn't test whether the inventory exists. core.get_inventory does that first, and each later
// use goes through check_inventory.
void push_inventory(lua_State* L, InventoryLocation location) {
  push_user(L, kInventoryType, std::move(location));
}

// core is the stack index of the table that receives the functions. The handlers registered here
// capture the server pointer by value, because they run after this function has returned.
void open_core_world(lua_State* L, Server& server, int core) {
  Server* s = &server;
  open_meta_type(L, server);
  open_inventory_type(L, server);
  auto def = [&](const char* name, HostFn fn) {
    push_function(L, std::string("core.") + name, std::move(fn));
    set_field(L, core, name);
  };
  auto get_node = [s](Call& c) {
    const MapNode n = map_of(*s).get_node_raw(c.node_pos(1));
    push_node(c.L, map_of(*s).node_name(n.id), n.param1, n.param2);
    return 1;
  };
  def("get_node", get_node);
  def("get_node_or_nil", [s](Call& c) {
    const Pos p = c.node_pos(1);
    // The block is looked up first so that a position without one answers nil. get_node skips this
    // test and pushes whatever get_node_raw gives.
    if (!map_of(*s).get_block(block_pos(p))) {
      lua_pushnil(c.L);
      return 1;
    }
    const MapNode n = map_of(*s).get_node_raw(p);
    push_node(c.L, map_of(*s).node_name(n.id), n.param1, n.param2);
    return 1;
  });
  // One factory serves both ways of writing. The position and the node table are fully checked
  // before the map is changed.
  auto setter = [s](bool swap) {
    return [s, swap](Call& c) {
      const Pos p = c.node_pos(1);
      const MapNode n = check_node(c, 2, *s);
      return push_bool(c.L, swap ? map_of(*s).swap_node(p, n) : map_of(*s).set_node(p, n));
    };
  };
  def("set_node", setter(false));
  def("add_node", setter(false));
  def("swap_node", setter(true));
  def("remove_node",
      [s](Call& c) { return push_bool(c.L, map_of(*s).remove_node(c.node_pos(1))); });
  def("is_registered_node",
      [s](Call& c) { return push_bool(c.L, s->content().find_node(c.string(1)) != nullptr); });
  def("get_node_light", [s](Call& c) {
    const Pos p = c.node_pos(1);
    // The server's current time is used unless the script passes its own, where both 0 and 1 are
    // allowed.
    double tod = s->time_of_day();
    if (!c.absent(2)) {
      tod = c.finite(2);
      if (tod < 0 || tod > 1) c.arg_error(2, "a time of day from 0 to 1 expected");
    }
    auto light = map_of(*s).get_node_light(p, tod);
    // This tests whether there is a result, not how bright it is: a light of 0 is pushed as 0, and
    // nil means no answer.
    if (light)
      lua_pushinteger(c.L, *light);
    else
      lua_pushnil(c.L);
    return 1;
  });
  def("find_node_near", [s](Call& c) {
    const Pos center = c.node_pos(1);
    // The radius is limited before the search starts, because the work grows with its cube.
    const int radius = find_radius(c, 2);
    const std::vector<std::string> names = c.strings(3);
    auto found = map_of(*s).find_node_near(center, radius, names, c.boolean(4));
    if (found)
      push_pos(c.L, *found);
    else
      lua_pushnil(c.L);
    return 1;
  });
  def("find_nodes_in_area", [s](Call& c) {
    const Pos a = c.node_pos(1), b = c.node_pos(2);
    const std::vector<std::string> names = c.strings(3);
    const Box box = Box::sorted(a, b);
    // Both corners count, hence the + 1 on each axis. The extents are worked out in double so that
    // far corners can't overflow an integer. A cube of 160 nodes a side holds exactly 4096000 and
    // is still accepted.
    const double volume = (double(box.max.x) - box.min.x + 1) *
                          (double(box.max.y) - box.min.y + 1) * (double(box.max.z) - box.min.z + 1);
    if (volume > double(kMaxSearchVolume)) c.arg_error(2, "the area holds more than 4096000 nodes");
    AreaNodes found = map_of(*s).find_nodes_in_area(a, b, names);
    // Sizing the table up front avoids rehashing while it fills. The count is capped because
    // lua_createtable takes an int.
    lua_createtable(c.L, int(std::min<size_t>(found.positions.size(), INT32_MAX)), 0);
    lua_Integer i = 0;
    for (Pos p : found.positions) {
      push_pos(c.L, p);
      lua_rawseti(c.L, -2, ++i);
      // Memory is checked once per 1024 positions, which bounds the growth between checks without
      // paying for one at each node.
      if ((i & 1023) == 0) c.check_memory();
    }
    lua_newtable(c.L);
    for (const auto& [name, count] : found.counts) {
      lua_pushinteger(c.L, count);
      set_field(c.L, -2, name);
    }
    // The script gets two results: the array of positions, then the table of counts by node name.
    return 2;
  });
  def("get_meta", [](Call& c) {
    push_user(c.L, kMetaType, MetaHandle{c.node_pos(1)});
    return 1;
  });
  def("get_inventory", [s](Call& c) {
    c.table(1);
    InventoryLocation loc;
    const int top = lua_gettop(c.L);
    c.raw_field(1, "type");
    // The text is copied into a std::string before the next line drops the Lua value it came from.
    const std::string type = lua_type(c.L, -1) == LUA_TSTRING ? lua_tostring(c.L, -1) : "";
    lua_settop(c.L, top);
    if (type == "player" || type == "detached") {
      if (c.raw_field(1, "name") != LUA_TSTRING) c.arg_error(1, "field 'name' must be a string");
      loc.name = lua_tostring(c.L, -1);
      loc.type =
          type == "player" ? InventoryLocation::Type::Player : InventoryLocation::Type::Detached;
    } else if (type == "node" || type == "nodemeta") {
      if (c.raw_field(1, "pos") != LUA_TTABLE) c.arg_error(1, "field 'pos' must be a position");
      loc.pos = c.node_pos(lua_gettop(c.L));
      loc.type = InventoryLocation::Type::NodeMeta;
    } else {
      c.arg_error(1, "field 'type' must be \"player\", \"node\" or \"detached\"");
    }
    lua_settop(c.L, top);
    // The pointer is only tested, not kept. The script gets the location, which can still stop
    // resolving later.
    if (!resolve(*s, loc))
      lua_pushnil(c.L);
    else
      push_inventory(c.L, std::move(loc));
    return 1;
  });
}

}  // namespace engine::script
