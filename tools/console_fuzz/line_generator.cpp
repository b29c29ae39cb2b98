/*
 * Generates the console lines of one fuzz script from a seed and a vocabulary of names. A caller
 * takes the lines of opening() first, then asks next() for one line at a time and hands each
 * answer to observe(), which collects object ids, form names, field names and joined players for
 * later lines to use. next() picks between chat, player actions and plain commands, whose
 * arguments come from small helpers mixing plausible values with hostile ones, and sometimes
 * damages the result. The draws share one random engine, so adding, removing or reordering a draw
 * changes the lines that follow it for the same seed.
 */
#include "tools/console_fuzz/line_generator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/server/console.h"

namespace console_fuzz {

namespace {

// Words at the edges of what the console reads: integer ends, float ends, not-numbers and
// near misses of the number syntax.
const std::vector<std::string> kHostileNumbers = {
    "0", "-0", "1", "-1", "2", "255", "256", "65535", "65536", "-65536", "2147483647",
    "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551616", "99999999999999999999999", "1e308",
    "-1e308", "1e309", "1e-308", "4.9e-324", "1e6", "1000001", "0.5", "-0.5", "1.", ".5", "1e",
    "e5", "--1", "+1", "0x10", "nan", "NaN", "-nan", "inf", "-inf", "infinity", "", " ", "1,2",
    "1 2", "١", "0.0000000001", "123456789012345678901234567890"};

// Coordinates at the map limits and at the integer ends.
std::vector<std::string> hostile_coordinates(int32_t limit) {
  // The sum is made in 64 bits because a limit of 2147483647 plus one does not fit in int32_t.
  const std::string l = std::to_string(limit), l1 = std::to_string(int64_t(limit) + 1);
  return {l,           "-" + l,       l1,          "-" + l1,        "2147483647", "-2147483648",
          "2147483648", "-2147483649", "1e308",     "-1e308",        "nan",        "inf",
          "-inf",       "0.5",         "-0.5",      "31000",         "-31000",     "1e9",
          "",           "x"};
}

// next() must let these through unchanged: read as numbers, each is at most 2, above 1e6 or not a
// number, so none falls in the range it rewrites. "1,5" reads as 1 there and "x" as 0.
const std::vector<std::string> kRefusedSteps = {"-1", "nan", "inf", "-inf", "1000001",
                                                "1e308", "1e309", "", "x", "-0.5", "1,5"};
const std::vector<std::string> kFaces = {"+x", "-x", "+y", "-y", "+z", "-z"};
const std::vector<std::string> kLists = {"main", "craft", "craftpreview", "craftresult", "src",
                                         "fuel", "dst", "hand", "armor", "bag1"};
const std::vector<std::string> kContentKinds = {
    "nodes", "items", "tools", "craftitems", "entities", "aliases", "crafts", "abms",
    "lbms", "commands", "privileges", "biomes", "ores", "decorations", "nothing"};
const std::vector<std::string> kSettingKeys = {
    "active_block_range", "creative_mode", "enable_damage", "enable_pvp", "item_entity_ttl",
    "liquid_loop_max", "liquid_update", "movement_gravity", "server_map_save_interval",
    "time_speed", "default_privs", "basic_privs", "static_spawnpoint", "fuzz_key"};
const std::vector<std::string> kControls = {"up", "down", "left", "right", "jump", "aux1",
                                            "sneak", "dig", "place", "zoom", "none", "bogus"};
const std::vector<std::string> kEventKinds = {"", "chat", "form", "sound", "hud", "move",
                                              "nothing"};

}  // namespace

LineGenerator::LineGenerator(Vocabulary vocabulary, uint64_t seed)
    : vocab_(std::move(vocabulary)), rng_(seed) {
  // Players and nodes are drawn from without a check for emptiness, so they need at least one
  // entry. Commands and privileges may stay empty, as the code that draws from them tests for
  // that.
  if (vocab_.players.empty()) vocab_.players = {"sam"};
  if (vocab_.nodes.empty()) vocab_.nodes = {"air"};
  // Has to follow the fallback for nodes, so that the copy holds at least one name.
  if (vocab_.items.empty()) vocab_.items = vocab_.nodes;
}

// Joins the first n players of the vocabulary, n being drawn from 1 to their number, so the first
// one is in every script. Each gets a position and three stacks. The names go into joined_ at
// once, without waiting for the console's answers, so a second call would enter them again.
std::vector<std::string> LineGenerator::opening() {
  std::vector<std::string> out;
  const size_t n = 1 + pick(vocab_.players.size());
  // Somewhere ordinary most of the time, sometimes right at the map's edge.
  if (chance(0.2)) {
    // Two nodes inside the limit, with the sign drawn for each axis, gives one of eight corners.
    // The offsets of coordinate() then fall on both sides of the edge: with a limit of 31000 the
    // centre is 30998 and whole coordinates run from 30992 to 31004.
    const int32_t l = vocab_.map_limit - 2;
    centre_[0] = chance(0.5) ? l : -l;
    centre_[1] = chance(0.5) ? l : -l;
    centre_[2] = chance(0.5) ? l : -l;
  }
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = vocab_.players[i];
    out.push_back("join " + name);
    joined_.push_back(name);
    // snprintf cuts the line if a name is too long for the buffer. Players stand side by side
    // along x, one node apart.
    char pos[96];
    std::snprintf(pos, sizeof pos, "@%s pos %d,%d,%d", name.c_str(), centre_[0] + int(i),
                  centre_[1], centre_[2]);
    out.push_back(pos);
    for (int k = 0; k < 3; ++k) out.push_back("give " + name + " " + one_of(vocab_.items) + " 20");
  }
  return out;
}

// Sorts each answer line by its prefix, the first match winning, and keeps what later lines can
// refer to. Ids and player names are kept once, while form and field names may repeat and so are
// drawn more often.
void LineGenerator::observe(const std::string& line, const std::vector<std::string>& answer) {
  (void)line;
  for (const std::string& a : answer) {
    if (a.rfind("object ", 0) == 0) {
      // The id starts after the 7 characters of "object " and ends at the next space or the end of
      // the line: "object 12 sam" gives "12".
      size_t end = a.find(' ', 7);
      std::string id = a.substr(7, end == std::string::npos ? std::string::npos : end - 7);
      if (std::find(object_ids_.begin(), object_ids_.end(), id) == object_ids_.end())
        object_ids_.push_back(id);
    } else if (a.rfind("form ", 0) == 0 && a != "form none") {
      form_names_.push_back(a.substr(5));
    } else if (a.find('[') != std::string::npos) {
      // Form text: names after '[' or ';' may be field names.
      for (size_t i = 0; i < a.size(); ++i) {
        // Layout numbers are collected along with real names: "field[1,2;3,1;name;Label]" yields
        // "1", "3", "name" and "Label".
        if (a[i] != '[' && a[i] != ';') continue;
        size_t j = i + 1;
        // The cast matters because isalnum is undefined for negative values, which bytes above 127
        // become where char is signed.
        while (j < a.size() && (std::isalnum(static_cast<unsigned char>(a[j])) || a[j] == '_'))
          ++j;
        if (j > i + 1) field_names_.push_back(a.substr(i + 1, j - i - 1));
      }
    } else if (a.rfind("joined ", 0) == 0) {
      // With no second space, find returns npos, and npos - 7 is still a count large enough to
      // take the rest of the line. No name is removed here after a leave, so players who have left
      // go on being used.
      std::string name = a.substr(7, a.find(' ', 7) - 7);
      if (std::find(joined_.begin(), joined_.end(), name) == joined_.end()) joined_.push_back(name);
    }
  }
  // The oldest entries go first. This bounds growth over time, not the exact size: a fixed number
  // is dropped once per call, so a list that one answer brings to 200 ids still has 168
  // afterwards.
  if (object_ids_.size() > 64) object_ids_.erase(object_ids_.begin(), object_ids_.begin() + 32);
  if (form_names_.size() > 16) form_names_.erase(form_names_.begin(), form_names_.begin() + 8);
  if (field_names_.size() > 64) field_names_.erase(field_names_.begin(), field_names_.begin() + 32);
}

// With admin joined, about 15% of lines are its chat, 51% player actions and 34% plain commands.
// Without admin the split is 60 to 40, and with nobody joined each line is a plain command.
std::string LineGenerator::next() {
  std::string line;
  const bool admin_on = std::find(joined_.begin(), joined_.end(), "admin") != joined_.end();
  // The administrator holds every privilege: its chat commands reach furthest.
  if (admin_on && chance(0.15))
    line = "@admin chat " + chat_text();
  else if (!joined_.empty() && chance(0.6))
    line = player_action(one_of(joined_));
  else
    line = command();
  // Mutation has to come before the step check below, since it can turn a short step into a long
  // one.
  if (chance(0.12)) line = mutate(std::move(line));
  // A mutation must not turn a step into a long one.
  if (line.rfind("step ", 0) == 0) {
    // The number starts after the 5 characters of "step ". Anything above 2 up to 1e6 is replaced,
    // so a mutated "step 65536" becomes "step 0.1". Larger values and "nan" fail the test and
    // stay, to be refused by the console.
    const double v = std::atof(line.c_str() + 5);
    if (v > 2 && v <= 1e6) line = "step 0.1";
  }
  return line;
}

// Each of the 17 forms is equally likely. Most arguments are well formed, with a share of text()
// or hostile numbers mixed in, so that lines get past the parser often enough to reach the code
// behind it.
std::string LineGenerator::command() {
  switch (pick(17)) {
    case 0: return "join " + (chance(0.7) ? one_of(vocab_.players) : text());
    case 1: return "leave " + (chance(0.8) ? player() : text());
    case 2:
      // Long accepted steps cost minutes by design (a tick per 0.09 s): only short ones, and
      // ones the console refuses.
      return "step " + (chance(0.8) ? small_number(1.5) : one_of(kRefusedSteps));
    case 3: return "node " + node_pos();
    case 4: {
      std::string l = "setnode " + node_pos() + " " + node_name();
      if (chance(0.4)) l += " " + (chance(0.5) ? number() : small_number(255));
      return l;
    }
    case 5: return "meta " + node_pos();
    case 6: return "timer " + node_pos();
    case 7: return "inv " + location() + (chance(0.5) ? " " + list_name() : "");
    case 8: return "give " + player() + " " + item_string();
    case 9:
      if (chance(0.3)) return "objects";
      return "objects " + vec_pos() + " " + (chance(0.5) ? number() : small_number(200));
    case 10: return "object " + object_id();
    case 11: return "time" + (chance(0.7) ? " " + (chance(0.5) ? small_number(1) : number()) : "");
    case 12: return "content " + one_of(kContentKinds);
    case 13: {
      std::string l = "setting " + (chance(0.9) ? one_of(kSettingKeys) : text());
      if (chance(0.7)) l += " " + (chance(0.5) ? number() : text());
      return l;
    }
    case 14: return "save";
    case 15: return chance(0.5) ? "# " + text() : "";
    // A line with no command word to rely on; it may also come out empty.
    default: return text();
  }
}

// Builds a line spoken for the named player, with one of 22 equally likely actions. One time in
// twenty the name after "@" is random text instead.
std::string LineGenerator::player_action(const std::string& name) {
  const std::string at = "@" + (chance(0.95) ? name : text());
  switch (pick(22)) {
    case 0: return at + " chat " + chat_text();
    case 1: return at + " wield " + (chance(0.6) ? small_number(32) : number());
    case 2: return at + " pos " + vec_pos();
    case 3: return at + " look " + number() + " " + (chance(0.5) ? small_number(90) : number());
    case 4: {
      // One to three controls joined by commas, such as "up,jump"; the same one may come twice.
      // The count is drawn once, before the loop.
      std::string keys;
      for (size_t i = 0, n = 1 + pick(3); i < n; ++i) keys += (i ? "," : "") + one_of(kControls);
      return at + " controls " + keys;
    }
    case 5: return at + " dig " + node_pos();
    case 6: return at + " punch " + (chance(0.5) ? node_pos() : object_id());
    case 7: return at + " place " + node_pos() + " " + face();
    case 8: {
      switch (pick(3)) {
        case 0: return at + " use";
        case 1: return at + " use " + object_id();
        default: return at + " use " + node_pos() + " " + face();
      }
    }
    case 9: return at + " rightclick " + object_id();
    case 10: return at + " secondary";
    case 11: return at + " drop" + (chance(0.6) ? " " + (chance(0.5) ? small_number(99) : number()) : "");
    case 12: {
      // Source location, list and slot, then the same three for the destination; the count at the
      // end is optional.
      std::string l = at + " move " + location() + " " + list_name() + " " +
                      (chance(0.7) ? small_number(40) : number()) + " " + location() + " " +
                      list_name() + " " + (chance(0.7) ? small_number(40) : number());
      if (chance(0.5)) l += " " + (chance(0.5) ? small_number(99) : number());
      return l;
    }
    case 13: return at + " craft" + (chance(0.5) ? " " + number() : "");
    case 14: return at + " form";
    case 15: {
      // Once form names have been seen, 70% of submissions use one of them, and the rest split
      // evenly between a node's form and random text.
      std::string formname = !form_names_.empty() && chance(0.7) ? one_of(form_names_)
                             : chance(0.5)                       ? "nodemeta:" + node_pos()
                                                                 : text();
      std::string l = at + " submit " + quoted(formname);
      for (size_t i = 0, n = pick(5); i < n; ++i) {
        std::string key = !field_names_.empty() && chance(0.7) ? one_of(field_names_)
                          : chance(0.5)                        ? "quit"
                                                               : text();
        std::string value = chance(0.5) ? number() : chance(0.5) ? node_pos() : text();
        // Key and value are quoted together, since either may hold spaces, quotes or backslashes.
        l += " " + quoted(key + "=" + value);
      }
      return l;
    }
    case 16: return at + " events" + (chance(0.3) ? " " + one_of(kEventKinds) : "");
    case 17: return at + " hp" + (chance(0.6) ? " " + (chance(0.5) ? small_number(20) : number()) : "");
    case 18: return at + " respawn";
    case 19: return at + " " + text();
    case 20: return at;
    // A bare command without arguments, which chat_text() produces less often.
    default: return at + " chat /" + (vocab_.commands.empty() ? "help" : one_of(vocab_.commands));
  }
}

// Applies one of six equally likely kinds of damage. The line may be empty on entry and may be
// empty on return.
std::string LineGenerator::mutate(std::string line) {
  switch (pick(6)) {
    case 0: {  // a word replaced by a hostile one
      size_t sp = line.rfind(' ');
      if (sp == std::string::npos) return line + " " + one_of(kHostileNumbers);
      // Replaces the last word only: "give sam stone 20" may become "give sam stone 1e309".
      return line.substr(0, sp + 1) + one_of(kHostileNumbers);
    }
    case 1:  // cut short
      // The length runs from 0 to the full size, so the line may vanish or stay whole. The + 1
      // also keeps the range from being zero for an empty line.
      return line.substr(0, pick(line.size() + 1));
    case 2: {  // a byte changed
      if (line.empty()) return line;
      line[pick(line.size())] = char(pick(256));
      return line;
    }
    case 3:  // a word repeated
      // Without a space the whole line counts as the word: "save" becomes "save save".
      return line + " " + line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
    case 4: {  // a quote or a backslash put in
      const char* bits[] = {"\"", "\\", "\\\"", "\"\"", "\t", "\r", "#"};
      // The number given to pick() must match the entries in bits.
      line.insert(pick(line.size() + 1), bits[pick(7)]);
      return line;
    }
    default:  // blown up
      return line + " " + std::string(1 + pick(5000), char('a' + pick(26)));
  }
}

std::string LineGenerator::number() {
  if (chance(0.6)) return one_of(kHostileNumbers);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  char buf[48];
  // 17 significant digits are enough to write a double without loss, so this form has long
  // fractions where the other has none.
  std::snprintf(buf, sizeof buf, chance(0.5) ? "%.0f" : "%.17g", d(rng_));
  return buf;
}

// A number from 0 to max, four times in five without decimals. These are rounded, not cut: with
// max 32 both "0" and "32" can appear, and the 1.5 used for steps stays below the 2 at which
// next() steps in.
std::string LineGenerator::small_number(double max) {
  std::uniform_real_distribution<double> d(0, max);
  char buf[48];
  std::snprintf(buf, sizeof buf, chance(0.8) ? "%.0f" : "%.3f", d(rng_));
  return buf;
}

// A value within 6 of near, or one time in five a hostile one, which ignores whole. As each axis
// draws separately, about half of all positions (0.8 cubed) have three ordinary coordinates.
std::string LineGenerator::coordinate(int32_t near, bool whole) {
  if (chance(0.2)) return one_of(hostile_coordinates(vocab_.map_limit));
  std::uniform_int_distribution<int> off(-6, 6);
  // Added in 64 bits so that a centre near the end of int32_t cannot overflow.
  int64_t v = int64_t(near) + off(rng_);
  if (whole || chance(0.5)) return std::to_string(v);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", double(v) + std::uniform_real_distribution<double>(-0.5, 0.5)(rng_));
  return buf;
}

std::string LineGenerator::node_pos() {
  std::string p = coordinate(centre_[0], true) + "," + coordinate(centre_[1], true) + "," +
                  coordinate(centre_[2], true);
  // Two near misses of the syntax: a position in brackets and one with a fourth component.
  if (chance(0.05)) return "(" + p + ")";
  if (chance(0.03)) return p + ",1";
  return p;
}

std::string LineGenerator::vec_pos() {
  return coordinate(centre_[0], false) + "," + coordinate(centre_[1], false) + "," +
         coordinate(centre_[2], false);
}

std::string LineGenerator::face() { return chance(0.93) ? one_of(kFaces) : text(); }

std::string LineGenerator::node_name() {
  if (chance(0.85)) return one_of(vocab_.nodes);
  // Rebuilt for each call because its last entry is fresh random text.
  const std::vector<std::string> odd = {"air", "ignore", "unknown", "nosuch:node", ":", "a:",
                                        ":b", "group:stone", text()};
  return one_of(odd);
}

// Name, then up to two numbers and a quoted text. Each part is drawn on its own, so when the first
// number is left out the second takes its place, giving a count as high as 65535.
std::string LineGenerator::item_string() {
  std::string s = chance(0.85) ? one_of(vocab_.items) : node_name();
  if (chance(0.7)) s += " " + (chance(0.5) ? small_number(99) : number());
  if (chance(0.3)) s += " " + (chance(0.5) ? small_number(65535) : number());
  if (chance(0.15)) s += " " + quoted(text());
  return s;
}

// Builds an inventory location. The parts after the prefix come from the other helpers, so they
// may themselves be malformed.
std::string LineGenerator::location() {
  switch (pick(6)) {
    case 0: return "current_player";
    case 1: return "player:" + player();
    case 2: return "nodemeta:" + node_pos();
    case 3: return "detached:" + (chance(0.5) ? "creative_" + player() : text());
    case 4: return "context";
    default: return text();
  }
}

std::string LineGenerator::list_name() { return chance(0.9) ? one_of(kLists) : text(); }

std::string LineGenerator::player() {
  if (!joined_.empty() && chance(0.85)) return one_of(joined_);
  return chance(0.5) ? one_of(vocab_.players) : text();
}

// Prefers ids the console has reported; the others are guesses, which may or may not name an
// object.
std::string LineGenerator::object_id() {
  if (!object_ids_.empty() && chance(0.7)) return one_of(object_ids_);
  return chance(0.5) ? small_number(30) : number();
}

// A slash command with up to four arguments, chosen without regard to what the command expects.
// Small whole numbers hold two of the ten cases, so they come up twice as often as the other
// kinds.
std::string LineGenerator::chat_text() {
  if (chance(0.3)) return text();
  std::string cmd = vocab_.commands.empty() ? "help" : one_of(vocab_.commands);
  std::string l = "/" + cmd;
  static const std::vector<std::string> kAxes = {"x", "y", "z", "?", "-x", "+y", "a"};
  for (size_t i = 0, n = pick(5); i < n; ++i) {
    switch (pick(10)) {
      case 0: l += " " + number(); break;
      case 1: l += " " + vec_pos(); break;
      case 2: l += " " + player(); break;
      case 3: l += " " + item_string(); break;
      case 4: l += " " + (vocab_.privileges.empty() ? "all" : one_of(vocab_.privileges)); break;
      case 5: l += " " + node_name(); break;
      case 6: l += " " + one_of(kAxes); break;
      case 7:
      case 8: l += " " + std::to_string(std::uniform_int_distribution<int>(-30, 30)(rng_)); break;
      default: l += " " + text(); break;
    }
  }
  return l;
}

std::string LineGenerator::text() {
  // Holds quoting and separator characters, control bytes and UTF-8 both whole and broken:
  // "\xc3\xa9" is a complete character, "\xe2\x80" the start of a three-byte one, and "\xff"
  // cannot occur in valid UTF-8.
  static constexpr std::string_view kPieces[] = {
      "a", "sam", "x", "\\", "\"", "\\\"", "\t", "\x01", "\x7f", "\xc3\xa9", "\xff", "\xe2\x80",
      "%s", "@1", "$(x)", "${text}", "[", "]", ";", ",", "=", "/", "..", "\n", ":", "0", "-"};
  std::string s;
  // Joins 0 to 7 pieces, so one text in eight is empty. std::size keeps the range right when
  // pieces are added.
  for (size_t i = 0, n = pick(8); i < n; ++i) s += kPieces[pick(std::size(kPieces))];
  return s;
}

std::string LineGenerator::quoted(const std::string& word) {
  return engine::quote_console_word(word);
}

}  // namespace console_fuzz
