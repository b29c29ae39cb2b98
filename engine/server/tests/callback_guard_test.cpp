// Callbacks reached from player actions and console lines are guarded where they are
// dispatched: one that throws is logged at "error" naming its package, nothing escapes to the
// caller, and the action counts as refused where it needed the callback's answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestPlayer;
using testing::TestServer;

// Makes one callback at a time throw and checks that the failure is logged and that the world is
// left in the expected state. kaput throws a message carrying the callback's label,
// register_content builds content whose callbacks call it, and World joins one player to a server
// loaded with that content. The first test runs a table of cases: act triggers the callback, the
// log is searched for the same label, and then inspects what is left. A case's label therefore has
// to equal the text passed to kaput. The second test reaches two of the node callbacks through the
// console.
[[noreturn]] void kaput(const std::string& callback) {
  throw std::runtime_error("kaput " + callback);
}

// The labels start with "entity" so that "kaput entity on_punch" in the log cannot be mistaken for
// the node callback's "kaput on_punch".
struct Brittle : Entity {
  bool on_punch(ObjectRef, double, const ToolCapabilities&, Vec3, int) override {
    kaput("entity on_punch");
  }
  void on_rightclick(ObjectRef) override { kaput("entity on_rightclick"); }
};

// Every node and item of the package "test" has one callback that throws.
void register_content(Server& s) {
  ContentRegistry& c = s.content();
  auto node = [&](const std::string& name, const std::function<void(NodeDef&)>& f) {
    NodeDef d;
    // The group lets sam dig these nodes without a tool, so a node left standing after a dig is
    // the callback's doing and not a matter of hardness.
    d.groups = {{"oddly_breakable_by_hand", 3}};
    f(d);
    c.register_node(name, d);
  };
  // Plain stone and, further down, the plain pebble serve as props: a floor to place on, a target,
  // and something to hold or move.
  node("test:stone", [](NodeDef&) {});
  node("test:punch", [](NodeDef& d) {
    d.on_punch = [](Pos, const Node&, ObjectRef, const PointedThing&) { kaput("on_punch"); };
  });
  node("test:rightclick", [](NodeDef& d) {
    // The return type has to be spelled out. The body has no return statement, so it would be
    // deduced as void and the lambda would not fit a callback that returns an ItemStack. The other
    // throwing callbacks with a result do the same.
    d.on_rightclick = [](Pos, const Node&, ObjectRef, ItemStack, const PointedThing&) -> ItemStack {
      kaput("on_rightclick");
    };
  });
  node("test:on_dig",
       [](NodeDef& d) { d.on_dig = [](Pos, const Node&, ObjectRef) -> bool { kaput("on_dig"); }; });
  node("test:can_dig",
       [](NodeDef& d) { d.can_dig = [](Pos, ObjectRef) -> bool { kaput("can_dig"); }; });
  node("test:after_dig", [](NodeDef& d) {
    d.after_dig_node = [](Pos, const Node&, const NodeMetaSnapshot&, ObjectRef) {
      kaput("after_dig_node");
    };
  });
  node("test:after_place", [](NodeDef& d) {
    d.after_place_node = [](Pos, ObjectRef, ItemStack&, const PointedThing&) -> bool {
      kaput("after_place_node");
    };
  });
  node("test:construct", [](NodeDef& d) { d.on_construct = [](Pos) { kaput("on_construct"); }; });
  node("test:destruct", [](NodeDef& d) { d.on_destruct = [](Pos) { kaput("on_destruct"); }; });
  node("test:form", [&s](NodeDef& d) {
    // This callback works normally: it gives the node a formspec, so that a right click opens a
    // form and the submitted fields have a callback to reach.
    d.on_construct = [&s](Pos p) { s.map().get_meta(p).set_string("formspec", "size[1,1]"); };
    d.on_receive_fields = [](Pos, const std::string&, const FormFields&, ObjectRef) {
      kaput("on_receive_fields");
    };
  });
  node("test:box_allow", [](NodeDef& d) {
    // The allow callback is asked before the move and the on callback of the next node runs after
    // it, which is why the two cases expect opposite results for the same move.
    d.allow_metadata_inventory_put = [](Pos, const std::string&, int, const ItemStack&,
                                        ObjectRef) -> int {
      kaput("allow_metadata_inventory_put");
    };
  });
  node("test:box_on", [](NodeDef& d) {
    d.on_metadata_inventory_put = [](Pos, const std::string&, int, const ItemStack&, ObjectRef) {
      kaput("on_metadata_inventory_put");
    };
  });
  auto item = [&](const std::string& name, const std::function<void(ItemDef&)>& f) {
    ItemDef d;
    f(d);
    c.register_craftitem(name, d);
  };
  item("test:pebble", [](ItemDef&) {});
  item("test:on_place", [](ItemDef& d) {
    d.on_place = [](ItemStack, ObjectRef, const PointedThing&) -> std::optional<ItemStack> {
      kaput("on_place");
    };
  });
  item("test:on_use", [](ItemDef& d) {
    d.on_use = [](ItemStack, ObjectRef, const PointedThing&) -> std::optional<ItemStack> {
      kaput("on_use");
    };
  });
  item("test:on_secondary_use", [](ItemDef& d) {
    d.on_secondary_use = [](ItemStack, ObjectRef, const PointedThing&) -> std::optional<ItemStack> {
      kaput("on_secondary_use");
    };
  });
  item("test:on_drop", [](ItemDef& d) {
    d.on_drop = [](ItemStack, ObjectRef, Vec3) -> std::optional<ItemStack> { kaput("on_drop"); };
  });
  EntityDef brittle;
  brittle.factory = [] { return std::make_unique<Brittle>(); };
  c.register_entity("test:brittle", brittle);
  DetachedInventoryCallbacks cb;
  cb.allow_take = [](Inventory&, const std::string&, int, const ItemStack&, ObjectRef) -> int {
    kaput("allow_take");
  };
  // Without a size the list would have no slot for the pebble that the allow_take case puts there.
  s.detached_inventories().create("test:shelf", cb, "", "test").set_size("main", 2);
}

// Members are initialized in the order they are declared, so the server has to stand before sam,
// who joins it.
struct World {
  TestServer s{TestOptions{.load = register_content}};
  TestPlayer sam = s.join("sam");
  Pos here{0, 0, 0};

  World() {
    sam.set_pos({0, 0, -2});
    // The stone lies directly under here, so placing against its top face (Face::PosY) puts the
    // new node at 0,0,0, where the checks look.
    s.set_node({0, -1, 0}, "test:stone");
  }
  // Adds up the counts of matching stacks, so a stack of 2 gives 2 wherever in the list it lies.
  int in_main(const std::string& name) {
    int n = 0;
    for (const ItemStack& st : sam.inv().get_list("main")->items())
      if (st.name() == name) n += st.count();
    return n;
  }
};

TEST(CallbackGuards, AThrowingCallbackIsLoggedWithItsPackageAndNothingEscapes) {
  struct Case {
    const char* callback;
    // act has to contain the whole trigger, since its call is the one wrapped in EXPECT_NO_THROW.
    // An empty then means that the log checks are enough.
    std::function<void(World&)> act;
    std::function<void(World&)> then;  // what the refusal (or the finished action) left
  } cases[] = {
      {"on_punch",
       [](World& w) {
         w.s.set_node(w.here, "test:punch");
         w.sam.punch(w.here);
       },
       {}},
      {"on_rightclick",
       [](World& w) {
         w.s.set_node(w.here, "test:rightclick");
         w.sam.give("test:pebble 2").place(w.here, Face::NegZ);
       },
       [](World& w) { EXPECT_EQ(w.in_main("test:pebble"), 2); }},
      {"on_place", [](World& w) { w.sam.give("test:on_place 2").place(w.here, Face::NegZ); },
       [](World& w) { EXPECT_EQ(w.in_main("test:on_place"), 2); }},
      {"on_use",
       [](World& w) {
         w.s.set_node(w.here, "test:stone");
         // Both use and dig are tried with the item in hand. The stone must survive the dig too,
         // although a bare hand could break it.
         w.sam.give("test:on_use 2").use(w.here, Face::NegZ).dig(w.here);
       },
       [](World& w) {
         EXPECT_EQ(w.in_main("test:on_use"), 2);
         EXPECT_EQ(w.s.node(w.here).name, "test:stone");
       }},
      {"on_secondary_use", [](World& w) { w.sam.give("test:on_secondary_use 2").secondary(); },
       [](World& w) { EXPECT_EQ(w.in_main("test:on_secondary_use"), 2); }},
      {"on_drop", [](World& w) { w.sam.give("test:on_drop 2").drop(1); },
       [](World& w) {
         EXPECT_EQ(w.in_main("test:on_drop"), 2);
         // A drop that had gone through would have added an item object to the world beside sam.
         EXPECT_EQ(w.s->objects().all_objects().size(), 1u);  // only the player
       }},
      {"on_dig",
       [](World& w) {
         w.s.set_node(w.here, "test:on_dig");
         w.sam.dig(w.here);
       },
       [](World& w) { EXPECT_EQ(w.s.node(w.here).name, "test:on_dig"); }},
      {"can_dig",
       [](World& w) {
         w.s.set_node(w.here, "test:can_dig");
         w.sam.dig(w.here);
       },
       [](World& w) {
         EXPECT_EQ(w.s.node(w.here).name, "test:can_dig");
         // The refused dig must not hand out the node as an item either.
         EXPECT_EQ(w.in_main("test:can_dig"), 0);
       }},
      {"after_dig_node",
       [](World& w) {
         w.s.set_node(w.here, "test:after_dig");
         w.sam.dig(w.here);
       },
       [](World& w) { EXPECT_EQ(w.s.node(w.here).name, "air"); }},
      {"after_place_node",
       [](World& w) {
         w.sam.give("test:after_place 2").place({0, -1, 0}, Face::PosY);
       },
       [](World& w) {
         EXPECT_EQ(w.s.node(w.here).name, "test:after_place");
         // The placement stands, so it has to be paid for: one of the 2 items is spent. If the
         // count stayed at 2, the failure would have duplicated an item.
         EXPECT_EQ(w.in_main("test:after_place"), 1);
       }},
      {"on_construct",
       [](World& w) {
         w.sam.give("test:construct 2").place({0, -1, 0}, Face::PosY);
       },
       [](World& w) {
         EXPECT_EQ(w.s.node(w.here).name, "test:construct");
         // As with after_place_node, the node is already in the map when the callback throws, so 2
         // items become 1.
         EXPECT_EQ(w.in_main("test:construct"), 1);
       }},
      {"on_destruct",
       [](World& w) {
         w.s.set_node(w.here, "test:destruct");
         w.sam.dig(w.here);
       },
       [](World& w) { EXPECT_EQ(w.s.node(w.here).name, "test:destruct"); }},
      {"on_receive_fields",
       [](World& w) {
         w.s.set_node(w.here, "test:form");
         // The form is addressed by the node's position, so "nodemeta:0,0,0" has to match here.
         w.sam.rightclick(w.here).submit("nodemeta:0,0,0", {{"x", "1"}});
       },
       {}},
      {"allow_metadata_inventory_put",
       [](World& w) {
         w.s.set_node(w.here, "test:box_allow");
         w.s.meta(w.here).inventory().set_size("main", 1);
         // move counts slots from 1 while get_stack counts from 0, so slot 1 here is the one
         // checked below as index 0.
         w.sam.give("test:pebble 2").move("current_player", "main", 1, "nodemeta:0,0,0", "main", 1);
       },
       [](World& w) {
         EXPECT_EQ(w.in_main("test:pebble"), 2);
         EXPECT_TRUE(w.s.meta(w.here).inventory().get_stack("main", 0).empty());
       }},
      {"on_metadata_inventory_put",
       [](World& w) {
         w.s.set_node(w.here, "test:box_on");
         w.s.meta(w.here).inventory().set_size("main", 1);
         w.sam.give("test:pebble 2").move("current_player", "main", 1, "nodemeta:0,0,0", "main", 1);
       },
       [](World& w) { EXPECT_EQ(w.s.meta(w.here).inventory().get_stack("main", 0).count(), 2); }},
      {"allow_take",
       [](World& w) {
         // The pebble is put in directly on the inventory, and the throwing callback is left for
         // the player's move out of it.
         w.s->detached_inventories()
             .get("test:shelf")
             ->set_stack("main", 0, ItemStack("test:pebble"));
         w.sam.move("detached:test:shelf", "main", 1, "current_player", "main", 1);
       },
       [](World& w) { EXPECT_EQ(w.in_main("test:pebble"), 0); }},
      {"entity on_punch",
       [](World& w) {
         w.sam.punch(w.s->objects().add_entity({0, 0, -1}, "test:brittle"));
       },
       {}},
      {"entity on_rightclick",
       [](World& w) {
         w.sam.rightclick(w.s->objects().add_entity({0, 0, -1}, "test:brittle"));
       },
       {}},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps items, nodes and objects of one from changing the counts of
    // the next.
    World w;
    // Capture starts after the world is set up, so the messages searched below come from the
    // action.
    w.s.log().start_capture();
    EXPECT_NO_THROW(c.act(w)) << c.callback;
    EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Error, "kaput " + std::string(c.callback)))
        << c.callback;
    EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Error, "package \"test\"")) << c.callback;
    if (c.then) c.then(w);
  }
}

TEST(CallbackGuards, TheConsolesSetnodeGoesOnWhenANodeCallbackThrows) {
  World w;
  w.s.log().start_capture();
  // The command still answers "ok", because the node is already set when on_construct throws.
  EXPECT_EQ(w.s.run("setnode 0,0,0 test:construct"), (std::vector<std::string>{"ok"}));
  EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Error, "kaput on_construct"));
  EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Error, "package \"test\""));
  // The old node's failing on_destruct leaves it standing.
  w.s.set_node({1, 0, 0}, "test:destruct");
  auto out = w.s.run("setnode 1,0,0 test:stone");
  // Has to be an ASSERT: with an empty answer, reading out[0] below would be out of bounds.
  ASSERT_EQ(out.size(), 1u);
  // rfind with position 0 matches at the very start or not at all, so this tests that the answer
  // begins with "error: ".
  EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << out[0];
  EXPECT_EQ(w.s.node({1, 0, 0}).name, "test:destruct");
  EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Error, "kaput on_destruct"));
}

}  // namespace
}  // namespace engine
