/*
 * Turns one text line into one operation on the server and collects the lines it answers. A line
 * is split into words, and the first word picks the branch: a plain command is handled at once,
 * while a word starting with "@" names a joined player and hands the line on to the player
 * actions. Helpers parse and range-check arguments and throw ConsoleError on bad input, which is
 * caught in one place and becomes a counted "error:" line. Answers and the "<- " lines of the
 * server's event listener share one output queue, so events raised while a command runs appear
 * among its answers in order.
 */
#include "engine/server/console.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/core/settings_table.h"
#include "engine/core/text.h"
#include "engine/mapgen/mapgen.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/objects/value_text.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"

namespace engine {

namespace {

// Used by the look action, which takes degrees and passes radians on.
constexpr double kPi = 3.14159265358979323846;

// Unwinds to execute(), which prints the reason and counts the error. Callers rely on it not
// returning: after a failed check they go straight on to use the value.
[[noreturn]] void fail(std::string reason) { throw ConsoleError{std::move(reason)}; }

// Joins the words from index `from` on with single blanks, so runs of blanks between unquoted
// words collapse: "give bob stone   5" yields "stone 5" from index 2. A `from` past the end is
// clamped and gives an empty string.
std::string rest_of(const std::vector<std::string>& w, size_t from) {
  std::vector<std::string> parts(w.begin() + long(std::min(from, w.size())), w.end());
  return join(parts, " ");
}

// The counts include the command word itself, and for player actions also the "@NAME" word: "join
// NAME" needs 2 and "@NAME wield SLOT" needs 3.
void need_args(const std::vector<std::string>& w, size_t min, size_t max, const char* usage) {
  if (w.size() < min || w.size() > max) fail(std::string("usage: ") + usage);
}

// Checks only that the text is a number; each caller applies its own range afterwards.
double number_arg(const std::string& text, const char* what) {
  auto v = parse_double(text);
  if (!v) fail(std::string("bad ") + what + " \"" + text + "\"");
  return *v;
}

// Both bounds are inclusive and appear in the error. Callers choose bounds that fit the narrower
// type they cast the result to, for instance 0 to 255 before a uint8_t, so widening a range means
// checking the cast as well.
int64_t int_arg(const std::string& text, const char* what, int64_t min, int64_t max) {
  auto v = parse_int(text);
  if (!v || *v < min || *v > max)
    fail(std::string("bad ") + what + " \"" + text + "\" (" + std::to_string(min) + " to " +
         std::to_string(max) + ")");
  return *v;
}

// Object positions are printed with a precision of 3, unlike node positions, which go through
// pos_to_string without one.
std::string opos(Vec3 v) { return pos_to_string(v, 3); }

// The "player:" prefix tells players apart from entities, which are shown by their bare entity
// name.
std::string object_name(const ObjectRef& obj) {
  if (obj.is_player()) return "player:" + obj.get_player_name();
  return obj.get_entity_name();
}

// The health the game uses: the entity's own when it keeps one, else the engine's hp.
std::optional<EntityHealth> own_health(const ObjectRef& obj) {
  const Entity* e = obj.get_entity();
  return e ? e->reported_health() : std::nullopt;
}

// Shared by "objects" and "object" so both show the same line. The index printed after "object" is
// the ID that object_arg() reads back, so scripts can take it from here for punch, use and
// rightclick.
std::string object_line(const ObjectRef& obj) {
  const std::optional<EntityHealth> own = own_health(obj);
  return "object " + std::to_string(obj.id().index) + " " + object_name(obj) + " " +
         opos(obj.get_pos()) +
         " hp=" + (own ? format_number(own->hp) : std::to_string(obj.get_hp()));
}

// Decides how "punch" reads its target: a whole number such as 12 is an object ID, anything else
// is tried as a node position.
bool is_number_word(const std::string& s) { return parse_int(s).has_value(); }

// The defaults the engine uses for its own settings other than numbers while they are unset
// (the numbers' are in the settings table; the map generator's come from the generator).
constexpr std::pair<std::string_view, std::string_view> kEngineSettingDefaults[] = {
    {"basic_privs", "interact, shout"},
    {"creative_mode", "false"},
    {"default_privs", "interact, shout"},
    {"enable_damage", "true"},
    {"enable_pvp", "true"},
};

// A setting as the server sees it: its value when set, else the engine's default for one of
// its own settings, else "".
std::string effective_setting(Server& server, const std::string& key) {
  // The order matters: a value in the server's settings wins over the generator's, and both win
  // over the built-in defaults. A value that is set but empty is still returned as it is, since
  // only an absent key moves on to the next source.
  if (auto v = server.settings().get(key)) return *v;
  if (auto v = server.mapgen().settings().get(key)) return *v;
  if (const NumberSetting* n = setting::find(key)) return format_number(n->def);
  for (const auto& [k, v] : kEngineSettingDefaults)
    if (k == key) return std::string(v);
  return "";
}

// An action on a node or an object beyond the player's reach is refused with an answer.
template <class Target>
void need_reach(Server& server, const ObjectRef& player, const Target& target) {
  // Callers run this before they act, so a refused action has no effect on the target. The target
  // may be a node position or an object.
  if (!within_reach(server, player, target)) fail("out of reach");
}

// The object a word names by its id (the index the object lines show); an error when no object
// has it.
ObjectRef object_arg(Server& server, const std::string& word) {
  // The range check keeps the cast to uint32_t lossless; without it a larger number would wrap
  // round to the index of some other object.
  uint32_t index = uint32_t(int_arg(word, "object id", 0, UINT32_MAX));
  ObjectRef found;
  for (const auto& o : server.objects().all_objects())
    if (o.id().index == index) found = o;
  // The reference stays invalid when the loop matches nothing, which covers IDs of objects that
  // are gone as well as ones that never existed.
  if (!found.valid()) fail("no object " + word);
  return found;
}

// "@NAME chat TEXT": the words @NAME and chat, then TEXT exactly as typed after the blanks
// that follow "chat" (quotes, backslashes and runs of blanks stay), so that a chat line such
// as //lua print("a  b") reaches the chat unchanged. Nothing for any other line.
std::optional<std::vector<std::string>> split_chat_line(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t i = 0;
  while (i < line.size() && !blank(line[i])) ++i;
  const std::string_view first = line.substr(0, i);
  // A lone "@" or a first word holding a quote is left to the general splitter, so that a quoted
  // name is unquoted there and an empty name gets its own error in run().
  if (first.size() < 2 || first[0] != '@' || first.find('"') != std::string_view::npos)
    return std::nullopt;
  while (i < line.size() && blank(line[i])) ++i;
  const size_t act = i;
  while (i < line.size() && !blank(line[i])) ++i;
  // The word must be a bare chat; a quoted "chat" goes through the general splitter instead, where
  // the text loses its quotes and its runs of blanks.
  if (line.substr(act, i - act) != "chat") return std::nullopt;
  while (i < line.size() && blank(line[i])) ++i;
  std::vector<std::string> words{std::string(first), "chat"};
  // Without any text only two words are returned, and the chat action then answers with its usage.
  // The text is a single word however many blanks it holds, so the later rest_of() call has
  // nothing to join and hands it on unchanged.
  if (i < line.size()) words.emplace_back(line.substr(i));
  return words;
}

}  // namespace

// Quotes count only at the start of a word: a"b c" gives the two words a"b and c". A closing quote
// ends the word even when no blank follows, so "a"b gives a and b. The empty quoted word "" is
// kept as an empty string, and callers must be ready for that.
std::optional<std::vector<std::string>> split_console_words(std::string_view line,
                                                            std::string* error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash escapes only a quote or another backslash; before any other character it is
        // kept literally, so "a\n" stays a, backslash, n. The bounds check comes first because the
        // backslash may be the last character of the line.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word.push_back(line[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word.push_back(c);
        }
      }
      // Running off the end without a closing quote rejects the whole line, so no half-read word
      // reaches a command.
      if (!closed) {
        if (error) *error = "unterminated quote";
        return std::nullopt;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word.push_back(line[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Escapes exactly the two characters that split_console_words() unescapes; the two must change
// together. For example a"b becomes "a\"b", and an empty word becomes "" because it would
// otherwise vanish from the line.
std::string quote_console_word(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '\n' || c == '\r') plain = false;
  if (plain) return std::string(word);
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Exact match only: the sign is required and the axis is lower case. Callers turn nullopt into a
// "bad face" error.
std::optional<Face> parse_face(std::string_view text) {
  if (text == "+x") return Face::PosX;
  if (text == "-x") return Face::NegX;
  if (text == "+y") return Face::PosY;
  if (text == "-y") return Face::NegY;
  if (text == "+z") return Face::PosZ;
  if (text == "-z") return Face::NegZ;
  return std::nullopt;
}

// The listener captures `this`, which is why the console cannot be copied. It queues lines
// whenever the server reports an event, inside execute() or between calls, and names only the two
// kinds it prints.
Console::Console(Server& server) : server_(server) {
  server_.set_event_listener([this](const std::string& player, const PlayerEvent& ev) {
    if (ev.kind == "chat") {
      print("<- " + player + " chat: " + ev.get("text"));
    } else if (ev.kind == "form") {
      print("<- " + player + " form " + ev.get("formname"));
    }
  }, {"chat", "form"});
}

// Removes the listener, which would otherwise go on calling into a destroyed console. The server
// is used here and must therefore outlive the console.
Console::~Console() { server_.set_event_listener(nullptr); }

bool Console::shutdown_requested() const { return server_.shutdown_requested(); }

// Swapping hands the queued lines over and leaves the queue empty, so a line is delivered once.
std::vector<std::string> Console::take_output() {
  std::vector<std::string> out;
  out.swap(out_);
  return out;
}

// Clears the queue before anything else, even for blank lines and comments, so a caller who wants
// events queued between commands must call take_output() first.
std::vector<std::string> Console::execute(std::string_view line) {
  out_.clear();
  std::string_view t = trim_view(line);
  if (t.empty() || t[0] == '#') return {};
  std::string error;
  auto words = split_chat_line(t);
  // The chat form is tried first because its text may hold unbalanced quotes, which the general
  // splitter would reject.
  if (!words) words = split_console_words(t, &error);
  try {
    // Thrown inside the try block so that a bad quote is printed and counted like other errors.
    if (!words) fail(error);
    // Lines printed before a failure stay in the queue ahead of the error line, so commands should
    // check their arguments before they print or change something.
    run(*words);
  } catch (const ConsoleError& e) {
    ++errors_;
    print("error: " + e.reason);
  } catch (const std::exception& e) {
    ++errors_;
    print(std::string("error: ") + e.what());
  }
  return take_output();
}

void Console::print(std::string_view line) {
  // Whatever a line holds (player texts, stored values), it stays one printed line and no
  // control character reaches the terminal.
  out_.push_back(escape_control_chars(line));
}

void Console::print_inventory_lists(const Inventory& inv, std::string_view only_list) {
  // With no list name asked for, nothing can be missing: an inventory without lists then prints
  // nothing and is not an error.
  bool found = only_list.empty();
  for (const auto& list : inv.lists()) {
    if (!only_list.empty() && list.name() != only_list) continue;
    found = true;
    print("list " + list.name() + " " + std::to_string(list.size()));
    // Empty slots are skipped, but the numbers still count them. They start at 1, as the slot
    // arguments of wield and move do: a stack at index 4 is shown as 5.
    for (int i = 0; i < list.size(); ++i)
      if (!list.get_stack(i).empty())
        print("  " + std::to_string(i + 1) + " " + list.get_stack(i).to_string());
  }
  if (!found) fail("no list \"" + std::string(only_list) + "\"");
}

// Accepts only the compact X,Y,Z form: text with a blank or a parenthesis is refused even where
// parse_node_pos() would take it. A returned position lies inside the map, which the commands
// below depend on for their block lookups.
Pos Console::node_pos_arg(const std::string& text) const {
  auto p = parse_node_pos(text);
  if (!p || text.find(' ') != std::string::npos || text.find('(') != std::string::npos)
    fail("bad node position \"" + text + "\" (expected X,Y,Z in whole numbers)");
  // Beyond the limits there is nothing to act on, and node arithmetic there (a face added,
  // a block's origin) would leave the 32-bit range.
  if (!server_.map().is_valid_position(*p))
    fail("position " + pos_to_string(*p) + " is outside the map");
  return *p;
}

Vec3 Console::vec_arg(const std::string& text) const {
  const int32_t limit = server_.map().options().map_limit;
  // Parsed twice to give the right error: first with the widest limit, to see whether the text is
  // a position at all, then with the map's limit, to see whether it lies inside.
  if (text.find(' ') != std::string::npos || !parse_pos(text, std::numeric_limits<double>::max()))
    fail("bad position \"" + text + "\" (expected X,Y,Z)");
  auto p = parse_pos(text, double(limit));
  if (!p) fail("position \"" + text + "\" is outside the map");
  return *p;
}

// A node inventory carries a position, which gets the same map check as a typed node position.
// Whether the named player or detached inventory exists is left to the caller.
InventoryLocation Console::location_arg(const std::string& text) const {
  auto loc = InventoryLocation::parse(text);
  if (!loc) fail("bad inventory location \"" + text + "\"");
  if (loc->type == InventoryLocation::Type::NodeMeta && !server_.map().is_valid_position(loc->pos))
    fail("inventory location \"" + text + "\" is outside the map");
  return *loc;
}

// Needs at least one word. The first may be an empty string (from a quoted ""); reading its first
// character then gives the terminating zero, and the line ends as an unknown command.
void Console::run(const Words& w) {
  const std::string& cmd = w[0];
  Map& map = server_.map();
  if (cmd[0] == '@') {
    std::string name = cmd.substr(1);
    if (name.empty()) fail("a player name must follow @");
    if (!server_.is_connected(name)) fail("player " + name + " has not joined");
    // run_player() reads the second word without checking, so this test must stay ahead of the
    // call.
    if (w.size() < 2) fail("an action must follow @" + name);
    run_player(name, w);
    return;
  }
  if (cmd == "join") {
    need_args(w, 2, 2, "join NAME");
    ObjectRef p;
    try {
      p = server_.join_player(w[1]);
    } catch (const std::invalid_argument& e) {
      fail(e.what());
    }
    print("joined " + w[1] + " " + opos(p.get_pos()));
  } else if (cmd == "leave") {
    need_args(w, 2, 2, "leave NAME");
    if (!server_.leave_player(w[1])) fail("player " + w[1] + " has not joined");
    print("left " + w[1]);
  } else if (cmd == "step") {
    need_args(w, 2, 2, "step SECONDS");
    double s = number_arg(w[1], "number of seconds");
    if (s < 0 || s > 1e6) fail("seconds must be between 0 and 1000000");
    // Prints nothing itself, but chat and form events raised while the time advances are queued by
    // the listener and become the answer to this line.
    server_.advance(s);
  } else if (cmd == "node") {
    need_args(w, 2, 2, "node X,Y,Z");
    Pos p = node_pos_arg(w[1]);
    // The block is brought in before the read; "meta", "timer" and "inv" on a node do the same, so
    // that a look at a place does not depend on an earlier visit there.
    if (map.is_valid_position(p)) map.emerge_block(block_of(p));
    Node n = map.get_node(p);
    print("node " + pos_to_string(p) + " " + n.name + " " + std::to_string(n.param1) + " " +
          std::to_string(n.param2));
  } else if (cmd == "setnode") {
    need_args(w, 3, 4, "setnode X,Y,Z NAME [PARAM2]");
    Pos p = node_pos_arg(w[1]);
    // "ignore" is registered as the absence of a node: nothing can be set to it.
    if (!server_.content().is_known_node(w[2]) || server_.content().resolve_alias(w[2]) == "ignore")
      fail("unknown node \"" + w[2] + "\"");
    // Left out, param2 is 0. The range makes the cast to uint8_t below exact.
    int param2 = w.size() > 3 ? int(int_arg(w[3], "param2", 0, 255)) : 0;
    Node n(server_.content().resolve_alias(w[2]), 0, uint8_t(param2));
    // A node callback that fails is logged with its package; the answer says whether the node
    // stands.
    if (!set_node_guarded(server_, p, n)) fail("cannot set a node at " + pos_to_string(p));
    print("ok");
  } else if (cmd == "meta") {
    need_args(w, 2, 2, "meta X,Y,Z");
    Pos p = node_pos_arg(w[1]);
    if (map.is_valid_position(p)) map.emerge_block(block_of(p));
    // A node without metadata answers no lines and is not an error.
    if (const NodeMeta* m = map.find_meta(p)) {
      for (const auto& [k, v] : m->fields()) print("field " + k + "=" + v);
      print_inventory_lists(m->inventory(), "");
    }
  } else if (cmd == "timer") {
    need_args(w, 2, 2, "timer X,Y,Z");
    Pos p = node_pos_arg(w[1]);
    if (map.is_valid_position(p)) map.emerge_block(block_of(p));
    if (auto t = map.find_timer(p))
      print("timer " + pos_to_string(p) + " " + format_number(t->timeout) + " " +
            format_number(std::round(t->elapsed * 1000) / 1000));
    else
      print("timer " + pos_to_string(p) + " stopped");
  } else if (cmd == "inv") {
    need_args(w, 2, 3, "inv LOCATION [LIST]");
    auto loc = location_arg(w[1]);
    std::string list = w.size() > 2 ? w[2] : "";
    const Inventory* inv = nullptr;
    switch (loc.type) {
      case InventoryLocation::Type::Player: {
        ObjectRef p = server_.get_player_by_name(loc.name);
        if (!p.valid()) fail("player " + loc.name + " has not joined");
        inv = p.get_inventory();
        break;
      }
      case InventoryLocation::Type::NodeMeta:
        if (map.is_valid_position(loc.pos)) map.emerge_block(block_of(loc.pos));
        // A node without metadata counts as having no lists: asking for a named list is an error,
        // asking for the whole inventory prints nothing because `inv` stays null.
        if (const NodeMeta* m = map.find_meta(loc.pos)) inv = &m->inventory();
        else if (!list.empty()) fail("no list \"" + list + "\"");
        break;
      case InventoryLocation::Type::Detached:
        inv = server_.detached_inventories().get(loc.name);
        if (!inv) fail("no detached inventory \"" + loc.name + "\"");
        break;
      default:
        fail("bad inventory location \"" + w[1] + "\"");
    }
    if (inv) print_inventory_lists(*inv, list);
  } else if (cmd == "give") {
    if (w.size() < 3) fail("usage: give NAME ITEMSTRING");
    // The item string may span several words, so "give bob stone 5" passes "stone 5". What did not
    // fit is reported on the same line after "leftover".
    GiveResult r = give_item(server_, w[1], rest_of(w, 2));
    if (!r.error.empty()) fail(r.error);
    std::string line = "gave " + w[1] + " " + r.given.to_string();
    if (!r.leftover.empty()) line += " leftover " + r.leftover.to_string();
    print(line);
  } else if (cmd == "objects") {
    // The centre and the radius come together or not at all: one word lists all objects, three
    // words filter, and two are refused, which a plain minimum and maximum could not express.
    if (w.size() != 1 && w.size() != 3) fail("usage: objects [X,Y,Z RADIUS]");
    std::vector<ObjectRef> objs;
    if (w.size() == 3) {
      Vec3 c = vec_arg(w[1]);
      double r = number_arg(w[2], "radius");
      // No object lies farther away than the map is across: a larger radius asks nothing more.
      const double across = std::ceil(2 * std::sqrt(3.0) * map.options().map_limit);
      if (r < 0) fail("the radius must not be negative");
      if (r > across) fail("the radius must not exceed " + format_number(across));
      objs = server_.objects().get_objects_inside_radius(c, r);
      // Nearest first; the stable sort keeps objects at equal distance in the order the store
      // returned them.
      std::stable_sort(objs.begin(), objs.end(), [&](const ObjectRef& a, const ObjectRef& b) {
        return a.get_pos().distance(c) < b.get_pos().distance(c);
      });
    } else {
      objs = server_.objects().all_objects();
    }
    for (const auto& o : objs) print(object_line(o));
  } else if (cmd == "object") {
    need_args(w, 2, 2, "object ID");
    ObjectRef obj = object_arg(server_, w[1]);
    // These lines report the object's state at this moment; the optional ones (textures, nametag,
    // infotext, attachment, static data) appear only when there is something to show.
    print(object_line(obj));
    ObjectProperties props = obj.get_properties();
    print("velocity=" + vec_text(obj.get_velocity()));
    print("acceleration=" + vec_text(obj.get_acceleration()));
    print("yaw=" + format_number(std::round(obj.get_yaw() * 1000) / 1000));
    const std::optional<EntityHealth> own = own_health(obj);
    print("hp_max=" + (own ? format_number(own->hp_max) : std::to_string(props.hp_max)));
    print("physical=" + std::string(props.physical ? "true" : "false"));
    print("visual=" + props.visual);
    if (!props.textures.empty()) print("textures=" + join(props.textures, ","));
    if (!props.nametag.empty()) print("nametag=" + props.nametag);
    if (!props.infotext.empty()) print("infotext=" + props.infotext);
    if (auto att = obj.get_attach())
      print("attached_to=" + std::to_string(att->parent.index) + " bone=" + att->bone +
            " position=" + vec_text(att->position));
    if (Entity* e = obj.get_entity()) {
      std::string data;
      // The entity's own code runs here, so it is called through the guard under the package that
      // owns the object. `data` is declared outside and starts empty, so a call that assigns
      // nothing leaves an empty value on the line below.
      server_.guard(obj.get() ? obj.get()->owner : "", [&] { data = e->get_staticdata(); },
                    "get_staticdata");
      print("staticdata=" + data);
    }
  } else if (cmd == "time") {
    need_args(w, 1, 2, "time [FRACTION]");
    if (w.size() == 2) {
      double f = number_arg(w[1], "time of day");
      if (f < 0 || f > 1) fail("the time of day is a fraction from 0 to 1");
      server_.set_time_of_day(f);
    }
    // Printed after a change as well as for a plain query, so the answer shows the time the server
    // now holds, rounded to six decimals: 0.12345678 is shown as 0.123457.
    print("time " + format_number(std::round(server_.time_of_day() * 1e6) / 1e6));
  } else if (cmd == "content") {
    need_args(w, 2, 2, "content KIND");
    const std::string& kind = w[1];
    const ContentRegistry& reg = server_.content();
    // Each kind fills this list, which is sorted and printed at the end. An unknown kind fails
    // before anything is printed.
    std::vector<std::string> lines;
    // Without a type all registered items are listed. The placeholders air, ignore and unknown are
    // left out here and in the node list.
    auto items_of = [&](std::optional<ItemType> type) {
      for (const auto& n : reg.item_names()) {
        const ItemDef* d = reg.find_item(n);
        if (!d || n == "air" || n == "ignore" || n == "unknown") continue;
        if (!type || d->type == *type) lines.push_back(n);
      }
    };
    if (kind == "nodes") {
      for (const auto& n : reg.node_names())
        if (n != "air" && n != "ignore" && n != "unknown") lines.push_back(n);
    } else if (kind == "items") {
      items_of(std::nullopt);
    } else if (kind == "tools") {
      items_of(ItemType::Tool);
    } else if (kind == "craftitems") {
      items_of(ItemType::Craft);
    } else if (kind == "entities") {
      lines = reg.entity_names();
    } else if (kind == "aliases") {
      for (const auto& [a, t] : reg.aliases()) lines.push_back(a + " -> " + t);
    } else if (kind == "crafts") {
      // Indexed by the numeric value of the recipe type, so the order here must follow the
      // enumerators of CraftRecipe::Type; a new type needs a new entry or the lookup runs past the
      // end.
      static constexpr const char* kTypes[] = {"shaped", "shapeless", "toolrepair", "cooking",
                                               "fuel"};
      for (const auto& r : reg.crafts().recipes()) {
        std::string l = std::string(kTypes[int(r.type)]) + " " + r.output + " <-";
        if (r.type == CraftRecipe::Type::Shaped) {
          for (const auto& row : r.recipe) {
            std::vector<std::string> cells;
            // An empty cell is shown as "-" to keep the columns visible: the row a, empty, b is
            // printed as [a - b].
            for (const auto& c : row) cells.push_back(c.empty() ? "-" : c);
            l += " [" + join(cells, " ") + "]";
          }
        } else {
          for (const auto& i : r.items) l += " " + i;
        }
        if (r.type == CraftRecipe::Type::Cooking) l += " time=" + format_number(r.cooktime);
        if (r.type == CraftRecipe::Type::Fuel) l += " burntime=" + format_number(r.burntime);
        lines.push_back(l);
      }
    } else if (kind == "abms") {
      for (const auto& a : reg.abms())
        lines.push_back((a->label.empty() ? std::string("(unlabelled)") : a->label) + " [" +
                        join(a->nodenames, ",") + "] interval=" + format_number(a->interval) +
                        " chance=" + std::to_string(a->chance));
    } else if (kind == "lbms") {
      for (const auto& l : reg.lbms()) lines.push_back(l->name);
    } else if (kind == "commands") {
      for (const auto& [n, d] : server_.chat().all())
        lines.push_back(n + (d.privs.empty() ? "" : " (" + privs_to_string(d.privs) + ")"));
    } else if (kind == "privileges") {
      for (const auto& [n, d] : server_.privileges().all()) lines.push_back(n);
    } else if (kind == "biomes") {
      for (const auto& b : server_.mapgen().registered_biomes()) lines.push_back(b.name);
    } else if (kind == "ores") {
      for (const auto& o : server_.mapgen().registered_ores()) lines.push_back(o.ore);
    } else if (kind == "decorations") {
      for (const auto& d : server_.mapgen().registered_decorations())
        lines.push_back(d.name.empty() ? std::string("(unnamed)") : d.name);
    } else {
      fail("unknown content kind \"" + kind +
           "\" (nodes, items, tools, craftitems, entities, aliases, crafts, abms, lbms, "
           "commands, privileges, biomes, ores, decorations)");
    }
    // Sorting makes the answer independent of registration order. It compares whole lines, so
    // crafts are grouped by the type word they start with.
    std::sort(lines.begin(), lines.end());
    for (auto& l : lines) print(std::move(l));
  } else if (cmd == "setting") {
    if (w.size() < 2) fail("usage: setting KEY [VALUE]");
    // Only keys and values a settings file can hold: the world's configuration is written back.
    if (!Settings::is_valid_key(w[1]))
      fail("bad setting name \"" + w[1] +
           "\" (not empty; no blanks, '=', '#', '\"' or control characters)");
    if (w.size() > 2) {
      // The value may span several words, joined with single blanks. A quoted "" as the only value
      // word stores an empty string, whereas leaving the value out only reads the setting.
      const std::string value = rest_of(w, 2);
      std::string why;
      // Settings from the number table must also pass that table's check before they are stored;
      // for other keys only set() decides whether the value is acceptable.
      if (const NumberSetting* n = setting::find(w[1]);
          n && !Settings::is_valid_number(*n, value, &why))
        fail(why);
      try {
        server_.settings().set(w[1], value);
      } catch (const std::invalid_argument& e) {
        fail(e.what());
      }
    }
    print("setting " + w[1] + "=" + effective_setting(server_, w[1]));
  } else if (cmd == "save") {
    need_args(w, 1, 1, "save");
    if (!server_.save()) fail("save failed: " + escape_control_chars(server_.last_save_error()));
    print("saved");
  } else if (cmd == "shutdown") {
    need_args(w, 1, 1, "shutdown");
    // Only records the request; the console keeps running lines until its owner looks at
    // shutdown_requested() and stops.
    server_.request_shutdown();
    print("bye");
  } else {
    fail("unknown command \"" + cmd + "\"");
  }
}

// Expects run() to have checked that the player is connected and that an action word is present.
// The words still include "@NAME", so the first argument of an action is w[2].
void Console::run_player(const std::string& name, const Words& w) {
  ObjectRef p = server_.get_player_by_name(name);
  PlayerObject* po = p.player();
  // A connected player may still lack an object, and the actions below use `po` and `p` without
  // further checks.
  if (!po) fail("player " + name + " has no object");
  const std::string& act = w[1];
  if (act == "chat") {
    if (w.size() < 3) fail("usage: @NAME chat TEXT...");
    server_.handle_chat(name, rest_of(w, 2));
  } else if (act == "wield") {
    need_args(w, 3, 3, "@NAME wield SLOT");
    // Slot 1 is accepted even when the main list is empty or absent. The typed slot starts at 1
    // and the stored index at 0, so slot 3 sets index 2.
    int size = std::max(1, p.get_inventory()->get_size("main"));
    int slot = int(int_arg(w[2], "slot", 1, size));
    po->wield_index = slot - 1;
  } else if (act == "pos") {
    need_args(w, 3, 3, "@NAME pos X,Y,Z");
    p.set_pos(vec_arg(w[2]));
  } else if (act == "look") {
    need_args(w, 4, 4, "@NAME look YAW PITCH");
    double yaw = number_arg(w[2], "yaw"), pitch = number_arg(w[3], "pitch");
    if (pitch < -90 || pitch > 90) fail("the pitch lies between -90 and 90 degrees");
    // Whole turns are dropped before the conversion: a yaw of 450 becomes 90 degrees, about 1.571
    // radians. The sign is kept, so -450 becomes -90.
    p.set_look_horizontal(std::fmod(yaw, 360.0) * kPi / 180.0);
    p.set_look_vertical(pitch * kPi / 180.0);
  } else if (act == "controls") {
    need_args(w, 3, 3, "@NAME controls KEY,...|none");
    // Starts from a fresh set, so the line replaces all held keys: a key not named is released. It
    // is assigned only after the whole list has been read, so an unknown key leaves the player's
    // controls as they were.
    PlayerControls c;
    if (w[2] != "none") {
      for (const auto& k : split(w[2], ",")) {
        if (k == "up") c.up = true;
        else if (k == "down") c.down = true;
        else if (k == "left") c.left = true;
        else if (k == "right") c.right = true;
        else if (k == "jump") c.jump = true;
        else if (k == "aux1") c.aux1 = true;
        else if (k == "sneak") c.sneak = true;
        else if (k == "dig") c.dig = true;
        else if (k == "place") c.place = true;
        else if (k == "zoom") c.zoom = true;
        else fail("unknown control \"" + k + "\"");
      }
      // Opposite keys cancel out: "left,right" gives 0, "right" alone 1 and "left" alone -1.
      c.movement_x = (c.right ? 1 : 0) - (c.left ? 1 : 0);
      c.movement_y = (c.up ? 1 : 0) - (c.down ? 1 : 0);
    }
    po->controls = c;
  } else if (act == "dig") {
    need_args(w, 3, 3, "@NAME dig X,Y,Z");
    Pos pos = node_pos_arg(w[2]);
    need_reach(server_, p, pos);
    player_dig(server_, p, pos);
  } else if (act == "punch") {
    need_args(w, 3, 3, "@NAME punch X,Y,Z|ID");
    if (is_number_word(w[2])) {
      ObjectRef target = object_arg(server_, w[2]);
      need_reach(server_, p, target);
      player_punch_object(server_, p, target);
    } else {
      Pos pos = node_pos_arg(w[2]);
      need_reach(server_, p, pos);
      player_punch_node(server_, p, pos);
    }
  } else if (act == "place") {
    need_args(w, 4, 4, "@NAME place X,Y,Z FACE");
    Pos pos = node_pos_arg(w[2]);
    auto face = parse_face(w[3]);
    if (!face) fail("bad face \"" + w[3] + "\" (+x -x +y -y +z -z)");
    need_reach(server_, p, pos);
    player_rightclick_node(server_, p, pos, *face);
  } else if (act == "use") {
    // The number of words selects the target: none means pointing at nothing, one is an object ID,
    // two are a node and a face.
    if (w.size() == 2) {
      player_use(server_, p, PointedThing());
    } else if (w.size() == 3) {
      ObjectRef target = object_arg(server_, w[2]);
      need_reach(server_, p, target);
      player_use(server_, p, PointedThing::of_object(target.id()));
    } else if (w.size() == 4) {
      Pos pos = node_pos_arg(w[2]);
      auto face = parse_face(w[3]);
      if (!face) fail("bad face \"" + w[3] + "\" (+x -x +y -y +z -z)");
      need_reach(server_, p, pos);
      // The second position is the neighbour on the pointed face: 1,2,3 with +y points at 1,2,3
      // from 1,3,3.
      player_use(server_, p, PointedThing::node(pos, pos + face_dir(*face)));
    } else {
      fail("usage: @NAME use [X,Y,Z FACE | ID]");
    }
  } else if (act == "rightclick") {
    need_args(w, 3, 3, "@NAME rightclick ID");
    ObjectRef target = object_arg(server_, w[2]);
    need_reach(server_, p, target);
    player_rightclick_object(server_, p, target);
  } else if (act == "secondary") {
    need_args(w, 2, 2, "@NAME secondary");
    player_secondary_use(server_, p);
  } else if (act == "drop") {
    need_args(w, 2, 3, "@NAME drop [COUNT]");
    // Without a count 0 is passed, a value that cannot be typed, so player_drop() can tell "not
    // given" from a real count.
    int count = w.size() > 2 ? int(int_arg(w[2], "count", 1, 65535)) : 0;
    player_drop(server_, p, count);
  } else if (act == "move") {
    need_args(w, 8, 9, "@NAME move FROMLOC FROMLIST I TOLOC TOLIST J [COUNT]");
    InventoryMove m;
    auto from = location_arg(w[2]);
    auto to = location_arg(w[5]);
    m.from = from;
    m.to = to;
    m.from_list = w[3];
    m.to_list = w[6];
    // Typed slots start at 1 and indexes at 0, so the range 1 to 65536 becomes 0 to 65535. Whether
    // the list has that slot is not checked here.
    m.from_index = int(int_arg(w[4], "slot", 1, 65536)) - 1;
    m.to_index = int(int_arg(w[7], "slot", 1, 65536)) - 1;
    // As with drop, 0 stands for a count left out, since a typed count starts at 1.
    m.count = w.size() > 8 ? int(int_arg(w[8], "count", 1, 65535)) : 0;
    player_inventory_move(server_, p, m);
  } else if (act == "craft") {
    need_args(w, 2, 3, "@NAME craft [COUNT]");
    int times = w.size() > 2 ? int(int_arg(w[2], "count", 1, 65535)) : 1;
    player_craft(server_, p, times);
  } else if (act == "form") {
    need_args(w, 2, 2, "@NAME form");
    const OpenForm* f = server_.open_form(name);
    if (!f) {
      print("form none");
      return;
    }
    // An empty form name is printed as a pair of quotes, the same way it has to be typed in
    // "submit".
    print("form " + (f->formname.empty() ? std::string("\"\"") : f->formname));
    // The form text is one item: one line, its line breaks escaped.
    if (!f->text.empty()) print(f->text);
  } else if (act == "submit") {
    if (w.size() < 3) fail("usage: @NAME submit FORMNAME [FIELD=VALUE ...]");
    FormFields fields;
    for (size_t i = 3; i < w.size(); ++i) {
      // Splits at the first "=", so a=b=c gives the field a the value b=c, and a= gives it an
      // empty value. For a value with blanks the whole word must be quoted, as in "msg=hello
      // there", because a quote in mid-word does not group. A repeated field keeps its last value.
      size_t eq = w[i].find('=');
      if (eq == std::string::npos || eq == 0) fail("bad field \"" + w[i] + "\" (FIELD=VALUE)");
      fields[w[i].substr(0, eq)] = w[i].substr(eq + 1);
    }
    // Reached only after all fields have parsed, so one bad field means nothing is submitted.
    server_.receive_fields(name, w[2], fields);
  } else if (act == "events") {
    need_args(w, 2, 3, "@NAME events [KIND]");
    // Without a kind an empty string is passed as the filter.
    for (const auto& ev : server_.take_events(name, w.size() > 2 ? w[2] : "")) {
      std::string line = "event " + ev.kind;
      // Values are quoted where needed, so split_console_words() can tell a blank inside a value
      // from the one between fields; the quotes follow the "=" and do not start the word.
      for (const auto& [k, v] : ev.fields) line += " " + k + "=" + quote_console_word(v);
      print(line);
    }
  } else if (act == "hp") {
    need_args(w, 2, 3, "@NAME hp [N]");
    if (w.size() == 3) {
      int hp = int(int_arg(w[2], "health", 0, 65535));
      HpChangeReason reason;
      reason.type = "set_hp";
      p.set_hp(hp, reason);
    }
    // Read back after the change, so the answer shows the health the player really has, which may
    // differ from the number asked for.
    print("hp " + name + " " + std::to_string(p.get_hp()));
  } else if (act == "respawn") {
    need_args(w, 2, 2, "@NAME respawn");
    server_.respawn_player(name);
  } else {
    fail("unknown player action \"" + act + "\"");
  }
}

}  // namespace engine
