// Taking and pouring liquids, punching with the empty bucket, protection, recipe and fuel.

#include "mods/bucket/bucket.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// Drives the buckets through a simulated player and checks the map, the held stack and the side
// effects. The options function adds test content to the server: an entity that records punches, a
// node that swaps the held item and a node that counts right-clicks. A case then puts sam near one
// node at height 5, sets that node, gives a bucket, and either uses it to take or places it to
// pour. The results written to a PunchLog or a click counter go through plain pointers, so those
// must be declared before the server that uses them.
constexpr Pos UP{0, 1, 0};

// What the test entity was punched with.
struct PunchLog {
  int punches = 0;
  engine::ToolCapabilities caps;
  std::string puncher;
};

// Writes into a log owned by the test, so the results can be read without reaching into the
// entity.
class Dummy : public engine::Entity {
 public:
  explicit Dummy(PunchLog* log) : log_(log) {}
  bool on_punch(engine::ObjectRef puncher, double, const engine::ToolCapabilities& caps,
                engine::Vec3, int) override {
    ++log_->punches;
    log_->caps = caps;
    log_->puncher = puncher.get_player_name();
    return true;
  }

 private:
  PunchLog* log_;
};

// The bucket package, time standing still, and test content: an entity that records its
// punches, a node whose punch handler swaps the wielded item, and a node with a right-click
// handler.
TestOptions options(PunchLog* punches = nullptr, int* clicks = nullptr) {
  // With the default arguments both pointers are null. The button checks for that, but the dummy
  // does not, so a test that spawns one must pass a log.
  TestOptions o;
  o.packages = {"bucket"};
  o.settings = {{"time_speed", "0"}};
  o.load = [punches, clicks](engine::Server& s) {
    // Capturing starts during loading, so action lines are already kept when the test begins to
    // play.
    s.log().start_capture();
    engine::EntityDef dummy;
    dummy.factory = [punches] { return std::make_unique<Dummy>(punches); };
    s.content().register_entity("test:dummy", std::move(dummy));

    engine::NodeDef guano;
    guano.on_punch = [](Pos, const Node&, engine::ObjectRef puncher, const engine::PointedThing&) {
      // Swaps only when the empty bucket is held, so a second punch with the new item changes
      // nothing.
      if (puncher.get_wielded_item().name() == "bucket:bucket_empty")
        puncher.set_wielded_item(ItemStack("test:guano_bucket"));
    };
    s.content().register_node("test:guano", std::move(guano));
    s.content().register_craftitem("test:guano_bucket", engine::ItemDef{});

    engine::NodeDef button;
    button.on_rightclick = [clicks](Pos, const Node&, engine::ObjectRef, ItemStack stack,
                                    const engine::PointedThing&) {
      if (clicks) ++*clicks;
      // Gives the stack back unchanged, so a full bucket must still be full after the click.
      return stack;
    };
    s.content().register_node("test:button", std::move(button));
  };
  return o;
}

engine::testing::TestPlayer player_near(TestServer& s, Pos pos) {
  // Switched off before sam joins, because these tests build no floor and sam has to stay where
  // set_pos puts the player.
  s->objects().player_physics = false;
  auto p = s.join("sam");
  p.set_pos(engine::Vec3(pos) + engine::Vec3{0.5, 0, 2.5});
  s.step(0.01);
  return p;
}

// ---- taking ----

TEST(Taking, EachSourceIntoItsBucket) {
  // One row per outcome: sources that leave air, river water that stays beside another source, and
  // nodes that cannot be taken and leave the bucket empty.
  struct Case {
    const char* what;
    const char* node;
    std::optional<Pos> neighbour;  // a second node of the same kind, relative
    const char* left;              // what stays at the taken place
    const char* wielded;
  };
  // Only river water is registered to renew, so plain water beside water still leaves air. For
  // river water a neighbour at (1,1,1) counts, being within one node, while one at (2,0,0) is too
  // far away.
  const Case cases[] = {
      {"water", "default:water_source", std::nullopt, "air", "bucket:bucket_water"},
      {"water beside water", "default:water_source", Pos{1, 0, 0}, "air", "bucket:bucket_water"},
      {"lava", "default:lava_source", std::nullopt, "air", "bucket:bucket_lava"},
      {"lonely river water", "default:river_water_source", std::nullopt, "air",
       "bucket:bucket_river_water"},
      {"river water beside river water", "default:river_water_source", Pos{1, 0, 0},
       "default:river_water_source", "bucket:bucket_river_water"},
      {"river water with a diagonal neighbour", "default:river_water_source", Pos{1, 1, 1},
       "default:river_water_source", "bucket:bucket_river_water"},
      {"river water two away", "default:river_water_source", Pos{2, 0, 0}, "air",
       "bucket:bucket_river_water"},
      {"flowing water", "default:water_flowing", std::nullopt, "default:water_flowing",
       "bucket:bucket_empty"},
      {"stone", "default:stone", std::nullopt, "default:stone", "bucket:bucket_empty"},
  };
  for (const Case& c : cases) {
    // A new server for each case, so neighbours set for one case cannot renew the liquid of the
    // next.
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos, Node(c.node));
    if (c.neighbour) s.set_node(pos + *c.neighbour, Node(c.node));
    sam.give("bucket:bucket_empty").use(pos, Face::PosY);
    EXPECT_EQ(s.map().get_node(pos).name, c.left) << c.what;
    EXPECT_EQ(sam.wielded(), ItemStack(c.wielded)) << c.what;
  }
}

TEST(Taking, AnythingElseIsPunchedAndTheHandlerMayReplaceTheBucket) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  std::vector<std::string> punched;
  // Flowing water reaches this hook through the server's default punch, which take() uses for
  // nodes without a handler of their own.
  s->hooks().punchnode.add([&](Pos, const Node& node, engine::ObjectRef,
                               const engine::PointedThing&) { punched.push_back(node.name); });
  s.set_node(pos, Node("default:water_flowing", 0, 7));
  sam.give("bucket:bucket_empty").use(pos, Face::PosY);
  EXPECT_EQ(punched, std::vector<std::string>{"default:water_flowing"});
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty"));

  // The guano node does have its own handler, which changes the held item during the punch. take()
  // must return the item read afterwards; returning the one it started with would undo the swap.
  s.set_node(pos, Node("test:guano"));
  sam.use(pos, Face::PosY);
  EXPECT_EQ(sam.wielded(), ItemStack("test:guano_bucket"));
}

TEST(Taking, FromAStackTheFilledBucketGoesToMainOrTheGround) {
  // First with room in "main", then without. The filled bucket must turn up in exactly one of the
  // two places, and 4 of the 5 empty ones stay in hand in both runs.
  for (bool full : {false, true}) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos, Node("default:water_source"));
    sam.give("bucket:bucket_empty 5");
    if (full) {
      engine::InventoryList* main = sam.inv().get_list("main");
      // Fills only the empty slots, so the stack of buckets being used survives.
      for (int i = 0; i < main->size(); ++i)
        if (main->get_stack(i).empty()) main->set_stack(i, ItemStack("default:stone", 99));
    }
    sam.use(pos, Face::PosY);
    EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty", 4)) << full;
    EXPECT_EQ(sam.inv().contains_item("main", ItemStack("bucket:bucket_water")), !full) << full;
    bool dropped = false;
    // The item is dropped at sam's own position with the height rounded, well within a radius of
    // 2.
    for (const engine::ObjectRef& o :
         s->objects().get_objects_inside_radius(sam.ref().get_pos(), 2))
      if (auto* item = o.entity_as<engine::BuiltinItem>())
        dropped = dropped || item->itemstring == "bucket:bucket_water";
    EXPECT_EQ(dropped, full) << full;
  }
}

TEST(Taking, PunchesObjectsWithoutDamage) {
  // Declared before the server, because the dummy keeps a pointer to it.
  PunchLog log;
  TestServer s(options(&log));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  // Stands at z = 1, between the node position and sam at z = 2.5.
  engine::ObjectRef dummy =
      s->objects().add_entity(engine::Vec3(pos) + engine::Vec3{0, 0, 1}, "test:dummy");
  ASSERT_TRUE(dummy.valid());
  sam.give("bucket:bucket_empty").use(dummy);
  EXPECT_EQ(log.punches, 1);
  EXPECT_EQ(log.puncher, "sam");
  // No damage groups means the punch is felt by the entity's handler but carries no harm, and the
  // bucket stays as it was.
  EXPECT_TRUE(log.caps.damage_groups.empty());
  EXPECT_EQ(log.caps.full_punch_interval, 1.0);
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty"));
}

// ---- pouring ----

TEST(Pouring, IntoThePointedNodeOrInFrontOfIt) {
  // Separates the two targets: a replaceable node is filled itself, at offset (0,0,0), while solid
  // stone sends the liquid to the node in front, one up.
  struct Case {
    const char* what;
    const char* bucket;
    const char* pointed;
    const char* front;  // nullptr: air
    Pos expect_at;      // relative to the pointed node
    const char* expect;
    const char* wielded;
  };
  const Case cases[] = {
      {"over flowing water",
       "bucket:bucket_water",
       "default:water_flowing",
       nullptr,
       {0, 0, 0},
       "default:water_source",
       "bucket:bucket_empty"},
      {"on stone", "bucket:bucket_water", "default:stone", nullptr, UP, "default:water_source",
       "bucket:bucket_empty"},
      {"river water on stone", "bucket:bucket_river_water", "default:stone", nullptr, UP,
       "default:river_water_source", "bucket:bucket_empty"},
      {"lava on stone", "bucket:bucket_lava", "default:stone", nullptr, UP, "default:lava_source",
       "bucket:bucket_empty"},
      {"nowhere to go", "bucket:bucket_water", "default:stone", "default:stone", UP,
       "default:stone", "bucket:bucket_water"},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos, Node(c.pointed));
    // Blocks the place in front too, so neither target is open; the stone must stay and the bucket
    // must still be full.
    if (c.front) s.set_node(pos + UP, Node(c.front));
    sam.give(c.bucket).place(pos, Face::PosY);
    EXPECT_EQ(s.map().get_node(pos + c.expect_at).name, c.expect) << c.what;
    EXPECT_EQ(sam.wielded(), ItemStack(c.wielded)) << c.what;
  }
}

TEST(Pouring, EmptiesTheBucketInCreativeModeToo) {
  TestOptions o = options();
  // Set before the server is built from these options. Pouring does not ask about the mode, so the
  // lava bucket comes back empty as it does in normal play.
  o.settings.emplace_back("creative_mode", "true");
  TestServer s(o);
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos, Node("default:stone"));
  sam.give("bucket:bucket_lava").place(pos, Face::PosY);
  EXPECT_EQ(s.map().get_node(pos + UP).name, "default:lava_source");
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty"));
}

TEST(Pouring, ARightClickHandlerGetsTheClickUnlessSneaking) {
  // Lives outside the server, whose button handler counts through a pointer to it.
  int clicks = 0;
  TestServer s(options(nullptr, &clicks));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos, Node("test:button"));
  // The button answers this click, so pouring stops before it picks a target: one click, air
  // above, bucket still full.
  sam.give("bucket:bucket_water").place(pos, Face::PosY);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(s.map().get_node(pos + UP).name, "air");
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_water"));
  // Sneaking passes the button by. The count stays at 1, and as the button cannot be replaced, the
  // water goes on top of it.
  sam.sneak().place(pos, Face::PosY);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(s.map().get_node(pos + UP).name, "default:water_source");
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty"));
}

// ---- protection ----

TEST(Protection, TakingAndPouringAreRefusedLoggedAndReported) {
  // Runs the same checks for both directions. The log line differs in the verb, the node name and
  // the position.
  struct Case {
    const char* bucket;
    const char* node;
    bool pour;
    const char* line;
  };
  const Case cases[] = {
      {"bucket:bucket_empty", "default:water_source", false,
       "sam tried to take default:water_source at protected position (0,5,0) with a bucket"},
      {"bucket:bucket_lava", "default:stone", true,
       "sam tried to place default:lava_source at protected position (0,6,0) with a bucket"},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos, Node(c.node));
    // Protects every position, but against sam only, so the name passed along is tested as well.
    // It is set after the node is placed.
    s->core().is_protected = [](Pos, const std::string& name) { return name == "sam"; };
    std::vector<std::pair<Pos, std::string>> reports;
    s->hooks().protection_violation.add(
        [&](Pos p, const std::string& name) { reports.emplace_back(p, name); });
    sam.give(c.bucket);
    if (c.pour)
      sam.place(pos, Face::PosY);
    else
      sam.use(pos, Face::PosY);
    // Taking asks about the pointed node at (0,5,0), pouring onto stone about the node above at
    // (0,6,0); the report must name that same position.
    const Pos target = c.pour ? pos + UP : pos;
    EXPECT_EQ(s.map().get_node(pos).name, c.node) << c.line;
    EXPECT_EQ(s.map().get_node(pos + UP).name, "air") << c.line;
    EXPECT_EQ(sam.wielded(), ItemStack(c.bucket)) << c.line;
    // Exactly one report for each refused attempt. A failure here ends the test, since the next
    // line reads the first entry.
    ASSERT_EQ(reports.size(), 1u) << c.line;
    EXPECT_EQ(reports[0], std::make_pair(target, std::string("sam"))) << c.line;
    EXPECT_TRUE(s.log().captured_contains(engine::LogLevel::Action, c.line)) << c.line;
  }
}

// ---- registration, recipe, fuel ----

TEST(Registry, EveryLiquidUnderBothNames) {
  TestServer s(options());
  // A reference to the live map in the package, so it must not be used after the server is gone.
  const auto& liquids = s->package<bucket::Bucket>().liquids;
  struct Case {
    const char* node;
    const char* source;
    const char* item;
    bool force_renew;
  };
  const Case cases[] = {
      {"default:water_source", "default:water_source", "bucket:bucket_water", false},
      {"default:water_flowing", "default:water_source", "bucket:bucket_water", false},
      {"default:river_water_flowing", "default:river_water_source", "bucket:bucket_river_water",
       true},
      {"default:lava_flowing", "default:lava_source", "bucket:bucket_lava", false},
  };
  // Both node names must lead to the same record, with the source name stored in it even when
  // looked up by the flowing node.
  for (const Case& c : cases) {
    auto it = liquids.find(c.node);
    ASSERT_NE(it, liquids.end()) << c.node;
    EXPECT_EQ(it->second.source, c.source);
    EXPECT_EQ(it->second.itemname, std::optional<std::string>(c.item));
    EXPECT_EQ(it->second.force_renew, c.force_renew);
    const engine::ItemDef* item = s.content().find_item(c.item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->stack_max, 1);
    EXPECT_TRUE(item->liquids_pointable);
  }
  EXPECT_TRUE(s.content().find_item("bucket:bucket_empty")->liquids_pointable);
  EXPECT_EQ(s.content().get_item_group("bucket:bucket_river_water", "water_bucket"), 1);
  // A missing group reads as 0, which is how lava is told from the two waters.
  EXPECT_EQ(s.content().get_item_group("bucket:bucket_lava", "water_bucket"), 0);
  for (auto [alias, target] : {std::pair{"bucket", "bucket:bucket_empty"},
                               std::pair{"bucket_water", "bucket:bucket_water"},
                               std::pair{"bucket_lava", "bucket:bucket_lava"}})
    EXPECT_EQ(s.content().resolve_alias(alias), target);
}

TEST(Registry, OtherPackagesAddLiquids) {
  TestOptions o = options();
  // Keeps the shared setup so the new loader can run it first and then add to it; assigning a new
  // loader alone would lose the test nodes and the log capture.
  auto base = o.load;
  // Registers after the bucket package has made its own entries, so these calls replace the
  // records for water and lava.
  o.load = [base](engine::Server& s) {
    base(s);
    // Water that a bucket cannot take, and a takeable liquid of the test's own.
    s.package<bucket::Bucket>().register_liquid("default:water_source", "default:water_flowing",
                                                std::nullopt, "", "");
    s.package<bucket::Bucket>().register_liquid("default:lava_source", "default:lava_flowing",
                                                "test:bucket_magma", "magma.png", "Magma");
  };
  TestServer s(o);
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  // The water record now has no bucket, so the source is punched like any other node and stays in
  // place.
  s.set_node(pos, Node("default:water_source"));
  sam.give("bucket:bucket_empty").use(pos, Face::PosY);
  EXPECT_EQ(s.map().get_node(pos).name, "default:water_source");
  EXPECT_EQ(sam.wielded(), ItemStack("bucket:bucket_empty"));

  // The same empty bucket follows the replaced record and gives the new item, without having been
  // registered again.
  s.set_node(pos, Node("default:lava_source"));
  sam.use(pos, Face::PosY);
  EXPECT_EQ(sam.wielded(), ItemStack("test:bucket_magma"));
  EXPECT_EQ(s.content().find_item("test:bucket_magma")->description, "Magma");
}

TEST(Recipes, TheEmptyBucketAndTheLavaFuel) {
  TestServer s(options());
  const ItemStack I("default:steel_ingot");
  // The grid is three wide and read row by row: ingots in the two outer slots of the first row and
  // the middle of the second. The recipe has only two rows, so the third stays empty.
  auto r = s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3,
                                                 {I, {}, I, {}, I, {}, {}, {}, {}}, s.content());
  EXPECT_EQ(r.item, ItemStack("bucket:bucket_empty"));

  // Receives what remains in the grid after the craft. For fuel that is the replacement, so the
  // lava bucket leaves an empty bucket in its slot after 60 seconds of burning.
  std::vector<ItemStack> left;
  auto fuel = s.content().crafts().get_craft_result(
      engine::CraftMethod::Fuel, 1, {ItemStack("bucket:bucket_lava")}, s.content(), &left);
  EXPECT_EQ(fuel.time, 60);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], ItemStack("bucket:bucket_empty"));
}

}  // namespace
