// Copy and transform: copying, moving and stacking the selection, stretching, transposing,
// flipping, rotating and orienting it. Where the region's extent changes, the selection
// follows it.

#include <cstdlib>
#include <limits>

#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/params.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::ParseResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

// A command on the selection, counted for the gate by `factor` times its volume.
CommandDef counted_by(BlockwrightCommands& c, std::string params, std::string description,
                      int64_t (*factor)(const Value&)) {
  // Starts from the plain selection command and replaces only its node count; the caller still has
  // to set parse and func. `c` is kept by reference here and in the commands below, so it must
  // outlive them.
  CommandDef d = region_command(c, std::move(params), std::move(description));
  // Runs on the parsed values, before func. The product saturates instead of overflowing, so a
  // huge request can't wrap round to a small count: 2 nodes with factor 3 count as 6.
  d.nodes_needed = [&c, factor](const std::string& name, const Value& v) {
    return sat_mul(c.check_region(name), factor(v));
  };
  return d;
}

// Stores the corners an operation answers and redraws the markers.
void take_region(BlockwrightCommands& c, const std::string& name,
                 const blockwright::RegionResult& r) {
  // Both corners are stored before the redraw, because marker_update gets only the name and has to
  // find them in the maps. Needed after any operation that can change the region's extent.
  c.bw().pos1[name] = r.pos1;
  c.bw().pos2[name] = r.pos2;
  c.bw().marker_update(name);
}

// Copying and moving involve the source and the target, so 10 selected nodes count as 20, whatever
// the distance.
int64_t twice(const Value&) { return 2; }

CommandDef copy_command(BlockwrightCommands& c) {
  CommandDef d = counted_by(
      c, "x/y/z/? <amount>",
      "Copy the current Blockwright region along the given axis by <amount> nodes", twice);
  // Leaves the axis at index 0 and the amount at index 1, the layout that func, abs_amount and the
  // move and stack commands rely on.
  d.parse = [&c](const std::string& param) { return axis_amount(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    // "?" is resolved here and not in parse, so the look at the time of execution decides. It can
    // also turn the sign: looking towards -x, "? 3" becomes x and -3.
    auto [axis, amount] = facing(c, name, v.at(0).as_string(), v.at(1).as_int());
    const int64_t n =
        c.bw().copy(c.bw().pos1.at(name), c.bw().pos2.at(name), axis, int32_t(amount));
    return notify_count(c, name, n, " nodes copied");
  };
  return d;
}

CommandDef move_command(BlockwrightCommands& c) {
  CommandDef d = counted_by(
      c, "x/y/z/? <amount>",
      "Move the current Blockwright region along the given axis by <amount> nodes", twice);
  d.parse = [&c](const std::string& param) { return axis_amount(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    auto [axis, amount] = facing(c, name, v.at(0).as_string(), v.at(1).as_int());
    // References into the maps, so that the shift below changes the stored selection itself.
    Pos& p1 = c.bw().pos1.at(name);
    Pos& p2 = c.bw().pos2.at(name);
    // Has to come before the shift, since it needs the corners where the content still is.
    const int64_t n = c.bw().move(p1, p2, axis, int32_t(amount));
    // The selection follows the moved content.
    for (Pos* p : {&p1, &p2}) {
      // Picks the one coordinate that moves; the other two stay. This `v` hides the parsed values,
      // which are no longer needed at this point.
      int32_t& v = axis == "x" ? p->x : axis == "y" ? p->y : p->z;
      // Added in 64 bits and then clamped, because a corner near the end of the 32-bit range would
      // otherwise overflow: 2147483647 plus 5 stays 2147483647.
      v = int32_t(scan::clamp(int64_t(v) + int32_t(amount), std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()));
    }
    // Comes before the redraw, so that the markers show the corners as they are finally stored.
    c.clamp_selection(name);
    c.bw().marker_update(name);
    return notify_count(c, name, n, " nodes moved");
  };
  return d;
}

// A negative count stacks in the opposite direction but costs the same, so -3 counts as 3 and a
// count of 0 needs no nodes.
int64_t abs_amount(const Value& v) { return std::abs(v.at(1).as_int()); }

CommandDef stack_command(BlockwrightCommands& c) {
  CommandDef d = counted_by(
      c, "x/y/z/? <count>",
      "Stack the current Blockwright region along the given axis <count> times", abs_amount);
  d.parse = [&c](const std::string& param) { return axis_amount(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    auto [axis, count] = facing(c, name, v.at(0).as_string(), v.at(1).as_int());
    // Worked out before stacking starts, because the callback may run some server steps later,
    // when the selection may have changed. The count is widened before abs, since the lowest
    // 32-bit number has no positive counterpart in 32 bits.
    const int64_t total = sat_mul(c.check_region(name), std::abs(int64_t(int32_t(count))));
    // The callback holds its own copies of the name and the total; the parameters of func may be
    // gone when it runs. It is also called for a count of 0.
    c.bw().stack(c.bw().pos1.at(name), c.bw().pos2.at(name), axis, int32_t(count),
                 [&c, name, total] {
                   c.bw().player_notify(name, std::to_string(total) + " nodes stacked");
                 });
    // Empty on purpose: the message comes from the callback, once the last copy is done.
    return CommandResult{};
  };
  return d;
}

// The increments of //stack2: the first three signed numbers separated by single blanks.
// A failed try from inside a digit run fails the same way from any later digit of that run,
// so each run is tried once.
std::optional<Value> stack2_increments(BlockwrightCommands& c, std::string_view incs) {
  // Tries each possible start from left to right and takes the first that yields three numbers. In
  // "x y z 1 2 3" the letters and blanks fail at once and the try at "1" succeeds.
  for (size_t s = 0; s < incs.size();) {
    Cursor cur(incs, s);
    // New for each try, so numbers from a failed one are dropped: in "11 22 x 44 55 66" the 11 and
    // 22 don't count and the result is 44, 55, 66.
    Value xyz = Value::table();
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        // Takes exactly one blank. A second blank or a tab is no number, so the try ends and "1  2
        // 3" gives nothing.
        if (cur.peek() != ' ') break;
        ++cur.i;
      }
      auto n = cur.signed_number();
      if (!n) break;
      // Limited by the map as it is read, so the callers can narrow the values to 32 bits.
      xyz.push_back(bounded(c, *n));
    }
    if (xyz.size() == 3) return xyz;
    // Noted before `s` moves on. After a failed start at a sign or digit the rest of the run is
    // skipped; after any other character only that one is, so that "x1 2 3" is still tried from
    // the 1.
    const bool number_start = incs[s] == '+' || incs[s] == '-' || scan::is_digit(incs[s]);
    ++s;
    while (number_start && s < incs.size() && scan::is_digit(incs[s])) ++s;
  }
  return std::nullopt;
}

// "<count> <x> <y> <z>". The count is the first digit run with at least one character after
// it (white space between optional): a run reaching the end of the text gives its last digit
// to the increments, and white space reaching the end gives its last character.
ParseResult parse_stack2(BlockwrightCommands& c, const std::string& param) {
  // Anything before the first digit is ignored, a sign included: "x12 3 4 5" has the count 12.
  size_t s = 0;
  while (s < param.size() && !scan::is_digit(param[s])) ++s;
  size_t e = s;
  while (e < param.size() && scan::is_digit(param[e])) ++e;
  std::string_view incs;
  if (e < param.size()) {
    Cursor cur(param, e);
    cur.ws0();
    // With only white space after the count, the rest is its last character. That can't hold three
    // numbers, so "3 " is refused for its increments and not for its count.
    incs = cur.at_end() ? std::string_view(param).substr(param.size() - 1)
                        : std::string_view(param).substr(cur.i);
  } else if (e - s >= 2) {
    // The decrement also shortens the count read below: "12" becomes count 1 and rest "2". One
    // digit is never enough for three increments, so this branch decides only which error is
    // shown.
    incs = std::string_view(param).substr(--e);
  } else {
    // No digit at all, or a single digit ending the text, as in "abc" or "1".
    return refused("invalid count: " + param);
  }
  const int64_t count = scan::digits_value(std::string_view(param).substr(s, e - s));
  auto xyz = stack2_increments(c, incs);
  if (!xyz) return refused("invalid increments: " + param);
  // The order count, x, y, z is what stack2_count and func read by index.
  return parsed(
      Value::list({bounded(c, count), xyz->at(0), xyz->at(1), xyz->at(2)}));
}

// No abs as in stack: the count is read from bare digits and can't be negative.
int64_t stack2_count(const Value& v) { return v.at(0).as_int(); }

CommandDef stack2_command(BlockwrightCommands& c) {
  CommandDef d = counted_by(
      c, "<count> <x> <y> <z>",
      "Stack the current Blockwright region <count> times by offset <x>, <y>, <z>", stack2_count);
  d.parse = [&c](const std::string& param) { return parse_stack2(c, param); };
  d.func = [&c](const std::string& name, const Value& v) {
    const int32_t count = as_i32(v.at(0));
    const Pos offset{as_i32(v.at(1)), as_i32(v.at(2)), as_i32(v.at(3))};
    // Taken now for the same reason as in stack: the selection may be different when the callback
    // reports.
    const int64_t total = sat_mul(c.check_region(name), count);
    c.bw().stack2(c.bw().pos1.at(name), c.bw().pos2.at(name), offset, count,
                  [&c, name, total] {
                    c.bw().player_notify(name, std::to_string(total) + " nodes stacked");
                  });
    return CommandResult{};
  };
  return d;
}

// Each node becomes a block of x*y*z nodes, so factors 2 2 2 count the volume 8 times. Both
// products saturate.
int64_t stretch_factor(const Value& v) {
  return sat_mul(sat_mul(v.at(0).as_int(), v.at(1).as_int()), v.at(2).as_int());
}

CommandDef stretch_command(BlockwrightCommands& c) {
  CommandDef d = counted_by(
      c, "<stretchx> <stretchy> <stretchz>",
      "Scale the current Blockwright positions and region by a factor of <stretchx>, "
      "<stretchy>, <stretchz> along the X, Y, and Z axes, repectively, with position 1 as the "
      "origin",
      stretch_factor);
  d.parse = [&c](const std::string& param) {
    Cursor cur(param);
    auto f = numbers(c, cur, 3, false);
    // Text after the third number is refused too, not ignored.
    if (!f || !cur.at_end()) return refused();
    // A zero factor would leave the region without extent and make the count for the gate zero, so
    // it gets its own message.
    if ((*f)[0] == 0 || (*f)[1] == 0 || (*f)[2] == 0)
      return refused("invalid scaling factors: " + param);
    return parsed(Value::list({(*f)[0], (*f)[1], (*f)[2]}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    auto r = c.bw().stretch(c.bw().pos1.at(name), c.bw().pos2.at(name), as_i32(v.at(0)),
                            as_i32(v.at(1)), as_i32(v.at(2)));
    // Position 1 and 2 are replaced by the corners of the enlarged region, so a following command
    // works on all of it.
    take_region(c, name, r);
    return notify_count(c, name, r.count, " nodes stretched");
  };
  return d;
}

CommandDef transpose_command(BlockwrightCommands& c) {
  CommandDef d = region_command(c, "x/y/z/? x/y/z/?",
                                "Transpose the current Blockwright region along the given axes");
  d.parse = [](const std::string& param) {
    Cursor cur(param);
    auto a1 = cur.axis();
    // At least one blank must separate the axes: "xy" is refused.
    if (!a1 || !cur.ws1()) return refused();
    auto a2 = cur.axis();
    if (!a2 || !cur.at_end()) return refused();
    if (*a1 == *a2) return refused("invalid usage: axes must be different");
    return parsed(Value::list({*a1, *a2}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    // Only the axis is used and the sign of the look is dropped, since exchanging two axes has no
    // direction. Both are looked up before any node changes.
    const std::string a1 = facing(c, name, v.at(0).as_string()).first;
    const std::string a2 = facing(c, name, v.at(1).as_string()).first;
    auto r = c.bw().transpose(c.bw().pos1.at(name), c.bw().pos2.at(name), a1, a2);
    take_region(c, name, r);
    return notify_count(c, name, r.count, " nodes transposed");
  };
  return d;
}

CommandDef flip_command(BlockwrightCommands& c) {
  CommandDef d =
      region_command(c, "x/y/z/?", "Flip the current Blockwright region along the given axis");
  d.parse = [](const std::string& param) {
    // Compares the whole parameter, so extra text is refused without a cursor.
    if (param != "x" && param != "y" && param != "z" && param != "?") return refused();
    return parsed(Value::list({param}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string axis = facing(c, name, v.at(0).as_string()).first;
    // Flipping keeps the region's extent, so the corners and markers stay as they are.
    return notify_count(c, name, c.bw().flip(c.bw().pos1.at(name), c.bw().pos2.at(name), axis),
                        " nodes flipped");
  };
  return d;
}

CommandDef rotate_command(BlockwrightCommands& c) {
  CommandDef d = region_command(
      c, "x/y/z/? <angle>",
      "Rotate the current Blockwright region around the given axis by angle <angle> (90 degree "
      "increment)");
  d.parse = [](const std::string& param) {
    Cursor cur(param);
    auto axis = cur.axis();
    if (!axis || !cur.ws1()) return refused();
    auto angle = cur.signed_number();
    if (!angle || !cur.at_end()) return refused();
    // Full turns are refused along with odd angles, because they would change nothing: 360 and 0
    // fail here, 450 passes.
    if (*angle % 90 != 0 || *angle % 360 == 0)
      return refused("invalid usage: angle must be multiple of 90");
    // The remainder keeps the sign of the angle: 450 becomes 90 and -450 becomes -90. It lies
    // between -270 and 270, so narrowing it to int below loses nothing.
    return parsed(Value::list({*axis, *angle % 360}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    const std::string axis = facing(c, name, v.at(0).as_string()).first;
    // The sense of rotation comes from the angle alone; looking along the axis the other way
    // doesn't reverse it.
    auto r = c.bw().rotate(c.bw().pos1.at(name), c.bw().pos2.at(name), axis,
                           int(v.at(1).as_int()));
    // A quarter turn exchanges two sides of the region, so a column of two nodes turned about z
    // ends as a row and the corners must follow.
    take_region(c, name, r);
    return notify_count(c, name, r.count, " nodes rotated");
  };
  return d;
}

CommandDef orient_command(BlockwrightCommands& c) {
  CommandDef d = region_command(
      c, "<angle>",
      "Rotate oriented nodes in the current Blockwright region around the Y axis by angle "
      "<angle> (90 degree increment)");
  d.parse = [](const std::string& param) {
    Cursor cur(param);
    auto angle = cur.signed_number();
    if (!angle || !cur.at_end()) return refused();
    // Unlike rotate, full turns are accepted. They reduce to 0, and the command then reports 0
    // nodes oriented.
    if (*angle % 90 != 0) return refused("invalid usage: angle must be multiple of 90");
    return parsed(Value::list({*angle % 360}));
  };
  // Nodes turn in place, so the selection needs no update.
  d.func = [&c](const std::string& name, const Value& v) {
    const int64_t n =
        c.bw().orient(c.bw().pos1.at(name), c.bw().pos2.at(name), int(v.at(0).as_int()));
    return notify_count(c, name, n, " nodes oriented");
  };
  return d;
}

// Each row pairs the name typed after the slashes with the function that builds its definition. A
// new command in this group needs only its function and a row here.
constexpr CommandRow kCommands[] = {
    {"copy", copy_command},         {"move", move_command},
    {"stack", stack_command},       {"stack2", stack2_command},
    {"stretch", stretch_command},   {"transpose", transpose_command},
    {"flip", flip_command},         {"rotate", rotate_command},
    {"orient", orient_command},
};

}  // namespace

void BlockwrightCommands::register_transform_commands() {
  // Each definition is built once, at registration, and its lambdas refer back to this object,
  // which therefore has to live as long as the commands can be called.
  for (const CommandRow& row : kCommands) bw().register_command(row.name, row.make(*this));
}

}  // namespace blockwright_commands
