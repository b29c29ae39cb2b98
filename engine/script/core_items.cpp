// core: item stacks (ItemStack values and their metadata).

#include "engine/content/registry.h"
#include "engine/script/core_api.h"
#include "engine/server/server.h"

namespace engine::script {

namespace {

// Bounds the counts that scripts pass, in item tables as well as in method arguments. The check is
// made on 64-bit integers before the cast to int, so the cast cannot alter a value.
constexpr int64_t kMaxCount = 65535;
// Equal to the largest uint16_t, which the casts in item_from_table and set_wear rely on: 65535
// still fits, while 65536 would wrap to 0.
constexpr int64_t kMaxWear = 65535;

// The metadata of an ItemStack value: its one user value is the ItemStack it belongs to.
struct ItemMetaHandle {};

// Gives a reference into the Lua value at argument 1, not a copy, so changes made through it show
// in the script's own stack.
ItemStack& self(const Call& c) { return check_user<ItemStack>(c, 1, kItemType); }

// Goes from the handle at argument 1 through its user value to the owning ItemStack and returns
// that stack's metadata by reference. The type check comes first because lua_getiuservalue needs a
// full userdata at that index.
ItemMeta& meta_of(const Call& c) {
  check_user<ItemMetaHandle>(c, 1, kItemMetaType);
  lua_getiuservalue(c.L, 1, 1);
  ItemStack* stack = to_user<ItemStack>(c.L, -1, kItemType);
  // The pointer stays good after this pop: the handle at argument 1 still refers to the ItemStack,
  // which keeps the garbage collector from freeing it.
  lua_pop(c.L, 1);
  if (!stack) throw ScriptError(std::string(c.name()) + ": the item stack is gone");
  return stack->meta();
}

// Pairs read before a bad one are already stored when the error is raised, so a caller that must
// not end up half changed passes a temporary, as from_table does.
void read_meta_fields(const Call& c, int i, ItemMeta& meta) {
  // A relative index would point elsewhere once the key and value are pushed, so it is made
  // absolute first.
  const int t = lua_absindex(c.L, i);
  lua_pushnil(c.L);
  while (lua_next(c.L, t)) {
    // Keys must be real strings, because lua_tostring converts a number key in place and that
    // would confuse the next lua_next. A number is fine as a value: the copy on the stack is
    // converted, and 5 is stored as "5".
    if (lua_type(c.L, -2) != LUA_TSTRING ||
        (lua_type(c.L, -1) != LUA_TSTRING && lua_type(c.L, -1) != LUA_TNUMBER))
      c.arg_error(i, "item metadata must map strings to strings");
    size_t n = 0;
    const char* v = lua_tolstring(c.L, -1, &n);
    meta.set_string(lua_tostring(c.L, -2), std::string_view(v, n));
    // Drops the value but leaves the key, from which lua_next finds the following pair.
    lua_pop(c.L, 1);
  }
}

// Missing fields get defaults, so {name = "a:b"} yields a stack with count 1 and wear 0, and a
// table without a name yields an empty name.
ItemStack item_from_table(const Call& c, int i) {
  const int top = lua_gettop(c.L);
  const int arg = lua_absindex(c.L, i);
  auto whole = [&](const char* key, int64_t def, int64_t max) -> int64_t {
    const int t = c.raw_field(arg, key);
    int isnum = 0;
    // lua_tointegerx also converts strings such as "5", which is why the type is tested below as
    // well. A float with a whole value passes, so 3.0 counts as 3, while 3.5 leaves isnum at 0 and
    // is refused.
    const lua_Integer v = lua_tointegerx(c.L, -1, &isnum);
    lua_pop(c.L, 1);
    if (t == LUA_TNIL) return def;
    if (t != LUA_TNUMBER || !isnum || v < 0 || v > max)
      c.arg_error(i, std::string("item field '") + key + "' must be a whole number 0.." +
                         std::to_string(max));
    return v;
  };
  std::string name;
  const int nt = c.raw_field(arg, "name");
  if (nt == LUA_TSTRING)
    name = lua_tostring(c.L, -1);
  else if (nt != LUA_TNIL)
    c.arg_error(i, "item field 'name' must be a string");
  lua_settop(c.L, top);
  // C++ does not fix the order of the two calls to whole. The Lua stack does not suffer, since
  // each call pops what it pushed, but if both fields are bad either may be the one reported.
  ItemStack stack(name, int(whole("count", 1, kMaxCount)), uint16_t(whole("wear", 0, kMaxWear)));
  // A table may use both spellings; meta is then stored first and metadata after it, into the same
  // ItemMeta.
  for (const char* key : {"meta", "metadata"}) {
    const int mt = c.raw_field(arg, key);
    if (mt == LUA_TTABLE)
      read_meta_fields(c, lua_gettop(c.L), stack.meta());
    else if (mt != LUA_TNIL)
      c.arg_error(i, std::string("item field '") + key + "' must be a table");
    lua_settop(c.L, top);
  }
  return stack;
}

// The table is a copy, so editing it in a script does not touch the metadata until it is handed to
// from_table.
void push_fields(lua_State* L, const TextFields& fields) {
  lua_newtable(L);
  for (const auto& [k, v] : fields.fields()) {
    push_string(L, v);
    set_field(L, -2, k);
  }
}

}  // namespace

// An omitted or nil argument counts as an empty stack, not an error. The result is a copy, so a
// caller may change it without altering the script's ItemStack.
ItemStack check_item(const Call& c, int i, Server& server) {
  switch (lua_type(c.L, i)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return ItemStack();
    case LUA_TSTRING: {
      auto stack = ItemStack::parse(c.string(i), server.content());
      if (!stack) c.arg_error(i, "malformed item string");
      return *stack;
    }
    case LUA_TTABLE:
      return item_from_table(c, i);
    default:
      // A number also lands here, because lua_type tells it apart from a string, and it ends in
      // the type error instead of being parsed as an item string.
      if (ItemStack* s = to_user<ItemStack>(c.L, i, kItemType)) return *s;
      c.type_error(i, "item (ItemStack, item string or table)");
  }
}

ItemStack check_placeable_item(const Call& c, int i, Server& server) {
  ItemStack stack = check_item(c, i, server);
  // An empty stack is accepted and replaced by a fresh one, so nothing left over in it, such as
  // wear, is passed on.
  if (stack.empty()) return ItemStack();
  // Aliases are resolved before the tests, so an alias that leads to air is refused like air
  // itself, and the returned stack carries the resolved name.
  stack.set_name(server.content().resolve_alias(stack.name()));
  const std::string& name = stack.name();
  if (name == "air" || name == "ignore" || name == "unknown" ||
      !server.content().is_known_item(name))
    c.arg_error(i, "'" + name + "' is not a registered item");
  return stack;
}

void push_item(lua_State* L, ItemStack stack) { push_user(L, kItemType, std::move(stack)); }

// The lambdas keep a plain pointer to server, which must therefore outlive their use by Lua. core
// is the stack index of the table to fill and has to be absolute, as values are pushed above that
// table before it is used.
void open_core_items(lua_State* L, Server& server, int core) {
  Server* s = &server;
  auto methods = text_field_methods(meta_of);
  methods.push_back({"to_table", [](Call& c) {
                       push_fields(c.L, meta_of(c));
                       return 1;
                     }});
  methods.push_back({"from_table", [](Call& c) {
                       ItemMeta& meta = meta_of(c);
                       // The new fields are gathered apart and moved in at the end, so an error in
                       // the table leaves the old metadata as it was. Without an argument fresh
                       // stays empty, and the move clears the metadata.
                       ItemMeta fresh;
                       if (!c.absent(2)) {
                         c.table(2);
                         read_meta_fields(c, 2, fresh);
                       }
                       meta = std::move(fresh);
                       return 0;
                     }});
  define_type<ItemMetaHandle>(L, kItemMetaType, methods);

  auto count_arg = [](const Call& c, int i, int64_t def) {
    return int(c.opt_integer(i, 0, kMaxCount, def));
  };
  define_type<ItemStack>(L, kItemType,
                         {
                             {"get_name",
                              [](Call& c) {
                                push_string(c.L, self(c).name());
                                return 1;
                              }},
                             {"set_name",
                              [](Call& c) {
                                ItemStack& st = self(c);
                                st.set_name(std::string(c.string(2)));
                                lua_pushboolean(c.L, !st.empty());
                                return 1;
                              }},
                             {"get_count",
                              [](Call& c) {
                                lua_pushinteger(c.L, self(c).count());
                                return 1;
                              }},
                             {"set_count",
                              [](Call& c) {
                                ItemStack& st = self(c);
                                st.set_count(int(c.integer(2, 0, kMaxCount)));
                                lua_pushboolean(c.L, !st.empty());
                                return 1;
                              }},
                             {"get_wear",
                              [](Call& c) {
                                lua_pushinteger(c.L, self(c).wear());
                                return 1;
                              }},
                             {"set_wear",
                              [](Call& c) {
                                ItemStack& st = self(c);
                                st.set_wear(uint16_t(c.integer(2, 0, kMaxWear)));
                                return 0;
                              }},
                             {"get_meta",
                              [](Call& c) {
                                // Called for its type check alone, since meta_of expects the
                                // handle's user value to be an ItemStack.
                                self(c);
                                lua_newuserdatauv(c.L, sizeof(ItemMetaHandle), 1);
                                luaL_setmetatable(c.L, kItemMetaType);
                                lua_pushvalue(c.L, 1);
                                // The handle refers to the script's own stack, not to a copy:
                                // metadata edits show there, and the stack lives at least as long
                                // as the handle.
                                lua_setiuservalue(c.L, -2, 1);
                                return 1;
                              }},
                             {"is_empty",
                              [](Call& c) {
                                lua_pushboolean(c.L, self(c).empty());
                                return 1;
                              }},
                             {"clear",
                              [](Call& c) {
                                self(c).clear();
                                return 0;
                              }},
                             {"to_string",
                              [](Call& c) {
                                push_string(c.L, self(c).to_string());
                                return 1;
                              }},
                             {"to_table",
                              [](Call& c) {
                                const ItemStack& st = self(c);
                                // Both nil and the table built below are forms that check_item
                                // accepts, so core.ItemStack(st:to_table()) works for an empty
                                // stack too.
                                if (st.empty()) {
                                  lua_pushnil(c.L);
                                  return 1;
                                }
                                lua_createtable(c.L, 0, 4);
                                push_string(c.L, st.name());
                                set_field(c.L, -2, "name");
                                lua_pushinteger(c.L, st.count());
                                set_field(c.L, -2, "count");
                                lua_pushinteger(c.L, st.wear());
                                set_field(c.L, -2, "wear");
                                push_fields(c.L, st.meta());
                                set_field(c.L, -2, "meta");
                                return 1;
                              }},
                             {"is_known",
                              [s](Call& c) {
                                lua_pushboolean(c.L, self(c).is_known(s->content()));
                                return 1;
                              }},
                             {"get_stack_max",
                              [s](Call& c) {
                                lua_pushinteger(c.L, self(c).get_stack_max(s->content()));
                                return 1;
                              }},
                             {"get_free_space",
                              [s](Call& c) {
                                lua_pushinteger(c.L, self(c).get_free_space(s->content()));
                                return 1;
                              }},
                             {"get_description",
                              [s](Call& c) {
                                push_string(c.L, self(c).get_description(s->content()));
                                return 1;
                              }},
                             {"take_item",
                              [count_arg](Call& c) {
                                ItemStack& st = self(c);
                                push_item(c.L, st.take_item(count_arg(c, 2, 1)));
                                return 1;
                              }},
                             {"peek_item",
                              [count_arg](Call& c) {
                                const ItemStack& st = self(c);
                                push_item(c.L, st.peek_item(count_arg(c, 2, 1)));
                                return 1;
                              }},
                             {"add_item",
                              [s](Call& c) {
                                ItemStack& st = self(c);
                                // Since check_item copies, the script's item is left alone, and
                                // st:add_item(st) adds a snapshot taken before st changes.
                                ItemStack item = check_item(c, 2, *s);
                                push_item(c.L, st.add_item(item, s->content()));
                                return 1;
                              }},
                             {"item_fits",
                              [s](Call& c) {
                                ItemStack& st = self(c);
                                ItemStack item = check_item(c, 2, *s);
                                lua_pushboolean(c.L, st.item_fits(item, s->content()));
                                return 1;
                              }},
                             {"add_wear",
                              [s](Call& c) {
                                ItemStack& st = self(c);
                                lua_pushboolean(
                                    c.L, st.add_wear(int(c.integer(2, 0, kMaxWear)), s->content()));
                                return 1;
                              }},
                             {"__tostring",
                              [](Call& c) {
                                push_string(c.L, "ItemStack(\"" + self(c).to_string() + "\")");
                                return 1;
                              }},
                         });

  // Given an ItemStack this makes an independent duplicate; without an argument it makes an empty
  // stack.
  push_function(L, "core.ItemStack", [s](Call& c) {
    push_item(c.L, check_item(c, 1, *s));
    return 1;
  });
  set_field(L, core, "ItemStack");
}

}  // namespace engine::script
