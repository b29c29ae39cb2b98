// Doors: definitions, placing and the hinge choice, toggling, the door object, locked doors,
// removal and explosions, the older layout and the older registration entry point.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/doors/tests/fixture.h"

namespace {

using doors::DoorField;
using doors_test::np;
using doors_test::Room;
using doors_test::TempWorld;
using doors_test::with_doors;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;

// The cell directly on the stone floor that Room lays at y 0, from -3 to 3 in x and z. Room::place
// points at the upper face of the node below a cell, so placing into DOOR needs the floor node at
// 0,0,0. TOP is the second cell a door takes up and holds the hidden segment.
const Pos DOOR{0, 1, 0};
const Pos TOP{0, 2, 0};

// Checks each packaged door twice over: once as the craft item that players carry, and once as the
// four nodes the item can turn into. Both share the groups in the table, and the nodes add two
// more of their own.
TEST(Doors, Definitions) {
  Room r;
  struct Case {
    const char* name;
    bool locked;
    engine::Groups groups;
    DoorField field;
  };
  const Case cases[] = {
      {"doors:door_wood",
       false,
       {{"node", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}},
       {"doors:door_wood", {"doors_door_close", "doors_door_open"}, {0.13, 0.06}}},
      {"doors:door_steel",
       true,
       {{"node", 1}, {"cracky", 1}, {"level", 2}},
       {"doors:door_steel", {"doors_steel_door_close", "doors_steel_door_open"}, {0.2, 0.2}}},
      {"doors:door_glass",
       false,
       {{"node", 1}, {"cracky", 3}, {"oddly_breakable_by_hand", 3}},
       {"doors:door_glass", {"doors_glass_door_close", "doors_glass_door_open"}, {0.25, 0.3}}},
      {"doors:door_obsidian_glass",
       false,
       {{"node", 1}, {"cracky", 3}},
       {"doors:door_obsidian_glass",
        {"doors_glass_door_close", "doors_glass_door_open"},
        {0.25, 0.3}}},
  };
  // Four variants share two meshes. An open left-hinged door, "_c", uses the mesh of a closed
  // right-hinged one, "_b", and gets its different position from the quarter turn in param2 that
  // toggling applies; "_d" and "_a" pair up in the same way.
  const std::pair<const char*, const char*> meshes[] = {
      {"_a", "door_a.b3d"}, {"_b", "door_b.b3d"}, {"_c", "door_b.b3d"}, {"_d", "door_a.b3d"}};
  for (const Case& c : cases) {
    const engine::ItemDef* item = r.s.content().find_item(c.name);
    ASSERT_TRUE(item) << c.name;
    EXPECT_EQ(item->type, engine::ItemType::Craft) << c.name;
    EXPECT_EQ(item->groups, c.groups) << c.name;
    EXPECT_TRUE(item->on_place) << c.name;
    engine::Groups node_groups = c.groups;
    // The node groups are the item's groups plus these two, and the comparison below is exact, so
    // a group added to the door nodes but not here fails the test for every variant.
    node_groups["door"] = 1;
    node_groups["not_in_creative_inventory"] = 1;
    for (const auto& [suffix, mesh] : meshes) {
      const std::string name = std::string(c.name) + suffix;
      const engine::NodeDef& d = r.def(name);
      EXPECT_TRUE(r.doors().registered_doors.count(name)) << name;
      EXPECT_EQ(d.mesh, mesh) << name;
      EXPECT_EQ(d.groups, node_groups) << name;
      EXPECT_EQ(d.drop.text, c.name) << name;
      EXPECT_EQ(d.inventory_image, "") << name;
      EXPECT_EQ(d.paramtype2, "facedir") << name;
      EXPECT_FALSE(d.buildable_to) << name;
      EXPECT_FALSE(d.is_ground_content) << name;
      EXPECT_EQ(d.use_texture_alpha, "clip") << name;
      // An assertion that ends the test, because the next check dereferences the collision box.
      ASSERT_TRUE(d.collision_box && d.selection_box) << name;
      // The box belongs to the lower node alone yet runs from y -0.5 to 1.5, two nodes high, so it
      // also covers the cell of the hidden segment. In z it goes from -0.5 to -0.375, which makes
      // the door 2/16 of a node thick against one side of the cell.
      EXPECT_EQ(d.collision_box->fixed,
                (std::vector<engine::Aabb>{engine::Aabb(-0.5, -0.5, -0.5, 0.5, 1.5, -6.0 / 16)}));
      // The door's own data travels on the node definition as a typed extension. All four variants
      // carry the same entry, whose name is the item without a suffix. Sounds and gains are both
      // ordered close first, then open.
      const DoorField* f = d.ext.get<DoorField>();
      ASSERT_TRUE(f) << name;
      EXPECT_EQ(f->name, c.field.name);
      EXPECT_EQ(f->sounds, c.field.sounds) << name;
      EXPECT_EQ(f->gains, c.field.gains) << name;
      // Only locked doors answer keys and guard digging.
      EXPECT_EQ(bool(d.on_key_use), c.locked) << name;
      EXPECT_EQ(bool(d.on_skeleton_key_use), c.locked) << name;
      EXPECT_EQ(bool(d.can_dig), c.locked) << name;
      EXPECT_EQ(d.node_dig_prediction, c.locked ? "" : "air") << name;
      EXPECT_TRUE(d.on_blast) << name;
    }
  }
  // The segment can be neither pointed at nor dug, so a player cannot take the upper half away by
  // itself. It is not buildable_to or floodable either, which keeps other nodes and liquids from
  // replacing it while the door stands.
  const engine::NodeDef& hidden = r.def("doors:hidden");
  EXPECT_EQ(hidden.drawtype, "airlike");
  EXPECT_FALSE(hidden.pointable);
  EXPECT_FALSE(hidden.diggable);
  EXPECT_FALSE(hidden.buildable_to);
  EXPECT_FALSE(hidden.floodable);
  EXPECT_TRUE(hidden.walkable);
  EXPECT_EQ(hidden.drop.kind, engine::NodeDrop::Kind::Text);
  EXPECT_EQ(hidden.drop.text, "");
  EXPECT_TRUE(hidden.on_blast);
  EXPECT_FALSE(r.doors().get(TOP));
}

TEST(Doors, Recipes) {
  Room r(with_doors({"doors"}, {}, [](engine::Server& s) {
    // This item has the wood group and nothing else, so the first recipe below can match only if
    // the door recipe asks for the group and not for a particular plank.
    engine::ItemDef planks;
    planks.groups = {{"wood", 1}};
    s.content().register_craftitem("test:planks", planks);
  }));
  struct Case {
    const char* material;
    const char* output;
  };
  const Case cases[] = {{"test:planks", "doors:door_wood"},
                        {"default:steel_ingot", "doors:door_steel"},
                        {"default:glass", "doors:door_glass"},
                        {"default:obsidian_glass", "doors:door_obsidian_glass"}};
  for (const Case& c : cases) {
    // The grid is stored row by row, three slots to a row. Filling columns 0 and 1 sets slots 0,
    // 1, 3, 4, 6 and 7 and leaves the third column empty, giving the shape of two wide and three
    // high.
    std::vector<ItemStack> grid(9);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 2; ++col) grid[size_t(row * 3 + col)] = ItemStack(c.material);
    engine::CraftResult out = r.s.content().crafts().get_craft_result(
        engine::CraftMethod::Normal, 3, grid, r.s.content());
    EXPECT_EQ(out.item.to_string(), c.output) << c.material;
  }
  engine::CraftResult fuel = r.s.content().crafts().get_craft_result(
      engine::CraftMethod::Fuel, 1, {ItemStack("doors:door_wood")}, r.s.content());
  EXPECT_EQ(fuel.time, 14);
}

// The hinge: a door or trapdoor to the placer's left makes a right-hinged door.
TEST(Doors, PlacingChoosesTheHinge) {
  // Indexed by facing, in the order used by yaw_for: +z, +x, -z, -x. Looking along +z the left
  // neighbour is at -x, looking along +x it is at +z, and so on around.
  const Pos LEFT_OF[4] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}};
  struct Case {
    const char* left;  // "" = air
    bool right_hinged;
  };
  // Locked and open doors count as neighbours just as closed ones do. A fence gate does not count,
  // and neither does a hidden segment, which is what stands here when the neighbouring door starts
  // one cell lower.
  const Case cases[] = {{"", false},
                        {"default:stone", false},
                        {"doors:door_wood_a", true},
                        {"doors:door_steel_c", true},
                        {"doors:trapdoor", true},
                        {"doors:gate_wood_closed", false},
                        {"doors:hidden", false}};
  for (const Case& c : cases)
    for (int facing = 0; facing < 4; ++facing) {
      // A new room for each neighbour and facing, since the door placed in one round would
      // otherwise block the cell in the next.
      Room r;
      if (*c.left) r.s.set_node(DOOR + LEFT_OF[facing], c.left);
      r.place(r.sam, "doors:door_wood", DOOR, facing);
      const std::string what = std::string(c.left) + " facing " + std::to_string(facing);
      const Node door = r.s.node(DOOR);
      const Node top = r.s.node(TOP);
      EXPECT_EQ(door.name, c.right_hinged ? "doors:door_wood_b" : "doors:door_wood_a") << what;
      EXPECT_EQ(door.param2, facing) << what;
      EXPECT_EQ(top.name, "doors:hidden") << what;
      // Adding 3 modulo 4 is a quarter turn back, so the segment above a right-hinged door placed
      // with facing 0 has param2 3, and with facing 2 it has 1. Above a left-hinged door it keeps
      // the door's own facing.
      EXPECT_EQ(top.param2, c.right_hinged ? (facing + 3) % 4 : facing) << what;
      // The state is a number from 0 to 3 kept as text: 1 is added when the door is open and 2
      // when it is right-hinged. A door is placed closed, so only 0 and 2 can appear here.
      EXPECT_EQ(r.meta(DOOR).get_string("state"), c.right_hinged ? "2" : "0") << what;
      EXPECT_EQ(r.sam.wielded().count(), 0) << what;  // the one door was used up
    }
}

TEST(Doors, PlacingIntoBuildableNodesAndHooks) {
  Room r(with_doors({"doors"}, {}, [](engine::Server& s) {
    engine::NodeDef grass;
    grass.buildable_to = true;
    grass.walkable = false;
    s.content().register_node("test:grass", grass);
  }));
  std::vector<std::string> hooks;
  // The door's placement does not go through the ordinary node placement, so it has to call these
  // hooks itself. The test records each argument to show that other packages still learn of the
  // new node, the old node, the placer, the stack and the pointed position.
  r.s->hooks().placenode.add(
      [&hooks](Pos pos, const Node& newnode, engine::ObjectRef placer, const Node& oldnode,
               const ItemStack& stack, const engine::PointedThing& pointed) {
        hooks.push_back(engine::pos_text(pos) + " " + newnode.name + " " + oldnode.name + " " +
                        placer.get_player_name() + " " + stack.to_string() + " " +
                        engine::pos_text(pointed.under));
        return true;  // ignored by the door's own placement
      });
  // Pointed at grass, the door replaces the grass itself.
  r.s.set_node(DOOR, "test:grass");
  // The pointed node is buildable_to, so the side face given here does not matter: the door goes
  // into the grass cell and not into the one next to it.
  r.sam.give("doors:door_wood 2").look(0, 0).place(DOOR, engine::Face::PosZ);
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_wood_a");
  EXPECT_EQ(r.s.node(TOP).name, "doors:hidden");
  EXPECT_EQ(r.sam.wielded().to_string(), "doors:door_wood");
  // The old node reported is the grass, so it was read before the door replaced it. Two doors were
  // given and the hook sees a stack of one, which to_string writes without a number. The single
  // entry also shows that the hidden segment is not announced separately.
  EXPECT_EQ(hooks, (std::vector<std::string>{
                       "0,1,0 doors:door_wood_a test:grass sam doors:door_wood 0,1,0"}));
  // The wood sound table's place sound plays.
  const std::vector<std::string> heard = Room::sounds(r.sam);
  ASSERT_EQ(heard.size(), 1u);
  // Each entry reads "name gain range", so comparing only the start checks the sound's name and
  // leaves its gain and range open.
  EXPECT_EQ(heard[0].rfind("default_place_node_hard", 0), 0u) << heard[0];
}

// Every refusal must leave the cell and the held item as they were and tell the player nothing.
// The protected cases name bob as owner, because Room's protection refuses everyone except the
// owner of a position and sam is the one placing.
TEST(Doors, PlacingIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Room&)> setup;
    Pos cell;
    std::vector<std::pair<std::string, std::string>> settings = {};
  };
  const Case cases[] = {
      {"the cell above is taken", [](Room& r) { r.s.set_node(TOP, "default:stone"); }, DOOR},
      {"the cell above is protected", [](Room& r) { (*r.protected_at)[TOP] = "bob"; }, DOOR},
      {"the door's cell is protected", [](Room& r) { (*r.protected_at)[DOOR] = "bob"; }, DOOR},
      {"the cell is taken", [](Room& r) { r.s.set_node(DOOR, "default:stone"); }, DOOR},
      // The top of the block's column of loaded blocks: the block above is not loaded.
      // sam stands within reach; only the block sam stands in is brought in around sam.
      {"the cell above is not loaded",
       [](Room& r) {
         // Map blocks are 16 nodes high, so y 15 is the last layer of one block and y 16 the first
         // of the next. The stone at 14 gives Room::place a node to point at, the door would take
         // 15, and its upper half would need 16.
         r.s.set_node({200, 14, 0}, "default:stone");
         r.sam.set_pos({200, 15, -2});
         // Pins down the condition this case depends on: if the upper block were loaded, the
         // refusal would have another cause. In a lambda a failed ASSERT leaves only the lambda,
         // so the rest of the loop body still runs.
         ASSERT_FALSE(r.s.map().get_node_or_nil({200, 16, 0}));
       },
       Pos{200, 15, 0}, {{"active_block_range", "0"}}},
  };
  for (const Case& c : cases) {
    Room r(with_doors({"doors"}, c.settings));
    c.setup(r);
    // Read after the setup, so the comparison holds both for a cell the setup filled and for one
    // that is still air.
    const Node before = r.s.node(c.cell);
    r.place(r.sam, "doors:door_steel", c.cell);
    EXPECT_EQ(np(r.s.node(c.cell)), np(before)) << c.what;
    EXPECT_EQ(r.sam.wielded().to_string(), "doors:door_steel") << c.what;
    EXPECT_TRUE(r.sam.chats().empty()) << c.what;
    EXPECT_TRUE(r.violations->empty()) << c.what;  // refused without a report
  }
}

TEST(Doors, PlacingInCreativeModeKeepsTheItem) {
  for (bool creative : {false, true}) {
    Room r(with_doors({"doors"}, {{"creative_mode", creative ? "true" : "false"}}));
    r.place(r.sam, "doors:door_wood", DOOR);
    EXPECT_EQ(r.s.node(DOOR).name, "doors:door_wood_a");
    EXPECT_EQ(r.sam.wielded().count(), creative ? 1 : 0) << creative;
  }
}

// Placed by machinery, with nobody behind it: facing 0, the hinge still chosen by the
// neighbour on that facing's left, the item used up, and a locked door owned by nobody.
TEST(Doors, PlacingWithoutAPlacer) {
  struct Case {
    const char* item;
    const char* left;  // "" = air
    const char* variant;
  };
  const Case cases[] = {{"doors:door_wood", "", "doors:door_wood_a"},
                        {"doors:door_wood", "doors:door_wood_a", "doors:door_wood_b"},
                        {"doors:door_steel", "", "doors:door_steel_a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " beside " + c.left);
    Room r;
    if (*c.left) r.s.set_node(DOOR + Pos{-1, 0, 0}, c.left);
    const engine::ItemDef* def = r.s.content().find_item(c.item);
    ASSERT_TRUE(def && def->on_place);
    // Calls the item's callback directly with an object handle that refers to nobody, as a machine
    // would. The pointed thing has the floor as the node below and DOOR as the cell above it. The
    // callback hands back the remaining stack, so two doors become one.
    std::optional<ItemStack> left =
        def->on_place(ItemStack(c.item, 2), engine::ObjectRef(),
                      engine::PointedThing::node(DOOR - Pos{0, 1, 0}, DOOR));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->count(), 1);
    EXPECT_EQ(np(r.s.node(DOOR)), np(c.variant, 0));
    const bool right_hinged = std::string(c.variant).ends_with("_b");
    // With no placer the facing is 0, so the segment above a right-hinged door gets (0 + 3) % 4 =
    // 3.
    EXPECT_EQ(np(r.s.node(TOP)), np("doors:hidden", right_hinged ? 3 : 0));
    EXPECT_EQ(r.meta(DOOR).get_string("state"), right_hinged ? "2" : "0");
    if (std::string(c.item) == "doors:door_steel") {
      EXPECT_EQ(r.meta(DOOR).get_string("owner"), "");
      EXPECT_EQ(r.meta(DOOR).get_string("infotext"), "Steel Door\nOwned by ");
      // A lock without an owner is open to everybody.
      r.sam.rightclick(DOOR);
      EXPECT_EQ(r.s.node(DOOR).name, "doors:door_steel_c");
    }
  }
}

// The node that is pointed at has first claim on the click. If its handler runs, no door is placed
// at all; sneaking skips the handler, and the door then takes TOP and the cell above it.
TEST(Doors, PlacingOnANodeWithARightClickHandler) {
  for (bool sneaking : {false, true}) {
    Room r;
    r.s.set_node(DOOR, "doors:trapdoor");
    r.sam.sneak(sneaking);
    r.sam.give("doors:door_wood").look(0, 0).place(DOOR, engine::Face::PosY);
    // Without sneaking the trapdoor opens; sneaking places the door on top of it.
    EXPECT_EQ(r.s.node(DOOR).name, sneaking ? "doors:trapdoor" : "doors:trapdoor_open");
    EXPECT_EQ(r.s.node(TOP).name, sneaking ? "doors:door_wood_a" : "air") << sneaking;
  }
}

// Opening turns a left-hinged door one step forward and a right-hinged one step back, and closing
// undoes it. The steps wrap within 0 to 3: "_a" at param2 3 opens to "_c" at 0, and "_b" at 0
// opens to "_d" at 3. Two toggles must return to the exact starting node and state, otherwise
// doors would creep around with use.
TEST(Doors, ToggleWalksTheStateTable) {
  struct Case {
    const char* start;  // variant placed
    std::string state;  // "" = no metadata
    int param2;
    std::vector<std::pair<std::string, int>> steps;  // variant and param2 after each toggle
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"_a", "0", 1, {{"_c", 2}, {"_a", 1}}, {"1", "0"}},
      {"_a", "0", 3, {{"_c", 0}, {"_a", 3}}, {"1", "0"}},
      {"_b", "2", 0, {{"_d", 3}, {"_b", 0}}, {"3", "2"}},
      {"_b", "2", 2, {{"_d", 1}, {"_b", 2}}, {"3", "2"}},
      // Written without metadata: "_b" counts as closed right-hinged, anything else as closed
      // left-hinged.
      {"_b", "", 1, {{"_d", 0}}, {"3"}},
      {"_a", "", 1, {{"_c", 2}}, {"1"}},
  };
  for (const Case& c : cases) {
    Room r;
    // Written straight into the world, so the test alone decides the variant, the facing and
    // whether a state exists, without the placement code filling in metadata.
    r.s.set_node(DOOR, Node(std::string("doors:door_wood") + c.start, 0, uint8_t(c.param2)));
    if (!c.state.empty()) r.meta(DOOR).set_string("state", c.state);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_TRUE(r.doors().door_toggle(DOOR));
      const Node now = r.s.node(DOOR);
      EXPECT_EQ(now.name, "doors:door_wood" + c.steps[i].first) << c.start << " step " << i;
      EXPECT_EQ(now.param2, c.steps[i].second) << c.start << " step " << i;
      EXPECT_EQ(r.meta(DOOR).get_string("state"), c.states[i]) << c.start << " step " << i;
    }
  }
}

TEST(Doors, RightClickOpensAndClosesWithSounds) {
  Room r;
  r.place(r.sam, "doors:door_wood", DOOR, 1);
  // Reading the events also clears them. Without this call the sound of placing the door would be
  // counted among the sounds of the first click.
  r.sam.events();
  r.bob.rightclick(DOOR);
  EXPECT_EQ(np(r.s.node(DOOR)), "doors:door_wood_c 2");
  // bob clicks and sam hears it, so the sound goes to players nearby and not just to the one who
  // clicked. The values are the wooden door's opening sound, its second gain and a hearing
  // distance of 10.
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_door_open 0.06 10"}));
  r.bob.rightclick(DOOR);
  EXPECT_EQ(np(r.s.node(DOOR)), "doors:door_wood_a 1");
  EXPECT_EQ(Room::sounds(r.sam), (std::vector<std::string>{"doors_door_close 0.13 10"}));
  // The hidden segment is never touched by toggling.
  EXPECT_EQ(np(r.s.node(TOP)), "doors:hidden 1");
}

TEST(Doors, ATurnedDoorNoLongerToggles) {
  // Only param2 0 to 3 are upright facings; these values tip the door onto another axis, where the
  // quarter turns of the toggle have no meaning. The toggle must then refuse before it changes the
  // node or the state or plays a sound.
  for (int param2 : {4, 7, 23}) {
    Room r;
    r.s.set_node(DOOR, Node("doors:door_wood_a", 0, uint8_t(param2)));
    r.meta(DOOR).set_string("state", "0");
    r.sam.events();
    r.bob.rightclick(DOOR);
    EXPECT_EQ(r.s.node(DOOR).name, "doors:door_wood_a") << param2;
    EXPECT_EQ(r.meta(DOOR).get_string("state"), "0") << param2;
    EXPECT_TRUE(Room::sounds(r.sam).empty()) << param2;
    EXPECT_FALSE(r.doors().door_toggle(DOOR)) << param2;
  }
}

TEST(Doors, DoorObject) {
  Room r;
  r.place(r.sam, "doors:door_wood", DOOR);
  EXPECT_FALSE(r.doors().get(TOP));  // the hidden segment is no door
  EXPECT_FALSE(r.doors().get({0, 0, 0}));
  // The object keeps the position and looks at the world on each call, which is why state()
  // follows the changes made below. open() and close() return whether they changed something, so
  // asking for the state the door is already in gives false.
  std::optional<doors::DoorObject> door = r.doors().get(DOOR);
  ASSERT_TRUE(door);
  EXPECT_EQ(door->pos, DOOR);
  EXPECT_FALSE(door->state());
  EXPECT_FALSE(door->close());
  EXPECT_TRUE(door->open(r.bob.ref()));
  EXPECT_TRUE(door->state());
  EXPECT_FALSE(door->open());
  EXPECT_TRUE(door->close());
  EXPECT_FALSE(door->state());
  EXPECT_TRUE(door->toggle());
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_wood_c");
  // Once the door is gone its object changes nothing.
  r.s.set_node(DOOR, "air");
  EXPECT_FALSE(door->toggle());
  EXPECT_FALSE(r.doors().door_toggle(DOOR));
  EXPECT_EQ(r.s.node(DOOR).name, "air");
}

TEST(Doors, LockedDoorAccess) {
  struct Case {
    const char* who;
    // Runs after sam has placed the door, because several cases write the lock's secret into the
    // metadata of the door that already stands there.
    std::function<void(Room&)> setup;  // prepares bob
    bool allowed;
  };
  const Case cases[] = {
      {"a stranger", [](Room&) {}, false},
      {"the owner", [](Room&) {}, true},
      {"a holder of protection_bypass",
       [](Room& r) { r.s->grant_privilege("bob", "protection_bypass", "test"); }, true},
      {"a player with the door's key",
       [](Room& r) {
         r.meta(DOOR).set_string("key_lock_secret", "00112233aabbccdd");
         Room::hold(r.bob, Room::key("00112233aabbccdd"));
       },
       true},
      {"a player with another lock's key",
       [](Room& r) {
         r.meta(DOOR).set_string("key_lock_secret", "00112233aabbccdd");
         Room::hold(r.bob, Room::key("ffffffffffffffff"));
       },
       false},
      {"a player with a blank key to a door without a secret",
       [](Room& r) { Room::hold(r.bob, Room::key("")); }, false},
  };
  for (const Case& c : cases) {
    Room r(with_doors({"doors", "keys"}));
    r.place(r.sam, "doors:door_steel", DOOR);
    ASSERT_EQ(r.meta(DOOR).get_string("owner"), "sam");
    EXPECT_EQ(r.meta(DOOR).get_string("infotext"), "Steel Door\nOwned by sam");
    c.setup(r);
    // The owner is sam, who placed the door; every other case is played by bob after his setup.
    engine::testing::TestPlayer& p = std::string(c.who) == "the owner" ? r.sam : r.bob;
    r.sam.events();
    p.rightclick(DOOR);
    EXPECT_EQ(r.s.node(DOOR).name, c.allowed ? "doors:door_steel_c" : "doors:door_steel_a")
        << c.who;
    // A refusal is silent.
    EXPECT_EQ(Room::sounds(r.sam).size(), c.allowed ? 1u : 0u) << c.who;
    EXPECT_TRUE(p.chats().empty()) << c.who;

    // Digging follows the same rule: asked with the hand as it is, and done with a pick by
    // those whose hand holds no key.
    EXPECT_EQ(r.doors().can_dig_door(DOOR, p.ref()), c.allowed) << c.who;
    // Room::hold always uses the same slot, so taking up the pick would replace the key and with
    // it the right being tested. For the key cases the direct question to can_dig_door has to do.
    if (!p.wielded().empty()) continue;
    Room::hold(p, ItemStack("test:pick"));
    p.dig(DOOR);
    // The click above has already opened the door for those who are allowed, so they dig the open
    // variant, while a refused player works on the door still closed. Either way the hidden
    // segment shares the fate of the lower node.
    EXPECT_EQ(r.s.node(DOOR).name, c.allowed ? "air" : "doors:door_steel_a") << c.who;
    EXPECT_EQ(r.s.node(TOP).name, c.allowed ? "air" : "doors:hidden") << c.who;
  }
}

TEST(Doors, ToggleWithoutAPlayerSkipsTheAccessTest) {
  Room r;
  r.place(r.sam, "doors:door_steel", DOOR);
  // With no player given, the call counts as coming from trusted code such as a machine, and the
  // lock that belongs to sam is not consulted.
  EXPECT_TRUE(r.doors().door_toggle(DOOR));
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_steel_c");
  // A handle that no longer refers to a player is refused, not taken for "nobody".
  EXPECT_FALSE(r.doors().door_toggle(DOOR, std::nullopt, engine::ObjectRef()));
  // The door is open at this point, so close() would have something to do. The false therefore
  // comes from the refused handle and not from the door already being closed.
  EXPECT_FALSE(r.doors().get(DOOR)->close(engine::ObjectRef()));
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_steel_c");
}

TEST(Doors, OlderOwnerEntryMovesToOwner) {
  Room r;
  r.s.set_node(DOOR, Node("doors:door_steel_a", 0, 0));
  r.meta(DOOR).set_string("doors_owner", "bob");
  r.meta(DOOR).set_string("state", "0");
  // Even this refused click moves the owner entry. The move has to come before the access test,
  // since a test that looked only at "owner" would find none and treat the door as open to
  // everybody.
  r.sam.rightclick(DOOR);
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_steel_a");  // sam is no owner
  EXPECT_EQ(r.meta(DOOR).get_string("owner"), "bob");
  EXPECT_EQ(r.meta(DOOR).get_string("doors_owner"), "");
  r.bob.rightclick(DOOR);
  EXPECT_EQ(r.s.node(DOOR).name, "doors:door_steel_c");
}

TEST(Doors, DiggingRemovesTheSegmentAndLetsSandFall) {
  Room r;
  r.place(r.sam, "doors:door_wood", DOOR);
  r.s.set_node({0, 3, 0}, "default:sand");
  r.s.step(0.1);
  EXPECT_EQ(r.s.node({0, 3, 0}).name, "default:sand");  // rests on the hidden segment
  Room::hold(r.bob, ItemStack("test:pick"));
  r.bob.dig(DOOR);
  EXPECT_EQ(r.s.node(DOOR).name, "air");
  EXPECT_EQ(r.s.node(TOP).name, "air");
  // Checked straight after the dig with no server step between, so removing the segment must
  // itself wake the node above. Otherwise the sand would stay hanging until something else touched
  // it.
  EXPECT_NE(r.s.node({0, 3, 0}).name, "default:sand");
  EXPECT_TRUE(r.bob.inv().contains_item("main", ItemStack("doors:door_wood")));
}

// The segment is removed whenever the door node is replaced, not just when it is dug, so the test
// uses plain set_node. What stands above is looked at first: only a hidden segment is taken, and a
// chest there keeps its place.
TEST(Doors, RemovalTakesOnlyTheDoorsOwnSegment) {
  struct Case {
    const char* above;
    const char* left;
  };
  // A door replaced by other code takes its segment along; a door written into the world
  // without one leaves whatever stands above it.
  const Case cases[] = {{"doors:hidden", "air"}, {"default:chest", "default:chest"},
                        {"default:stone", "default:stone"}};
  for (const Case& c : cases) {
    Room r;
    r.s.set_node(DOOR, "doors:door_wood_a");
    r.s.set_node(TOP, c.above);
    r.s.set_node(DOOR, "air");
    EXPECT_EQ(r.s.node(TOP).name, c.left) << c.above;
  }
}

TEST(Doors, Explosions) {
  struct Case {
    const char* item;
    bool survives;
  };
  const Case cases[] = {{"doors:door_wood", false},
                        {"doors:door_glass", false},
                        {"doors:door_obsidian_glass", false},
                        {"doors:door_steel", true}};
  for (const Case& c : cases) {
    Room r;
    r.place(r.sam, c.item, DOOR);
    // Taken before the blast, so that for a surviving door the name can be compared with the node
    // that was really there.
    const std::string lower = r.s.node(DOOR).name;
    // The blast callback of an unlocked door clears both cells itself and returns the item to
    // drop. A locked door's callback returns nothing and leaves the node, so its owner entry
    // survives too.
    std::vector<ItemStack> drops = r.def(lower).on_blast(DOOR, 4.0);
    // The hidden segment survives every blast by itself.
    EXPECT_TRUE(r.def("doors:hidden").on_blast(TOP, 4.0).empty());
    if (c.survives) {
      EXPECT_TRUE(drops.empty()) << c.item;
      EXPECT_EQ(r.s.node(DOOR).name, lower) << c.item;
      EXPECT_EQ(r.meta(DOOR).get_string("owner"), "sam");
      EXPECT_EQ(r.s.node(TOP).name, "doors:hidden") << c.item;
    } else {
      ASSERT_EQ(drops.size(), 1u) << c.item;
      EXPECT_EQ(drops[0].to_string(), c.item);
      EXPECT_EQ(r.s.node(DOOR).name, "air") << c.item;
      EXPECT_EQ(r.s.node(TOP).name, "air") << c.item;
    }
  }
}

TEST(Doors, NeverTurnedByTheScrewdriver) {
  Room r;
  const engine::RotateRule& rule = r.def("doors:door_wood_a").on_rotate;
  // Asserted first because the next line calls the function that only a custom rule is expected to
  // carry. Its false means that the rotation is refused.
  ASSERT_EQ(rule.kind, engine::RotateRule::Kind::Custom);
  EXPECT_FALSE(rule.fn(DOOR, Node("doors:door_wood_a"), r.sam.ref(), 1, 1));
}

// Writes a world with the older nodes, closes it, and opens the same folder with the doors package
// to see what the conversion makes of it.
TEST(Doors, OlderLayoutIsConverted) {
  struct Case {
    const char* old_suffix;
    int right;
    const char* variant;
    int state;
    bool hidden_turned;
  };
  // The old lower node decides the variant, and so the mesh, while "right" decides the hinge part
  // of the state. "_b_1" with right 1 becomes "_a" at state 3, open and right-hinged. A door
  // toggled to state 3 would be "_d" instead, but that uses the same mesh as "_a", so the
  // converted door looks the same.
  const Case cases[] = {{"_b_1", 0, "_a", 0, false},
                        {"_b_1", 1, "_a", 3, false},
                        {"_b_2", 0, "_b", 1, true},
                        {"_b_2", 1, "_b", 2, true}};
  TempWorld w;
  const int P = 1;
  {
    // An older game: doors of two nodes, lower "_b_1"/"_b_2" and upper "_t_1"/"_t_2".
    TestOptions old;
    // The doors package is left out, so the old nodes are registered as plain ones and nothing
    // converts or removes them while this world is written.
    old.packages = {"default"};
    old.world_dir = w.path();
    old.load = [](engine::Server& s) {
      for (const char* suffix : {"_b_1", "_b_2", "_t_1", "_t_2"})
        s.content().register_node(std::string(":doors:door_wood") + suffix, engine::NodeDef{});
    };
    engine::testing::TestServer s(old);
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Doors stand two cells apart, at x 0, 2, 4 and 6, so that no case has another as its direct
      // neighbour.
      const Pos p{int(i) * 2, 1, 0};
      s.set_node(p, Node(std::string("doors:door_wood") + cases[i].old_suffix, 0, P));
      s.set_node(p + Pos{0, 1, 0},
                 Node("doors:door_wood_t_" + std::string(cases[i].old_suffix).substr(3), 0, P));
      s.meta(p).set_int("right", cases[i].right);
      s.meta(p).set_string("doors_owner", "sam");
      s.meta(p).set_string("infotext", "Owned by sam");
    }
    // The world must be written out, and this server gone at the closing brace, before the second
    // one opens the same folder.
    s->shutdown();
  }
  engine::testing::TestServer s(TestOptions{.packages = {"doors"}, .world_dir = w.path()});
  // A player near the doors gets their blocks loaded, and the step gives the conversion, which
  // runs on loading a block, time to happen.
  s.join("sam").set_pos({2, 1, 3});
  s.step(0.2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Pos p{int(i) * 2, 1, 0};
    const std::string what = std::string(c.old_suffix) + " right " + std::to_string(c.right);
    EXPECT_EQ(np(s.node(p)), np(std::string("doors:door_wood") + c.variant, P)) << what;
    EXPECT_EQ(s.meta(p).get_string("state"), std::to_string(c.state)) << what;
    // The metadata stays, the owner moves on first use.
    EXPECT_EQ(s.meta(p).get_string("doors_owner"), "sam") << what;
    EXPECT_EQ(s.meta(p).get_string("infotext"), "Owned by sam") << what;
    // With P = 1 the turned segment gets (1 + 3) % 4 = 0 and the others keep 1, the same rule as
    // for a freshly placed door.
    EXPECT_EQ(np(s.node(p + Pos{0, 1, 0})), np("doors:hidden", c.hidden_turned ? (P + 3) % 4 : P))
        << what;
  }
  // The next toggle picks the variant by the state table: "_b" at state 1 closes to "_a".
  auto& doors = s->package<doors::Doors>();
  // The door at x 4 is the third case, "_b" at state 1. Choosing by the variant's name would take
  // it for a closed right-hinged door and open it to "_d"; the stored state has to win.
  EXPECT_TRUE(doors.door_toggle({4, 1, 0}));
  EXPECT_EQ(s.node({4, 1, 0}).name, "doors:door_wood_a");
  EXPECT_EQ(s.meta({4, 1, 0}).get_string("state"), "0");
}

TEST(Doors, ConversionCallbackNames) {
  engine::testing::TestServer s({"xpanes"});
  std::vector<std::string> names;
  for (const auto& lbm : s.content().lbms())
    if (lbm->name.rfind("doors:replace_", 0) == 0) names.push_back(lbm->name);
  // Each name is built from the door's full name with the colon turned into an underscore. The
  // list is in registration order, the package's own doors first, and covers a door that another
  // package registers through the same code.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "doors:replace_doors_door_wood", "doors:replace_doors_door_steel",
                       "doors:replace_doors_door_glass",
                       "doors:replace_doors_door_obsidian_glass",
                       "doors:replace_xpanes_door_steel_bar"}));
}

TEST(Doors, OlderRegistrationEntryPoint) {
  engine::testing::TestServer s(with_doors({"doors"}, {}, [](engine::Server& srv) {
    // Capturing has to begin before the registrations, as the warning checked further down is
    // logged while register_door runs.
    srv.log().start_capture();
    auto& doors = srv.package<doors::Doors>();
    // This definition sets no tiles on purpose: it must still register, with the steel door's
    // picture as fallback and a warning in the log.
    doors::DoorDef locked;
    locked.description = "Old Locked Door";
    locked.groups = {{"cracky", 1}};
    locked.only_placer_can_open = true;
    doors.register_door("test:old_locked", locked);
    doors::DoorDef plain;
    plain.description = "Old Door";
    plain.groups = {{"choppy", 1}};
    plain.tiles = {engine::TileDef("test_door.png")};
    doors.register_door("test:old_plain", plain);
    // Without a colon the name goes under "doors:" only through the newer entry point.
    doors.register_("short", plain);
  }));
  const engine::NodeDef* locked = s.content().find_node("test:old_locked_a");
  ASSERT_TRUE(locked);
  // A handler for skeleton keys exists only on locked doors, so it shows that only_placer_can_open
  // was carried over from the older definition.
  EXPECT_TRUE(locked->on_skeleton_key_use);
  ASSERT_EQ(locked->tiles.size(), 1u);
  EXPECT_EQ(locked->tiles[0].name, "doors_door_steel.png");
  EXPECT_EQ(locked->tiles[0].backface_culling, true);
  EXPECT_TRUE(s.log().captured_contains(
      engine::LogLevel::Warning,
      "test registered door \"test:old_locked\" using deprecated API method "
      "\"doors.register_door()\" but did not provide the \"tiles\" parameter. A fallback "
      "tiledef will be used instead."));
  const engine::NodeDef* plain = s.content().find_node("test:old_plain_d");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->on_skeleton_key_use);
  EXPECT_EQ(plain->tiles[0].name, "test_door.png");
  EXPECT_TRUE(s.content().find_item("doors:short"));
  EXPECT_TRUE(s.content().find_node("doors:short_c"));
}

TEST(Doors, InvalidDefinitionsStopStartUp) {
  struct Case {
    const char* what;
    std::function<void(doors::Doors&)> registration;
  };
  const Case cases[] = {
      {"a door without groups",
       [](doors::Doors& d) { d.register_("test:nogroups", doors::DoorDef{}); }},
      {"an older name without a colon",
       [](doors::Doors& d) {
         // Groups are filled in here so that a lack of groups, the fault of the first case, cannot
         // be what stops this one.
         doors::DoorDef def;
         def.groups = {{"choppy", 1}};
         d.register_door("nocolon", def);
       }},
  };
  for (const Case& c : cases) {
    TestOptions o = with_doors({"doors"}, {}, [&c](engine::Server& srv) {
      c.registration(srv.package<doors::Doors>());
    });
    // The load callback runs while the server is being constructed, so an exception from a
    // registration comes out of the constructor and no server is left running with half a door.
    EXPECT_ANY_THROW({ engine::testing::TestServer s(o); }) << c.what;
  }
}

}  // namespace
