#pragma once
// The engine's interface as the global table `core`, and the value types it hands to code:
// node metadata, inventories, item stacks and objects. Other bindings (the world editor's
// table) use the push and check helpers to pass the same values.

#include <lua.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"
#include "engine/script/binding.h"
#include "engine/world/node_meta.h"

namespace engine {
class Server;
}

namespace engine::script {

// Type names of the userdata values (also their names in error messages).
inline constexpr const char* kMetaType = "NodeMetaRef";
inline constexpr const char* kInventoryType = "InvRef";
inline constexpr const char* kItemType = "ItemStack";
inline constexpr const char* kItemMetaType = "ItemStackMetaRef";
inline constexpr const char* kObjectType = "ObjectRef";
inline constexpr const char* kJobType = "Job";

// Builds the global table `core` with everything below (outside any run).
void open_core(lua_State* L, Server& server);
// The parts, one per source file.
void open_core_world(lua_State* L, Server& server, int core);    // nodes, metadata, inventories
void open_core_items(lua_State* L, Server& server, int core);    // ItemStack
void open_core_objects(lua_State* L, Server& server, int core);  // players and objects
void open_core_server(lua_State* L, Server& server, int core);   // chat, log, settings,
                                                                 // definitions, time, after

// The methods shared by node and item metadata (get_string, set_string, get_int, set_int,
// get_float, set_float, contains, get); `fields(call)` answers the metadata of the
// value the method is called on (an object with the TextFields functions).
template <class Fields>
std::vector<std::pair<std::string, HostFn>> text_field_methods(Fields fields) {
  auto key = [](const Call& c) { return std::string(c.string(2)); };
  return {
      {"get_string",
       [fields, key](Call& c) {
         push_string(c.L, fields(c).get_string(key(c)));
         return 1;
       }},
      {"set_string",
       [fields, key](Call& c) {
         const std::string k = key(c);
         const std::string v(c.absent(3) ? std::string_view() : c.string(3));
         fields(c).set_string(k, v);
         return 0;
       }},
      {"get",
       [fields, key](Call& c) {
         const std::string k = key(c);
         auto&& f = fields(c);
         if (f.contains(k))
           push_string(c.L, f.get_string(k));
         else
           lua_pushnil(c.L);
         return 1;
       }},
      {"contains",
       [fields, key](Call& c) {
         lua_pushboolean(c.L, fields(c).contains(key(c)));
         return 1;
       }},
      {"get_int",
       [fields, key](Call& c) {
         lua_pushinteger(c.L, lua_Integer(fields(c).get_int(key(c))));
         return 1;
       }},
      {"set_int",
       [fields, key](Call& c) {
         const std::string k = key(c);
         const int64_t v = c.integer(3, INT64_MIN, INT64_MAX);
         fields(c).set_int(k, v);
         return 0;
       }},
      {"get_float",
       [fields, key](Call& c) {
         lua_pushnumber(c.L, fields(c).get_float(key(c)));
         return 1;
       }},
      {"set_float",
       [fields, key](Call& c) {
         const std::string k = key(c);
         const double v = c.finite(3);
         fields(c).set_float(k, v);
         return 0;
       }},
  };
}

// A node as a table {name=, param1=, param2=}.
void push_node(lua_State* L, const std::string& name, uint8_t param1, uint8_t param2);
// A node table argument of a registered node ("ignore" is refused): its content id and params.
MapNode check_node(const Call& c, int i, Server& server);

// An item stack argument: an ItemStack, an item string, a table {name=, count=, wear=,
// meta=} or nil (the empty stack).
ItemStack check_item(const Call& c, int i, Server& server);
// The same for stacks going into an inventory: the item must be registered ("air", "ignore"
// and "unknown" are refused).
ItemStack check_placeable_item(const Call& c, int i, Server& server);
void push_item(lua_State* L, ItemStack stack);

// Node metadata as {fields = {key = text}, inventory = {list = {item strings}}}.
void push_meta_table(lua_State* L, const NodeMetaTable& meta);
void push_inventory(lua_State* L, InventoryLocation location);
// An object (nil for an invalid handle).
void push_object(lua_State* L, ObjectRef object);

}  // namespace engine::script
