// The shape commands at position 1: cubes, spheres, domes, cylinders and cones, pyramids
// (each also hollow) and the spiral. The confirmation count is an estimate of the shape's
// nodes.

#include <algorithm>
#include <cmath>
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
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

constexpr double PI = 3.14159265358979323846;

// The 1 asks for position 1 alone; the func of each shape reads it with pos1.at(name), which
// throws when it is missing.
CommandDef shape_command(std::string params, std::string description) {
  return command({"blockwright"}, std::move(params), std::move(description), 1);
}

// Callers pass the core call itself as `n`, so the nodes are placed before the notice goes out,
// and the number told is the core's result, not the estimate.
CommandResult added(BlockwrightCommands& c, const std::string& name, int64_t n) {
  c.bw().player_notify(name, std::to_string(n) + " nodes added");
  return CommandResult{};
}

// A node count estimate from a real number: rounded up, saturated.
int64_t count_up(double v) {
  // Written as a negated "less than" so that NaN is caught as well. The bound lies a little under
  // INT64_MAX, about 9.22e18, which keeps the cast below in range.
  if (!(v < 9.0e18)) return std::numeric_limits<int64_t>::max();
  return int64_t(std::ceil(v));
}

// parse yields {width, height, length, node}, and both lambdas below index the list in that order.
CommandDef cube_command(BlockwrightCommands& c, bool hollow) {
  CommandDef d = shape_command(
      "<width> <height> <length> <node>",
      std::string(hollow ? "Add a hollow cube" : "Add a cube") +
          " with its ground level centered at Blockwright position 1 with dimensions "
          "<width> x <height> x <length>, composed of <node>.");
  d.parse = [&c](const std::string& param) { return numbers_then_node(c, param, 3); };
  d.nodes_needed = [](const std::string&, const Value& v) {
    // The full box, for the hollow cube too, so a hollow one is overestimated. 10 by 4 by 5 counts
    // as 200; sat_mul keeps huge sizes from wrapping round to a small count that would skip the
    // confirmation.
    return sat_mul(sat_mul(v.at(0).as_int(), v.at(1).as_int()), v.at(2).as_int());
  };
  d.func = [&c, hollow](const std::string& name, const Value& v) {
    return added(c, name, c.bw().cube(c.bw().pos1.at(name), as_i32(v.at(0)), as_i32(v.at(1)),
                                      as_i32(v.at(2)), v.at(3).as_string(), hollow));
  };
  return d;
}

// //sphere and //dome, each also hollow.
CommandDef round_command(BlockwrightCommands& c, bool hollow, bool dome) {
  const std::string kind = dome ? "dome" : "sphere";
  CommandDef d = shape_command("<radius> <node>",
                               std::string(hollow ? "Add hollow " : "Add ") + kind +
                                   " centered at Blockwright position 1 with radius <radius>, "
                                   "composed of <node>");
  d.parse = [&c](const std::string& param) { return numbers_then_node(c, param, 1); };
  d.nodes_needed = [dome](const std::string&, const Value& v) {
    // Sphere volume 4/3 * pi * r^3, half of it for a dome: radius 5 gives 523.6, counted as 524,
    // or 262 for the dome. Doubles keep the cube of a large radius from overflowing, and a hollow
    // shape is counted as full.
    const double r = v.at(0).as_number();
    return count_up((dome ? 2.0 : 4.0) * PI * r * r * r / 3.0);
  };
  d.func = [&c, hollow, dome](const std::string& name, const Value& v) {
    Pos p = c.bw().pos1.at(name);
    const std::string node = v.at(1).as_string();
    return added(c, name, dome ? c.bw().dome(p, as_i32(v.at(0)), node, hollow)
                               : c.bw().sphere(p, as_i32(v.at(0)), node, hollow));
  };
  return d;
}

// "x/y/z/? <length> <radius1> [radius2] <node>": two radii first, since a number after
// radius1 is always radius2.
blockwright::ParseResult parse_cylinder(BlockwrightCommands& c, const std::string& param) {
  // "y 10 3 5 stone" succeeds in the first pass with radii 3 and 5. "y 10 3 stone" fails there,
  // since "stone" is no number, and the second pass reads it with one radius.
  for (bool two : {true, false}) {
    // Each pass starts again at the beginning, because a failed attempt may have moved its cursor
    // on.
    Cursor cur(param);
    auto axis = cur.axis();
    if (!axis || !cur.ws1()) return refused();
    auto length = numbers(c, cur, 1, true);
    if (!length) continue;
    auto radii = numbers(c, cur, two ? 2 : 1, false, true);
    if (!radii) continue;
    // With one radius back() is the same element as [0], so r2 equals r1 and the shape is a plain
    // cylinder.
    const int64_t r1 = (*radii)[0], r2 = radii->back();
    blockwright::ParseResult r =
        rest_node(c, cur, Value::list({*axis, (*length)[0], r1, r2}));
    // An answer with an error text ends the search as a success does, so the player gets that
    // text. Only a plain refusal lets the next pass try.
    if (r.ok || r.error) return r;
  }
  return refused();
}

CommandDef cylinder_command(BlockwrightCommands& c, bool hollow) {
  CommandDef d = shape_command(
      "x/y/z/? <length> <radius1> [radius2] <node>",
      std::string(hollow ? "Add hollow cylinder" : "Add cylinder") +
          " at Blockwright position 1 along the given axis with length <length>, base radius "
          "<radius1> (and top radius [radius2]), composed of <node>");
  d.parse = [&c](const std::string& param) { return parse_cylinder(c, param); };
  d.nodes_needed = [](const std::string&, const Value& v) {
    // Takes the wider end for the whole length, so a cone is overestimated. Length -10 with radii
    // 3 and 5 gives pi * 25 * 10 = 785.4, counted as 786; fabs keeps a negative length from making
    // the count negative.
    const double r = std::max(v.at(2).as_number(), v.at(3).as_number());
    return count_up(PI * r * r * std::fabs(v.at(1).as_number()));
  };
  d.func = [&c, hollow](const std::string& name, const Value& v) {
    // "?" is resolved here and not in parse, because only func knows the player; it means the
    // direction looked along when func runs. Either way the length may be negative.
    auto [axis, length] = facing(c, name, v.at(0).as_string(), v.at(1).as_int());
    return added(c, name, c.bw().cylinder(c.bw().pos1.at(name), axis, int32_t(length),
                                          as_i32(v.at(2)), as_i32(v.at(3)), v.at(4).as_string(),
                                          hollow));
  };
  return d;
}

CommandDef pyramid_command(BlockwrightCommands& c, bool hollow) {
  CommandDef d = shape_command(
      "x/y/z/? <height> <node>",
      std::string(hollow ? "Add hollow pyramid" : "Add pyramid") +
          " centered at Blockwright position 1 along the given axis with height <height>, "
          "composed of <node>");
  // One number only, so a single pass is enough, unlike the cylinder. The list is {axis, height,
  // node}.
  d.parse = [&c](const std::string& param) {
    Cursor cur(param);
    auto axis = cur.axis();
    if (!axis || !cur.ws1()) return refused();
    auto height = numbers(c, cur, 1, true);
    if (!height) return refused();
    return rest_node(c, cur, Value::list({*axis, (*height)[0]}));
  };
  d.nodes_needed = [](const std::string&, const Value& v) {
    // A pyramid with a base of 2h + 1 nodes a side: height 4 gives 9 * 9 * 4 / 3 = 108. Height -4
    // counts the same, and the hollow form is counted as full.
    const double h = std::fabs(v.at(1).as_number());
    return count_up((2 * h + 1) * (2 * h + 1) * h / 3.0);
  };
  d.func = [&c, hollow](const std::string& name, const Value& v) {
    auto [axis, height] = facing(c, name, v.at(0).as_string(), v.at(1).as_int());
    return added(c, name, c.bw().pyramid(c.bw().pos1.at(name), axis, int32_t(height),
                                         v.at(2).as_string(), hollow));
  };
  return d;
}

CommandDef spiral_command(BlockwrightCommands& c) {
  CommandDef d = shape_command("<length> <height> <space> <node>",
                               "Add spiral centered at Blockwright position 1 with side length "
                               "<length>, height <height>, space between walls <space>, composed "
                               "of <node>");
  d.parse = [&c](const std::string& param) { return numbers_then_node(c, param, 3); };
  d.nodes_needed = [](const std::string&, const Value& v) {
    // Elements 0 and 2 are length and space, element 1 the height: 10, 3 and 2 give (10 + 2) * 3 =
    // 36. The plain sum cannot overflow, as the numbers were bounded to the map's width when read.
    return sat_mul(v.at(0).as_int() + v.at(2).as_int(), v.at(1).as_int());
  };
  d.func = [&c](const std::string& name, const Value& v) {
    return added(c, name, c.bw().spiral(c.bw().pos1.at(name), as_i32(v.at(0)), as_i32(v.at(1)),
                                        as_i32(v.at(2)), v.at(3).as_string()));
  };
  return d;
}

}  // namespace

void BlockwrightCommands::register_shape_commands() {
  // The same flag picks the name and the behaviour: the first round registers "hollowcube" and its
  // like, the second "cube". The spiral has no hollow form and stays outside the loop.
  for (bool hollow : {true, false}) {
    const std::string h = hollow ? "hollow" : "";
    bw().register_command(h + "cube", cube_command(*this, hollow));
    bw().register_command(h + "sphere", round_command(*this, hollow, false));
    bw().register_command(h + "dome", round_command(*this, hollow, true));
    bw().register_command(h + "cylinder", cylinder_command(*this, hollow));
    bw().register_command(h + "pyramid", pyramid_command(*this, hollow));
  }
  bw().register_command("spiral", spiral_command(*this));
}

}  // namespace blockwright_commands
