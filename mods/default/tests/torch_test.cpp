// Torches: the sibling chosen by the face placed on, flooding, the attachment to their
// support, and the conversion of torches stored by older versions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_test::with_default;
using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// A 3 by 3 stone floor at y = 0 around the origin with a stone block on it, and sam by it.
struct Yard {
  // The server is declared before the player because members are built in that order and the
  // player joins through it; on the way out the player's handle goes first.
  TestServer s;
  TestPlayer sam;
  explicit Yard(engine::testing::TestOptions o = with_default())
      : s(std::move(o)), sam(s.join("sam")) {
    // The floor runs from -2 to 2 both ways, 25 nodes in all. The block that carries a torch is
    // set by each test itself.
    for (int x = -2; x <= 2; ++x)
      for (int z = -2; z <= 2; ++z) s.set_node({x, 0, z}, "default:stone");
    // A node reaches half a unit around its centre, so 0.5 is the top of the floor.
    sam.set_pos({0, 0.5, 2});
  }
  // The dropped items lying within `radius` of `p`, as item texts.
  std::vector<std::string> items_near(engine::Vec3 p, double radius = 1.5) {
    std::vector<std::string> out;
    // The search also finds objects that are not dropped items, such as the player, and the cast
    // passes over them.
    for (engine::ObjectRef o : s->objects().get_objects_inside_radius(p, radius))
      if (auto* item = o.entity_as<engine::BuiltinItem>()) out.push_back(item->itemstring);
    return out;
  }
};

TEST(Torch, PlacedByTheFaceItIsPlacedOn) {
  struct Case {
    Face face;
    Pos block;  // the block placed against
    Pos at;     // where the torch goes
    const char* node;
    // The value names the side on which the support lies, as usual for wallmounted nodes: 0 above,
    // 1 below, 2 and 3 for +x and -x, 4 and 5 for +z and -z. A torch on the PosX face sits at x =
    // 1 with its block on the -x side, hence 3.
    int param2;
  };
  // In the second row the torch hangs at y = 1, directly over the floor at y = 0, and still
  // becomes the ceiling form: the face clicked decides, not what else is near.
  const Case cases[] = {
      {Face::PosY, {0, 1, 0}, {0, 2, 0}, "default:torch", 1},
      {Face::NegY, {0, 2, 0}, {0, 1, 0}, "default:torch_ceiling", 0},
      {Face::PosX, {0, 1, 0}, {1, 1, 0}, "default:torch_wall", 3},
      {Face::NegX, {0, 1, 0}, {-1, 1, 0}, "default:torch_wall", 2},
      {Face::PosZ, {0, 1, 0}, {0, 1, 1}, "default:torch_wall", 5},
      {Face::NegZ, {0, 1, 0}, {0, 1, -1}, "default:torch_wall", 4},
  };
  for (const Case& c : cases) {
    Yard y;
    y.s.set_node(c.block, "default:stone");
    y.sam.give("default:torch 5").place(c.block, c.face);
    EXPECT_EQ(y.s.node(c.at).name, c.node) << c.node << " " << c.param2;
    EXPECT_EQ(y.s.node(c.at).param2, c.param2) << c.node;
    // The hand only ever holds the one torch item.
    EXPECT_EQ(y.sam.wielded().to_string(), "default:torch 4") << c.node;
  }
}

TEST(Torch, RefusedPlacementLeavesTheStackAsItWas) {
  Yard y;
  // Protection applies to sam by name. The stone in the next line is set through the server and
  // not by the player, so it goes in regardless.
  y.s->core().is_protected = [](Pos, const std::string& name) { return name == "sam"; };
  y.s.set_node({0, 1, 0}, "default:stone");
  y.sam.give("default:torch 5").place({0, 1, 0}, Face::PosX);
  EXPECT_EQ(y.s.node({1, 1, 0}).name, "air");
  EXPECT_EQ(y.sam.wielded().to_string(), "default:torch 5");
}

TEST(Torch, CreativePlacerKeepsTheWholeStack) {
  struct Case {
    Face face;
    Pos at;
    const char* node;
  };
  const Case cases[] = {
      {Face::PosY, {0, 2, 0}, "default:torch"},
      {Face::NegY, {0, 0, 0}, "default:torch_ceiling"},
      {Face::PosX, {1, 1, 0}, "default:torch_wall"},
  };
  for (const Case& c : cases) {
    // The creative package keeps the placed item for a creative placer.
    engine::testing::TestOptions o = with_default({{"creative_mode", "true"}});
    // Replaces the package list of the shared options, so the default package has to be named
    // again next to the creative one.
    o.packages = {"default", "creative"};
    Yard y(std::move(o));
    // Opens the floor under the block. The ceiling row puts its torch at y = 0, and a stone left
    // there would occupy the place.
    y.s.set_node({0, 0, 0}, "air");
    y.s.set_node({0, 1, 0}, "default:stone");
    y.sam.give("default:torch 5").place({0, 1, 0}, c.face);
    EXPECT_EQ(y.s.node(c.at).name, c.node);
    // Neither an item fewer nor a sibling item in the hand.
    EXPECT_EQ(y.sam.wielded().to_string(), "default:torch 5") << c.node;
  }
}

TEST(Torch, OpensANodeWithItsOwnHandlerUnlessSneaking) {
  for (const char* node : {"default:chest", "default:furnace"}) {
    Yard y;
    y.s.set_node({0, 1, 0}, node);
    y.sam.give("default:torch 5").place({0, 1, 0}, Face::PosY);
    // Gives the form time to reach the player before it is looked for.
    y.s.step(0.3);
    ASSERT_NE(y.sam.form(), nullptr) << node;
    EXPECT_EQ(y.s.node({0, 2, 0}).name, "air") << node;
    EXPECT_EQ(y.sam.wielded().to_string(), "default:torch 5") << node;
    // The same block and the same stack as before, so the count going from 5 to 4 belongs to this
    // placement alone and the first click is shown to have cost nothing.
    y.sam.sneak().place({0, 1, 0}, Face::PosY);
    EXPECT_EQ(y.s.node({0, 2, 0}).name, "default:torch") << node;
    EXPECT_EQ(y.sam.wielded().to_string(), "default:torch 4") << node;
  }
}

TEST(Torch, Definitions) {
  TestServer s({"default"});
  struct Case {
    const char* name;
    const char* mesh;
    bool hidden;
  };
  const Case cases[] = {{"default:torch", "torch_floor.obj", false},
                        {"default:torch_wall", "torch_wall.obj", true},
                        {"default:torch_ceiling", "torch_ceiling.obj", true}};
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    engine::Groups groups = {{"choppy", 2}, {"dig_immediate", 3}, {"flammable", 1},
                             {"attached_node", 1}, {"torch", 1}};
    // The groups are compared as a whole, so the two siblings must carry this entry and the plain
    // torch must not.
    if (c.hidden) groups["not_in_creative_inventory"] = 1;
    EXPECT_EQ(d->groups, groups) << c.name;
    EXPECT_EQ(d->mesh, c.mesh);
    EXPECT_EQ(d->drawtype, "mesh");
    EXPECT_EQ(d->paramtype2, "wallmounted");
    EXPECT_EQ(d->light_source, 12);
    EXPECT_FALSE(d->walkable);
    EXPECT_TRUE(d->sunlight_propagates);
    EXPECT_TRUE(d->floodable);
    EXPECT_EQ(d->drop.text, "default:torch");
    EXPECT_EQ(d->on_rotate.kind, engine::RotateRule::Kind::Forbid);
    EXPECT_EQ(d->tiles[0].name, "default_torch_on_floor_animated.png");
    // Placement starts from the plain torch, the item that players hold, and it alone has the
    // handler that picks a sibling.
    EXPECT_EQ(bool(d->on_place), !c.hidden) << c.name;
  }
  EXPECT_EQ(s.content().find_node("default:torch")->description, "Torch");
  // A wall torch's selection box sits against its wall.
  std::vector<engine::Aabb> boxes;
  // With a param2 of 3 the wall is on the -x side. The box therefore starts at -0.5, the face
  // shared with the wall, and ends at -0.125, which makes it 0.375 deep.
  s.set_node({0, 0, 0}, Node("default:torch_wall", 0, 3));
  engine::selection_boxes(s.map(), {0, 0, 0}, boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].min.x, -0.5);
  EXPECT_DOUBLE_EQ(boxes[0].max.x, -0.125);
}

TEST(Torch, EverySiblingDigsToOneTorch) {
  for (const char* name : {"default:torch", "default:torch_wall", "default:torch_ceiling"}) {
    Yard y;
    y.s.set_node({0, 1, 0}, Node(name, 0, 1));
    y.sam.give("test:pick").dig({0, 1, 0});
    EXPECT_EQ(y.s.node({0, 1, 0}).name, "air") << name;
    int torches = 0;
    // Compares the beginning of the name, so an item of a sibling such as default:torch_wall would
    // be counted too. A total of 1 together with the plain torch being present rules out an extra
    // sibling item.
    for (const ItemStack& stack : y.sam.inv().get_list("main")->items())
      if (stack.name().rfind("default:torch", 0) == 0) torches += stack.count();
    EXPECT_EQ(torches, 1) << name;
    EXPECT_TRUE(y.sam.inv().contains_item("main", ItemStack("default:torch"))) << name;
  }
}

TEST(Torch, DropsWhenItsSupportGoes) {
  Yard y;
  y.s.set_node({0, 1, 0}, "default:stone");
  y.sam.give("default:torch").place({0, 1, 0}, Face::PosX);
  // Checked first because air at the end would otherwise also fit a torch that was never placed.
  ASSERT_EQ(y.s.node({1, 1, 0}).name, "default:torch_wall");
  // Removes the block through the map and not by a player's dig, so the torch can only fall by
  // noticing the loss of its support. It must then lie in the world as an item.
  y.s.map().remove_node({0, 1, 0});
  y.s.step(0.1);
  EXPECT_EQ(y.s.node({1, 1, 0}).name, "air");
  EXPECT_EQ(y.items_near({1, 1, 0}), std::vector<std::string>{"default:torch"});
}

TEST(Torch, FloodedByLiquids) {
  struct Case {
    const char* liquid;
    // The longest wait and not a fixed one: the loop below stops as soon as the torch is gone.
    double seconds;
    bool hiss;
  };
  const Case cases[] = {{"default:water_source", 5, true}, {"default:lava_source", 60, false}};
  for (const Case& c : cases) {
    Yard y;
    y.s.set_node({0, 1, 0}, Node("default:torch", 0, 1));
    // Empties the player's events, so that a hiss found later comes from the flooding.
    y.sam.events();
    y.s.set_node({1, 1, 0}, c.liquid);
    // Lava creeps: wait for it a second at a time, so that the torch's item is looked at
    // well before anything could burn it.
    for (double t = 0; t < c.seconds && y.s.node({0, 1, 0}).name == "default:torch"; t += 1)
      y.s.step(1);
    // The liquid may already fill the place, so the check is that the torch is gone and not that
    // air is left.
    EXPECT_NE(y.s.node({0, 1, 0}).name, "default:torch") << c.liquid;
    EXPECT_EQ(y.items_near({0, 1, 0}, 1), std::vector<std::string>{"default:torch"}) << c.liquid;
    bool hissed = false;
    for (const auto& e : y.sam.events("sound"))
      if (e.get("name") == "default_cool_lava") hissed = true;
    EXPECT_EQ(hissed, c.hiss) << c.liquid;
  }
}

TEST(Torch, RecipeAndFuel) {
  TestServer s({"default"});
  const engine::ContentRegistry& reg = s.content();
  // A grid one column wide with two items, which puts the coal above the stick.
  auto r = reg.crafts().get_craft_result(
      engine::CraftMethod::Normal, 1,
      {ItemStack("default:coal_lump"), ItemStack("default:stick")}, reg);
  EXPECT_EQ(r.item.to_string(), "default:torch 4");
  EXPECT_EQ(reg.crafts()
                .get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack("default:torch")}, reg)
                .time,
            4);
}

// Torches of a world stored by an older game, once its blocks are loaded by this one.
void convert_old_torches(const char* world_name, const std::vector<const char*>& old_names,
                         const std::vector<std::tuple<Pos, const char*, int, const char*>>& cases) {
  // The process id keeps runs at the same time out of each other's world, and the removal clears
  // what an earlier run with the same id left behind.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (std::string("trov_") + world_name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    // An older game, with one torch node for all mountings.
    engine::testing::TestOptions old;
    old.world_dir = dir;
    // The names are captured by copy, so the hook does not depend on the lifetime of the
    // parameter.
    old.load = [old_names](engine::Server& s) {
      s.content().register_node(":default:stone", engine::NodeDef{});
      for (const char* name : old_names) s.content().register_node(std::string(":") + name, {});
    };
    TestServer s(old);
    // Floor, ceiling and walls for every mounting.
    for (int x = 0; x <= 6; ++x)
      for (int z = 0; z <= 2; ++z) {
        // Builds a closed tunnel: floor at y = 0, ceiling at y = 2, walls at z = 0 and 2. The free
        // cells are x = 1 to 5 at y = 1, z = 1, and the two end stones close it. A torch at x = 1
        // with a param2 of 3 thus leans on the stone at x = 0.
        s.set_node({x, 0, z}, "default:stone");
        s.set_node({x, 2, z}, "default:stone");
        if (z == 0 || z == 2) s.set_node({x, 1, z}, "default:stone");
      }
    s.set_node({0, 1, 1}, "default:stone");
    s.set_node({6, 1, 1}, "default:stone");
    // Comes after the shell, so that each torch has its support from the start.
    for (const auto& [at, name, param2, now] : cases) s.set_node(at, Node(name, 0, uint8_t(param2)));
    // The world has to be written out and this server gone before the second one opens the same
    // folder.
    s->shutdown();
  }
  {
    TestServer s(engine::testing::TestOptions{.packages = {"default"}, .world_dir = dir});
    // A player close to the tunnel gets its blocks loaded, and the short step after it lets the
    // conversion run on them.
    s.join("sam").set_pos({3, 1, 3});
    s.step(0.2);
    for (const auto& [at, name, param2, now] : cases) {
      EXPECT_EQ(s.node(at).name, now) << name << " " << param2;
      // The name changes but the mounting must not, or the torch would point away from its
      // support.
      EXPECT_EQ(s.node(at).param2, param2) << name;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Torch, OlderTorchesBecomeTheSiblings) {
  // All four share one stored name, so param2 alone separates them: 3 and 4 become wall torches, 0
  // the ceiling torch, and 1 keeps the name.
  convert_old_torches("old_torches", {"default:torch"},
                      {{{1, 1, 1}, "default:torch", 3, "default:torch_wall"},
                       {{2, 1, 1}, "default:torch", 0, "default:torch_ceiling"},
                       {{3, 1, 1}, "default:torch", 1, "default:torch"},
                       {{4, 1, 1}, "default:torch", 4, "default:torch_wall"}});
}

// The names of an older torch package are not registered here: the stored nodes keep them
// until the conversion gives them the base package's names.
TEST(Torch, TorchesOfTheOlderTorchPackageBecomeTheSiblings) {
  convert_old_torches("old_torch_package", {"torches:floor", "torches:wall"},
                      {{{4, 1, 1}, "torches:floor", 1, "default:torch"},
                       {{5, 1, 1}, "torches:wall", 4, "default:torch_wall"},
                       {{1, 1, 1}, "torches:wall", 3, "default:torch_wall"}});
}

}  // namespace
