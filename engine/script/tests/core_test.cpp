// The engine's interface as code sees it (the table `core`), against a test server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/objects/object_store.h"
#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

using ::testing::HasSubstr;

// Code writes are checked through the server and server writes through code, so the same mistake
// in reading and writing on one side cannot cancel itself out.
TEST(ScriptCore, NodesWrittenByCodeReadBackInTheWorld) {
  // f.run answers the printed lines joined by line breaks, or "error: " and the message when the
  // code fails. An expected "" therefore also asserts that the code raised no error.
  ScriptFixture f;
  EXPECT_EQ(f.run("print(core.set_node({x = 1, y = 2, z = 3}, {name = 'test:stone', param2 = 5}))"),
            "true");
  // The table given by the code has no param1, and the node reads back with 0 there.
  EXPECT_EQ(f.server.node({1, 2, 3}), Node("test:stone", 0, 5));
  // Coordinates round to the nearest node.
  EXPECT_EQ(f.run("core.add_node({x = 1.6, y = -0.4, z = 0}, {name = 'test:dirt'})"), "");
  // 1.6 becomes 2 where truncation would give 1, and -0.4 becomes 0 where flooring would give -1,
  // so this one position rules out both.
  EXPECT_EQ(f.server.node({2, 0, 0}).name, "test:dirt");

  // param1 and param2 get different values, so that swapping them on the way to the code would
  // show.
  f.server.set_node({4, 0, 0}, Node("test:dirt", 3, 7));
  EXPECT_EQ(
      f.run("local n = core.get_node({x = 4, y = 0, z = 0}) print(n.name, n.param1, n.param2)"),
      "test:dirt\t3\t7");
  // At y = 10000 there is no node to read: get_node still answers a table, named 'ignore', while
  // get_node_or_nil answers nil. The third value shows that get_node_or_nil does find a node that
  // is there.
  EXPECT_EQ(f.run("print(core.get_node({x = 0, y = 10000, z = 0}).name, "
                  "core.get_node_or_nil({x = 0, y = 10000, z = 0}), "
                  "core.get_node_or_nil({x = 4, y = 0, z = 0}).name)"),
            "ignore\tnil\ttest:dirt");
  EXPECT_EQ(f.run("print(core.remove_node({x = 4, y = 0, z = 0}))"), "true");
  // A removed node reads as 'air', which is a real node, and not as 'ignore'.
  EXPECT_EQ(f.server.node({4, 0, 0}).name, "air");
  EXPECT_EQ(f.run("print(core.is_registered_node('test:stone'), core.is_registered_node('air'), "
                  "core.is_registered_node('test:nope'))"),
            "true\ttrue\tfalse");
}

// The order of the steps matters: the metadata is written first, must live through swap_node, and
// must then be gone after set_node at the same position.
TEST(ScriptCore, SwapKeepsMetadataAndSetResetsIt) {
  ScriptFixture f;
  f.server.set_node({0, 0, 0}, "test:stone");
  // A missing key gives '' from get_string but nil from get, so only get tells a missing field
  // from an empty one. get_int on the text 'sam' gives 0 rather than an error.
  EXPECT_EQ(f.run("local m = core.get_meta({x = 0, y = 0, z = 0})\n"
                  "m:set_string('owner', 'sam') m:set_int('count', 5) m:set_float('f', 0.5)\n"
                  "print(m:get_string('owner'), m:get_int('count'), m:get_float('f'), "
                  "m:get_string('missing') == '', m:get('missing'), m:contains('owner'), "
                  "m:get_int('owner'))"),
            "sam\t5\t0.5\ttrue\tnil\ttrue\t0");
  EXPECT_EQ(f.server.meta({0, 0, 0}).get_string("owner"), "sam");
  // The fields were written as owner, count, f and come back in alphabetical order. The test joins
  // them without sorting, so it depends on get_keys keeping that order.
  EXPECT_EQ(f.run("print(table.concat(core.get_meta({x = 0, y = 0, z = 0}):get_keys(), ','))"),
            "count,f,owner");
  EXPECT_EQ(f.run("core.swap_node({x = 0, y = 0, z = 0}, {name = 'test:dirt'})"), "");
  EXPECT_EQ(f.server.node({0, 0, 0}).name, "test:dirt");
  // The owner is read on the server as well as the node name, so the swap is shown to change the
  // node and leave its metadata in place.
  EXPECT_EQ(f.server.meta({0, 0, 0}).get_string("owner"), "sam");
  EXPECT_EQ(f.run("core.set_node({x = 0, y = 0, z = 0}, {name = 'test:stone'})\n"
                  "print(core.get_meta({x = 0, y = 0, z = 0}):get_string('owner') == '')"),
            "true");
}

TEST(ScriptCore, MetadataTablesAndNodeInventories) {
  ScriptFixture f;
  f.server.set_node({0, 0, 0}, "test:stone");
  // A stack of lumps holds at most 10. Slot 1 starts with 4 and takes 6 of the 20 added, empty
  // slot 2 takes 10, and 4 come back. Asking to remove 25 then gives the 20 that are there. The
  // list keeps its size of 3 although two slots are now empty, so the pick is still entry 3.
  EXPECT_EQ(
      f.run("local m = core.get_meta({x = 0, y = 0, z = 0})\n"
            "m:from_table({fields = {infotext = 'Chest', n = 3}, inventory = {main = {'test:lump "
            "4', '', "
            "'test:pick'}}})\n"
            "local inv = m:get_inventory()\n"
            "print(inv:get_size('main'), inv:get_stack('main', 1):to_string(), "
            "inv:is_empty('main'))\n"
            "print(inv:add_item('main', 'test:lump 20'):to_string())\n"
            "print(inv:get_stack('main', 1):get_count(), inv:get_stack('main', 2):get_count())\n"
            "print(inv:contains_item('main', 'test:lump 20'), inv:remove_item('main', 'test:lump "
            "25'):get_count())\n"
            "local t = m:to_table() print(t.fields.infotext, t.fields.n, #t.inventory.main, "
            "t.inventory.main[3])"),
      "3\ttest:lump 4\tfalse\n"
      "test:lump 4\n"
      "10\t10\n"
      "true\t20\n"
      "Chest\t3\t3\ttest:pick");
  EXPECT_EQ(f.server.meta({0, 0, 0}).get_string("infotext"), "Chest");
  // The same node's inventory is reached by its location this time. get_list counts the empty slot
  // 1 too, hence 2 entries, and a list that does not exist gives nil, not an empty table.
  EXPECT_EQ(
      f.run("local inv = core.get_inventory({type = 'node', pos = {x = 0, y = 0, z = 0}})\n"
            "inv:set_size('fuel', 2) inv:set_stack('fuel', 2, {name = 'test:lump', count = 2})\n"
            "print(inv:get_location().type, #inv:get_list('fuel'), "
            "inv:get_list('fuel')[2]:get_count(), "
            "inv:get_list('nothing'))"),
      "node\t2\t2\tnil");
  // Items go into inventories only when registered.
  EXPECT_EQ(
      f.run(
          "core.get_meta({x = 0, y = 0, z = 0}):get_inventory():set_stack('fuel', 1, 'test:nope')"),
      "error: code:1: bad argument #3 to 'InvRef:set_stack' ('test:nope' is not a registered "
      "item)");
  // 'air' passes is_registered_node, but an inventory refuses it: being a node is not enough to be
  // an item here.
  EXPECT_EQ(f.run("core.get_meta({x = 0, y = 0, z = 0}):get_inventory():add_item('fuel', 'air')"),
            "error: code:1: bad argument #2 to 'InvRef:add_item' ('air' is not a registered item)");
  // Slots count from 1 and 'fuel' was given size 2 above, so 3 is the first slot past the end. The
  // object before the colon is not counted, which makes the slot argument #2.
  EXPECT_EQ(f.run("core.get_meta({x = 0, y = 0, z = 0}):get_inventory():get_stack('fuel', 3)"),
            "error: code:1: bad argument #2 to 'InvRef:get_stack' (out of range: a whole number "
            "from 1 to 2 expected)");
  // 1e6 is a whole number although it is written as a float, so it is refused for its size and not
  // for its type.
  EXPECT_EQ(f.run("core.get_meta({x = 0, y = 0, z = 0}):get_inventory():set_size('fuel', 1e6)"),
            "error: code:1: bad argument #2 to 'InvRef:set_size' (out of range: a whole number "
            "from 0 to 65536 expected)");
  // Private fields stay marked.
  EXPECT_EQ(f.run("local m = core.get_meta({x = 0, y = 0, z = 0}) m:set_string('secret', 'x') "
                  "m:mark_as_private('secret')"),
            "");
  // The mark is looked up in the engine's own metadata, since the code above prints nothing that
  // would show it.
  EXPECT_TRUE(f.server->map().get_meta({0, 0, 0}).to_table().private_fields.count("secret"));
}

TEST(ScriptCore, ItemStacks) {
  ScriptFixture f;
  // Taking 2 of 5 leaves 3, and peek_item(10) answers those 3 without removing them. Adding 9
  // fills the stack to its maximum of 10 and hands back 2, after which not even one more lump
  // fits. The 'description' field in the metadata takes the place of the registered description.
  EXPECT_EQ(
      f.run(
          "local s = core.ItemStack('test:lump 5')\n"
          "print(s:get_name(), s:get_count(), s:get_wear(), s:get_stack_max(), s:get_free_space(), "
          "s:is_known(), s:get_description(), tostring(s))\n"
          "local taken = s:take_item(2) print(taken:get_count(), s:get_count(), "
          "s:peek_item(10):get_count())\n"
          "print(s:add_item('test:lump 9'):get_count(), s:get_count(), s:item_fits('test:lump'))\n"
          "local m = s:get_meta() m:set_string('description', 'Special') m:set_int('n', 2)\n"
          "print(s:get_description(), s:get_meta():get_int('n'), s:to_table().meta.n)"),
      "test:lump\t5\t0\t10\t5\ttrue\tLump\tItemStack(\"test:lump 5\")\n"
      "2\t3\t3\n"
      "2\t10\tfalse\n"
      "Special\t2\t2");
  // 100 + 65535 is more wear than the pick can bear: add_wear answers false and the stack is empty
  // from then on. to_string stands before it in the same print and so still shows the whole pick.
  // No argument and nil both make an empty stack.
  EXPECT_EQ(f.run("local s = core.ItemStack({name = 'test:pick', wear = 100}) print(s:to_string(), "
                  "s:add_wear(65535), s:is_empty(), core.ItemStack():is_empty(), "
                  "core.ItemStack(nil):to_table())"),
            "test:pick 1 100\tfalse\ttrue\ttrue\tnil");
  // 70000 does not fit the range up to 65535. It has to be refused, because cut down to 16 bits it
  // would quietly become 4464.
  EXPECT_EQ(f.run("core.ItemStack({name = 'test:lump', count = 70000})"),
            "error: code:1: bad argument #1 to 'core.ItemStack' (item field 'count' must be a "
            "whole number 0..65535)");
  EXPECT_EQ(f.run("core.ItemStack('test:lump many')"),
            "error: code:1: bad argument #1 to 'core.ItemStack' (malformed item string)");
  EXPECT_EQ(f.run("core.ItemStack(true)"),
            "error: code:1: bad argument #1 to 'core.ItemStack' (item (ItemStack, item string or "
            "table) expected, got boolean)");
  // With a dot instead of a colon no object is passed, so the method must check its self before
  // using it.
  EXPECT_EQ(
      f.run("core.ItemStack('test:lump').get_name()"),
      "error: code:1: calling 'ItemStack:get_name' on bad self (ItemStack expected, got no value)");
}

TEST(ScriptCore, PlayersAndObjects) {
  ScriptFixture f;
  auto sam = f.server.join("sam");
  f.server.join("ann");
  sam.set_pos({1.5, 2, -3});
  sam.give("test:lump 3");
  // The code sorts the names from get_connected_players, so that order is left open. The list from
  // get_player_names is joined as it comes and must already be sorted: sam joined first, yet ann
  // is expected first.
  EXPECT_EQ(f.run("local names = {} for _, p in ipairs(core.get_connected_players()) do "
                  "names[#names + 1] = "
                  "p:get_player_name() end table.sort(names) print(table.concat(names, ','), "
                  "table.concat(core.get_player_names(), ','))"),
            "ann,sam\tann,sam");
  // Object positions are floats, so 2 prints as 2.0. The given lumps land in slot 1 of 'main',
  // which is also what the player wields. An unknown name gives nil rather than an error.
  EXPECT_EQ(f.run("local p = core.get_player_by_name('sam') local v = p:get_pos()\n"
                  "print(p:is_player(), v.x, v.y, v.z, p:get_hp(), "
                  "p:get_inventory():get_stack('main', 1):to_string(), "
                  "p:get_wielded_item():get_name(), core.get_player_by_name('nobody'), "
                  "core.get_player_pos('sam').x)"),
            "true\t1.5\t2.0\t-3.0\t20\ttest:lump 3\ttest:lump\tnil\t1.5");
  EXPECT_EQ(
      f.run(
          "local p = core.get_player_by_name('sam') p:set_pos({x = 5, y = 6, z = 7}) p:set_hp(7)"),
      "");
  // The change made by code is read back through the server's own view of the player.
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{5, 6, 7}));
  EXPECT_EQ(sam.hp(), 7);
  EXPECT_EQ(f.run("core.get_player_by_name('sam'):set_pos({x = 1e9, y = 0, z = 0})"),
            "error: code:1: bad argument #1 to 'ObjectRef:set_pos' (position outside the map)");
  // The message names no argument, since what is wrong is the object itself and not a value passed
  // to it.
  EXPECT_EQ(f.run("core.get_player_by_name('sam'):remove()"),
            "error: code:1: ObjectRef:remove: a player cannot be removed");
  // sam has stood at (5, 6, 7) since the set_pos above. The area is given with its larger corner
  // first, so the result must not depend on the order of the corners.
  EXPECT_EQ(f.run("print(#core.get_objects_inside_radius({x = 5, y = 6, z = 7}, 1), "
                  "#core.get_objects_in_area({x = 6, y = 7, z = 8}, {x = 4, y = 5, z = 6}))"),
            "1\t1");
  // A handle kept past its object answers nil and changes nothing.
  EXPECT_EQ(f.run("kept = core.get_player_by_name('ann')"), "");
  // 'kept' is a global because a local would end with its chunk, and the next run has to find the
  // same handle after ann has left.
  f.server.player("ann").leave();
  EXPECT_EQ(f.run("print(kept:is_valid(), kept:get_pos(), kept:get_hp(), kept:get_player_name() == "
                  "'') kept:set_hp(3)"),
            "false\tnil\tnil\ttrue");
}

// Settings go in through the fixture's constructor, so they are in place before any code runs.
TEST(ScriptCore, ChatLogAndSettings) {
  ScriptFixture f(SettingList{{"script_test_setting", "on"}, {"script_test_text", "abc"}});
  auto sam = f.server.join("sam");
  f.server.join("ann");
  // The result is dropped on purpose: reading here takes up what sam has received so far, so that
  // the exact comparison below sees just the new message.
  sam.chats();
  // Capturing must start before the code that logs, or the lines looked for below would be
  // missing.
  f.server.log().start_capture();
  EXPECT_EQ(f.run("core.chat_send_player('sam', 'hi sam') core.chat_send_player('nobody', 'x')"),
            "");
  // The message to 'nobody' neither raises an error nor reaches sam.
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"hi sam"});
  EXPECT_EQ(f.run("core.chat_send_all('all of you')"), "");
  EXPECT_EQ(f.server.player("ann").chats(), std::vector<std::string>{"all of you"});

  // One log line per call: line breaks and control characters are escaped.
  EXPECT_EQ(
      f.run("core.log('error', 'a\\nb\\rc\\27') core.log('plain') core.log('none', 'level none')"),
      "");
  // Gathering the error lines and comparing the whole list proves that the text with line breaks
  // made one line, not several. Character 27 is 1b in hexadecimal, hence the \x1b.
  std::vector<std::string> errors;
  for (const LogLine& l : f.server.log().captured())
    if (l.level == LogLevel::Error) errors.push_back(l.text);
  EXPECT_EQ(errors, std::vector<std::string>{"a\\nb\\rc\\x1b"});
  // With one argument the text goes to the action level, and the level 'none' ends up there too.
  EXPECT_TRUE(f.server.log().captured_contains(LogLevel::Action, "plain"));
  EXPECT_TRUE(f.server.log().captured_contains(LogLevel::Action, "level none"));
  // A level that is not known is an error, not a silent fall back to the action level.
  EXPECT_EQ(f.run("core.log('loud', 'x')"),
            "error: code:1: bad argument #1 to 'core.log' (unknown log level 'loud')");

  // get_bool reads "on" as true. For a missing setting it gives nil, or the default when one is
  // passed, so code can tell "not set" from false. get works with a dot as well as with a colon.
  EXPECT_EQ(f.run("print(core.settings:get('script_test_text'), "
                  "core.settings:get_bool('script_test_setting'), "
                  "core.settings:get_bool('nothing'), core.settings:get_bool('nothing', true), "
                  "core.settings.get('script_test_text'), core.settings_get('nothing'))"),
            "abc\ttrue\tnil\ttrue\tabc\tnil");
  EXPECT_EQ(f.run("core.settings.get = nil"), "error: code:1: core.settings is read-only");
}

TEST(ScriptCore, RegisteredDefinitionsAreReadOnly) {
  ScriptFixture f;
  // 'test:lump' is an item but not a node, so registered_nodes gives nil while registered_items
  // has it. The last line asks for the same definition twice: both lookups must compare equal, or
  // code could not use definitions as table keys.
  EXPECT_EQ(
      f.run(
          "local d = core.registered_nodes['test:stone']\n"
          "print(d.name, d.type, d.description, d.groups.cracky, d.walkable, d.drawtype, "
          "d.mod_origin)\n"
          "print(core.registered_nodes['test:lump'], core.registered_items['test:lump'].stack_max, "
          "core.registered_craftitems['test:lump'].type, "
          "core.registered_tools['test:pick'].tool_capabilities"
          ".groupcaps.cracky.times[3])\n"
          "print(core.registered_nodes['test:stone'] == d)"),
      "test:stone\tnode\tStone\t3\ttrue\tnormal\ttest\n"
      "nil\t10\tcraft\t1.5\n"
      "true");
  // pairs must walk the read-only table like a plain one. The count is only checked to be above 3,
  // so nodes can be added to the test content without breaking this.
  EXPECT_EQ(f.run("local n = 0 for name, def in pairs(core.registered_nodes) do "
                  "assert(def.name == name) n = n + 1 end print(n > 3)"),
            "true");
  EXPECT_EQ(f.run("core.registered_nodes['test:new'] = {}"),
            "error: code:1: core.registered_nodes is read-only");
  EXPECT_EQ(f.run("core.registered_nodes['test:stone'].walkable = false"),
            "error: code:1: core.registered_nodes[\"test:stone\"] is read-only");
  // Nested tables are protected too, and the message gives the path down to the table that was
  // written to.
  EXPECT_EQ(f.run("core.registered_nodes['test:stone'].groups.cracky = 1"),
            "error: code:1: core.registered_nodes[\"test:stone\"].groups is read-only");
  // A group the node does not have rates 0, not nil, so code can compare the result without a
  // check.
  EXPECT_EQ(f.run("print(core.get_item_group('test:stone', 'cracky'), "
                  "core.get_item_group('test:stone', 'x'))"),
            "3\t0");
  // The engine's definition is checked as well: the refused write must not have got through to it.
  EXPECT_TRUE(f.server->content().find_node("test:stone")->walkable);
}

TEST(ScriptCore, TimeAndDeferredCalls) {
  ScriptFixture f;
  f.server->set_time_of_day(0.25);
  EXPECT_EQ(
      f.run("print(core.get_timeofday()) core.set_timeofday(0.5) print(core.get_timeofday())"),
      "0.25\n0.5");
  EXPECT_EQ(f.run("core.set_timeofday(2)"),
            "error: code:1: bad argument #1 to 'core.set_timeofday' (a time of day from 0 to 1 "
            "expected)");
  f.server.log().start_capture();
  // Nothing deferred runs inside this call, so just the two answers of cancel are printed: true
  // for the first, and false once the job is already cancelled.
  EXPECT_EQ(
      f.run(
          "core.after(1, function(a, b) print('later', a, b) core.set_node({x = 0, y = 0, z = 0}, "
          "{name = 'test:stone'}) end, 'x', 2)\n"
          "core.after(0, function() error('deferred failure') end)\n"
          "local job = core.after(1, function() print('cancelled') end) print(job:cancel(), "
          "job:cancel())"),
      "true\tfalse");
  f.server.step(0.1);
  EXPECT_TRUE(f.server.log().captured_contains(
      LogLevel::Error, "a function called by core.after: code:2: deferred failure"));
  // Still air, as the call that places the stone is not due yet.
  EXPECT_EQ(f.server.node({0, 0, 0}).name, "air");
  f.printed.clear();
  // Now 1.1 s have passed in total. The failure in the earlier step must not have stopped the
  // remaining calls.
  f.server.step(1);
  // The extra arguments of core.after arrive in the function. As the whole list is compared, the
  // cancelled call is shown not to have printed.
  EXPECT_EQ(f.printed, std::vector<std::string>{"later\tx\t2"});
  EXPECT_EQ(f.server.node({0, 0, 0}).name, "test:stone");
  EXPECT_EQ(f.run("print(core.get_gametime() > 1, core.get_day_count() >= 0, "
                  "math.type(core.get_us_time()))"),
            "true\ttrue\tinteger");
  EXPECT_EQ(
      f.run("core.after(-1, print)"),
      "error: code:1: bad argument #1 to 'core.after' (a delay from 0 to 1e9 seconds expected)");
  EXPECT_EQ(f.run("core.after(1, 'print')"),
            "error: code:1: bad argument #2 to 'core.after' (function expected, got string)");
}

TEST(ScriptCore, DeferredCallsOfAGoneEnvironmentDoNothing) {
  // The server is made without the fixture, because here it has to outlive the script environment.
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  {
    // The environment ends with this block while its call is still waiting. The result nullopt
    // means that the chunk itself ran without an error.
    ScriptEnv env(s.server());
    EXPECT_EQ(env.run_chunk("core.after(0, function() core.set_node({x = 0, y = 0, z = 0}, {name = "
                            "'test:stone'}) end)"),
              std::nullopt);
  }
  // This step is long enough for the call to be due. Running it now would use an environment that
  // is gone, so the node must stay air.
  s.step(1);
  EXPECT_EQ(s.node({0, 0, 0}).name, "air");
}

TEST(ScriptCore, SearchesAndPositions) {
  ScriptFixture f;
  f.server.set_node({3, 0, 0}, "test:stone");
  f.server.set_node({0, 0, 2}, "test:dirt");
  EXPECT_EQ(f.run("local p = core.find_node_near({x = 0, y = 0, z = 0}, 5, 'test:stone') "
                  "print(p.x, p.y, p.z)"),
            "3\t0\t0");
  // The dirt at distance 2 wins over the stone at distance 3, although the stone is named first:
  // distance decides, not the order of the list. With radius 1 the stone is out of reach and the
  // answer is nil.
  EXPECT_EQ(f.run("print(core.pos_to_string(core.find_node_near({x = 0, y = 0, z = 0}, 5, "
                  "{'test:stone', 'group:x', "
                  "'test:dirt'})), core.find_node_near({x = 0, y = 0, z = 0}, 1, 'test:stone'))"),
            "(0,0,2)\tnil");
  // The second result counts the nodes by name, one of each here, and so adds up to the length of
  // the list.
  EXPECT_EQ(
      f.run("local list, counts = core.find_nodes_in_area({x = 0, y = 0, z = 0}, {x = 5, y = 0, z "
            "= 5}, "
            "{'test:stone', 'test:dirt'}) print(#list, counts['test:stone'], counts['test:dirt'])"),
      "2\t1\t1");
  // The light is asked for at time 0.5 and is full there. At y = 9000 there is no node, which
  // gives nil and not 0, so darkness stays distinct.
  EXPECT_EQ(f.run("print(core.get_node_light({x = 10, y = 0, z = 0}, 0.5), core.get_node_light({x "
                  "= 0, y = 9000, z = 0}))"),
            "15\tnil");
  // 1.25 to one decimal must give 1.3. It lies exactly halfway, and a plain printf with %.1f would
  // round it to the even digit and give 1.2. Text that is no position gives nil instead of an
  // error.
  EXPECT_EQ(f.run("local p = core.string_to_pos('(1.5, -2, 3)') print(p.x, p.y, p.z, "
                  "core.string_to_pos('nope'), "
                  "core.pos_to_string({x = 1.25, y = 2, z = 3}, 1))"),
            "1.5\t-2.0\t3.0\tnil\t(1.3,2,3)");
}

TEST(ScriptCore, BadArgumentsAreErrorsNamingFunctionAndArgument) {
  // 'expected' leaves out "error: code:1: ", which the loop below adds, so the code of a case has
  // to fail on its first line.
  struct Case {
    const char* code;
    const char* expected;
  };
  // Some cases differ in small ways that matter. NaN gets its own message because it would slip
  // through a range check made of comparisons. With a dot call the string 'k' lands in the place
  // of self. The two search limits fit together: radius 79 spans 159 nodes a side, 4019679 in all,
  // which is below 4096000, while radius 80 would give 161 a side and 4173281.
  const Case cases[] = {
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 'test:nope'})",
       "bad argument #2 to 'core.set_node' ('test:nope' is not a registered node)"},
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 'ignore'})",
       "bad argument #2 to 'core.set_node' ('ignore' is not a registered node)"},
      {"core.set_node({x = 0, y = 0}, {name = 'test:stone'})",
       "bad argument #1 to 'core.set_node' (position expected, field 'z' is nil)"},
      {"core.get_node(nil)", "bad argument #1 to 'core.get_node' (position expected, got nil)"},
      {"core.get_node({x = 0/0, y = 0, z = 0})",
       "bad argument #1 to 'core.get_node' (position field 'x' is not finite)"},
      {"core.get_node({x = 1e10, y = 0, z = 0})",
       "bad argument #1 to 'core.get_node' (position coordinate out of range)"},
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 'test:stone', param2 = 300})",
       "bad argument #2 to 'core.set_node' (node field 'param2' must be a whole number 0..255)"},
      {"core.set_node({x = 0, y = 0, z = 0}, 'test:stone')",
       "bad argument #2 to 'core.set_node' (node table expected, got string)"},
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 5})",
       "bad argument #2 to 'core.set_node' (node table expected, field 'name' is number)"},
      {"core.get_meta({x = 0, y = 0, z = 0}).get_string('k')",
       "calling 'NodeMetaRef:get_string' on bad self (NodeMetaRef expected, got string)"},
      {"core.get_meta({x = 0, y = 0, z = 0}):set_int('k', 1.5)",
       "bad argument #2 to 'NodeMetaRef:set_int' (number has no integer representation)"},
      {"core.find_node_near({x = 0, y = 0, z = 0}, -1, 'air')",
       "bad argument #2 to 'core.find_node_near' (out of range: a whole number from 0 to "
       "2147483647 expected)"},
      {"core.find_node_near({x = 0, y = 0, z = 0}, 1000, 'air')",
       "bad argument #2 to 'core.find_node_near' (the radius is at most 79)"},
      {"core.find_node_near({x = 0, y = 0, z = 0}, 1, {'air', 3})",
       "bad argument #3 to 'core.find_node_near' (list of strings expected, entry 2 is not a "
       "string)"},
      {"core.find_nodes_in_area({x = 0, y = 0, z = 0}, {x = 1000, y = 1000, z = 1000}, 'air')",
       "bad argument #2 to 'core.find_nodes_in_area' (the area holds more than 4096000 nodes)"},
      {"core.chat_send_player('sam')",
       "bad argument #2 to 'core.chat_send_player' (string expected, got no value)"},
      {"core.get_inventory({type = 'shop'})",
       "bad argument #1 to 'core.get_inventory' (field 'type' must be \"player\", \"node\" or "
       "\"detached\")"},
  };
  // One environment serves the whole list, so an error must leave it fit for the next case.
  ScriptFixture f;
  for (const Case& c : cases)
    EXPECT_EQ(f.run(c.code), std::string("error: code:1: ") + c.expected) << c.code;
}

TEST(ScriptCore, EngineExceptionsBecomeErrorsOfTheCode) {
  ScriptFixture f;
  // A node callback that throws: the exception ends as the error of the call, catchable.
  EXPECT_EQ(f.run("\ncore.set_node({x = 0, y = 0, z = 0}, {name = 'test:bomb'})"),
            "error: code:2: core.set_node: kaboom");
  // pcall calls the function directly, so there is no line of the chunk to name and the message
  // starts with the function, without "code:1:".
  EXPECT_EQ(f.run("print(pcall(core.set_node, {x = 5, y = 0, z = 0}, {name = 'test:bomb'}))"),
            "false\tcore.set_node: kaboom");
  // A missing argument is reported as "no value", unlike the "got nil" for a nil that was passed.
  EXPECT_EQ(f.run("print(pcall(core.get_node))"),
            "false\tbad argument #1 to 'core.get_node' (position expected, got no value)");
  // The environment still runs code after the exceptions.
  EXPECT_EQ(f.run("print(1)"), "1");
}

}  // namespace
}  // namespace engine::script::test
