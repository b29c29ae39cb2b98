// core: players and other objects.

#include <cmath>

#include "engine/objects/object_store.h"
#include "engine/script/core_api.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace engine::script {

namespace {

// The object a method is called on; nullptr once it is gone (its getters then answer nil,
// its setters do nothing).
const ObjectRef* live(const Call& c) {
  // A value of the wrong type raises an error, while a reference to a vanished object gives
  // nullptr. The pointer leads into the Lua value at argument 1, so use it within the call and do
  // not store it.
  const ObjectRef& o = check_user<ObjectRef>(c, 1, kObjectType);
  return o.valid() ? &o : nullptr;
}

// Also returns the result count, so that a getter can end with return nil(c.L).
int nil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

void push_objects(const Call& c, const std::vector<ObjectRef>& objects) {
  lua_createtable(c.L, int(objects.size()), 0);
  lua_Integer i = 0;
  for (const ObjectRef& o : objects) {
    push_object(c.L, o);
    lua_rawseti(c.L, -2, ++i);
    // True at 1024, 2048 and so on, so memory is checked while a long list grows and not just once
    // it is complete. A list of 1000 objects does not reach the check.
    if ((i & 1023) == 0) c.check_memory();
  }
}

}  // namespace

// Turning an invalid reference into nil is what lets get_player_by_name answer nil for a name that
// has no player.
void push_object(lua_State* L, ObjectRef object) {
  if (!object.valid())
    lua_pushnil(L);
  else
    push_user(L, kObjectType, object);
}

void open_core_objects(lua_State* L, Server& server, int core) {
  Server* s = &server;
  // Positions code sets stay inside the map.
  auto map_vec = [s](const Call& c, int i) {
    const Vec3 v = c.vec(i);
    // The limit itself counts as inside: with a limit of 100, a coordinate of -100 passes and
    // 100.5 is refused. It is read from the map options at the time of the call.
    const double limit = double(s->map().options().map_limit);
    if (std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit)
      c.arg_error(i, "position outside the map");
    return v;
  };
  define_type<ObjectRef>(L, kObjectType,
                         {
                             {"is_valid",
                              [](Call& c) {
                                lua_pushboolean(c.L, live(c) != nullptr);
                                return 1;
                              }},
                             {"is_player",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                lua_pushboolean(c.L, o && o->is_player());
                                return 1;
                              }},
                             {"get_pos",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                if (!o) return nil(c.L);
                                push_vec(c.L, o->get_pos());
                                return 1;
                              }},
                             {"set_pos",
                              [map_vec](Call& c) {
                                const ObjectRef* o = live(c);
                                // The argument is checked before o is tested, so a bad position is
                                // an error even when the object is gone. set_hp keeps the same
                                // order.
                                const Vec3 v = map_vec(c, 2);
                                // live hands out a pointer to const, so the setter runs on a copy
                                // of the reference. The copy stands for the same object, and that
                                // object is what moves.
                                if (o) ObjectRef(*o).set_pos(v);
                                return 0;
                              }},
                             {"get_velocity",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                if (!o) return nil(c.L);
                                push_vec(c.L, o->get_velocity());
                                return 1;
                              }},
                             {"get_hp",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                if (!o) return nil(c.L);
                                lua_pushinteger(c.L, o->get_hp());
                                return 1;
                              }},
                             {"set_hp",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                const int hp = int(c.integer(2, 0, 65535));
                                if (o) ObjectRef(*o).set_hp(hp);
                                return 0;
                              }},
                             {"get_player_name",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                // Answers an empty string, not nil, once the object is gone, so a
                                // script can join the result to other text without a test.
                                // get_entity_name does the same.
                                push_string(c.L, o ? o->get_player_name() : std::string());
                                return 1;
                              }},
                             {"get_entity_name",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                push_string(c.L, o ? o->get_entity_name() : std::string());
                                return 1;
                              }},
                             {"get_look_dir",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                // nil has two meanings here: the object is gone, or it is not a
                                // player. A script that must know which asks is_valid.
                                if (!o || !o->is_player()) return nil(c.L);
                                push_vec(c.L, o->get_look_dir());
                                return 1;
                              }},
                             {"get_wielded_item",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                if (!o) return nil(c.L);
                                push_item(c.L, o->get_wielded_item());
                                return 1;
                              }},
                             {"get_inventory",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                if (!o || !o->is_player()) return nil(c.L);
                                // Lua receives a location made of the type Player and the player's
                                // name; it holds no pointer to the ObjectRef it came from.
                                InventoryLocation loc;
                                loc.type = InventoryLocation::Type::Player;
                                loc.name = o->get_player_name();
                                push_inventory(c.L, std::move(loc));
                                return 1;
                              }},
                             {"remove",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                // A live player raises an error before anything is changed. For an
                                // object that is already gone both tests fail and the call does
                                // nothing.
                                if (o && o->is_player())
                                  throw ScriptError("ObjectRef:remove: a player cannot be removed");
                                if (o) ObjectRef(*o).remove();
                                return 0;
                              }},
                             {"__eq",
                              [](Call& c) {
                                // Two userdata for one object are different values to Lua, so
                                // without this method == would answer false for them. to_user
                                // replaces check_user because the other operand may be a userdata
                                // of another type, which must give false and not an error.
                                const ObjectRef* a = to_user<ObjectRef>(c.L, 1, kObjectType);
                                const ObjectRef* b = to_user<ObjectRef>(c.L, 2, kObjectType);
                                lua_pushboolean(c.L, a && b && *a == *b);
                                return 1;
                              }},
                             {"__tostring",
                              [](Call& c) {
                                const ObjectRef* o = live(c);
                                std::string text = "ObjectRef(gone)";
                                if (o)
                                  text = o->is_player()
                                             ? "ObjectRef(player " + o->get_player_name() + ")"
                                             : "ObjectRef(" + o->get_entity_name() + ")";
                                push_string(c.L, text);
                                return 1;
                              }},
                         });

  // The full name, such as core.get_player_pos, goes with the function, while the short one
  // becomes its key in the core table. set_field takes the function off the stack again, so calls
  // to def can follow one another.
  auto def = [&](const char* name, HostFn fn) {
    push_function(L, std::string("core.") + name, std::move(fn));
    set_field(L, core, name);
  };
  def("get_connected_players", [s](Call& c) {
    push_objects(c, s->connected_players());
    return 1;
  });
  def("get_player_by_name", [s](Call& c) {
    push_object(c.L, s->get_player_by_name(c.string(1)));
    return 1;
  });
  def("get_player_names", [s](Call& c) {
    const std::vector<std::string> names = s->player_names();
    lua_createtable(c.L, int(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
      push_string(c.L, names[i]);
      // Lua arrays start at 1, so names[0] is stored at index 1.
      lua_rawseti(c.L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
  // Gives the position without handing out an object reference, and nil if the name has no valid
  // player.
  def("get_player_pos", [s](Call& c) {
    ObjectRef p = s->get_player_by_name(c.string(1));
    if (!p.valid()) return nil(c.L);
    push_vec(c.L, p.get_pos());
    return 1;
  });
  def("get_objects_inside_radius", [s](Call& c) {
    const Vec3 centre = c.vec(1);
    const double radius = c.finite(2);
    // Zero is allowed; the test refuses negative values alone.
    if (radius < 0) c.arg_error(2, "the radius must not be negative");
    push_objects(c, s->objects().get_objects_inside_radius(centre, radius));
    return 1;
  });
  def("get_objects_in_area", [s](Call& c) {
    const Vec3 a = c.vec(1), b = c.vec(2);
    // Sorts the corners axis by axis, so a script may give any two opposite ones: (5, 0, -2) and
    // (1, 3, 4) become lo (1, 0, -2) and hi (5, 3, 4).
    const Vec3 lo{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    const Vec3 hi{std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    push_objects(c, s->objects().get_objects_in_area(lo, hi));
    return 1;
  });
}

}  // namespace engine::script
