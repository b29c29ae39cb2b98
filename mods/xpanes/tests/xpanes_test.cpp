// Panes and bars: definitions, how panes reshape by their neighbours after placing and
// digging, what leaves them alone, the reshaping of stored panes, and the steel bar door and
// trapdoor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/doors/doors.h"

namespace {

using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Checks the pane and bar nodes, the door and trapdoor made of bars, and above all how a pane's
// form and param2 follow its neighbours. Many cases build a Room, in which sam places and digs as
// a player, so the hooks run; the world is then read back as a name with its param2, such as
// "xpanes:pane_flat 2". A direct map change stands for removal without a hook, and a world saved
// by one server and opened by another covers stored panes. The pick defined here has dig times of
// zero.
engine::ItemDef pick() {
  engine::ItemDef def;
  engine::ToolCapabilities caps;
  for (const char* group : {"cracky", "snappy", "choppy", "oddly_breakable_by_hand"})
    caps.groupcaps[group] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
  def.tool_capabilities = caps;
  return def;
}

// The keys package is there for the locked door cases; the pick is registered in the load
// callback, so it exists before a player joins.
TestOptions options() {
  TestOptions o;
  o.packages = {"xpanes", "keys"};
  o.load = [](engine::Server& s) { s.content().register_tool("test:pick", pick()); };
  return o;
}

std::string np(const Node& n) { return n.name + " " + std::to_string(n.param2); }

// A stone floor from -4 to 4; sam stands south of the middle within reach, looking north.
struct Room {
  // Declared before the players, as members are initialised in this order and both join through
  // the server.
  TestServer s;
  TestPlayer sam, bob;
  Room() : s(options()), sam(s.join("sam")), bob(s.join("bob")) {
    // The floor lies at y 0 and the panes stand at y 1. Only the four horizontal neighbours count,
    // so the stone below never joins a pane.
    for (int x = -4; x <= 4; ++x)
      for (int z = -4; z <= 4; ++z) s.set_node({x, 0, z}, "default:stone");
    sam.set_pos({0, 1, -3}).look(0, 0);
    bob.set_pos({1, 1, -3});
  }
  // sam places a glass pane into the cell (pointing at the floor below it).
  void pane(Pos cell, const std::string& item = "xpanes:pane_flat") {
    sam.give(item).place(cell - Pos{0, 1, 0}, engine::Face::PosY);
  }
  std::string at(Pos p) { return np(s.node(p)); }
};

TEST(Panes, Definitions) {
  TestServer s({"xpanes"});
  struct Case {
    const char* name;
    const char* description;
    const char* face;
    const char* edge;
    engine::Groups groups;
    const char* material;
  };
  const Case cases[] = {
      {"pane", "Glass Pane", "default_glass.png", "xpanes_edge.png",
       {{"snappy", 2}, {"cracky", 3}, {"oddly_breakable_by_hand", 3}, {"pane", 1}},
       "default:glass"},
      {"obsidian_pane", "Obsidian Glass Pane", "default_obsidian_glass.png",
       "xpanes_edge_obsidian.png", {{"snappy", 2}, {"cracky", 3}, {"pane", 1}},
       "default:obsidian_glass"},
      {"bar", "Steel Bars", "xpanes_bar.png", "xpanes_bar_top.png",
       {{"cracky", 2}, {"pane", 1}}, "default:steel_ingot"},
  };
  // The same half thickness as in the registration; 1/32 is exact in binary, so the boxes can be
  // compared for equality.
  const double T = 1.0 / 32;
  for (const Case& c : cases) {
    const std::string flat_name = std::string("xpanes:") + c.name + "_flat";
    const std::string joined_name = std::string("xpanes:") + c.name;
    const engine::NodeDef* flat = s.content().find_node(flat_name);
    const engine::NodeDef* joined = s.content().find_node(joined_name);
    ASSERT_TRUE(flat && joined) << c.name;
    EXPECT_EQ(flat->description, c.description);
    EXPECT_EQ(joined->description, c.description);
    std::vector<std::string> tiles;
    for (const auto& t : flat->tiles) tiles.push_back(t.name);
    const std::string f = c.face, e = c.edge;
    EXPECT_EQ(tiles, (std::vector<std::string>{e, e, e, e, f, f})) << c.name;
    tiles.clear();
    for (const auto& t : joined->tiles) tiles.push_back(t.name);
    EXPECT_EQ(tiles, (std::vector<std::string>{e, e, f})) << c.name;
    EXPECT_EQ(flat->groups, c.groups) << c.name;
    // The joined form has the same groups plus the one that hides it, since players get the flat
    // item.
    engine::Groups hidden = c.groups;
    hidden["not_in_creative_inventory"] = 1;
    EXPECT_EQ(joined->groups, hidden) << c.name;
    EXPECT_EQ(flat->inventory_image, c.face);
    EXPECT_EQ(flat->paramtype2, "facedir");
    EXPECT_EQ(joined->paramtype2, "");
    EXPECT_EQ(flat->node_box.fixed,
              (std::vector<engine::Aabb>{engine::Aabb(-0.5, -0.5, -T, 0.5, 0.5, T)}));
    EXPECT_EQ(flat->connect_sides, (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(joined->node_box.type, engine::NodeBox::Type::Connected);
    EXPECT_EQ(joined->node_box.connect_front,
              (std::vector<engine::Aabb>{engine::Aabb(-T, -0.5, -0.5, T, 0.5, -T)}));
    EXPECT_EQ(joined->connects_to, (std::vector<std::string>{"group:pane", "group:stone",
                                                              "group:glass", "group:wood",
                                                              "group:tree"}));
    EXPECT_EQ(joined->drop.text, flat_name);
    EXPECT_EQ(flat->drop.kind, engine::NodeDrop::Kind::Self);
    EXPECT_EQ(flat->use_texture_alpha, "clip");
    for (int n = 1; n <= 15; ++n)
      EXPECT_EQ(s.content().resolve_alias(std::string("xpanes:") + c.name + "_" +
                                          std::to_string(n)),
                flat_name);
    // Six cells at a width of three make two rows of three, the shape of each pane recipe.
    std::vector<ItemStack> grid(6, ItemStack(c.material));
    EXPECT_EQ(s.content()
                  .crafts()
                  .get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content())
                  .item.to_string(),
              flat_name + " 16");
  }
}

TEST(Panes, APaneAloneKeepsItsPlacedFacing) {
  Room r;
  r.pane({0, 1, 0});
  // Placed looking north: the front turns towards the placer.
  const Node n = r.s.node({0, 1, 0});
  EXPECT_EQ(n.name, "xpanes:pane_flat");
  EXPECT_EQ(n.param2, 0);
  // The second pane stands two cells away from the first on both axes, so neither counts as the
  // other's neighbour. Looking towards -x gives facing 3.
  r.sam.look(90, 0).set_pos({4, 1, 2});  // from the east
  r.pane({2, 1, 2});
  EXPECT_EQ(r.at({2, 1, 2}), "xpanes:pane_flat 3");
}

TEST(Panes, RowsAndJunctions) {
  struct Case {
    const char* what;
    std::vector<Pos> panes;  // placed in this order
    std::vector<std::pair<Pos, std::string>> expected;
  };
  // For a flat pane with a neighbour, the expected param2 is the highest joined direction plus
  // one, modulo four. In the row along x the left end sees only +x, direction 1, and gets 2; the
  // middle sees 1 and 3 and gets 0; the right end sees only -x, direction 3, and gets 0.
  const Case cases[] = {
      {"a row along x",
       {{-1, 1, 0}, {0, 1, 0}, {1, 1, 0}},
       {{{-1, 1, 0}, "xpanes:pane_flat 2"},
        {{0, 1, 0}, "xpanes:pane_flat 0"},
        {{1, 1, 0}, "xpanes:pane_flat 0"}}},
      {"a row along z",
       {{0, 1, -1}, {0, 1, 0}, {0, 1, 1}},
       {{{0, 1, -1}, "xpanes:pane_flat 1"},
        {{0, 1, 0}, "xpanes:pane_flat 3"},
        {{0, 1, 1}, "xpanes:pane_flat 3"}}},
      {"a corner",
       {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}},
       {{{0, 1, 0}, "xpanes:pane 0"},
        {{1, 1, 0}, "xpanes:pane_flat 0"},
        {{0, 1, 1}, "xpanes:pane_flat 3"}}},
      {"a T",
       {{-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}},
       {{{0, 1, 0}, "xpanes:pane 0"}}},
      {"a cross",
       {{-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {0, 1, -1}},
       {{{0, 1, 0}, "xpanes:pane 0"}}},
      {"bars join glass",
       {{0, 1, 0}, {1, 1, 0}},
       {{{0, 1, 0}, "xpanes:pane_flat 2"}}},
  };
  for (const Case& c : cases) {
    Room r;
    // Only the second pane of the last case is a bar; std::string makes the comparison go by text,
    // not by pointer.
    for (Pos p : c.panes)
      r.pane(p, std::string(c.what) == "bars join glass" && p.x == 1 ? "xpanes:bar_flat"
                                                                     : "xpanes:pane_flat");
    for (const auto& [p, want] : c.expected) EXPECT_EQ(r.at(p), want) << c.what << " " << p.x << "," << p.z;
  }
}

TEST(Panes, NeighboursThatJoinAndThatDoNot) {
  struct Case {
    const char* neighbour;
    bool joins;
  };
  // The groups decide, not the name: default:desert_stone joins through a listed group, while
  // default:glass does not, although group:glass is in the list.
  const Case cases[] = {{"default:stone", true},        {"default:wood", true},
                        {"default:tree", true},         {"default:desert_stone", true},
                        {"doors:door_wood_a", false},   {"default:fence_wood", false},
                        {"default:glass", false},       {"doors:gate_wood_closed", false}};
  for (const Case& c : cases) {
    Room r;
    r.s.set_node({1, 1, 0}, c.neighbour);
    r.pane({0, 1, 0});
    // Joining turns the plate toward the neighbour on +x (param2 2); otherwise the placed
    // facing stays.
    EXPECT_EQ(r.at({0, 1, 0}), c.joins ? "xpanes:pane_flat 2" : "xpanes:pane_flat 0")
        << c.neighbour;
  }
}

TEST(Panes, DiggingReshapesTheNeighbours) {
  Room r;
  for (Pos p : {Pos{-1, 1, 0}, Pos{0, 1, 0}, Pos{1, 1, 0}}) r.pane(p);
  r.sam.give("test:pick");
  // The dig hook updates the four cells around the hole. Each end has lost its only neighbour, and
  // with a count of zero param2 is left alone.
  r.sam.dig({0, 1, 0});
  EXPECT_EQ(r.at({0, 1, 0}), "air 0");
  // Both ends now stand alone and keep their facings.
  EXPECT_EQ(r.at({-1, 1, 0}), "xpanes:pane_flat 2");
  EXPECT_EQ(r.at({1, 1, 0}), "xpanes:pane_flat 0");

  // A corner pane that loses one arm by digging becomes a flat pane toward the other.
  Room c;
  for (Pos p : {Pos{0, 1, 0}, Pos{1, 1, 0}, Pos{0, 1, 1}}) c.pane(p);
  ASSERT_EQ(c.at({0, 1, 0}), "xpanes:pane 0");
  c.sam.give("test:pick");
  c.sam.dig({1, 1, 0});
  // Only +z, direction 0, is left, so param2 is (0 + 1) % 4 = 1.
  EXPECT_EQ(c.at({0, 1, 0}), "xpanes:pane_flat 1");
}

TEST(Panes, ChangesWithoutAHookLeaveNeighboursAsTheyWere) {
  Room r;
  for (Pos p : {Pos{0, 1, 0}, Pos{1, 1, 0}, Pos{0, 1, 1}}) r.pane(p);
  // An explosion or another package's removal raises no dig hook.
  r.s.map().remove_node({1, 1, 0});
  EXPECT_EQ(r.at({0, 1, 0}), "xpanes:pane 0");
  // The next placement nearby brings it up to date.
  r.pane({-1, 1, 0});
  EXPECT_EQ(r.at({0, 1, 0}), "xpanes:pane 0");  // -x and +z now
  r.sam.give("test:pick");
  r.sam.dig({-1, 1, 0});
  // With +z as the only neighbour left the pane is flat again, which shows that the removed one at
  // +x is no longer counted.
  EXPECT_EQ(r.at({0, 1, 0}), "xpanes:pane_flat 1");
}

TEST(Panes, StoredPanesAreReshapedOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("trov_xpanes_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // An older game stored numbered panes.
    TestOptions old;
    // Without the xpanes package the numbered names are no aliases yet, so they can be registered
    // as plain nodes and stored as such.
    old.packages = {"default"};
    old.world_dir = dir;
    old.load = [](engine::Server& s) {
      for (const char* n : {":xpanes:pane_5", ":xpanes:pane_10"})
        s.content().register_node(n, engine::NodeDef{});
    };
    TestServer s(old);
    s.set_node({0, 1, 0}, Node("xpanes:pane_5", 0, 0));
    s.set_node({1, 1, 0}, Node("xpanes:pane_10", 0, 0));
    s.set_node({0, 1, 1}, Node("xpanes:pane_10", 0, 0));
    s.set_node({5, 1, 5}, Node("xpanes:pane_5", 0, 0));
    // The first server has to be finished with the world before the second opens the same
    // directory.
    s->shutdown();
  }
  {
    TestOptions now;
    now.packages = {"xpanes"};
    now.world_dir = dir;
    TestServer s(now);
    // Nothing is placed or dug here: the blocks loaded around the player are reshaped by the
    // load-time callback.
    s.join("sam").set_pos({2, 1, 3});
    s.step(0.2);
    // All four were stored with param2 0 and lead to the flat node by alias. The corner sees +x
    // and +z and becomes joined; {1, 1, 0} sees -x, direction 3, and gets 0; {0, 1, 1} sees -z,
    // direction 2, and gets 3; the lone one keeps 0.
    EXPECT_EQ(np(s.node({0, 1, 0})), "xpanes:pane 0");
    EXPECT_EQ(np(s.node({1, 1, 0})), "xpanes:pane_flat 0");
    EXPECT_EQ(np(s.node({0, 1, 1})), "xpanes:pane_flat 3");
    EXPECT_EQ(np(s.node({5, 1, 5})), "xpanes:pane_flat 0");
  }
  std::filesystem::remove_all(dir);
}

TEST(Bars, LockedDoorAndTrapdoor) {
  struct Case {
    const char* item;
    const char* closed;
    const char* opened;
  };
  const Case cases[] = {
      {"xpanes:door_steel_bar", "xpanes:door_steel_bar_a", "xpanes:door_steel_bar_c"},
      {"xpanes:trapdoor_steel_bar", "xpanes:trapdoor_steel_bar",
       "xpanes:trapdoor_steel_bar_open"}};
  struct Who {
    const char* who;
    bool allowed;
  };
  // Sam is the owner; the other three are bob, who gets in only with the privilege or with a
  // matching key.
  const Who whos[] = {{"owner", true}, {"stranger", false}, {"bypass", true}, {"key", true}};
  for (const Case& c : cases)
    for (const Who& w : whos) {
      Room r;
      r.pane({0, 1, 0}, c.item);
      ASSERT_EQ(r.s.node({0, 1, 0}).name, c.closed);
      EXPECT_EQ(r.s.meta({0, 1, 0}).get_string("owner"), "sam");
      // The lock's secret is written directly and equals the one given to the key below; without a
      // key in hand it opens nothing, as the stranger shows.
      r.s.meta({0, 1, 0}).set_string("key_lock_secret", "0123456789abcdef");
      const std::string who = w.who;
      TestPlayer& p = who == "owner" ? r.sam : r.bob;
      if (who == "bypass") r.s->grant_privilege("bob", "protection_bypass", "test");
      if (who == "key") {
        ItemStack key("keys:key");
        key.meta().set_string("secret", "0123456789abcdef");
        // The list counts slots from 0 and wield counts from 1, so both mean the eighth slot.
        p.inv().set_stack("main", 7, key);
        p.wield(8);
      }
      // Drops the events so far, so that sounds of placing do not mix with those of the click.
      p.events();
      p.rightclick({0, 1, 0});
      EXPECT_EQ(r.s.node({0, 1, 0}).name, w.allowed ? c.opened : c.closed) << c.item << " " << who;
      std::vector<std::string> sounds;
      for (const auto& e : p.events("sound")) sounds.push_back(e.get("name") + " " + e.get("gain"));
      EXPECT_EQ(sounds, w.allowed ? std::vector<std::string>{"xpanes_steel_bar_door_open 0.15"}
                                  : std::vector<std::string>{})
          << c.item << " " << who;
    }
}

TEST(Bars, Definitions) {
  TestServer s({"xpanes"});
  auto& doors = s->package<doors::Doors>();
  EXPECT_TRUE(doors.registered_doors.count("xpanes:door_steel_bar_d"));
  EXPECT_TRUE(doors.registered_trapdoors.count("xpanes:trapdoor_steel_bar_open"));
  const engine::NodeDef* door = s.content().find_node("xpanes:door_steel_bar_b");
  ASSERT_TRUE(door);
  // The last two groups are not in the bar door's own definition; they are added when the door is
  // registered.
  EXPECT_EQ(door->groups, (engine::Groups{{"node", 1}, {"cracky", 1}, {"level", 2},
                                           {"door", 1}, {"not_in_creative_inventory", 1}}));
  EXPECT_EQ(door->description, "Steel Bar Door");
  EXPECT_EQ(door->tiles.at(0).name, "xpanes_door_steel_bar.png");
  EXPECT_EQ(door->tiles.at(0).backface_culling, true);
  const doors::DoorField* field = door->ext.get<doors::DoorField>();
  ASSERT_TRUE(field);
  // Index 0 is for closing and index 1 for opening, in both arrays.
  EXPECT_EQ(field->sounds, (std::array<std::string, 2>{"xpanes_steel_bar_door_close",
                                                       "xpanes_steel_bar_door_open"}));
  EXPECT_EQ(field->gains, (std::array<double, 2>{0.13, 0.15}));
  EXPECT_EQ(s.content().find_item("xpanes:door_steel_bar")->inventory_image,
            "xpanes_item_steel_bar.png");
  const engine::NodeDef* hatch = s.content().find_node("xpanes:trapdoor_steel_bar");
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->description, "Steel Bar Trapdoor");
  EXPECT_EQ(hatch->tiles.at(0).name, "xpanes_trapdoor_steel_bar.png");
  EXPECT_EQ(hatch->tiles.at(2).name, "xpanes_trapdoor_steel_bar_side.png");

  // Six cells at width 2 are three rows of bars and give the door; four cells are two rows and
  // give the trapdoor.
  auto craft = [&](int width, int cells) {
    std::vector<ItemStack> grid(size_t(cells), ItemStack("xpanes:bar_flat"));
    return s.content()
        .crafts()
        .get_craft_result(engine::CraftMethod::Normal, width, grid, s.content())
        .item.to_string();
  };
  EXPECT_EQ(craft(2, 6), "xpanes:door_steel_bar");
  EXPECT_EQ(craft(2, 4), "xpanes:trapdoor_steel_bar");
}

}  // namespace
