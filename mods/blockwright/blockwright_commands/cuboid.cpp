// The region commands: grow, shrink, shift and stretch one side of the selection without
// touching the world, and //cubeapply, which selects a box around position 1 and runs
// another region command on it.

#include <limits>

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::AxisSign;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::CuboidResult;
using blockwright::ParseResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

CommandDef editing_command(std::string params, std::string description, int require_pos) {
  return command({"blockwright"}, std::move(params), std::move(description), require_pos);
}

bool is_word_char(char c) { return scan::is_lower(c) || c == '?'; }

// The cube of //cubeapply: sizes v[0..2] around the centre, kept in the 32-bit range.
std::pair<Pos, Pos> cube_around(Pos c, const Value& v) {
  Pos lo, hi;
  for (int i = 0; i < 3; ++i) {
    const int64_t s = v.at(size_t(i)).as_int();
    const int64_t centre = i == 0 ? c.x : i == 1 ? c.y : c.z;
    const int64_t a = centre - s / 2, b = centre + (s + 1) / 2 - 1;
    constexpr int64_t MIN = std::numeric_limits<int32_t>::min(),
                      MAX = std::numeric_limits<int32_t>::max();
    (i == 0 ? lo.x : i == 1 ? lo.y : lo.z) = int32_t(scan::clamp(a, MIN, MAX));
    (i == 0 ? hi.x : i == 1 ? hi.y : hi.z) = int32_t(scan::clamp(b, MIN, MAX));
  }
  return {lo, hi};
}

// The first place in the text where `try_at` matches; it answers the values read there.
template <class F>
auto search(const std::string& text, F&& try_at) -> decltype(try_at(size_t(0))) {
  for (size_t s = 0; s <= text.size(); ++s)
    if (auto r = try_at(s)) return r;
  return std::nullopt;
}

}  // namespace

void BlockwrightCommands::register_cuboid_commands() {
  auto bound = [this](int64_t v) { return scan::clamp(v, -max_extent(), max_extent()); };
  // Redraws the markers after a change of the corners, or answers a failure of the
  // arithmetic.
  auto finish = [this](const std::string& name, const CuboidResult& r) {
    clamp_selection(name);
    bw().marker_update(name);
    return r.ok;
  };
  // An absolute axis word, "?" or a relative direction to an axis and sign.
  auto direction = [this](const std::string& name,
                          const std::string& word) -> std::optional<AxisSign> {
    if (word == "x" || word == "y" || word == "z") return AxisSign{word, 1};
    if (word == "?") return bw().player_axis(name);
    return bw().translate_direction(name, word);
  };

  for (bool outset : {true, false}) {
    CommandDef d = editing_command(
        "[h/v] <amount>", outset ? "Outset the selected region." : "Inset the selected region.", 2);
    d.parse = [bound](const std::string& param) {
      // Letters (possibly none), optional white space and a signed number, anywhere.
      auto found = search(param, [&](size_t s) -> std::optional<std::pair<std::string, int64_t>> {
        Cursor c(param, s);
        std::string dir(c.run(scan::is_alpha));
        c.ws0();
        auto n = c.signed_number();
        if (!n) return std::nullopt;
        return std::make_pair(dir, *n);
      });
      if (!found) return refused();
      for (char ch : found->first)
        if (ch != 'h' && ch != 'v') return refused("Invalid direction.");
      return parsed(Value::list({found->first, bound(found->second)}));
    };
    d.func = [this, outset, finish](const std::string& name, const Value& v) {
      const std::string& dir = v.at(0).as_string();
      const int64_t amount = v.at(1).as_int();
      const int32_t by = int32_t(outset ? amount : -amount);
      CuboidResult r;
      if (dir.empty() || dir == "hv" || dir == "vh") {
        r = bw().cuboid_volumetric_expand(name, by);
      } else if (dir == "h") {
        const std::pair<const char*, int> sides[] = {{"x", 1}, {"x", -1}, {"z", 1}, {"z", -1}};
        for (auto [axis, sign] : sides)
          if (r.ok) r = bw().cuboid_linear_expand(name, axis, sign, by);
      } else if (dir == "v") {
        for (int sign : {1, -1})
          if (r.ok) r = bw().cuboid_linear_expand(name, "y", sign, by);
      } else {
        return answer(false, "Invalid number of arguments");
      }
      if (!finish(name, r)) return answer(false, r.error);
      return answer(true, std::string(outset ? "Region outset by " : "Region inset by ") +
                              std::to_string(amount) + " blocks");
    };
    bw().register_command(outset ? "outset" : "inset", std::move(d));
  }

  CommandDef shift = editing_command("x/y/z/?/up/down/left/right/front/back [+/-]<amount>",
                                    "Shifts the selection area without moving its contents", 2);
  shift.parse = [bound](const std::string& param) {
    auto found = search(param, [&](size_t s) -> std::optional<std::pair<std::string, int64_t>> {
      Cursor c(param, s);
      std::string word(c.run(is_word_char));
      if (word.empty()) return std::nullopt;
      c.ws0();
      auto n = c.signed_number();
      if (!n) return std::nullopt;
      return std::make_pair(word, *n);
    });
    if (!found) return refused();
    return parsed(Value::list({found->first, bound(found->second)}));
  };
  shift.func = [this, direction, finish](const std::string& name, const Value& v) {
    const int64_t amount = v.at(1).as_int();
    auto dir = direction(name, v.at(0).as_string());
    if (!dir) return answer(false, "Invalid if looking straight up or down");
    CuboidResult r = bw().cuboid_shift(name, dir->axis, int32_t(amount * dir->sign));
    if (!finish(name, r)) return answer(false, r.error);
    return answer(true, "Region shifted by " + std::to_string(amount) + " nodes");
  };
  bw().register_command("shift", std::move(shift));

  for (bool expand : {true, false}) {
    CommandDef d =
        editing_command("[+/-]x/y/z/?/up/down/left/right/front/back <amount> [reverse amount]",
                       expand ? "Expands the selection in the selected absolute or relative axis"
                              : "Contracts the selection in the selected absolute or relative axis",
                       2);
    d.parse = [bound](const std::string& param) {
      struct Found {
        std::string sign, word;
        int64_t amount, reverse;
      };
      auto found = search(param, [&](size_t s) -> std::optional<Found> {
        Cursor c(param, s);
        Found f;
        if (c.peek() == '+' || c.peek() == '-') {
          f.sign = std::string(1, c.peek());
          ++c.i;
        }
        f.word = std::string(c.run(is_word_char));
        if (f.word.empty()) return std::nullopt;
        c.ws0();
        auto amount = c.unsigned_number();
        if (!amount) return std::nullopt;
        f.amount = *amount;
        c.ws0();
        f.reverse = c.unsigned_number().value_or(0);
        return f;
      });
      if (!found) return refused();
      return parsed(
          Value::list({found->sign, found->word, bound(found->amount), bound(found->reverse)}));
    };
    d.func = [this, expand, direction, finish](const std::string& name, const Value& v) {
      auto dir = direction(name, v.at(1).as_string());
      if (!dir) return answer(false, "Invalid if looking straight up or down");
      int sign = dir->sign;
      if (v.at(0).as_string() == "-") sign = -sign;
      const int64_t amount = v.at(2).as_int(), reverse = v.at(3).as_int();
      const int32_t by = int32_t(expand ? amount : -amount);
      const int32_t back = int32_t(expand ? reverse : -reverse);
      CuboidResult r = bw().cuboid_linear_expand(name, dir->axis, sign, by);
      if (r.ok) r = bw().cuboid_linear_expand(name, dir->axis, -sign, back);
      if (!finish(name, r)) return answer(false, r.error);
      return answer(true, std::string(expand ? "Region expanded by " : "Region contracted by ") +
                              std::to_string(amount + reverse) + " nodes");
    };
    bw().register_command(expand ? "expand" : "contract", std::move(d));
  }

  CommandDef cubeapply = editing_command(
      "<size>/(<sizex> <sizey> <sizez>) <command> [parameters]",
      "Select a cube with side length <size> around position 1 and run <command> on region", 1);
  cubeapply.parse = [this, bound](const std::string& param) {
    // Three sizes or one, then a command name and the rest as its parameters.
    auto read = [&](int sizes)
        -> std::optional<std::pair<std::vector<int64_t>, std::pair<std::string, std::string>>> {
      Cursor c(param);
      std::vector<int64_t> out;
      for (int i = 0; i < sizes; ++i) {
        auto n = c.unsigned_number();
        if (!n || !c.ws1()) return std::nullopt;
        out.push_back(*n);
      }
      std::string cmd(c.run([](char ch) { return !scan::is_space(ch); }));
      if (cmd.empty()) return std::nullopt;
      c.ws0();
      return std::make_pair(out, std::make_pair(cmd, std::string(param.substr(c.i))));
    };
    auto r = read(3);
    if (!r) {
      r = read(1);
      if (!r) return refused();
      r->first = {r->first[0], r->first[0], r->first[0]};
    }
    for (int64_t s : r->first)
      if (s < 1) return refused();
    const std::string& cmd = r->second.first;
    auto it = bw().registered_commands.find(cmd);
    if (it == bw().registered_commands.end() || it->second->require_pos != 2)
      return refused("invalid usage: //" + cmd + " cannot be used with cubeapply");
    ParseResult target = it->second->parse(r->second.second);
    if (!target.ok) return refused(target.error);
    return parsed(Value::list(
        {bound(r->first[0]), bound(r->first[1]), bound(r->first[2]), cmd, target.values}));
  };
  cubeapply.nodes_needed = [](const std::string&, const Value& v) {
    int64_t n = 1;
    for (size_t i = 0; i < 3; ++i)
      if (__builtin_mul_overflow(n, v.at(i).as_int(), &n))
        return std::numeric_limits<int64_t>::max();
    return n;
  };
  // A target that reads its region at once reads the cube (as the selection clamps it).
  cubeapply.nodes_loaded = [this](const std::string& name, const Value& v) -> int64_t {
    auto it = bw().registered_commands.find(v.at(3).as_string());
    if (it == bw().registered_commands.end() || !it->second->nodes_loaded) return 0;
    auto [lo, hi] = cube_around(bw().pos1.at(name), v);
    engine::Box area = engine::VoxelManip::area_for(inside_map(lo), inside_map(hi));
    return blockwright::Blockwright::volume(area.min, area.max);
  };
  cubeapply.func = [this](const std::string& name, const Value& v) {
    auto it = bw().registered_commands.find(v.at(3).as_string());
    if (it == bw().registered_commands.end()) return CommandResult{};
    std::shared_ptr<CommandDef> target = it->second;
    auto missing = server().check_player_privs(name, target->privs);
    if (!missing.empty()) {
      bw().player_notify(name, "Missing privileges: " + engine::join(missing, ", "));
      return CommandResult{};
    }
    auto [lo, hi] = cube_around(bw().pos1.at(name), v);
    bw().pos1[name] = lo;
    bw().pos2[name] = hi;
    clamp_selection(name);
    bw().marker_update(name);
    return target->func(name, v.at(4));
  };
  bw().register_command("cubeapply", std::move(cubeapply));
}

}  // namespace blockwright_commands
