// Stored numbers are outside input: furnace-like nodes whose metadata or node timer holds
// hostile values (far out of range, no number at all, at the end of the integer range) keep
// working within their own rules and never show a share outside 0 to 100 percent.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::ItemStack;

// Overwrites the stored state of placed nodes and checks what is left after the server has run for
// a while. Each table row gets its own room: the node is placed, its metadata texts, first slots
// and node timer are replaced, time passes, and the row's expectations are compared with the node
// now standing there. The node must be placed before the rest, because placing it sets up its
// inventory lists. A last check of the shown shares runs for all rows, whether or not they name a
// hover text.
const Pos AT{0, 0, 0};

// One server tick per second; the buckets the freezer takes are registered.
TestOptions timed() {
  TestOptions o = room_options();
  o.packages.push_back("bucket");
  o.settings.push_back({"dedicated_server_step", "1"});
  return o;
}

// Every "lowpart:N" of a form and every "N%" of a hover text: the shares a node shows.
std::vector<long long> shown_shares(const std::string& text) {
  std::vector<long long> out;
  // The sign belongs to the captured number, so a share of -5 comes out as -5 and fails the range
  // check instead of being passed over. A word after the colon gives no entry: "(Item: Empty;
  // Fuel: 100%)" yields just 100.
  static const std::regex share(R"((?:lowpart:|: )(-?\d+)%?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), share);
       it != std::sregex_iterator(); ++it)
    out.push_back(std::stoll((*it)[1]));
  return out;
}

// Rows fill these members by position, so a member added in the middle shifts every row of the
// table.
struct Case {
  const char* what;
  std::string node;
  // Written as plain text, which is how "nan" or "-1e300" gets as far as the node's own reading of
  // its numbers.
  std::vector<std::pair<std::string, std::string>> fields;  // stored texts
  std::vector<std::pair<std::string, std::string>> slots;   // list name, item in its first slot
  // With {1.0, 0.0} the timer is due after one second, with {1.0, 1e300} it is long overdue at the
  // first step; nullopt leaves the timer as placing the node left it.
  std::optional<std::pair<double, double>> timer;           // timeout, elapsed
  double seconds;
  // Afterwards: the node, a list's first slot, the hover text and one field (each "" for
  // no check).
  std::string node_after;
  std::pair<std::string, std::string> slot_after;
  std::string infotext;
  std::pair<std::string, std::string> field_after;
};

TEST(HostileStoredValues, FurnaceLikeNodesStayWithinTheirRules) {
  const std::string furnace = "default:furnace";
  // 9223372036854775807 is the largest signed 64-bit value, so one more would overflow: the
  // furnace is expected to hold its run count there, while the microwave finishes and stores 0. In
  // the overdue furnace, five cobble become five stone within a single second of server time,
  // however large the elapsed time.
  const Case cases[] = {
      {"a furnace whose fuel time lies far below zero shows the fuel full, and cooks",
       furnace,
       {{"fuel_time", "-1e300"}, {"fuel_totaltime", "1"}},
       {{"src", "default:cobble"}, {"fuel", "default:coal_lump"}},
       std::pair{1.0, 0.0},
       5,
       "default:furnace_active",
       {"dst", "default:stone"},
       "Furnace active\n(Item: Empty; Fuel: 100%)",
       {}},
      {"a furnace whose times are no numbers reads them as bounded ones",
       furnace,
       {{"fuel_time", "nan"}, {"fuel_totaltime", "inf"}, {"src_time", "-inf"}},
       {{"src", "default:cobble"}, {"fuel", "default:coal_lump"}},
       std::pair{1.0, 0.0},
       2,
       "default:furnace_active",
       {"src", "default:cobble"},
       "Furnace active\n(Item: 0%; Fuel: 100%)",
       {}},
      {"a furnace run count at the end of the integer range does not wrap",
       furnace,
       {{"timer_elapsed", "9223372036854775807"}},
       {{"src", "default:cobble"}, {"fuel", "default:coal_lump"}},
       std::pair{1.0, 0.0},
       1,
       "default:furnace_active",
       {},
       "",
       {"timer_elapsed", "9223372036854775807"}},
      {"a furnace timer due ages ago cooks what its fuel allows, once",
       furnace,
       {},
       {{"src", "default:cobble 5"}, {"fuel", "default:coal_lump"}},
       std::pair{1.0, 1e300},
       1,
       "default:furnace_active",
       {"dst", "default:stone 5"},
       "Furnace active\n(Item: Empty; Fuel: 0%)",
       {}},
      {"a fireplace with a fuel time far below zero burns its item out",
       hf("fireplace"),
       {{"fuel_time", "-1e300"}, {"fuel_totaltime", "1"}},
       {},
       std::nullopt,
       5,
       hf("fireplace"),
       {},
       "Put more wood in the fireplace!",
       {}},
      {"a fireplace whose times are no numbers shows a share within range",
       hf("fireplace"),
       {{"fuel_time", "nan"}, {"fuel_totaltime", "inf"}},
       {},
       std::nullopt,
       1,
       hf("fireplace_on"),
       {},
       "Fireplace active: 0%",
       {}},
      {"a microwave count at the end of the integer range cooks at once",
       hf("microwave"),
       {{"cooking_time", "9223372036854775807"}},
       {{"cook_slot", "default:ice 2"}},
       std::pair{1.0, 0.0},
       1,
       hf("microwave"),
       {"cook_slot", "default:water_source 2"},
       "",
       {"cooking_time", "0"}},
      {"an oven count at the end of the integer range keeps its phase",
       hf("oven"),
       {{"cooking_time", "9223372036854775807"}},
       {{"input", "default:ice"}},
       std::pair{1.0, 0.0},
       2,
       hf("oven"),
       {"output", "default:water_source"},
       "",
       {"cooking_time", "3"}},
      {"a freezer timer due ages ago freezes one bucket",
       hf("fridge_top_white"),
       {},
       {{"src", "bucket:bucket_water"}},
       std::pair{1.0, 1e300},
       1,
       hf("fridge_top_white"),
       {"dst", "default:ice"},
       "",
       {}},
      {"a stray timer with hostile numbers does not toast",
       hf("toaster_with_breadslice"),
       {{"cooking_time", "9223372036854775807"}, {"fuel_time", "nan"}},
       {},
       std::pair{1.0, 1e300},
       2,
       hf("toaster_with_breadslice"),
       {},
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room(timed());
    // Timers and periodic callbacks run in the blocks around a player.
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node(AT, Node(c.node));
    engine::NodeMetaRef meta = room.s.meta(AT);
    for (const auto& [key, text] : c.fields) meta.set_string(key, text);
    // The parsed stack is dereferenced at once, so the item text of a row has to be a valid one.
    for (const auto& [list, item] : c.slots)
      meta.inventory().set_stack(list, 0, *ItemStack::parse(item));
    // Set last, so that the row's timeout and elapsed time replace any timer started by the steps
    // above.
    if (c.timer) room.s->map().get_node_timer(AT).set(c.timer->first, c.timer->second);

    room.s.step(c.seconds);

    EXPECT_EQ(room.s.node(AT).name, c.node_after);
    // Read again from the map position, as the node may have changed: a lit furnace now stands
    // there as default:furnace_active.
    engine::NodeMetaRef after = room.s.meta(AT);
    if (!c.slot_after.first.empty()) {
      EXPECT_EQ(after.inventory().get_stack(c.slot_after.first, 0).to_string(),
                c.slot_after.second);
    }
    if (!c.infotext.empty()) {
      EXPECT_EQ(after.get_string("infotext"), c.infotext);
    }
    if (!c.field_after.first.empty()) {
      EXPECT_EQ(after.get_string(c.field_after.first), c.field_after.second);
    }
    // A text without numbers, such as "Put more wood in the fireplace!", yields no shares and
    // passes.
    for (const std::string& text : {after.get_string("infotext"), after.get_string("formspec")})
      for (long long share : shown_shares(text)) {
        EXPECT_GE(share, 0) << text;
        EXPECT_LE(share, 100) << text;
      }
  }
}

}  // namespace
