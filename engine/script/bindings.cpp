// The engine's interface as the table `core`. Positions are tables {x=, y=, z=} (node
// positions round each coordinate to the nearest whole number); nodes are tables {name=,
// param1=, param2=}. An engine call that throws becomes an error of the code.

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/script/library.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace engine::script {

namespace {

// Carries calls from script code to the server: arguments are checked and converted, the map,
// content, feedback, log or settings do the work, and the answer goes back through a.ret as script
// values. The server is reached through the interpreter, so in.server() must be set before one of
// these functions runs. open_engine_library builds the core table and, separately, the metadata
// methods, which c_get_meta copies into the objects it hands out. Such an object holds only a
// position, and its methods look the metadata up again on each call.
Server& server_of(Interpreter& in) { return *in.server(); }

// Reads one coordinate as it stands, without rounding or a range check; callers that need a node
// position pass the result on to node_coordinate. The lines after the check rely on arg_error not
// returning.
double coordinate(Interpreter& in, const NativeArgs& a, int i, const Table* t, const Val& key) {
  const Val& v = t->get(key);
  if (!v.is_number())
    arg_error(in, a, i, "position expected: field '" + key.text() + "' is " +
                            Interpreter::type_name(v));
  return v.num();
}

Vec3 check_vec(Interpreter& in, const NativeArgs& a, int i) {
  if (!a.arg(i).is_table()) type_error(in, a, i, "position");
  const Table* t = a.arg(i).table();
  return Vec3{coordinate(in, a, i, t, in.key_x), coordinate(in, a, i, t, in.key_y),
              coordinate(in, a, i, t, in.key_z)};
}

// Halves round upward, because 0.5 is added before floor: 2.5 becomes 3 and -2.5 becomes -2.
int32_t node_coordinate(Interpreter& in, const NativeArgs& a, int i, double v) {
  double r = std::floor(v + 0.5);
  // The comparison is negated so that NaN, which fails every comparison, is refused along with
  // infinities. It must come before the cast, which is undefined for values outside int32_t. The
  // limit is symmetric, so -2147483648 is refused too.
  if (!(std::fabs(r) <= 2147483647.0)) arg_error(in, a, i, "position coordinate out of range");
  return int32_t(r);
}

Pos check_pos(Interpreter& in, const NativeArgs& a, int i) {
  Vec3 v = check_vec(in, a, i);
  return Pos{node_coordinate(in, a, i, v.x), node_coordinate(in, a, i, v.y),
             node_coordinate(in, a, i, v.z)};
}

Val pos_table(Interpreter& in, double x, double y, double z) {
  Val t = in.heap().new_table();
  t.table()->set(in.key_x, Val::number(x));
  t.table()->set(in.key_y, Val::number(y));
  t.table()->set(in.key_z, Val::number(z));
  return t;
}

// A missing field counts as 0, so {name=...} alone is a full node table. NaN is refused because it
// differs from its own floor, and infinity because it exceeds 255; the cast to uint8_t therefore
// loses nothing.
uint8_t param_field(Interpreter& in, const NativeArgs& a, int i, const Table* t, const Val& key) {
  const Val& v = t->get(key);
  if (v.is_nil()) return 0;
  if (!v.is_number() || std::floor(v.num()) != v.num() || v.num() < 0 || v.num() > 255)
    arg_error(in, a, i, "node field '" + key.text() + "' must be a whole number 0..255");
  return uint8_t(v.num());
}

// The name must be registered as well as being a string, so the map functions that take a node get
// only names the content knows. The check runs on the finished Node, after both params have
// passed.
Node check_node(Interpreter& in, const NativeArgs& a, int i) {
  if (!a.arg(i).is_table()) type_error(in, a, i, "node table");
  const Table* t = a.arg(i).table();
  const Val& name = t->get(in.key_name);
  if (!name.is_string()) arg_error(in, a, i, "node table expected: field 'name' is not a string");
  Node n(name.text(), param_field(in, a, i, t, in.key_param1),
         param_field(in, a, i, t, in.key_param2));
  if (!server_of(in).content().find_node(n.name))
    arg_error(in, a, i, "'" + n.name + "' is not a registered node");
  return n;
}

// ---- Nodes ----

void c_get_node(Interpreter& in, NativeArgs& a) {
  Node n = server_of(in).map().get_node(check_pos(in, a, 0));
  Val t = in.heap().new_table();
  t.table()->set(in.key_name, in.make_string(std::move(n.name), a.line));
  t.table()->set(in.key_param1, Val::number(n.param1));
  t.table()->set(in.key_param2, Val::number(n.param2));
  a.ret(std::move(t));
}

// The position is checked before the node, so when both are wrong the error is about the position.
// Both checks finish before the map is touched.
void c_set_node(Interpreter& in, NativeArgs& a) {
  Pos p = check_pos(in, a, 0);
  Node n = check_node(in, a, 1);
  a.ret(Val::boolean(server_of(in).map().set_node(p, n)));
}

void c_swap_node(Interpreter& in, NativeArgs& a) {
  Pos p = check_pos(in, a, 0);
  Node n = check_node(in, a, 1);
  a.ret(Val::boolean(server_of(in).map().swap_node(p, n)));
}

void c_remove_node(Interpreter& in, NativeArgs& a) {
  a.ret(Val::boolean(server_of(in).map().remove_node(check_pos(in, a, 0))));
}

// An unknown name gives false here, whereas check_node raises an error for it.
void c_is_registered_node(Interpreter& in, NativeArgs& a) {
  a.ret(Val::boolean(server_of(in).content().find_node(check_string(in, a, 0)) != nullptr));
}

// find_node_near(pos, radius, names [, search_center]): `names` is one name or a list of
// names and "group:x" entries. The search costs a step per node of the cube it may visit.
void c_find_node_near(Interpreter& in, NativeArgs& a) {
  Pos center = check_pos(in, a, 0);
  int64_t radius = check_integer(in, a, 1);
  if (radius < 0) arg_error(in, a, 1, "the radius must not be negative");
  std::vector<std::string> names;
  if (a.arg(2).is_string()) {
    names.push_back(a.arg(2).text());
  } else if (a.arg(2).is_table()) {
    const Table* t = a.arg(2).table();
    // Only the array part of the table is read; entries under other keys are ignored.
    for (size_t i = 0; i < t->arr.size(); ++i) {
      if (!t->arr[i].is_string()) arg_error(in, a, 2, "the list of names holds a non-string");
      names.push_back(t->arr[i].text());
    }
  } else {
    type_error(in, a, 2, "name or list of names");
  }
  bool search_center = a.arg(3).truthy();
  // The cube's side is worked out in double, so a huge radius cannot overflow an integer. Radius 2
  // gives side 5 and a cost of 125 steps.
  double side = 2.0 * double(radius) + 1;
  double cost = side * side * side;
  // The charge comes before the search, so the cost is counted before the work is done. A cost at
  // or above the step limit is charged as the limit plus one, which also keeps the conversion to
  // uint64_t to values below the limit.
  in.charge(cost >= double(in.step_limit()) ? in.step_limit() + 1 : uint64_t(cost), a.line);
  auto found = server_of(in).map().find_node_near(center, int(radius), names, search_center);
  if (found) a.ret(pos_table(in, found->x, found->y, found->z));
  else a.ret(Val());
}

// ---- Metadata: core.get_meta(pos) answers an object whose methods take it with ':' ----

Pos meta_pos(Interpreter& in, NativeArgs& a) {
  const Val& self = a.arg(0);
  if (!self.is_table() || !self.table()->get(in.key_pos).is_table())
    arg_error(in, a, 0, "metadata object expected; call the method with ':'");
  Vec3 v;
  const Table* p = self.table()->get(in.key_pos).table();
  v = Vec3{coordinate(in, a, 0, p, in.key_x), coordinate(in, a, 0, p, in.key_y),
           coordinate(in, a, 0, p, in.key_z)};
  return Pos{node_coordinate(in, a, 0, v.x), node_coordinate(in, a, 0, v.y),
             node_coordinate(in, a, 0, v.z)};
}

void m_get_string(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  a.ret(in.make_string(server_of(in).map().get_meta(p).get_string(check_string(in, a, 1)), a.line));
}

void m_set_string(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  const std::string& key = check_string(in, a, 1);
  // A number is stored as its text from format_number; other values go through check_string.
  std::string value = a.arg(2).is_number() ? format_number(a.arg(2).num()) : check_string(in, a, 2);
  server_of(in).map().get_meta(p).set_string(key, value);
}

void m_get_int(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  a.ret(Val::number(double(server_of(in).map().get_meta(p).get_int(check_string(in, a, 1)))));
}

void m_set_int(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  const std::string& key = check_string(in, a, 1);
  server_of(in).map().get_meta(p).set_int(key, check_integer(in, a, 2));
}

void m_get_float(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  a.ret(Val::number(server_of(in).map().get_meta(p).get_float(check_string(in, a, 1))));
}

void m_set_float(Interpreter& in, NativeArgs& a) {
  Pos p = meta_pos(in, a);
  const std::string& key = check_string(in, a, 1);
  server_of(in).map().get_meta(p).set_float(key, check_number(in, a, 2));
}

void c_get_meta(Interpreter& in, NativeArgs& a) {
  Pos p = check_pos(in, a, 0);
  Val t = in.heap().new_table();
  // Holds the rounded position: get_meta({x=1.6, y=2, z=3}) keeps {x=2, y=2, z=3}.
  t.table()->set(in.key_pos, pos_table(in, p.x, p.y, p.z));
  const Table* methods = in.meta_methods.table();
  // The methods are copied into the object itself, so lookup needs no metatable. Objects already
  // handed out do not follow later changes to meta_methods.
  for (const auto& e : methods->entries) t.table()->set(e.key, e.value);
  a.ret(std::move(t));
}

// ---- Players and chat ----

void c_chat_send_player(Interpreter& in, NativeArgs& a) {
  const std::string& name = check_string(in, a, 0);
  // Numbers are accepted and turned into text; a table, boolean or nil is refused instead of being
  // printed.
  if (!a.arg(1).is_string() && !a.arg(1).is_number()) type_error(in, a, 1, "string");
  server_of(in).feedback().chat_send_player(name, in.to_text(a.arg(1)));
}

void c_chat_send_all(Interpreter& in, NativeArgs& a) {
  if (!a.arg(0).is_string() && !a.arg(0).is_number()) type_error(in, a, 0, "string");
  server_of(in).feedback().chat_send_all(in.to_text(a.arg(0)));
}

void c_get_player_names(Interpreter& in, NativeArgs& a) {
  Val t = in.heap().new_table();
  // Keys start at 1, as lists do in the language, so two names land at 1 and 2.
  size_t i = 1;
  for (const std::string& n : server_of(in).player_names())
    t.table()->set(Val::number(double(i++)), in.make_string(n, a.line));
  a.ret(std::move(t));
}

void c_get_player_pos(Interpreter& in, NativeArgs& a) {
  ObjectRef p = server_of(in).get_player_by_name(check_string(in, a, 0));
  // A handle that is not valid gives nil rather than an error, so code can test whether the player
  // is there.
  if (!p.valid()) {
    a.ret(Val());
    return;
  }
  Vec3 v = p.get_pos();
  a.ret(pos_table(in, v.x, v.y, v.z));
}

// ---- Time, log, settings, text ----

void c_get_gametime(Interpreter& in, NativeArgs& a) {
  a.ret(Val::number(server_of(in).game_time()));
}

void c_get_timeofday(Interpreter& in, NativeArgs& a) {
  a.ret(Val::number(server_of(in).time_of_day()));
}

// log(level, text) with a level name ("error", "warning", "action", "info", "verbose");
// log(text) writes at "action".
void c_log(Interpreter& in, NativeArgs& a) {
  // With fewer than two arguments the first is the text, not a level, so log("error") writes the
  // word "error" at "action".
  if (a.count < 2) {
    server_of(in).log().action(in.to_text(a.arg(0)));
    return;
  }
  LogLevel level;
  if (!parse_log_level(check_string(in, a, 0), level))
    arg_error(in, a, 0, "unknown log level '" + a.arg(0).text() + "'");
  server_of(in).log().write(level, in.to_text(a.arg(1)));
}

void c_settings_get(Interpreter& in, NativeArgs& a) {
  auto v = server_of(in).settings().get(check_string(in, a, 0));
  // A setting without a value gives nil, which code can tell apart from one set to empty text.
  if (v) a.ret(in.make_string(*v, a.line));
  else a.ret(Val());
}

// pos_to_string(pos [, decimal_places]): "(x,y,z)".
void c_pos_to_string(Interpreter& in, NativeArgs& a) {
  Vec3 v = check_vec(in, a, 0);
  // Without the second argument, -1 is passed on as the number of places. Larger requests are
  // capped, so 50 becomes 20. The position comes from check_vec, so its fractions are kept.
  int64_t places = opt_integer(in, a, 1, -1);
  if (places > 20) places = 20;
  a.ret(in.make_string(pos_to_string(v, int(places)), a.line));
}

}  // namespace

void open_engine_library(Interpreter& in, Server&) {
  Val core = in.heap().new_table();
  // The table becomes a global while still empty; the functions defined below appear in it because
  // both values refer to the same table.
  in.globals().table()->set(in.name("core"), core);
  struct Entry {
    const char* name;
    NativeFn fn;
  };
  const Entry entries[] = {
      {"get_node", c_get_node},
      {"set_node", c_set_node},
      {"swap_node", c_swap_node},
      {"remove_node", c_remove_node},
      {"get_meta", c_get_meta},
      {"find_node_near", c_find_node_near},
      {"is_registered_node", c_is_registered_node},
      {"chat_send_player", c_chat_send_player},
      {"chat_send_all", c_chat_send_all},
      {"get_player_names", c_get_player_names},
      {"get_player_pos", c_get_player_pos},
      {"get_gametime", c_get_gametime},
      {"get_timeofday", c_get_timeofday},
      {"log", c_log},
      {"settings_get", c_settings_get},
      {"pos_to_string", c_pos_to_string},
  };
  for (const Entry& e : entries) in.def(core, e.name, e.fn, std::string("core.") + e.name);

  // Kept on the interpreter rather than in core, so code meets these methods only through the
  // objects from get_meta. The table must be filled before the first get_meta call, which copies
  // whatever it holds then.
  in.meta_methods = in.heap().new_table();
  const Entry methods[] = {
      {"get_string", m_get_string}, {"set_string", m_set_string}, {"get_int", m_get_int},
      {"set_int", m_set_int},       {"get_float", m_get_float},   {"set_float", m_set_float},
  };
  for (const Entry& e : methods) in.def(in.meta_methods, e.name, e.fn, std::string("meta:") + e.name);
}

}  // namespace engine::script
