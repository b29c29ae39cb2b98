// The explosion: radius growth, the crater, protection, the on_blast protocol, flames, drops
// and their loss, throwing drops out, and what a blast does to players and entities.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/tnt/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestServer;
using tnt_test::fill;
using tnt_test::options;
using tnt_test::tnt_of;

constexpr Pos C{0, 10, 0};  // where the tests' explosions go off

double dist(Pos a, Pos b) { return (Vec3(a) - Vec3(b)).length(); }

tnt::TntDef radius(double r) {
  tnt::TntDef d;
  d.radius = r;
  return d;
}

// ---- radius growth ----

TEST(Blast, ExplosivesAroundTheCentreGrowTheRadiusAndAreConsumed) {
  struct Case {
    int explosives;  // in the 5 x 5 x 5 box, the centre's marker included
    int radius;
  };
  // The double-precision cube roots of 64 and 125 lie just below 4 and 5.
  const Case cases[] = {{1, 3}, {2, 3}, {3, 4}, {8, 6}, {27, 9}, {64, 11}, {125, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.explosives);
    TestServer s(options());
    std::vector<Pos> placed;
    for (int32_t z = -2; z <= 2 && int(placed.size()) < c.explosives - 1; ++z)
      for (int32_t y = -2; y <= 2 && int(placed.size()) < c.explosives - 1; ++y)
        for (int32_t x = -2; x <= 2 && int(placed.size()) < c.explosives - 1; ++x) {
          if (Pos{x, y, z} == Pos{0, 0, 0}) continue;
          placed.push_back(C + Pos{x, y, z});
          s.set_node(placed.back(), Node(x % 2 == 0 ? "tnt:tnt" : "tnt:boom"));
        }
    tnt_of(s).boom(Vec3(C), radius(3));
    EXPECT_EQ(tnt_test::logged_radius(s), c.radius);
    for (Pos p : placed) EXPECT_EQ(s.node(p).name, "air");
    // Consumed explosives do not go off on their own afterwards.
    s.step(5);
    EXPECT_EQ(tnt_test::action_lines(s, "A TNT explosion occurred").size(), 1u);
  }
}

TEST(Blast, CentreCountsOnlyWithItsMarkerOrExplodeCenter) {
  struct Case {
    bool explode_center, ignore_protection;
    int radius;
    std::string centre_after;  // the stone placed at the centre
  };
  const Case cases[] = {
      {false, false, 3, "air"},
      {true, false, 3, "air"},
      {false, true, 0, "default:stone"},  // no marker, nothing counted, nothing hit
      {true, true, 3, "air"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.explode_center) + std::to_string(c.ignore_protection));
    TestServer s(options());
    s.set_node(C, Node("default:stone"));
    tnt::TntDef d = radius(3);
    d.explode_center = c.explode_center;
    d.ignore_protection = c.ignore_protection;
    tnt_of(s).boom(Vec3(C), d);
    EXPECT_EQ(tnt_test::logged_radius(s), c.radius);
    EXPECT_EQ(tnt_test::action_lines(
                  s, "TNT owned by  detonated at (0,10,0) with radius " + std::to_string(c.radius))
                  .size(),
              1u);
    EXPECT_EQ(s.node(C).name, c.centre_after);
    // boom writes its defaults into the record.
    EXPECT_EQ(d.damage_radius, 6);
  }
}

TEST(Blast, CraterIsCertainWithin0894RAndNeverBeyond1118R) {
  TestServer s(options());
  fill(s, C - Pos{6, 6, 6}, C + Pos{6, 6, 6}, "default:stone");
  tnt_of(s).boom(Vec3(C), radius(3));
  ASSERT_EQ(tnt_test::logged_radius(s), 3);
  int hit = 0;
  for (int32_t z = -6; z <= 6; ++z)
    for (int32_t y = -6; y <= 6; ++y)
      for (int32_t x = -6; x <= 6; ++x) {
        const Pos p = C + Pos{x, y, z};
        const double d = dist(p, C);
        const std::string name = s.node(p).name;
        if (d <= 0.894 * 3) {
          EXPECT_EQ(name, "air") << engine::pos_to_string(p);
        }
        if (d > 1.118 * 3) {
          EXPECT_EQ(name, "default:stone") << engine::pos_to_string(p);
        }
        if (name == "air") ++hit;
      }
  // Stone gives cobble, merged under one name and thrown out in pieces of at most R^2.
  std::map<std::string, int> totals = tnt_test::dropped_totals(s);
  EXPECT_EQ(totals.size(), 1u);
  EXPECT_GT(totals["default:cobble"], 0);
  EXPECT_LE(totals["default:cobble"], 99);
  for (const ItemStack& st : tnt_test::dropped_items(s)) EXPECT_LE(st.count(), 9);
  EXPECT_GT(hit, 0);
}

TEST(Blast, AHugeBaseRadiusIsBoundedAndANonNumberDestroysNothing) {
  struct Case {
    double base;
    int radius;
  };
  const Case cases[] = {{1e9, tnt::Tnt::MAX_BLAST_RADIUS}, {std::nan(""), 0}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    TestServer s(options());
    tnt::TntDef d = radius(c.base);
    d.explode_center = true;
    d.disable_drops = true;
    tnt_of(s).boom(Vec3(C), d);
    EXPECT_EQ(tnt_test::logged_radius(s), c.radius);
  }
}

TEST(Blast, NodesRestingOnTheChargeAreBlownUpNotKnockedDownFirst) {
  // The centre marker must not let what rests on the charge fall or drop before the blast
  // reaches it.
  for (const char* resting : {"default:sand", "default:gravel"}) {
    SCOPED_TRACE(resting);
    TestServer s(options());
    s.set_node(C, Node("tnt:tnt"));
    s.set_node(C + Pos{0, 1, 0}, Node(resting));
    tnt_of(s).boom(Vec3(C), radius(3));
    int falling = 0;
    for (engine::ObjectRef obj : s->objects().all_objects())
      if (obj.entity_as<engine::FallingNode>()) ++falling;
    EXPECT_EQ(falling, 0);
    EXPECT_EQ(s.node(C + Pos{0, 1, 0}).name, "air");
    EXPECT_EQ(tnt_test::dropped_totals(s).size(), 1u);
  }
}

TEST(Blast, TheBangIsHeardUpToTwentyTimesTheBaseRadiusAtMost128) {
  struct Case {
    double base;
    std::string sound, heard;
    std::string distance;
  };
  const Case cases[] = {
      {3, "", "tnt_explode", "60"},
      {1, "test_pop", "test_pop", "20"},
      {8, "", "tnt_explode", "128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    TestServer s(options());
    s->objects().player_physics = false;
    auto sam = s.join("sam");
    sam.set_pos(Vec3(C) + Vec3{0, 0, 18});
    sam.events();
    tnt::TntDef d = radius(c.base);
    d.sound = c.sound;
    d.explode_center = true;
    tnt_of(s).boom(Vec3(C), d);
    std::vector<engine::PlayerEvent> bangs;
    for (const engine::PlayerEvent& e : sam.events("sound"))
      if (e.get("name") == c.heard) bangs.push_back(e);
    ASSERT_EQ(bangs.size(), 1u);
    EXPECT_EQ(bangs[0].get("gain"), "2.5");
    EXPECT_EQ(bangs[0].get("max_hear_distance"), c.distance);
    EXPECT_EQ(bangs[0].get("pos"), "0,10,0");
    EXPECT_EQ(bangs[0].get("handle"), "");  // not tracked
  }
}

// ---- protection ----

TEST(Blast, ProtectedNodesStayUnlessProtectionIsIgnored) {
  struct Case {
    std::string owner;
    bool ignore_protection;
    bool kept;
  };
  const Case cases[] = {{"bob", false, true}, {"alice", false, false}, {"bob", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner + (c.ignore_protection ? " ignoring" : ""));
    std::vector<Pos> calls;
    TestServer s(options({}, [&calls](engine::Server& srv) {
      engine::NodeDef vault;
      vault.on_blast = [&calls](Pos pos, double) {
        calls.push_back(pos);
        return std::vector<ItemStack>{};
      };
      srv.content().register_node("test:vault", std::move(vault));
    }));
    const Pos stone = C + Pos{1, 0, 0}, vault = C + Pos{-1, 0, 0};
    s->core().is_protected = [=](Pos p, const std::string& name) {
      return (p == stone || p == vault) && name != "alice";
    };
    s.set_node(C, Node("tnt:tnt"));
    s.meta(C).set_string("owner", c.owner);
    s.set_node(stone, Node("default:stone"));
    s.set_node(vault, Node("test:vault"));
    tnt::TntDef d = radius(3);
    d.ignore_protection = c.ignore_protection;
    tnt_of(s).boom(Vec3(C), d);
    EXPECT_EQ(s.node(stone).name, c.kept ? "default:stone" : "air");
    EXPECT_EQ(calls.size(), c.kept ? 0u : 1u);
    EXPECT_EQ(tnt_test::action_lines(s, "TNT owned by " + c.owner + " detonated").size(), 1u);
  }
}

TEST(Blast, LiquidsBesideTheCraterFlowIntoIt) {
  TestServer s(options());
  s->objects().player_physics = false;
  s.join("sam").set_pos(Vec3(C) + Vec3{0, 0, 14});  // keeps the blocks active, out of reach
  fill(s, C - Pos{4, 4, 4}, C + Pos{4, 4, 4}, "default:stone");
  // A protected water source inside the crater: the blast leaves it, and it runs into the
  // hole beside it once the crater is written.
  const Pos water = C + Pos{2, 0, 0};
  s.set_node(water, Node("default:water_source"));
  s->core().is_protected = [water](Pos p, const std::string&) { return p == water; };
  tnt_of(s).boom(Vec3(C), radius(3));
  ASSERT_EQ(s.node(water).name, "default:water_source");
  ASSERT_EQ(s.node(C + Pos{1, 0, 0}).name, "air");
  s.step(5);
  EXPECT_EQ(s.node(C + Pos{1, 0, 0}).name, "default:water_flowing");
}

// ---- the on_blast protocol ----

// What a node's on_blast saw when it was called.
struct BlastCall {
  Pos pos;
  double intensity;
  std::string self;          // the node at its position then
  std::string stone_beside;  // the stone near it: already blown away?
  bool flame_timer;          // the new flame's timer already started?
};

struct Recorder {
  std::vector<BlastCall> calls;
};

constexpr Pos STONE = C + Pos{0, 0, 1};
constexpr Pos WOOD = C + Pos{0, 1, 0};

engine::testing::TestOptions blast_world(Recorder& rec) {
  return options({}, [&rec](engine::Server& srv) {
    auto record = [&rec, &srv](Pos pos, double intensity) {
      rec.calls.push_back({pos, intensity, srv.map().get_node(pos).name,
                           srv.map().get_node(STONE).name,
                           srv.map().get_node_timer(WOOD).is_started()});
      return std::vector<ItemStack>{ItemStack("test:gem", 2)};
    };
    engine::NodeDef vault;
    vault.on_blast = record;
    srv.content().register_node("test:vault", std::move(vault));
    engine::NodeDef oily = engine::NodeDef();
    oily.groups = {{"flammable", 2}};
    oily.on_blast = record;
    srv.content().register_node("test:oily_vault", std::move(oily));
    engine::NodeDef proof;
    proof.on_blast = [](Pos, double) { return std::vector<ItemStack>{}; };
    srv.content().register_node("test:proof", std::move(proof));
    engine::NodeDef wood;
    wood.groups = {{"flammable", 1}};
    srv.content().register_node("test:wood", std::move(wood));
    srv.content().register_craftitem("test:gem", engine::ItemDef{});
  });
}

TEST(BlastProtocol, CallbacksRunAfterTheWriteInScanOrderWithTheIntensityRule) {
  Recorder rec;
  TestServer s(blast_world(rec));
  // Placed out of scan order; expected in it (z, then y, then x), with R = 3.
  const std::vector<std::pair<Pos, double>> expected = {
      {C + Pos{0, 0, -2}, 9.0 / 4},  // d = 2
      {C, 9.0},                      // d = 0 counts as 1
      {C + Pos{1, 0, 0}, 9.0},       // d = 1
      {C + Pos{2, 1, 0}, 9.0 / 5},   // d = sqrt 5
      {C + Pos{-1, 1, 1}, 3.0},      // d = sqrt 3
  };
  for (auto it = expected.rbegin(); it != expected.rend(); ++it)
    s.set_node(it->first, Node(it->first == C + Pos{1, 0, 0} ? "test:oily_vault" : "test:vault"));
  s.set_node(STONE, Node("default:stone"));
  s.set_node(WOOD, Node("test:wood"));
  tnt::TntDef d = radius(3);
  d.explode_center = true;
  tnt_of(s).boom(Vec3(C), d);

  ASSERT_EQ(rec.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(engine::pos_to_string(expected[i].first));
    EXPECT_EQ(rec.calls[i].pos, expected[i].first);
    EXPECT_DOUBLE_EQ(rec.calls[i].intensity, expected[i].second);
    // The node is still in place; the blast around it is already written; flames not yet lit.
    EXPECT_NE(rec.calls[i].self, "air");
    EXPECT_EQ(rec.calls[i].stone_beside, "air");
    EXPECT_FALSE(rec.calls[i].flame_timer);
  }
  // A flammable node with on_blast went to its callback, not to fire; nothing removed them.
  EXPECT_EQ(s.node(C + Pos{1, 0, 0}).name, "test:oily_vault");
  // The flammable node without one became a burning flame.
  EXPECT_EQ(s.node(WOOD).name, "fire:basic_flame");
  EXPECT_TRUE(s.map().get_node_timer(WOOD).is_started());
  // Five answers of two gems, merged into one stack of ten (thrown as pieces of 9 and 1).
  EXPECT_EQ(tnt_test::dropped_totals(s)["test:gem"], 10);
}

TEST(BlastProtocol, IgnoreOnBlastDestroysCallbackNodesLikeOthers) {
  struct Case {
    std::string node;
    bool ignore_on_blast;
    std::string after;
    int called;
    std::string dropped;  // the item thrown out, if any
  };
  const Case cases[] = {
      {"test:vault", false, "test:vault", 1, "test:gem"},
      {"test:vault", true, "air", 0, "test:vault"},
      {"test:proof", false, "test:proof", 0, ""},
      {"test:proof", true, "air", 0, "test:proof"},
      {"test:oily_vault", true, "fire:basic_flame", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + (c.ignore_on_blast ? " ignored" : ""));
    Recorder rec;
    TestServer s(blast_world(rec));
    const Pos at = C + Pos{1, 0, 0};
    s.set_node(at, Node(c.node));
    tnt::TntDef d = radius(3);
    d.ignore_on_blast = c.ignore_on_blast;
    tnt_of(s).boom(Vec3(C), d);
    EXPECT_EQ(s.node(at).name, c.after);
    EXPECT_EQ(int(rec.calls.size()), c.called);
    std::map<std::string, int> totals = tnt_test::dropped_totals(s);
    if (c.dropped.empty())
      EXPECT_TRUE(totals.empty());
    else
      EXPECT_GT(totals[c.dropped], 0);
  }
}

TEST(BlastProtocol, DefinitionsChangedAfterLoadingAreNotSeen) {
  Recorder rec;
  TestServer s(blast_world(rec));
  // The cache was built when loading finished: a callback set on stone now is not called.
  bool called = false;
  s.content().find_node_mut("default:stone")->on_blast = [&called](Pos, double) {
    called = true;
    return std::vector<ItemStack>{};
  };
  s.set_node(C + Pos{1, 0, 0}, Node("default:stone"));
  tnt_of(s).boom(Vec3(C), radius(3));
  EXPECT_FALSE(called);
  EXPECT_EQ(s.node(C + Pos{1, 0, 0}).name, "air");
}

TEST(BlastProtocol, AFailingCallbackIsLoggedAndTheExplosionGoesOn) {
  TestServer s(options({}, [](engine::Server& srv) {
    engine::NodeDef bad;
    bad.on_blast = [](Pos, double) -> std::vector<ItemStack> { throw std::runtime_error("boom"); };
    srv.content().register_node("test:bad", std::move(bad));
  }));
  s.set_node(C + Pos{1, 0, 0}, Node("test:bad"));
  s.set_node(C + Pos{0, 0, 1}, Node("test:bad"));
  tnt_of(s).boom(Vec3(C), radius(3));
  EXPECT_TRUE(s.log().captured_contains(engine::LogLevel::Error, "boom"));
  EXPECT_EQ(tnt_test::logged_radius(s), 3);
}

// ---- drops ----

TEST(Drops, SameNamesMergeKeepingTheFirstStack) {
  TestServer s(options());
  tnt::Drops drops;
  ItemStack worn("default:pick_stone", 1, 500);
  tnt_of(s).add_drop(drops, worn);
  tnt_of(s).add_drop(drops, ItemStack("default:pick_stone", 1, 40000));
  tnt_of(s).add_drop(drops, ItemStack("default:stone", 5));
  tnt_of(s).add_drop(drops, ItemStack("default:stone", 7));
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops["default:pick_stone"].count(), 2);
  EXPECT_EQ(drops["default:pick_stone"].wear(), 500);
  EXPECT_EQ(drops["default:stone"].count(), 12);

  // Two tools merged into one stack throw out only one tool (a stack of tools holds one).
  tnt_of(s).eject_drops(drops, Vec3(C), 3);
  EXPECT_EQ(tnt_test::dropped_totals(s)["default:pick_stone"], 1);
}

TEST(Drops, CobbleAndDirtEntriesAreLostByTheirChanceWhole) {
  struct Case {
    std::string item;
    int per_entry;
    int entries;
    double kept_share;  // 1 - 1/N
  };
  const Case cases[] = {{"default:cobble", 1, 3000, 2.0 / 3},
                        {"default:dirt", 1, 3000, 3.0 / 4},
                        {"default:cobble", 5, 1000, 2.0 / 3},
                        {"default:stone", 1, 500, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TestServer s(options());
    tnt::Drops drops;
    for (int i = 0; i < c.entries; ++i) tnt_of(s).add_drop(drops, ItemStack(c.item, c.per_entry));
    const int total = drops.count(c.item) ? drops[c.item].count() : 0;
    // Each entry goes whole or stays whole.
    EXPECT_EQ(total % c.per_entry, 0);
    const double kept = double(total / c.per_entry) / c.entries;
    if (c.kept_share == 1.0)
      EXPECT_EQ(total, c.entries * c.per_entry);
    else
      EXPECT_NEAR(kept, c.kept_share, 0.05);
  }
}

TEST(Drops, ThrownInPiecesOfRSquaredUpToOneStack) {
  struct Case {
    int count, radius;
    std::vector<int> pieces;
  };
  const Case cases[] = {
      {600, 6, {36, 36, 27}},  // 99 of 600 thrown
      {20, 3, {9, 9, 2}},
      {3, 0, {1, 1, 1}},  // R = 0 still throws single items
      {5, 4, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TestServer s(options());
    tnt::Drops drops{{"default:cobble", ItemStack("default:cobble", c.count)}};
    tnt_of(s).eject_drops(drops, Vec3(C), c.radius);
    std::vector<int> pieces;
    for (engine::ObjectRef obj : s->objects().all_objects()) {
      auto* item = obj.entity_as<engine::BuiltinItem>();
      if (!item) continue;
      pieces.push_back(ItemStack::parse(item->itemstring)->count());
      const Vec3 p = obj.get_pos(), v = obj.get_velocity();
      EXPECT_EQ(p.y, C.y);
      EXPECT_LE(std::abs(p.x - C.x), c.radius);
      EXPECT_LE(std::abs(p.z - C.z), c.radius);
      EXPECT_EQ(obj.get_acceleration(), (Vec3{0, -10, 0}));
      EXPECT_EQ(v.x, std::round(v.x));
      EXPECT_TRUE(v.x >= -3 && v.x <= 3 && v.y >= 0 && v.y <= 10 && v.z >= -3 && v.z <= 3);
    }
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(Drops, SpotsAvoidSolidNodesAndFallBackToTheCentre) {
  TestServer s(options());
  // Solid all around the centre's height but the centre itself.
  fill(s, C - Pos{3, 0, 3}, C + Pos{3, 0, 3}, "default:stone");
  s.set_node(C, Node("air"));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tnt_of(s).rand_pos(Vec3(C), 3), Vec3(C));
  // One free spot beside it is found whenever a try lands on it.
  fill(s, C - Pos{3, 0, 3}, C + Pos{3, 0, 3}, "air");
  for (int i = 0; i < 20; ++i) {
    const Vec3 p = tnt_of(s).rand_pos(Vec3(C), 3);
    EXPECT_EQ(p.y, C.y);
    EXPECT_LE(std::abs(p.x - C.x), 3);
    EXPECT_LE(std::abs(p.z - C.z), 3);
  }
}

TEST(Drops, DebrisLooksLikeTheCommonestNodeDrop) {
  TestServer s(options());
  auto sam = s.join("sam");
  sam.set_pos(Vec3(C));
  sam.events();
  tnt::Drops drops{{"default:cobble", ItemStack("default:cobble", 30)},
                   {"default:stick", ItemStack("default:stick", 50)}};
  tnt_of(s).add_effects(Vec3(C), 3, drops);
  // The stick is no node: the cobble (the commonest node) gives the debris.
  bool debris = false;
  for (const engine::PlayerEvent& e : sam.events())
    if (e.get("node") == "default:cobble" && e.get("texture") == "default_cobble.png")
      debris = true;
  EXPECT_TRUE(debris);
}

// ---- players and entities ----

// An entity that answers explosions as told and records the damage it was offered.
class Target : public engine::Entity {
 public:
  std::optional<engine::BlastResult> answer;
  std::optional<int> offered;
  engine::BlastResult on_blast(int damage) override {
    offered = damage;
    return answer ? *answer : Entity::on_blast(damage);
  }
};

engine::testing::TestOptions entity_world() {
  return options({}, [](engine::Server& srv) {
    engine::EntityDef def;
    def.initial_properties.hp_max = 100;
    def.factory = [] { return std::make_unique<Target>(); };
    srv.content().register_entity("test:target", std::move(def));
    srv.content().register_craftitem("test:gem", engine::ItemDef{});
  });
}

TEST(BlastEntities, EntitiesArePushedAndHurtAsTheirCallbackAnswers) {
  struct Case {
    std::string what;
    std::optional<engine::BlastResult> answer;
    bool immortal;
    int hp_after;
    bool pushed;
    int gems;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, false, 88, true, 0},
      {"refuses both", engine::BlastResult{false, false, {}}, false, 100, false, 0},
      {"damage only, drops", engine::BlastResult{true, false, {ItemStack("test:gem", 3)}}, false,
       88, false, 3},
      {"immortal", std::nullopt, true, 100, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer s(entity_world());
    // At distance 2 from a lone default blast (R = 3, D = 6): damage 4 / 2 * 6 = 12, push
    // 60 / 2 = 30 nodes per second away from the centre.
    engine::ObjectRef obj = s->objects().add_entity(Vec3(C) + Vec3{2, 0, 0}, "test:target");
    ASSERT_TRUE(obj.valid());
    obj.entity_as<Target>()->answer = c.answer;
    if (c.immortal) obj.set_armor_groups({{"immortal", 1}});
    obj.set_velocity({0, 1, 0});
    tnt_of(s).boom(Vec3(C), radius(3));
    EXPECT_EQ(obj.entity_as<Target>()->offered, 12);
    EXPECT_EQ(obj.get_hp(), c.hp_after);
    const Vec3 v = obj.get_velocity();
    if (c.pushed) {
      EXPECT_NEAR(v.x, 30, 0.5);
      EXPECT_NEAR(v.y, 1, 0.5);
      EXPECT_NEAR(v.z, 0, 0.5);
    } else {
      EXPECT_EQ(v, (Vec3{0, 1, 0}));
    }
    EXPECT_EQ(tnt_test::dropped_totals(s)["test:gem"], c.gems);
  }
}

TEST(BlastEntities, PlayersLoseHealthAndArePushedWithoutArmour) {
  struct Case {
    Vec3 offset;
    int hp_after;
    Vec3 push;
  };
  const Case cases[] = {
      {{3, 0, 0}, 12, {4, 0, 0}},    // damage 8, push 2 / 3 * 6
      {{0, 0, 0.5}, 0, {0, 0, 12}},  // within 1: damage 24, push 12
      {{0, 0, 0}, 0, {0, 0, 0}},     // at the centre: no direction, no push
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::pos_to_string(c.offset));
    TestServer s(entity_world());
    s->objects().player_physics = false;
    auto sam = s.join("sam");
    sam.set_pos(Vec3(C) + c.offset);
    sam.ref().set_armor_groups({{"fleshy", 10}});
    sam.ref().set_velocity({});
    tnt_of(s).boom(Vec3(C), radius(3));
    EXPECT_EQ(sam.hp(), c.hp_after);
    const Vec3 v = sam.ref().get_velocity();
    EXPECT_NEAR(v.x, c.push.x, 1e-9);
    EXPECT_NEAR(v.y, c.push.y, 1e-9);
    EXPECT_NEAR(v.z, c.push.z, 1e-9);
  }
}

TEST(BlastEntities, DroppedItemsArePushedButNeverDestroyed) {
  TestServer s(options());
  engine::ObjectRef item = s->core().add_item(Vec3(C) + Vec3{0, 0, 2}, ItemStack("default:dirt"));
  ASSERT_TRUE(item.valid());
  tnt_of(s).boom(Vec3(C), radius(3));
  ASSERT_TRUE(item.valid());
  EXPECT_GT(item.get_velocity().z, 20);
}

TEST(BlastEntities, KnockbackVelocity) {
  TestServer s(options());
  tnt::Tnt& t = tnt_of(s);
  // Equal positions leave the velocity as it was.
  EXPECT_EQ(t.calc_velocity(Vec3(C), Vec3(C), {1, 2, 3}, 60), (Vec3{1, 2, 3}));
  // Power over the distance (at least 1), plus the old velocity and a jitter of +-0.5.
  struct Case {
    Vec3 to, old;
    double power;
    Vec3 expect;
  };
  const Case cases[] = {
      {{10, 0, 0}, {0, 5, 0}, 60, {6, 5, 0}},
      {{0, 0.5, 0}, {0, 0, 0}, 60, {0, 60, 0}},
      {{0, 0, -4}, {0, 0, 1}, 20, {0, 0, -4}},
  };
  for (const Case& c : cases) {
    const Vec3 v = t.calc_velocity({0, 0, 0}, c.to, c.old, c.power);
    EXPECT_NEAR(v.x, c.expect.x, 0.5);
    EXPECT_NEAR(v.y, c.expect.y, 0.5);
    EXPECT_NEAR(v.z, c.expect.z, 0.5);
  }
  // Never faster than 250.
  EXPECT_NEAR(t.calc_velocity({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 10000).length(), 250, 1e-9);
}

}  // namespace
