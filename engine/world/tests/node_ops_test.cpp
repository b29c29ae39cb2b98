// Node operations and their callback rules: which callbacks run, in which order, and
// whether metadata and timers survive.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/world/tests/world_fixture.h"
#include "engine/world/voxel_manip.h"

namespace engine::testing_world {
namespace {

// Runs node operations on a map and compares what their callbacks recorded with the expected
// rules. CallbackWorld registers nodes whose callbacks append a line to one shared list, each line
// naming the node that stands at the position at that moment, so the list shows both the order of
// calls and when the node was replaced. The parameterised test applies one operation to a node
// with metadata and a running timer; the tests after it let callbacks change the map from inside,
// then cover loading, map limits, aliases and metadata. Node types are registered before start().
struct CallbackWorld : World {
  std::vector<std::string> calls;

  // A node whose callbacks record themselves with the node present at the time.
  void add_logged(const std::string& name, const std::string& tag) {
    NodeDef d = solid();
    d.on_destruct = [this, tag](Pos p) { calls.push_back("destruct " + tag + "@" + name_at(p)); };
    d.after_destruct = [this, tag](Pos p, const Node& old) {
      calls.push_back("after_destruct " + tag + "(" + old.name + ")@" + name_at(p));
    };
    d.on_construct = [this, tag](Pos p) {
      // Reading k here shows whether metadata from the previous node is still there at construct
      // time.
      calls.push_back("construct " + tag + "@" + name_at(p) + " k=" + map->get_meta(p).get_string("k"));
    };
    reg.register_node(name, d);
  }
};

struct OpCase {
  const char* label;
  std::function<void(CallbackWorld&, Pos)> op;
  std::vector<std::string> calls;
  const char* result;
  // The last three say whether the key k, the timer and the report to on_neighbour_changed are
  // expected after the operation.
  bool meta_kept;
  bool timer_kept;
  bool neighbour_hook;
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.label; }


class NodeOps : public ::testing::TestWithParam<OpCase> {};

TEST_P(NodeOps, CallbacksMetadataAndTimers) {
  const OpCase& c = GetParam();
  CallbackWorld w;
  w.add_logged("test:a", "a");
  w.add_logged("test:b", "b");
  Map& map = w.start();
  const Pos p{3, 4, 5};
  ASSERT_TRUE(map.set_node(p, Node("test:a")));
  map.get_meta(p).set_string("k", "v");
  map.get_node_timer(p).start(5);
  // Placing test:a above already recorded its construct, which is no part of the case.
  w.calls.clear();
  std::vector<Pos> changed;
  map.on_neighbour_changed = [&](Pos q) { changed.push_back(q); };

  c.op(w, p);

  EXPECT_EQ(w.calls, c.calls);
  EXPECT_EQ(w.name_at(p), c.result);
  EXPECT_EQ(map.get_meta(p).get_string("k"), c.meta_kept ? "v" : "");
  EXPECT_EQ(map.get_node_timer(p).is_started(), c.timer_kept);
  if (c.timer_kept) {
    EXPECT_EQ(map.get_node_timer(p).get_timeout(), 5);
  }
  EXPECT_EQ(changed, c.neighbour_hook ? std::vector<Pos>{p} : std::vector<Pos>{});
}

// Order of a replacement: destruct sees the old node, then the new one is written, after_destruct
// sees it, and construct runs last with k empty, so the old metadata is gone by then.
const std::vector<std::string> kReplaced{"destruct a@test:a", "after_destruct a(test:a)@test:b",
                                         "construct b@test:b k="};

// set_node, add_node and bulk_set_node share one expectation. swap_node and a bulk write run no
// callbacks and keep metadata and timer; removal has no construct, since air follows. Setting the
// same node again is still a full replacement.
INSTANTIATE_TEST_SUITE_P(
    Rules, NodeOps,
    ::testing::Values(
        OpCase{"set_node", [](CallbackWorld& w, Pos p) { w.map->set_node(p, Node("test:b")); },
               kReplaced, "test:b", false, false, true},
        OpCase{"add_node", [](CallbackWorld& w, Pos p) { w.map->add_node(p, Node("test:b")); },
               kReplaced, "test:b", false, false, true},
        OpCase{"bulk_set_node",
               [](CallbackWorld& w, Pos p) { w.map->bulk_set_node({p}, Node("test:b")); }, kReplaced,
               "test:b", false, false, true},
        OpCase{"swap_node", [](CallbackWorld& w, Pos p) { w.map->swap_node(p, Node("test:b")); },
               {}, "test:b", true, true, false},
        OpCase{"remove_node", [](CallbackWorld& w, Pos p) { w.map->remove_node(p); },
               {"destruct a@test:a", "after_destruct a(test:a)@air"}, "air", false, false, true},
        OpCase{"voxel_write",
               [](CallbackWorld& w, Pos p) {
                 VoxelManip vm(*w.map);
                 vm.read_from_map(p, p);
                 vm.set_node_at(p, {w.id("test:b"), 0, 0});
                 vm.write_to_map();
               },
               {}, "test:b", true, true, false},
        OpCase{"same node again", [](CallbackWorld& w, Pos p) { w.map->set_node(p, Node("test:a")); },
               {"destruct a@test:a", "after_destruct a(test:a)@test:a", "construct a@test:a k="},
               "test:a", false, false, true}),
    [](const auto& info) {
      std::string s = info.param.label;
      // GoogleTest accepts only letters, digits and underscores in these names: "same node again"
      // becomes same_node_again.
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

TEST(NodeOpsReentrant, ConstructMaySetNeighboursAndRemoveItself) {
  CallbackWorld w;
  w.add_logged("test:b", "b");
  NodeDef spreader = solid();
  // A nested set_node() runs to its end inside the outer one, so the line of test:b lands between
  // the two lines of the spreader.
  spreader.on_construct = [&](Pos p) {
    w.calls.push_back("construct spreader");
    w.map->set_node(p + Pos{1, 0, 0}, Node("test:stone"));
    w.map->set_node(p + Pos{0, 1, 0}, Node("test:b"));  // its own construct runs inside
    w.calls.push_back("spreader done @" + w.name_at(p));
  };
  w.reg.register_node("test:spreader", spreader);
  NodeDef vanish = solid();
  vanish.on_construct = [&](Pos p) {
    w.map->get_meta(p).set_string("left", "behind");
    w.map->remove_node(p);
  };
  vanish.after_destruct = [&](Pos, const Node& old) { w.calls.push_back("gone " + old.name); };
  w.reg.register_node("test:vanish", vanish);
  Map& map = w.start();

  ASSERT_TRUE(map.set_node({0, 0, 0}, Node("test:spreader")));
  EXPECT_EQ(w.name_at({1, 0, 0}), "test:stone");
  EXPECT_EQ(w.name_at({0, 1, 0}), "test:b");
  EXPECT_EQ(w.calls, (std::vector<std::string>{"construct spreader", "construct b@test:b k=",
                                                "spreader done @test:spreader"}));

  w.calls.clear();
  // The operation reports success even though the node has removed itself by the time it returns.
  ASSERT_TRUE(map.set_node({5, 0, 0}, Node("test:vanish")));
  EXPECT_EQ(w.name_at({5, 0, 0}), "air");
  EXPECT_EQ(w.calls, std::vector<std::string>{"gone test:vanish"});
  EXPECT_EQ(map.find_meta({5, 0, 0}), nullptr);  // the removal reset what the construct wrote
}

TEST(NodeOpsReentrant, DestructThatReplacesItsOwnNodeIsOverwritten) {
  World w;
  std::vector<std::string> seen;
  NodeDef stubborn = solid();
  // The dirt set here is overwritten when the outer set_node() goes on to write stone.
  stubborn.on_destruct = [&](Pos p) { w.map->set_node(p, Node("test:dirt")); };
  stubborn.after_destruct = [&](Pos, const Node& old) { seen.push_back(old.name); };
  w.reg.register_node("test:stubborn", stubborn);
  Map& map = w.start();
  map.set_node({0, 0, 0}, Node("test:stubborn"));
  ASSERT_TRUE(map.set_node({0, 0, 0}, Node("test:stone")));
  EXPECT_EQ(w.name_at({0, 0, 0}), "test:stone");
  // One entry although set_node() was called again from inside the destruct, and it names the node
  // that stood there first, not the dirt.
  EXPECT_EQ(seen, std::vector<std::string>{"test:stubborn"});
}

TEST(NodeOpsReentrant, EndlessCallbackChainsAreCut) {
  World w;
  NodeDef creeper = solid();
  // Each creeper places the next one at x + 1, which would go on without end if the map set no
  // limit to nesting.
  creeper.on_construct = [&](Pos p) { w.map->set_node(p + Pos{1, 0, 0}, Node("test:creeper")); };
  w.reg.register_node("test:creeper", creeper);
  NodeDef mirror = solid();  // sets itself again from its own destruct and construct
  mirror.on_destruct = [&](Pos p) { w.map->set_node(p, Node("test:mirror")); };
  w.reg.register_node("test:mirror", mirror);
  Map& map = w.start();
  // The outermost call still succeeds; the cut shows up as a logged error and as air after the
  // last creeper.
  ASSERT_TRUE(map.set_node({0, 0, 0}, Node("test:creeper")));
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, "nest deeper"));
  auto found = map.find_nodes_in_area({0, 0, 0}, {400, 0, 0}, {"test:creeper"}).positions;
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(w.name_at(found.back() + Pos{1, 0, 0}), "air");

  ASSERT_TRUE(map.set_node({0, 5, 0}, Node("test:mirror")));
  ASSERT_TRUE(map.set_node({0, 5, 0}, Node("test:stone")));  // its destruct runs once
  EXPECT_EQ(w.name_at({0, 5, 0}), "test:stone");
}

TEST(NodeOpsReentrant, ConstructSeesEmptyMetadataAndItsWritesStay) {
  World w;
  NodeDef chest = solid();
  chest.on_construct = [&](Pos p) {
    auto meta = w.map->get_meta(p);
    meta.inventory().set_size("main", 32);
    meta.set_string("infotext", "Chest");
  };
  w.reg.register_node("test:chest", chest);
  Map& map = w.start();
  const Pos p{1, 1, 1};
  map.set_node(p, Node("test:chest"));
  // Taken before the node is placed a second time, to see whether the handle still works
  // afterwards.
  auto meta = map.get_meta(p);
  meta.inventory().set_stack("main", 0, ItemStack("test:stone", 5));
  ASSERT_TRUE(map.set_node(p, Node("test:chest")));  // placing again resets, then constructs
  EXPECT_EQ(meta.get_string("infotext"), "Chest");    // the handle follows the new metadata
  EXPECT_EQ(meta.inventory().get_size("main"), 32);
  // The five stones are gone while the size of 32 is back, as construct ran again on emptied
  // metadata.
  EXPECT_TRUE(meta.inventory().is_empty("main"));
}

TEST(NodeAccess, UnloadedInvalidAndUnknown) {
  World w;
  Map& map = w.start({}, false);
  EXPECT_EQ(map.get_node({0, 0, 0}).name, "ignore");
  EXPECT_FALSE(map.get_node_or_nil({0, 0, 0}).has_value());

  EXPECT_FALSE(map.set_node({0, 0, 0}, Node("nobody:nothing")));
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, "nobody:nothing"));
  EXPECT_FALSE(map.set_node({0, 0, 0}, Node("ignore")));

  // Setting a node in a place not yet loaded works and brings in its block.
  ASSERT_TRUE(map.set_node({0, 0, 0}, Node("test:stone", 0, 7)));
  EXPECT_EQ(map.get_node({0, 0, 0}), Node("test:stone", 0, 7));
  EXPECT_EQ(map.get_node_or_nil({0, 1, 0})->name, "air");  // the rest of the block is air

  const int32_t limit = map.options().map_limit;
  EXPECT_FALSE(map.set_node({limit + 1, 0, 0}, Node("test:stone")));
  EXPECT_EQ(map.get_node({limit + 1, 0, 0}).name, "ignore");
  // The limit itself is still inside the map; limit + 1 is refused for writing and reads as
  // ignore.
  EXPECT_TRUE(map.set_node({limit, 0, 0}, Node("test:stone")));
}

TEST(NodeAccess, AliasesResolveWhenSetting) {
  World w;
  w.reg.register_alias("old:rock", "test:stone");
  Map& map = w.start();
  // The node stored carries the real name, not the alias.
  ASSERT_TRUE(map.set_node({0, 0, 0}, Node("old:rock")));
  EXPECT_EQ(w.name_at({0, 0, 0}), "test:stone");
}

TEST(NodeMetaApi, ViewsPrivateMarksAndTables) {
  World w;
  Map& map = w.start();
  const Pos p{2, 2, 2};
  map.set_node(p, Node("test:stone"));
  auto meta = map.get_meta(p);
  meta.set_int("count", -12);
  meta.set_float("ratio", 0.25);
  meta.set_string("text", "12abc");
  EXPECT_EQ(meta.get_int("count"), -12);
  EXPECT_EQ(meta.get_float("ratio"), 0.25);
  // The number is read from the leading digits and the rest of the text is ignored.
  EXPECT_EQ(meta.get_int("text"), 12);
  EXPECT_EQ(meta.get_int("missing"), 0);
  EXPECT_EQ(meta.get_float("ratio_missing"), 0);
  EXPECT_TRUE(meta.contains("text"));
  // Storing an empty string removes the key.
  meta.set_string("text", "");
  EXPECT_FALSE(meta.contains("text"));

  meta.set_string("key_lock_secret", "abcdef");
  meta.mark_as_private("key_lock_secret");
  NodeMetaTable table = meta.to_table();
  EXPECT_EQ(table.private_fields.count("key_lock_secret"), 1u);
  // Marking hides the field from the public view only; to_table() still carries it along with its
  // mark.
  EXPECT_EQ(map.find_meta(p)->public_fields().count("key_lock_secret"), 0u);

  // Copying the whole table elsewhere keeps the field private there too.
  const Pos q{3, 2, 2};
  map.set_node(q, Node("test:stone"));
  map.get_meta(q).from_table(table);
  EXPECT_TRUE(map.find_meta(q)->is_private("key_lock_secret"));
  EXPECT_EQ(map.get_meta(q).get_string("key_lock_secret"), "abcdef");
  EXPECT_EQ(map.get_meta(q).get_int("count"), -12);

  // Must be taken while q still has its metadata, since find_meta() returns null after the
  // removal.
  NodeMetaSnapshot snap = map.meta_snapshot(q);
  map.remove_node(q);
  EXPECT_EQ(snap.get_string("key_lock_secret"), "abcdef");  // the copy outlives the node
  EXPECT_EQ(map.find_meta(q), nullptr);
}

}  // namespace
}  // namespace engine::testing_world
