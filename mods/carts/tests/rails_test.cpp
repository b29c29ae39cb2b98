// The track: direction finding at ends, junctions and slopes, the path correction, the rail
// test (also on stored blocks), connection numbers and rails other packages register.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/world/map_block.h"
#include "mods/dungeon_loot/dungeon_loot.h"
#include "mods/carts/tests/fixture.h"

namespace carts_test {
namespace {

using carts::RailDirection;

// Checks the track logic without moving a cart, then what the registries hold once the package has
// loaded. The first tests call velocity_to_dir, get_rail_direction, pathfinder and is_rail
// directly, with hand-laid track and explicit positions, directions, keys and switch memory. The
// later ones look up groups, parameters, images, recipes and loot by name. Tests that need an
// additional rail kind register it through the load hook of options.
TEST(VelocityToDir, TakesTheLongerHorizontalAxisAndTiesGoToZ) {
  struct Case {
    Vec3 v;
    Pos dir;
  };
  // Each result component is a sign: {-2, -3, 1} becomes {-1, -1, 0} because 2 beats 1, and the
  // smaller horizontal axis drops to zero. The vertical sign is kept whatever its size.
  const Case cases[] = {
      {{1, 0, 1}, {0, 0, 1}},     // a tie goes to z
      {{-2, -3, 1}, {-1, -1, 0}},
      {{0.5, 2, -3}, {0, 1, -1}},
      {{-4, 0, 4}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0, -1, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(carts::Carts::velocity_to_dir(c.v), c.dir)
        << c.v.x << "," << c.v.y << "," << c.v.z;
}

engine::PlayerControls keys(bool left, bool right) {
  engine::PlayerControls k;
  k.left = left;
  k.right = right;
  return k;
}

// Which rails the case lays: "rail" rails, or rails of another connection kind.
struct Piece {
  Pos pos;
  // Off by default, so {{1, 0, 0}} is an ordinary rail and {{1, 0, 0}, true} one that does not
  // connect to it.
  bool other_kind = false;
};

// Each case lays a small piece of track and asks once for the way on from pos when travelling
// along dir.
TEST(RailDirection, AtEndsJunctionsAndSlopes) {
  // No controls means no driver. That differs from driver(false, false), a driver who presses
  // nothing, as the two bend cases with memory 1 show.
  const std::optional<engine::PlayerControls> none;
  const auto driver = [](bool left, bool right) {
    return std::optional<engine::PlayerControls>(keys(left, right));
  };
  struct Case {
    const char* name;
    std::vector<Piece> track;
    Pos pos, dir;
    std::optional<engine::PlayerControls> ctrl;
    // The turn remembered from before: 1 for left, 2 for right. An absent value is not the same as
    // 0, since at a track end absence allows the bounce and 0 does not.
    std::optional<int> old_switch;
    Pos want;
    // Set only when a key made the cart turn; going straight on reports no code, even with a key
    // held.
    std::optional<int> want_switch;
  };
  // The straight track -1..1 along x, a branch to the left (+z) of a cart going +x.
  const std::vector<Piece> t_left{{{-1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 1}}};
  // Travelling towards +x, left is +z and right is -z. The left key finds nothing here, so the
  // cart goes straight.
  const std::vector<Piece> t_right{{{-1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, -1}}};
  const std::vector<Piece> end{{{0, 0, 0}}, {{1, 0, 0}}};
  // A turn made by key may lead level or down, not up, while a rise straight ahead is climbed.
  // With a driver, memory 1 closes the left side: the bend to {0, 0, 1} gives no direction at all,
  // though a rail on the right is still taken. Without a driver the same memory is ignored.
  const Case cases[] = {
      {"a track end bounces back", end, {1, 0, 0}, {1, 0, 0}, none, std::nullopt, {-1, 0, 0}, {}},
      {"a track end stops with memory 0", end, {1, 0, 0}, {1, 0, 0}, none, 0, {0, 0, 0}, {}},
      {"a track end stops with memory 1", end, {1, 0, 0}, {1, 0, 0}, none, 1, {0, 0, 0}, {}},
      {"a track end stops with memory 2", end, {1, 0, 0}, {1, 0, 0}, none, 2, {0, 0, 0}, {}},
      {"straight on at a junction without keys", t_left, {0, 0, 0}, {1, 0, 0}, driver(false, false),
       std::nullopt, {1, 0, 0}, {}},
      {"the left key takes the branch", t_left, {0, 0, 0}, {1, 0, 0}, driver(true, false),
       std::nullopt, {0, 0, 1}, 1},
      {"the left key without a branch goes straight", t_right, {0, 0, 0}, {1, 0, 0},
       driver(true, false), std::nullopt, {1, 0, 0}, {}},
      {"the right key takes the right branch", t_right, {0, 0, 0}, {1, 0, 0}, driver(false, true),
       std::nullopt, {0, 0, -1}, 2},
      {"a branch one lower is taken by a turn",
       {{{-1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, -1, 1}}}, {0, 0, 0}, {1, 0, 0},
       driver(true, false), std::nullopt, {0, -1, 1}, 1},
      {"a branch one higher is never taken by a turn",
       {{{-1, 0, 0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 1}}}, {0, 0, 0}, {1, 0, 0},
       driver(true, false), std::nullopt, {1, 0, 0}, {}},
      {"a rise to the side leaves only the way back", {{{-1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 1}}},
       {0, 0, 0}, {1, 0, 0}, none, std::nullopt, {-1, 0, 0}, {}},
      {"the same rise straight ahead is climbed", {{{0, 0, 0}}, {{1, 1, 0}}}, {0, 0, 0},
       {1, 0, 0}, none, std::nullopt, {1, 1, 0}, {}},
      {"a bend follows without a driver", {{{-1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}}, {0, 0, 0},
       {1, 0, 0}, none, 1, {0, 0, 1}, {}},
      {"memory 1 with a driver refuses the left bend", {{{-1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}},
       {0, 0, 0}, {1, 0, 0}, driver(false, false), 1, {0, 0, 0}, {}},
      {"memory 1 with a driver still tries the right side",
       {{{-1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}, {{0, 0, -1}}}, {0, 0, 0}, {1, 0, 0},
       driver(true, false), 1, {0, 0, -1}, {}},
      {"a driver on a slope goes straight whatever the keys",
       {{{0, 0, 0}}, {{1, 1, 0}}, {{0, 0, 1}}}, {0, 0, 0}, {1, 1, 0}, driver(true, false),
       std::nullopt, {1, 1, 0}, {}},
      {"a driver on level track turns there", {{{0, 0, 0}}, {{1, 1, 0}}, {{0, 0, 1}}}, {0, 0, 0},
       {1, 0, 0}, driver(true, false), std::nullopt, {0, 0, 1}, 1},
      {"a descent ahead", {{{0, 0, 0}}, {{1, -1, 0}}}, {0, 0, 0}, {1, 0, 0}, none, std::nullopt,
       {1, -1, 0}, {}},
      {"rails of another kind are no track", {{{0, 0, 0}}, {{1, 0, 0}, true}}, {0, 0, 0},
       {1, 0, 0}, none, std::nullopt, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w(options({}, [](engine::Server& s) {
      // The additional group entry replaces the shared connection number, which is what makes
      // these rails foreign to the ordinary ones.
      s.package<carts::Carts>().register_rail("test:other_rail", [&s](engine::NodeDef& def) {
        def.groups = s.package<carts::Carts>().get_rail_groups(
            {{"connect_to_raillike", s.content().raillike_group("test_track")}});
      });
    }));
    // lay also puts stone under each rail, so a case must not list a rail directly above an
    // earlier one: the stone would replace the lower rail.
    for (const Piece& p : c.track) w.lay({p.pos}, p.other_kind ? "test:other_rail" : "carts:rail");
    const int rail = w.s->content().raillike_group("rail");
    // Any position inside the node counts as the node.
    const RailDirection got = w.carts().get_rail_direction(Vec3(c.pos) + Vec3{0.3, 0, -0.2}, c.dir,
                                                           c.ctrl, c.old_switch, rail);
    EXPECT_EQ(got.dir, c.want);
    EXPECT_EQ(got.switch_code, c.want_switch);
  }
}

// The walk starts at the old node {0, 0, 0} towards +x and looks for the node the cart is in now.
// Finding it means that nothing needs correcting; otherwise the result holds the node where the
// walk ended and the direction from there.
TEST(Pathfinder, WalksAtMostThreeNodesAndNeverReverses) {
  RailWorld w;
  w.lay_x(0, 10);
  const int rail = w.s->content().raillike_group("rail");
  struct Case {
    const char* name;
    Vec3 pos;
    double distance;
    std::optional<carts::PathFix> want;
  };
  // Distance 0.3 walks one node, 1 walks two and 5.2 stops at the limit of three. An x of 0.4
  // still rounds to node 0, so there is nothing to correct. For a cart at -1 the walk goes forward
  // all the same and ends at 2.
  const Case cases[] = {
      {"still in the old node", {0.4, 0, 0}, 5, std::nullopt},
      {"distance 0.3 walks one node", {5, 0, 0}, 0.3, carts::PathFix{{1, 0, 0}, {1, 0, 0}}},
      {"distance 5.2 walks three", {5, 0, 0}, 5.2, carts::PathFix{{3, 0, 0}, {1, 0, 0}}},
      {"the walk ends at the cart's node", {2, 0, 0}, 5.2, std::nullopt},
      {"a node behind is never reached", {-1, 0, 0}, 1, carts::PathFix{{2, 0, 0}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.carts().pathfinder(c.pos, {0, 0, 0}, {1, 0, 0}, c.distance, std::nullopt,
                                   std::nullopt, rail),
              c.want);
  }
  // Past the end of a track the walk stops on the last rail with no way on.
  RailWorld short_track;
  // Node 1 is the last rail. The direction comes back as zero here, where get_rail_direction
  // without switch memory would turn the cart round.
  short_track.lay_x(0, 1);
  EXPECT_EQ(short_track.carts().pathfinder({5, 0, 0}, {0, 0, 0}, {1, 0, 0}, 5, std::nullopt,
                                           std::nullopt, rail),
            (carts::PathFix{{1, 0, 0}, {0, 0, 0}}));
}

// Carts may ask about track beyond the loaded area, so the answer must not depend on the block
// being in memory.
TEST(IsRail, AnswersFromTheStoredNodeWhenTheBlockIsNotLoaded) {
  RailWorld w;
  const Pos far{200, 0, 0}, stone = far - Pos{0, 1, 0};
  w.lay({far});
  w.join("sam", {0, 2, 0});
  // Nobody is near: the block goes inactive, then leaves memory.
  w.s.step(40);
  // Without this check the test could pass by reading a block that is still loaded.
  ASSERT_EQ(w.s.map().get_block(engine::block_of(far)), nullptr);
  const int rail = w.s->content().raillike_group("rail");
  EXPECT_TRUE(w.carts().is_rail(far));
  EXPECT_TRUE(w.carts().is_rail(far, rail));
  // With a connection number given, being a rail is not enough; the number has to match as well.
  EXPECT_FALSE(w.carts().is_rail(far, rail + 1));
  EXPECT_FALSE(w.carts().is_rail(stone));
}

// The number is shared by name, so plain, powered and brake rails join into one track, while
// another raillike kind stays apart.
TEST(ConnectionNumbers, RailsShareOneNumberThatOtherNamesDoNotGet) {
  RailWorld w;
  engine::ContentRegistry& content = w.s.content();
  const int rail = content.raillike_group("rail");
  EXPECT_NE(content.raillike_group("gunpowder"), rail);
  for (const char* name : {"carts:rail", "carts:powerrail", "carts:brakerail"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(content.get_item_group(name, "connect_to_raillike"), rail);
    EXPECT_EQ(content.get_item_group(name, "rail"), 1);
  }
}

// The same parameters are reachable by node name and from the node definition, and both copies
// have to agree.
TEST(RailParams, KeptInTheTableAndOnTheNode) {
  RailWorld w;
  struct Case {
    const char* name;
    std::optional<double> acceleration;
  };
  // The plain rail is expected to have an entry whose acceleration is unset, which is different
  // from having no entry.
  const Case cases[] = {
      {"carts:rail", std::nullopt}, {"carts:powerrail", 5.0}, {"carts:brakerail", -3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = w.carts().railparams.find(c.name);
    ASSERT_NE(it, w.carts().railparams.end());
    EXPECT_EQ(it->second.acceleration, c.acceleration);
    const auto* on_node = w.s.content().find_node(c.name)->ext.get<carts::RailParams>();
    ASSERT_NE(on_node, nullptr);
    EXPECT_EQ(on_node->acceleration, c.acceleration);
  }
  EXPECT_EQ(w.s.content().resolve_alias("default:rail"), "carts:rail");
}

// Leaves the images unset so that both are taken from the first of the two tiles.
TEST(RegisterRail, CallerFieldsWinAndTheFirstTileBecomesTheImages) {
  RailWorld w(options({}, [](engine::Server& s) {
    auto& carts = s.package<carts::Carts>();
    carts.register_rail(
        "test:fast_rail",
        [&carts](engine::NodeDef& def) {
          def.description = "Fast Rail";
          def.tiles = {"test_fast.png", "test_fast_curved.png"};
          def.groups = carts.get_rail_groups({{"dig_immediate", 3}, {"shiny", 1}});
        },
        carts::RailParams{2.0, {}});
  }));
  const engine::NodeDef* def = w.s.content().find_node("test:fast_rail");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->drawtype, "raillike");
  EXPECT_FALSE(def->walkable);
  EXPECT_EQ(def->inventory_image, "test_fast.png");
  EXPECT_EQ(def->wield_image, "test_fast.png");
  EXPECT_EQ(engine::group_rating(def->groups, "dig_immediate"), 3);
  EXPECT_EQ(engine::group_rating(def->groups, "shiny"), 1);
  // Not passed by the caller: get_rail_groups adds its own groups to the ones it is given.
  EXPECT_EQ(engine::group_rating(def->groups, "attached_node"), 1);
  EXPECT_EQ(w.carts().railparams.at("test:fast_rail").acceleration, 2.0);

  // Rails hang on the node below them.
  w.join("sam");
  // lay puts stone below the rail. Taking that stone away must remove the rail within the next
  // tick, leaving air.
  w.lay({{0, 0, 0}}, "test:fast_rail");
  w.s.map().remove_node({0, -1, 0});
  w.tick();
  EXPECT_EQ(w.s.node({0, 0, 0}).name, "air");
}

TEST(Recipes, RailsAndTheCart) {
  RailWorld w;
  const std::string st = "default:steel_ingot", wood = "default:wood";
  struct Case {
    const char* name;
    int width;
    std::vector<std::string> cells;
    std::string output;  // "" for no result
  };
  // Cells run row by row, three to a row, so the centre is the fifth of nine.
  const auto rail_grid = [&](const std::string& centre) {
    return std::vector<std::string>{st, wood, st, st, centre, st, st, wood, st};
  };
  // Planks of different kinds may be mixed, since the recipe asks for a wood group. The grid with
  // a stone centre still has its two planks and fails on the middle cell alone. The cart's five
  // ingots cover two rows and match in the upper or the lower pair; without the middle ingot there
  // is no result.
  const Case cases[] = {
      {"rails", 3, rail_grid(""), "carts:rail 18"},
      {"powered rails", 3, rail_grid("default:mese_crystal"), "carts:powerrail 18"},
      {"brake rails", 3, rail_grid("default:coal_lump"), "carts:brakerail 18"},
      {"any planks", 3, {st, "default:pine_wood", st, st, "", st, st, "default:acacia_wood", st},
       "carts:rail 18"},
      {"no wood", 3, rail_grid("default:stone"), ""},
      {"the cart", 3, {st, "", st, st, st, st, "", "", ""}, "carts:cart"},
      {"the cart in the lower rows", 3, {"", "", "", st, "", st, st, st, st}, "carts:cart"},
      {"a cart without its floor", 3, {st, "", st, st, "", st, "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::ItemStack> grid;
    for (const std::string& cell : c.cells)
      grid.push_back(cell.empty() ? engine::ItemStack() : engine::ItemStack(cell));
    const engine::CraftResult r = w.s.content().crafts().get_craft_result(
        engine::CraftMethod::Normal, c.width, grid, w.s.content());
    // An empty result is mapped to "" so that cases without a recipe compare like the others.
    EXPECT_EQ(r.item.empty() ? "" : r.item.to_string(), c.output);
  }
}

TEST(RailLoot, RailsAreFoundInDungeonChestsWhenTheLootTableIsLoaded) {
  // RailWorld's options name carts alone, so this test sets up its own server with the loot
  // package as well.
  engine::testing::TestServer s({"dungeon_loot", "carts"});
  int found = 0;
  for (const dungeon_loot::LootEntry& e : s->package<dungeon_loot::DungeonLoot>().registered_loot) {
    if (e.name != "carts:rail") continue;
    ++found;
    EXPECT_DOUBLE_EQ(e.chance, 0.35);
    EXPECT_EQ(e.count, (std::pair{1, 6}));
    EXPECT_FALSE(e.y.has_value());
    EXPECT_FALSE(e.types.has_value());
  }
  // Exactly one: the rail entry must be neither missing nor registered twice.
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace carts_test
