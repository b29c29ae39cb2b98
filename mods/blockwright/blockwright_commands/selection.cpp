// Selection and inspection: inspection on punch, the corners set from the player's place,
// by punching or typed, resetting and marking the selection, its volume; and the two punch
// hooks (inspection first, so that one punch tells the node before the selection it makes).

#include <algorithm>
#include <cmath>

#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"
#include "mods/blockwright/blockwright_commands/params.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using engine::Pos;
using engine::Value;
using scan::Cursor;

namespace {

// Each command in this file hands this set to command(), so a change here changes who may run them
// all.
engine::PrivSet editing_privs() { return {"blockwright"}; }

// A sign of 1 reads "+" and another value "-": axis "x" with sign -1 becomes "x-".
std::string facing_text(const blockwright::AxisSign& a) {
  return a.axis + (a.sign == 1 ? "+" : "-");
}

// Sets corner 1 or 2 and redraws its marker.
void set_corner(Blockwright& bw, const std::string& name, int which, Pos p) {
  (which == 1 ? bw.pos1 : bw.pos2)[name] = p;
  (which == 1 ? bw.mark_pos1 : bw.mark_pos2)(name, true);
  // The punch hook below stores its corners by itself and sends this same wording, so a change of
  // the text belongs in both places.
  bw.player_notify(name, "position " + std::to_string(which) + " set to " + position_text(p));
}

// parse turns the word into one boolean; func then moves the player's name in or out of
// bw.inspect, which the first punch hook looks up at each punch.
CommandDef inspect_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "[on/off/1/0/true/false/yes/no/enable/disable]",
                         "Enable or disable node inspection", 0);
  d.parse = [](const std::string& param) {
    // The empty string stands among these words, so the command without a parameter enables. The
    // match is exact and minds case: "On" falls through both lists to the refusal.
    for (const char* on : {"on", "1", "true", "yes", "enable", ""})
      if (param == on) return parsed(Value::list({true}));
    for (const char* off : {"off", "0", "false", "no", "disable"})
      if (param == off) return parsed(Value::list({false}));
    return refused();
  };
  d.func = [&c](const std::string& name, const Value& v) {
    Blockwright& bw = c.bw();
    if (v.at(0).as_bool()) {
      bw.inspect.insert(name);
      bw.player_notify(name, "inspector: inspection enabled for " + name +
                                 ", currently facing the " + facing_text(bw.player_axis(name)) +
                                 " axis");
    } else {
      bw.inspect.erase(name);
      bw.player_notify(name, "inspector: inspection disabled");
    }
    return CommandResult{};
  };
  return d;
}

// Clears more than the corners: the punch mode and the operation waiting for //y go too, so
// neither a later punch nor a late confirmation still acts for the region given up. Inspection
// stays as it is.
CommandDef reset_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "", "Reset the region so that it is empty", 0);
  d.func = [&c](const std::string& name, const Value&) {
    Blockwright& bw = c.bw();
    bw.pos1.erase(name);
    bw.pos2.erase(name);
    // Comes after both corners are erased: marker_update gets only the name, so it has to find
    // them gone to take the markers away.
    bw.marker_update(name);
    bw.set_pos.erase(name);
    c.reset_pending(name);
    bw.player_notify(name, "region reset");
    return CommandResult{};
  };
  return d;
}

CommandDef mark_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "", "Show markers at the region positions", 0);
  d.func = [&c](const std::string& name, const Value&) {
    c.bw().marker_update(name);
    c.bw().player_notify(name, "region marked");
    return CommandResult{};
  };
  return d;
}

// Hides the markers but keeps the region: the corners are taken out, marker_update runs for a
// player who has none, and then they are put back by plain assignment, which draws nothing.
CommandDef unmark_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "", "Hide markers if currently shown", 0);
  d.func = [&c](const std::string& name, const Value&) {
    Blockwright& bw = c.bw();
    // Copies of the positions, since the erase calls below invalidate the iterators that lead to
    // them.
    std::optional<Pos> p1, p2;
    if (auto it = bw.pos1.find(name); it != bw.pos1.end()) p1 = it->second;
    if (auto it = bw.pos2.find(name); it != bw.pos2.end()) p2 = it->second;
    bw.pos1.erase(name);
    bw.pos2.erase(name);
    bw.marker_update(name);
    // Only a corner that was set comes back; assigning without the test would give a player
    // without corners a region.
    if (p1) bw.pos1[name] = *p1;
    if (p2) bw.pos2[name] = *p2;
    bw.player_notify(name, "region unmarked");
    return CommandResult{};
  };
  return d;
}

// //pos1 and //pos2: the corner at the player's place, rounded and kept inside the map.
CommandDef pos_command(BlockwrightCommands& c, int which) {
  const std::string n = std::to_string(which);
  CommandDef d = command(editing_privs(), "",
                         "Set Blockwright region position " + n + " to the player's location", 0);
  d.func = [&c, which](const std::string& name, const Value&) {
    engine::ObjectRef player = c.server().get_player_by_name(name);
    // Without a player object there is no place to read, so the command ends with no corner
    // changed and no notice.
    if (!player.valid()) return CommandResult{};
    engine::Vec3 at = player.get_pos();
    const int64_t limit = c.server().map().options().map_limit;
    // Halves go up: floor(v + 0.5) takes 2.5 to 3, -2.5 to -2 and -2.6 to -3. The clamp comes
    // before the narrowing to 32 bits, so the cast sees a value within the map's limit.
    auto round = [&](double v) {
      return int32_t(scan::clamp(int64_t(std::floor(v + 0.5)), -limit, limit));
    };
    set_corner(c.bw(), name, which, Pos{round(at.x), round(at.y), round(at.z)});
    return CommandResult{};
  };
  return d;
}
// A row of kCommands calls its maker with the command object alone, so these two wrappers fix the
// corner number.
CommandDef pos1_command(BlockwrightCommands& c) { return pos_command(c, 1); }
CommandDef pos2_command(BlockwrightCommands& c) { return pos_command(c, 2); }

// Uses find() because [] would create the missing corner and so turn "not set" into a position.
void tell_corners(Blockwright& bw, const std::string& name) {
  auto i1 = bw.pos1.find(name);
  bw.player_notify(name, i1 != bw.pos1.end() ? "position 1: " + position_text(i1->second)
                                             : "position 1 not set");
  auto i2 = bw.pos2.find(name);
  bw.player_notify(name, i2 != bw.pos2.end() ? "position 2: " + position_text(i2->second)
                                             : "position 2 not set");
}

// The three "set" words only leave a mode in bw.set_pos; the second punch hook reads it later and
// sets the corners. "get" answers at once and leaves a waiting mode alone.
CommandDef p_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "set/set1/set2/get",
                         "Set Blockwright region, Blockwright position 1, or Blockwright position "
                         "2 by punching nodes, or display the current Blockwright region",
                         0);
  d.parse = [](const std::string& param) {
    for (const char* sub : {"set", "set1", "set2", "get"})
      if (param == sub) return parsed(Value::list({param}));
    return refused("unknown subcommand: " + param);
  };
  d.func = [&c](const std::string& name, const Value& v) {
    struct Mode {
      const char* sub;
      const char* mode;
      const char* message;
    };
    // The mode strings have to match those the punch hook compares. "pos1" moves on to "pos2"
    // after a punch and "pos1only" does not; "set2" starts directly in that second half.
    static constexpr Mode kModes[] = {
        {"set", "pos1", "select positions by punching two nodes"},
        {"set1", "pos1only", "select position 1 by punching a node"},
        {"set2", "pos2", "select position 2 by punching a node"},
    };
    const std::string& sub = v.at(0).as_string();
    for (const Mode& m : kModes)
      if (sub == m.sub) {
        // Overwrites a mode still waiting, so the latest //p counts.
        c.bw().set_pos[name] = m.mode;
        c.bw().player_notify(name, m.message);
        return CommandResult{};
      }
    // parse lets four words through and three are in kModes, so only "get" arrives here.
    tell_corners(c.bw(), name);
    return CommandResult{};
  };
  return d;
}

// "set1 5 -3 20" becomes the list {1, 5, -3, 20}: element 0 picks the corner, the others are x, y
// and z.
CommandDef fixedpos_command(BlockwrightCommands& c) {
  CommandDef d = command(editing_privs(), "set1/set2 <x> <y> <z>",
                         "Set a Blockwright region position to the position at (<x>, <y>, <z>)", 0);
  d.parse = [&c](const std::string& param) {
    Cursor cur(param);
    // Letters and digits are taken as one word, so "set12" is compared whole and refused instead
    // of being read as "set1" and a number.
    std::string_view word =
        cur.run([](char ch) { return scan::is_lower(ch) || scan::is_digit(ch); });
    if (word != "set1" && word != "set2") return refused();
    auto xyz = numbers(c, cur, 3, true, true);
    // Anything after the third number, even a blank, refuses the command.
    if (!xyz || !cur.at_end()) return refused();
    // Corners stay inside the map whatever is typed.
    const int64_t limit = c.server().map().options().map_limit;
    for (int64_t& v : *xyz) v = scan::clamp(v, -limit, limit);
    return parsed(Value::list({word == "set1" ? 1 : 2, (*xyz)[0], (*xyz)[1], (*xyz)[2]}));
  };
  d.func = [&c](const std::string& name, const Value& v) {
    Pos p{int32_t(v.at(1).as_int()), int32_t(v.at(2).as_int()), int32_t(v.at(3).as_int())};
    set_corner(c.bw(), name, int(v.at(0).as_int()), p);
    return CommandResult{};
  };
  return d;
}

// at() throws for a corner that is not set, so func relies on the 2 given to command(), the number
// of corners required.
CommandDef volume_command(BlockwrightCommands& c) {
  CommandDef d =
      command(editing_privs(), "", "Display the volume of the current Blockwright region", 2);
  d.func = [&c](const std::string& name, const Value&) {
    Blockwright& bw = c.bw();
    auto [lo, hi] = Blockwright::sort_pos(bw.pos1.at(name), bw.pos2.at(name));
    // Both ends count: x from 1 to 4 gives 4 - 1 + 1 = 4 nodes. Widening before the subtraction
    // keeps far corners from overflowing 32 bits.
    auto size = [](int32_t a, int32_t b) { return std::to_string(int64_t(b) - a + 1); };
    bw.player_notify(name, "current region has a volume of " +
                               std::to_string(Blockwright::volume(lo, hi)) + " nodes (" +
                               size(lo.x, hi.x) + "*" + size(lo.y, hi.y) + "*" +
                               size(lo.z, hi.z) + ")");
    return CommandResult{};
  };
  return d;
}

constexpr CommandRow kCommands[] = {
    {"inspect", inspect_command}, {"reset", reset_command},   {"mark", mark_command},
    {"unmark", unmark_command},   {"pos1", pos1_command},     {"pos2", pos2_command},
    {"p", p_command},             {"fixedpos", fixedpos_command}, {"volume", volume_command},
};

}  // namespace

// The makers' lambdas keep a reference to this object, so it has to outlive the commands it
// registers.
void BlockwrightCommands::register_selection_commands() {
  for (const CommandRow& row : kCommands) bw().register_command(row.name, row.make(*this));
}

// ---- Punch hooks ----

void BlockwrightCommands::register_selection_hooks() {
  engine::Hooks& hooks = server().hooks();

  server().add_hook(hooks.punchnode, [this](Pos pos, const engine::Node& node,
                                            engine::ObjectRef puncher,
                                            const engine::PointedThing&) {
    const std::string name = puncher.get_player_name();
    if (name.empty() || !bw().inspect.count(name)) return;
    int light = 0;
    const engine::Map& map = server().map();
    // Reports the brightest of the six neighbours at the present time of day, not the punched
    // node's own light. A neighbour without a light value counts as 0, so five dark sides and one
    // at 12 give 12.
    for (Pos d : engine::kSixDirs)
      light = std::max(light, map.get_node_light(pos + d, server().time_of_day()).value_or(0));
    bw().player_notify(name, "inspector: " + node.name + " at " + position_text(pos) +
                                 " (param1=" + std::to_string(node.param1) +
                                 ", param2=" + std::to_string(node.param2) + ", received light=" +
                                 std::to_string(light) + ") punched facing the " +
                                 facing_text(bw().player_axis(name)) + " axis");
  });

  // Carries out the mode left in set_pos. After "//p set" the first punch stores corner 1 and the
  // second corner 2, and then the entry is gone, so a third punch changes nothing.
  server().add_hook(hooks.punchnode, [this](Pos pos, const engine::Node&, engine::ObjectRef puncher,
                                            const engine::PointedThing&) {
    const std::string name = puncher.get_player_name();
    if (name.empty()) return;
    auto mode = bw().set_pos.find(name);
    if (mode == bw().set_pos.end()) return;
    if (mode->second == "pos1" || mode->second == "pos1only") {
      bw().pos1[name] = pos;
      bw().mark_pos1(name, true);
      // The entry is rewritten or erased only after the comparisons that read it; once erased, the
      // iterator must not be used again.
      if (mode->second == "pos1")
        mode->second = "pos2";
      else
        bw().set_pos.erase(mode);
      bw().player_notify(name, "position 1 set to " + position_text(pos));
    } else if (mode->second == "pos2") {
      bw().pos2[name] = pos;
      bw().mark_pos2(name, true);
      bw().set_pos.erase(mode);
      bw().player_notify(name, "position 2 set to " + position_text(pos));
    } else if (mode->second == "prob") {
      // This mode is not erased here, so each further punch replaces the remembered node and opens
      // the form again.
      bw().prob_pos[name] = pos;
      server().show_formspec(name, "prob_val_enter", "field[text;;]");
    }
  });
}

}  // namespace blockwright_commands
