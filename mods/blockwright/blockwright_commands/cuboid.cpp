// The region commands: grow, shrink, shift and stretch one side of the selection without
// touching the world, and //cubeapply, which selects a box around position 1 and runs
// another region command on it.

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/params.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::AxisSign;
using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::CuboidResult;
using blockwright::ParseResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

// Asks for the blockwright privilege alone. Unlike region_command it sets neither nodes_needed nor
// nodes_loaded, because moving corners reads no part of the map; a command that does, such as
// cubeapply, has to add them itself.
CommandDef editing_command(std::string params, std::string description, int require_pos) {
  return command({"blockwright"}, std::move(params), std::move(description), require_pos);
}

// Capital letters are not word characters, so "X 5" does not name an axis; "?" is one because it
// stands for the player's facing.
bool is_word_char(char c) { return scan::is_lower(c) || c == '?'; }

// The cube of //cubeapply: sizes v[0..2] around the centre, kept in the 32-bit range.
std::pair<Pos, Pos> cube_around(Pos c, const Value& v) {
  Pos lo, hi;
  for (int i = 0; i < 3; ++i) {
    const int64_t s = v.at(size_t(i)).as_int();
    const int64_t centre = i == 0 ? c.x : i == 1 ? c.y : c.z;
    // Both ends are included. Around 10, size 5 gives 8 to 12. An even size has no middle node and
    // takes the extra one on the low side: size 4 gives 8 to 11. The sums are done in 64 bits and
    // clamped before narrowing, so a centre near the edge of the range cannot wrap.
    const int64_t a = centre - s / 2, b = centre + (s + 1) / 2 - 1;
    constexpr int64_t MIN = std::numeric_limits<int32_t>::min(),
                      MAX = std::numeric_limits<int32_t>::max();
    (i == 0 ? lo.x : i == 1 ? lo.y : lo.z) = int32_t(scan::clamp(a, MIN, MAX));
    (i == 0 ? hi.x : i == 1 ? hi.y : hi.z) = int32_t(scan::clamp(b, MIN, MAX));
  }
  return {lo, hi};
}

// The first place in the text where `try_at` matches; it answers the values read there. A
// try that fails from `s` fails the same way from every place up to `resume(s)` (the runs
// it reads greedily end where they end), so those are not tried.
template <class F, class R>
auto search(const std::string& text, F&& try_at, R&& resume) -> decltype(try_at(size_t(0))) {
  // `s` also takes the value text.size(), so `try_at` must cope with an empty rest. The max with s
  // + 1 guarantees progress when `resume` returns `s` itself, and jumping over whole runs keeps a
  // long word from being read again from each of its letters.
  for (size_t s = 0; s <= text.size(); s = std::max(s + 1, resume(s)))
    if (auto r = try_at(s)) return r;
  return std::nullopt;
}

// Where the run of `pred` characters from `s` ends.
template <class Pred>
size_t run_end(const std::string& text, size_t s, Pred pred) {
  while (s < text.size() && pred(text[s])) ++s;
  return s;
}

// Redraws the markers after a change of the corners; false when the arithmetic failed.
bool finish(BlockwrightCommands& c, const std::string& name, const CuboidResult& r) {
  // The order matters: the corners are clamped first so that the markers are drawn where the
  // selection really ends. This also runs after a failure, because a command made of several steps
  // may have moved some sides before one failed.
  c.clamp_selection(name);
  c.bw().marker_update(name);
  return r.ok;
}

// An absolute axis word, "?" or a relative direction to an axis and sign.
std::optional<AxisSign> direction(BlockwrightCommands& c, const std::string& name,
                                  const std::string& word) {
  // A plain axis letter always means the positive direction; callers apply a minus sign from the
  // input themselves.
  if (word == "x" || word == "y" || word == "z") return AxisSign{word, 1};
  if (word == "?") return c.bw().player_axis(name);
  // The result may be empty, and the callers turn that into their answer about looking straight up
  // or down.
  return c.bw().translate_direction(name, word);
}

// "[h/v] <amount>": letters (possibly none), optional white space and a signed number,
// anywhere.
ParseResult parse_outset(BlockwrightCommands& c, const std::string& param) {
  auto found = search(
      param,
      [&](size_t s) -> std::optional<std::pair<std::string, int64_t>> {
        // "h 5" gives "h" and 5, and a bare "5" gives an empty word and 5. A failed try resumes
        // after the letters and the white space following them, since starting inside either would
        // meet the same non-number.
        Cursor cur(param, s);
        std::string dir(cur.run(scan::is_alpha));
        cur.ws0();
        auto n = cur.signed_number();
        if (!n) return std::nullopt;
        return std::make_pair(dir, *n);
      },
      [&](size_t s) { return run_end(param, run_end(param, s, scan::is_alpha), scan::is_space); });
  // Without a number the refusal carries no text. With one, each letter must be h or v: "hx 3" is
  // refused here, while "hh 3" passes and is turned down later in outset_by.
  if (!found) return refused();
  for (char ch : found->first)
    if (ch != 'h' && ch != 'v') return refused("Invalid direction.");
  return parsed(Value::list({found->first, bounded(c, found->second)}));
}

CommandResult outset_by(BlockwrightCommands& c, const std::string& name, const Value& v,
                        bool outset) {
  const std::string& dir = v.at(0).as_string();
  const int64_t amount = v.at(1).as_int();
  // Inset is outset with the sign turned: "inset 3" moves the sides by -3. The typed amount may
  // itself be negative, so "outset -2" shrinks the selection.
  const int32_t by = int32_t(outset ? amount : -amount);
  Blockwright& bw = c.bw();
  // The loops below test r.ok before their first step, so they rely on a new CuboidResult counting
  // as ok.
  CuboidResult r;
  if (dir.empty() || dir == "hv" || dir == "vh") {
    r = bw.cuboid_volumetric_expand(name, by);
  } else if (dir == "h") {
    // The four horizontal sides are moved one at a time and the first failure stops the rest.
    // Sides already moved stay moved, which is why `finish` redraws in either case.
    const std::pair<const char*, int> sides[] = {{"x", 1}, {"x", -1}, {"z", 1}, {"z", -1}};
    for (auto [axis, sign] : sides)
      if (r.ok) r = bw.cuboid_linear_expand(name, axis, sign, by);
  } else if (dir == "v") {
    for (int sign : {1, -1})
      if (r.ok) r = bw.cuboid_linear_expand(name, "y", sign, by);
  } else {
    // Returns before `finish`, as no corner has been changed on this path.
    return answer(false, "Invalid number of arguments");
  }
  if (!finish(c, name, r)) return answer(false, r.error);
  return answer(true, std::string(outset ? "Region outset by " : "Region inset by ") +
                          std::to_string(amount) + " blocks");
}

CommandDef outset_command(BlockwrightCommands& c, bool outset) {
  CommandDef d = editing_command(
      "[h/v] <amount>", outset ? "Outset the selected region." : "Inset the selected region.", 2);
  d.parse = [&c](const std::string& param) { return parse_outset(c, param); };
  d.func = [&c, outset](const std::string& name, const Value& v) {
    return outset_by(c, name, v, outset);
  };
  return d;
}

ParseResult parse_shift(BlockwrightCommands& c, const std::string& param) {
  auto found = search(
      param,
      [&](size_t s) -> std::optional<std::pair<std::string, int64_t>> {
        // At least one word character is needed, and the space before the number is optional: "x5"
        // and "left -3" both match. In "go left 3" the try at "go" fails on the letter after it,
        // the search resumes behind "go", and "left" with 3 is found.
        Cursor cur(param, s);
        std::string word(cur.run(is_word_char));
        if (word.empty()) return std::nullopt;
        cur.ws0();
        auto n = cur.signed_number();
        if (!n) return std::nullopt;
        return std::make_pair(word, *n);
      },
      [&](size_t s) { return run_end(param, s, is_word_char); });
  if (!found) return refused();
  return parsed(Value::list({found->first, bounded(c, found->second)}));
}

CommandDef shift_command(BlockwrightCommands& c) {
  CommandDef d = editing_command("x/y/z/?/up/down/left/right/front/back [+/-]<amount>",
                                 "Shifts the selection area without moving its contents", 2);
  d.parse = [&c](const std::string& param) { return parse_shift(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    const int64_t amount = v.at(1).as_int();
    auto dir = direction(c, name, v.at(0).as_string());
    if (!dir) return answer(false, "Invalid if looking straight up or down");
    // The sign of the direction and that of the amount are multiplied: with a direction of sign
    // -1, an amount of 3 shifts by -3 along the axis. The answer below reports the amount as
    // typed.
    CuboidResult r = c.bw().cuboid_shift(name, dir->axis, int32_t(amount * dir->sign));
    if (!finish(c, name, r)) return answer(false, r.error);
    return answer(true, "Region shifted by " + std::to_string(amount) + " nodes");
  };
  return d;
}

// "[+/-]<word> <amount> [reverse amount]", anywhere.
ParseResult parse_expand(BlockwrightCommands& c, const std::string& param) {
  struct Found {
    std::string sign, word;
    int64_t amount, reverse;
  };
  auto is_sign = [](char ch) { return ch == '+' || ch == '-'; };
  auto found = search(
      param,
      [&](size_t s) -> std::optional<Found> {
        Cursor cur(param, s);
        Found f;
        // The sign is optional and is kept apart from the number, because it reverses the
        // direction and not the amount. The amounts themselves are read without a sign.
        if (is_sign(cur.peek())) {
          f.sign = std::string(1, cur.peek());
          ++cur.i;
        }
        f.word = std::string(cur.run(is_word_char));
        if (f.word.empty()) return std::nullopt;
        cur.ws0();
        auto amount = cur.unsigned_number();
        if (!amount) return std::nullopt;
        f.amount = *amount;
        cur.ws0();
        // The second number may be missing and then counts as 0, so "x 5" moves only one side.
        f.reverse = cur.unsigned_number().value_or(0);
        return f;
      },
      [&](size_t s) {
        // A leading sign is skipped together with the word behind it, since starting from the word
        // alone would fail at the same place.
        const size_t word = s < param.size() && is_sign(param[s]) ? s + 1 : s;
        return run_end(param, word, is_word_char);
      });
  if (!found) return refused();
  return parsed(Value::list({found->sign, found->word, bounded(c, found->amount),
                             bounded(c, found->reverse)}));
}

CommandDef expand_command(BlockwrightCommands& c, bool expand) {
  CommandDef d =
      editing_command("[+/-]x/y/z/?/up/down/left/right/front/back <amount> [reverse amount]",
                      expand ? "Expands the selection in the selected absolute or relative axis"
                             : "Contracts the selection in the selected absolute or relative axis",
                      2);
  d.parse = [&c](const std::string& param) { return parse_expand(c, param); };
  d.func = [&c, expand](const std::string& name, const Value& v) {
    auto dir = direction(c, name, v.at(1).as_string());
    if (!dir) return answer(false, "Invalid if looking straight up or down");
    int sign = dir->sign;
    // For "-x 5 2" the sign becomes -1, so expand calls the core with x, -1, 5 and then with x,
    // +1, 2. Contract makes the same two calls with -5 and -2.
    if (v.at(0).as_string() == "-") sign = -sign;
    const int64_t amount = v.at(2).as_int(), reverse = v.at(3).as_int();
    const int32_t by = int32_t(expand ? amount : -amount);
    const int32_t back = int32_t(expand ? reverse : -reverse);
    CuboidResult r = c.bw().cuboid_linear_expand(name, dir->axis, sign, by);
    // The opposite side is moved only when the first move succeeded, and with 0 when no reverse
    // amount was given.
    if (r.ok) r = c.bw().cuboid_linear_expand(name, dir->axis, -sign, back);
    if (!finish(c, name, r)) return answer(false, r.error);
    return answer(true, std::string(expand ? "Region expanded by " : "Region contracted by ") +
                            std::to_string(amount + reverse) + " nodes");
  };
  return d;
}

// "<size>/(<sizex> <sizey> <sizez>) <command> [parameters]": the sizes, the command's name
// and its parameters as the rest.
struct CubeRequest {
  std::vector<int64_t> sizes;
  std::string command, params;
};

// Reads from the very start of the text, unlike the parsers above that search for a match. `sizes`
// is how many leading numbers are demanded, each followed by white space, so "5set" is not
// accepted.
std::optional<CubeRequest> read_cube_request(const std::string& param, int sizes) {
  Cursor cur(param);
  CubeRequest r;
  for (int i = 0; i < sizes; ++i) {
    auto n = cur.unsigned_number();
    if (!n || !cur.ws1()) return std::nullopt;
    r.sizes.push_back(*n);
  }
  r.command = std::string(cur.run([](char ch) { return !scan::is_space(ch); }));
  if (r.command.empty()) return std::nullopt;
  cur.ws0();
  // The rest is kept as typed, inner spaces included, because the target command parses it by its
  // own rules.
  r.params = param.substr(cur.i);
  return r;
}

ParseResult parse_cubeapply(BlockwrightCommands& c, const std::string& param) {
  // Three sizes are tried first, since the one-size form would read "3 4 5 set stone" as size 3
  // and a command named "4". For "5 set stone" the first reading stops at "set" and the second
  // gives 5, 5, 5.
  auto r = read_cube_request(param, 3);
  if (!r) {
    r = read_cube_request(param, 1);
    if (!r) return refused();
    r->sizes = {r->sizes[0], r->sizes[0], r->sizes[0]};
  }
  for (int64_t s : r->sizes)
    if (s < 1) return refused();
  // The target must be registered and work on both corners. As cubeapply itself needs only
  // position 1, this also keeps it from being applied to itself.
  auto it = c.bw().registered_commands.find(r->command);
  if (it == c.bw().registered_commands.end() || it->second->require_pos != 2)
    return refused("invalid usage: //" + r->command + " cannot be used with cubeapply");
  // The target's parameters are parsed now, so a mistake in them is reported before the selection
  // changes. The resulting list holds the sizes at 0 to 2, the command's name at 3 and the
  // target's own values at 4.
  ParseResult target = it->second->parse(r->params);
  if (!target.ok) return refused(target.error);
  return parsed(Value::list({bounded(c, r->sizes[0]), bounded(c, r->sizes[1]),
                             bounded(c, r->sizes[2]), r->command, target.values}));
}

// The target's definition, or nothing when it is gone.
std::shared_ptr<CommandDef> cube_target(BlockwrightCommands& c, const Value& v) {
  // The parsed values hold only the name, so the definition is looked up at each use. The shared
  // pointer keeps it alive for the caller even if the table entry is replaced meanwhile.
  auto it = c.bw().registered_commands.find(v.at(3).as_string());
  if (it == c.bw().registered_commands.end()) return nullptr;
  return it->second;
}

CommandResult cubeapply(BlockwrightCommands& c, const std::string& name, const Value& v) {
  std::shared_ptr<CommandDef> target = cube_target(c, v);
  if (!target) return CommandResult{};
  // cubeapply's own definition asks just for the blockwright privilege, so those of the target are
  // checked here, before the selection is touched.
  auto missing = c.server().check_player_privs(name, target->privs);
  if (!missing.empty()) {
    c.bw().player_notify(name, "Missing privileges: " + engine::join(missing, ", "));
    return CommandResult{};
  }
  // Position 1 is the centre on entry and the low corner afterwards. With x = 10 and size 5 it
  // becomes 8, so repeating the command centres the next cube on 8. at() throws when there is no
  // position 1, which require_pos 1 is there to prevent.
  auto [lo, hi] = cube_around(c.bw().pos1.at(name), v);
  c.bw().pos1[name] = lo;
  c.bw().pos2[name] = hi;
  // The corners are clamped before the target runs, so it works on the same region that the
  // markers show.
  c.clamp_selection(name);
  c.bw().marker_update(name);
  // The function is called directly, so the target's own nodes_needed and nodes_loaded are not
  // consulted here; cubeapply's definition answers for both.
  return target->func(name, v.at(4));
}

CommandDef cubeapply_command(BlockwrightCommands& c) {
  CommandDef d = editing_command(
      "<size>/(<sizex> <sizey> <sizez>) <command> [parameters]",
      "Select a cube with side length <size> around position 1 and run <command> on region", 1);
  d.parse = [&c](const std::string& param) { return parse_cubeapply(c, param); };
  // The volume comes from the requested sizes alone, 5, 5, 5 giving 125, and saturates where a
  // product would overflow 64 bits.
  d.nodes_needed = [](const std::string&, const Value& v) {
    return sat_mul(sat_mul(v.at(0).as_int(), v.at(1).as_int()), v.at(2).as_int());
  };
  // A target that reads its region at once reads the cube (as the selection clamps it).
  d.nodes_loaded = [&c](const std::string& name, const Value& v) -> int64_t {
    std::shared_ptr<CommandDef> target = cube_target(c, v);
    // Zero means that nothing is read at once, as for a target without a nodes_loaded function.
    if (!target || !target->nodes_loaded) return 0;
    auto [lo, hi] = cube_around(c.bw().pos1.at(name), v);
    // This runs before the selection is changed, so the cube is worked out again from position 1
    // with the same cube_around. The volume counted is that of the area area_for returns, not of
    // the bare cube.
    engine::Box area = engine::VoxelManip::area_for(c.inside_map(lo), c.inside_map(hi));
    return Blockwright::volume(area.min, area.max);
  };
  d.func = [&c](const std::string& name, const Value& v) { return cubeapply(c, name, v); };
  return d;
}

}  // namespace

void BlockwrightCommands::register_cuboid_commands() {
  bw().register_command("outset", outset_command(*this, true));
  bw().register_command("inset", outset_command(*this, false));
  bw().register_command("shift", shift_command(*this));
  bw().register_command("expand", expand_command(*this, true));
  bw().register_command("contract", expand_command(*this, false));
  // Targets are looked up when a command line is parsed, so commands registered after this one can
  // be used with cubeapply too.
  bw().register_command("cubeapply", cubeapply_command(*this));
}

}  // namespace blockwright_commands
