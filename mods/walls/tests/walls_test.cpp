// Walls: their definitions and recipes, what they connect to, and the tall-fence raise of
// their collision boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/name_walk.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/default/default.h"
#include "mods/walls/walls.h"

namespace {

using engine::Aabb;
using engine::Groups;
using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// A server with the walls, a gate-like node that takes connections at its left and right
// sides only, and whatever the test registers itself.
TestOptions with_walls(std::vector<std::pair<std::string, std::string>> settings = {},
                       std::function<void(engine::Server&)> more = {}) {
  TestOptions o;
  // Naming the walls alone is enough: the default nodes and items used below come with them.
  o.packages = {"walls"};
  o.settings = std::move(settings);
  // The callback is moved into the lambda because the load hook runs after this function has
  // returned and its parameters are gone.
  o.load = [more = std::move(more)](engine::Server& s) {
    NodeDef gate;
    gate.drawtype = "nodebox";
    gate.paramtype2 = "facedir";
    gate.node_box = engine::NodeBox::of_fixed({Aabb(-0.5, -0.5, -0.25, 0.5, 0.5, 0.25)});
    // The gate is in the group `fence`, which walls connect to, so these sides are the one thing
    // that can keep an arm from growing toward it.
    gate.connect_sides = {"left", "right"};
    gate.groups = {{"fence", 1}};
    s.content().register_node("test:gate", gate);
    // An empty std::function throws when called, and most tests pass none.
    if (more) more(s);
  };
  return o;
}

// The boxes come back in world coordinates, so the helpers below compare them with `p` or subtract
// it.
std::vector<Aabb> collision_at(TestServer& s, Pos p) {
  std::vector<Aabb> out;
  engine::collision_boxes(s.map(), p, out);
  return out;
}

// Reads the selection boxes as the drawn shape: the walls define no selection box of their own, so
// their node box shows through here.
std::vector<Aabb> drawn_at(TestServer& s, Pos p) {
  std::vector<Aabb> out;
  engine::selection_boxes(s.map(), p, out);
  return out;
}

// The sides (+x, -x, +z, -z) toward which some box reaches the cell's edge.
std::string arms(const std::vector<Aabb>& boxes, Pos p) {
  // Each side adds its name and a space in the fixed order +x, -x, +z, -z, so expected strings
  // need that order and the trailing space.
  std::string out;
  auto any = [&](auto pred) { return std::any_of(boxes.begin(), boxes.end(), pred); };
  if (any([&](const Aabb& b) { return b.max.x >= p.x + 0.5; })) out += "+x ";
  // The post ends 1/4 from the centre and never counts; an arm ends at exactly 1/2. For a wall at
  // x = 1 with an arm toward -x, min.x is 0.5, which equals 1 - 0.5.
  if (any([&](const Aabb& b) { return b.min.x <= p.x - 0.5; })) out += "-x ";
  if (any([&](const Aabb& b) { return b.max.z >= p.z + 0.5; })) out += "+z ";
  if (any([&](const Aabb& b) { return b.min.z <= p.z - 0.5; })) out += "-z ";
  return out;
}

double top_of(const std::vector<Aabb>& boxes, Pos p) {
  // Without boxes this value is returned as it is, far below any height a test expects.
  double top = -1e9;
  for (const Aabb& b : boxes) top = std::max(top, b.max.y - p.y);
  return top;
}

TEST(Walls, Definitions) {
  TestServer s(with_walls());
  struct Case {
    const char* name;
    const char* description;
    const char* texture;
  };
  const Case cases[] = {
      {"walls:cobble", "Cobblestone Wall", "default_cobble.png"},
      {"walls:mossycobble", "Mossy Cobblestone Wall", "default_mossycobble.png"},
      {"walls:desertcobble", "Desert Cobblestone Wall", "default_desert_cobble.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeDef* d = s.content().find_node(c.name);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->owner, "walls");
    EXPECT_EQ(d->description, c.description);
    // An ASSERT, because the next line indexes the first tile.
    ASSERT_EQ(d->tiles.size(), 1u);
    EXPECT_EQ(d->tiles[0].name, c.texture);
    EXPECT_EQ(d->groups, Groups({{"cracky", 3}, {"wall", 1}, {"stone", 2}}));
    EXPECT_EQ(d->sounds, default_::Default::node_sound_stone_defaults());
    EXPECT_EQ(d->connects_to,
              std::vector<std::string>({"group:wall", "group:stone", "group:fence"}));
    EXPECT_EQ(d->drawtype, "nodebox");
    EXPECT_EQ(d->paramtype, "light");
    EXPECT_FALSE(d->is_ground_content);
    EXPECT_TRUE(d->walkable);
  }
}

TEST(Walls, Recipes) {
  TestServer s(with_walls());
  auto craft = [&](std::vector<const char*> cells) {
    std::vector<ItemStack> grid;
    // An empty string becomes an empty stack, so a grid can be written as nine plain strings, row
    // by row.
    for (const char* c : cells) grid.push_back(*c ? ItemStack(c) : ItemStack());
    return s.content()
        .crafts()
        .get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content())
        .item.to_string();
  };
  struct Case {
    const char* material;
    const char* wall;
  };
  const Case cases[] = {{"default:cobble", "walls:cobble 6"},
                        {"default:mossycobble", "walls:mossycobble 6"},
                        {"default:desert_cobble", "walls:desertcobble 6"}};
  for (const Case& c : cases) {
    const char* m = c.material;
    // The empty row goes on top, as in the registered recipe, with six of the material below it.
    EXPECT_EQ(craft({"", "", "", m, m, m, m, m, m}), c.wall) << m;
  }
  // Walls count as stone for the stone tools.
  const char* w = "walls:cobble";
  const char* st = "default:stick";
  // The walls are in the group `stone`, and that is enough for the pickaxe recipe to take them as
  // its head.
  EXPECT_EQ(craft({w, w, w, "", st, "", "", st, ""}), "default:pick_stone");
}

TEST(Walls, WhatTheyConnectTo) {
  struct Case {
    const char* what;
    const char* px;  // neighbours at +x, -x, +z, -z
    const char* nx;
    const char* pz;
    const char* nz;
    const char* arms;
  };
  // The neighbours cover the three groups that walls connect to. The last row holds four solid
  // materials outside them, so being solid is not enough.
  const Case cases[] = {
      {"alone", "air", "air", "air", "air", ""},
      {"one stone block", "default:stone", "air", "air", "air", "+x "},
      {"between two walls", "air", "air", "walls:cobble", "walls:mossycobble", "+z -z "},
      {"cobble and desert stone", "default:cobble", "default:desert_stone", "air", "air",
       "+x -x "},
      {"a fence and a rail", "air", "default:fence_wood", "default:fence_rail_pine_wood", "air",
       "-x +z "},
      // The gate takes connections at its left (-x) and right (+x) sides only.
      {"gates at their sides", "test:gate", "test:gate", "air", "air", "+x -x "},
      {"gates front and back", "air", "air", "test:gate", "test:gate", ""},
      {"no stone", "default:dirt", "default:wood", "default:glass", "default:sand", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so no neighbour is left over from the one before.
    TestServer s(with_walls());
    const Pos p{0, 0, 0};
    // The wall in the middle is of another kind than the walls placed beside it, so the connection
    // has to go by group and not by name.
    s.set_node(p, Node("walls:desertcobble"));
    s.set_node({1, 0, 0}, Node(c.px));
    s.set_node({-1, 0, 0}, Node(c.nx));
    s.set_node({0, 0, 1}, Node(c.pz));
    s.set_node({0, 0, -1}, Node(c.nz));
    EXPECT_EQ(arms(collision_at(s, p), p), c.arms);
    // Both shapes must grow the same arms; otherwise a player would bump into something not drawn,
    // or walk through something that is.
    EXPECT_EQ(arms(drawn_at(s, p), p), c.arms);
  }
}

TEST(Walls, FencesConnectToWalls) {
  TestServer s(with_walls());
  const Pos p{0, 0, 0};
  s.set_node(p, Node("default:fence_acacia_wood"));
  s.set_node({1, 0, 0}, Node("walls:cobble"));
  s.set_node({0, 0, -1}, Node("walls:mossycobble"));
  // The fence is the node being asked here, so its own connection rule is tested, not that of the
  // walls.
  EXPECT_EQ(arms(collision_at(s, p), p), "+x -z ");
  // And the walls reach back to the fence.
  EXPECT_EQ(arms(collision_at(s, {1, 0, 0}), {1, 0, 0}), "-x ");
}

TEST(Walls, TallFenceSettingRaisesOnlyTheCollision) {
  struct Case {
    const char* setting;  // nullptr: unset
    double collision_top;
  };
  // An unset setting and "false" are separate cases, because the first one relies on the default
  // given where the setting is read.
  const Case cases[] = {{nullptr, 0.5}, {"false", 0.5}, {"true", 0.875}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.setting) settings.push_back({"enable_fence_tall", c.setting});
    TestServer s(with_walls(settings));
    const Pos p{0, 0, 0};
    s.set_node(p, Node("walls:cobble"));
    // One stone neighbour gives exactly one arm, so the heights of both the post and an arm can be
    // checked.
    s.set_node({1, 0, 0}, Node("default:stone"));
    const std::vector<Aabb> collision = collision_at(s, p);
    // Also keeps the loop below from passing without having looked at a single box.
    ASSERT_EQ(collision.size(), 2u);  // the post and the arm toward the stone
    // The wall stands at y = 0, so the world height is the height within the cell: 0.5, or 0.5 +
    // 0.375 = 0.875 when raised.
    for (const Aabb& b : collision) EXPECT_DOUBLE_EQ(b.max.y, c.collision_top);
    // The drawn post keeps the cell's height and the arm its 3/8.
    const std::vector<Aabb> drawn = drawn_at(s, p);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_DOUBLE_EQ(top_of(drawn, p), 0.5);
    // The lower of the two tops is the arm's, so the check does not depend on the order in which
    // the boxes are returned.
    EXPECT_DOUBLE_EQ(std::min(drawn[0].max.y, drawn[1].max.y), 3.0 / 8);
  }
}

TEST(Walls, RegisterTakesOneTextureOrAList) {
  TestServer s(with_walls({}, [](engine::Server& srv) {
    walls::Walls& w = srv.package<walls::Walls>();
    // A plain string literal works thanks to the constructor from `const char*`; going through
    // std::string would take two user-defined conversions, which C++ does not do implicitly.
    w.register_("test:wall_one", "One", "test_wall.png", "test:stuff", {});
    w.register_("test:wall_list", "List", {"test_wall.png"}, "test:stuff", {});
    w.register_("test:wall_faces", "Faces", {"a.png", "b.png"}, "test:stuff", {});
  }));
  auto tiles = [&](const char* name) {
    std::vector<std::string> out;
    for (const engine::TileDef& t : s.content().find_node(name)->tiles) out.push_back(t.name);
    return out;
  };
  EXPECT_EQ(tiles("test:wall_one"), std::vector<std::string>{"test_wall.png"});
  EXPECT_EQ(tiles("test:wall_list"), tiles("test:wall_one"));
  EXPECT_EQ(tiles("test:wall_faces"), std::vector<std::string>({"a.png", "b.png"}));
  // The call goes through the walls package, yet the owner follows the prefix of the node's name.
  EXPECT_EQ(s.content().find_node("test:wall_one")->owner, "test");
}

TEST(Walls, EveryReferencedNameIsRegistered) {
  TestServer s(with_walls());
  const engine::ContentRegistry& c = s.content();
  engine::testing::NameWalkOptions o;
  o.nodes = [](const engine::NodeDef& d) { return d.name.starts_with("walls:"); };
  // An output carries its count, as in "walls:cobble 6", so the test is on the start of the
  // string.
  o.recipes = [](const engine::CraftRecipe& r) { return r.output.starts_with("walls:"); };
  o.aliases = [](const std::string& alias, const std::string&) {
    return alias.starts_with("walls:");
  };
  // The output is cut at the space to get a node name, "walls:cobble 6" to "walls:cobble". Without
  // a space, find() gives npos and the whole string is kept.
  o.recipe_fields = [](engine::testing::NameWalk& walk, const engine::CraftRecipe& r) {
    // A wall recipe makes a wall node, and takes no group in its cells.
    walk.node("recipe of " + r.output, r.output.substr(0, r.output.find(' ')));
    // The empty cells of the top row are handed over as well, so the walk has to accept an empty
    // name.
    for (const auto& row : r.recipe)
      for (const std::string& cell : row) walk.item("recipe of " + r.output, cell);
  };
  engine::testing::NameWalk walk(s.server(), o);
  walk.run();
  EXPECT_TRUE(walk.problems().empty()) << walk.report();
  // The moss growth turns cobblestone walls into mossy ones.
  EXPECT_TRUE(c.is_known_node("walls:mossycobble"));
}

}  // namespace
