/*
 * Checks how stacks move between player, node and detached inventories, and how crafting uses up
 * the grid. A small world holds one player next to a chest whose permission answers can be set by
 * each test and whose notifications are logged as text. Moves go through player_inventory_move and
 * crafts through player_craft, and both return how many were moved or made. The tests compare that
 * number with the stacks left at both ends, so that a lost or doubled item shows. Slot numbers
 * count from 0 here.
 */
#include "engine/server/inventory_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

// The chest's permission answers (nullopt: the callback allows the count asked) and what
// its notification callbacks saw.
struct ChestRules {
  // take also decides in a swap, when a stack put into the chest would push another one out to the
  // player.
  std::optional<int> take, put, move;
  // One line per notification in the order they came, such as "take main 0 test:flour 5 by sam".
  std::vector<std::string> calls;
};

// The callbacks each keep a shared pointer to the rules, so a test can change an answer after
// registration and the next move sees it.
void register_content(Server& s, std::shared_ptr<ChestRules> rules) {
  ContentRegistry& c = s.content();
  NodeDef chest;
  chest.groups = {{"choppy", 2}};
  chest.allow_metadata_inventory_take = [rules](Pos, const std::string&, int,
                                                const ItemStack& stack, ObjectRef) {
    return rules->take.value_or(stack.count());
  };
  chest.allow_metadata_inventory_put = [rules](Pos, const std::string&, int, const ItemStack& stack,
                                               ObjectRef) {
    return rules->put.value_or(stack.count());
  };
  chest.allow_metadata_inventory_move = [rules](Pos, const std::string&, int, const std::string&,
                                                int, int count,
                                                ObjectRef) { return rules->move.value_or(count); };
  chest.on_metadata_inventory_take = [rules](Pos, const std::string& list, int index,
                                             const ItemStack& stack, ObjectRef player) {
    // stack is what was moved and not what the slot held: taking 5 of 10 logs a count of 5.
    rules->calls.push_back("take " + list + " " + std::to_string(index) + " " + stack.to_string() +
                           " by " + player.get_player_name());
  };
  chest.on_metadata_inventory_put = [rules](Pos, const std::string& list, int index,
                                            const ItemStack& stack, ObjectRef player) {
    rules->calls.push_back("put " + list + " " + std::to_string(index) + " " + stack.to_string() +
                           " by " + player.get_player_name());
  };
  chest.on_metadata_inventory_move = [rules](Pos, const std::string& from, int fi,
                                             const std::string& to, int ti, int count, ObjectRef) {
    rules->calls.push_back("move " + from + " " + std::to_string(fi) + " " + to + " " +
                           std::to_string(ti) + " " + std::to_string(count));
  };
  c.register_node("test:chest", chest);
  for (const char* name :
       {"test:flour", "test:dough", "test:bucket", "test:bucket_water", "test:gem"})
    c.register_craftitem(name, ItemDef{});
  CraftRecipe dough;
  // Shapeless, so the tests may put the ingredients in whichever cells they like: 0 and 1, or 0
  // and 4.
  dough.type = CraftRecipe::Type::Shapeless;
  dough.output = "test:dough";
  dough.items = {"test:bucket_water", "test:flour"};
  // Using up a full bucket gives back an empty one. Where that bucket ends up depends on whether
  // its cell is empty after the craft.
  dough.replacements = {{"test:bucket_water", "test:bucket"}};
  c.crafts().register_craft(dough);
  // Uses nothing up: the mould comes back.
  c.register_craftitem("test:mould", ItemDef{});
  CraftRecipe cast;
  cast.type = CraftRecipe::Type::Shapeless;
  cast.output = "test:gem";
  cast.items = {"test:mould"};
  // The ingredient is replaced by itself, so the grid matches again after each craft and never
  // runs out.
  cast.replacements = {{"test:mould", "test:mould"}};
  c.crafts().register_craft(cast);
}

// Sam stands at the origin, two nodes from the chest and so within reach. Each test, and each case
// in a table, builds its own world to start from clean inventories.
struct World {
  std::shared_ptr<ChestRules> rules = std::make_shared<ChestRules>();
  std::unique_ptr<testing::TestServer> ts;
  ObjectRef sam;
  const Pos chest{2, 0, 0};

  World() {
    // The lambda below captures this local pointer instead of this, so it does not depend on the
    // world object.
    auto r = rules;
    testing::TestOptions o;
    o.load = [r](Server& sv) { register_content(sv, r); };
    ts = std::make_unique<testing::TestServer>(o);
    sam = server().join_player("sam");
    sam.set_pos({0, 0, 0});
    server().map().set_node(chest, Node("test:chest"));
    // The chest definition has no on_construct, so the list has to be made here. Its slots are 0
    // to 3.
    server().map().get_meta(chest).inventory().set_size("main", 4);
  }
  Server& server() { return ts->server(); }
  Inventory& chest_inv() { return server().map().get_meta(chest).inventory(); }
  Inventory& own() { return *sam.get_inventory(); }
  static InventoryLocation loc(const std::string& text) {
    return InventoryLocation::parse(text).value();
  }
  // Returns how many items were moved, 0 if refused. A count of 0, the default, asks for the whole
  // stack.
  int move(const std::string& from, const std::string& from_list, int fi, const std::string& to,
           const std::string& to_list, int ti, int count = 0) {
    return player_inventory_move(server(), sam,
                                 {loc(from), from_list, fi, loc(to), to_list, ti, count});
  }
};

// Sam asks for 5 of 10. An answer above 5 is cut down to 5, and one below it is followed. With -1
// he still gets his 5 but the chest keeps all 10, while -5 gives nothing.
TEST(InventoryMove, TakeFromANodeClampsTheAnswer) {
  struct Case {
    const char* what;
    std::optional<int> answer;
    int moved;
    int chest_left;  // of 10
  } cases[] = {
      {"more than asked: the count asked", 20, 5, 5},
      {"fewer: that many", 3, 3, 7},
      {"zero refuses", 0, 0, 10},
      {"-1: an infinite take", -1, 5, 10},
      {"other negatives refuse", -5, 0, 10},
      {"no answer given: all", std::nullopt, 5, 5},
  };
  for (const Case& c : cases) {
    World w;
    w.rules->take = c.answer;
    w.chest_inv().set_stack("main", 0, ItemStack("test:flour", 10));
    int moved = w.move("nodemeta:2,0,0", "main", 0, "current_player", "main", 1, 5);
    EXPECT_EQ(moved, c.moved) << c.what;
    EXPECT_EQ(w.chest_inv().get_stack("main", 0).count(), c.chest_left) << c.what;
    EXPECT_EQ(w.own().get_stack("main", 1).count(), c.moved) << c.what;
    // A refused take must not notify the chest, so callbacks can rely on something having moved.
    // An endless take is reported like an ordinary one, with the count the player got.
    if (c.moved > 0) {
      ASSERT_EQ(w.rules->calls.size(), 1u) << c.what;
      EXPECT_EQ(w.rules->calls[0], "take main 0 test:flour " + std::to_string(c.moved) + " by sam");
    } else {
      EXPECT_TRUE(w.rules->calls.empty()) << c.what;
    }
  }
}

// Here -1 refuses, unlike for a take: there is no endless put. With 4 allowed out of 10, the chest
// gets 4 and sam keeps 6.
TEST(InventoryMove, PutIntoANodeClampsTheAnswer) {
  struct Case {
    std::optional<int> answer;
    int moved;
  } cases[] = {{20, 10}, {4, 4}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    World w;
    w.rules->put = c.answer;
    w.own().set_stack("main", 0, ItemStack("test:flour", 10));
    EXPECT_EQ(w.move("current_player", "main", 0, "nodemeta:2,0,0", "main", 3), c.moved);
    EXPECT_EQ(w.chest_inv().get_stack("main", 3).count(), c.moved);
    EXPECT_EQ(w.own().get_stack("main", 0).count(), 10 - c.moved);
  }
}

// With both ends in the same node only the move callbacks are asked and told. The log must hold
// one move line and no take or put.
TEST(InventoryMove, MoveInsideANode) {
  World w;
  w.rules->move = 2;
  w.chest_inv().set_stack("main", 0, ItemStack("test:flour", 10));
  EXPECT_EQ(w.move("nodemeta:2,0,0", "main", 0, "nodemeta:2,0,0", "main", 1), 2);
  EXPECT_EQ(w.chest_inv().get_stack("main", 0).count(), 8);
  EXPECT_EQ(w.chest_inv().get_stack("main", 1).count(), 2);
  EXPECT_EQ(w.rules->calls, (std::vector<std::string>{"move main 0 main 1 2"}));
}

// A swap needs the source slot to become free. Moving 1 of 3 flour would leave 2 behind, with no
// room for the dough, so it is refused. Moving all 3 works, and the return value counts the flour
// alone.
TEST(InventoryMove, DifferentItemsSwapWhenTheWholeStackMoves) {
  World w;
  w.own().set_stack("main", 0, ItemStack("test:flour", 3));
  w.chest_inv().set_stack("main", 0, ItemStack("test:dough", 2));
  // Part of the stack onto another item: refused.
  EXPECT_EQ(w.move("current_player", "main", 0, "nodemeta:2,0,0", "main", 0, 1), 0);
  EXPECT_EQ(w.own().get_stack("main", 0), ItemStack("test:flour", 3));
  // The whole stack: the two change places.
  EXPECT_EQ(w.move("current_player", "main", 0, "nodemeta:2,0,0", "main", 0), 3);
  EXPECT_EQ(w.own().get_stack("main", 0), ItemStack("test:dough", 2));
  EXPECT_EQ(w.chest_inv().get_stack("main", 0), ItemStack("test:flour", 3));
  // The stack coming back must be allowed out of the chest.
  World v;
  // The put stays allowed and only the take is refused. The whole swap must fail then, as the
  // dough would otherwise leave the chest against its answer.
  v.rules->take = 0;
  v.own().set_stack("main", 0, ItemStack("test:flour", 3));
  v.chest_inv().set_stack("main", 0, ItemStack("test:dough", 2));
  EXPECT_EQ(v.move("current_player", "main", 0, "nodemeta:2,0,0", "main", 0), 0);
  EXPECT_EQ(v.chest_inv().get_stack("main", 0), ItemStack("test:dough", 2));
}

// Only the last two cases may move the gem. In those refused for access rather than for a missing
// list or node, a gem lies ready in the source slot, so that an empty slot cannot be the reason.
TEST(InventoryMove, ReachRules) {
  struct Case {
    const char* what;
    std::function<void(World&)> setup;
    std::string from;
    std::string from_list;
    int moved;
  } cases[] = {
      {"a node out of reach",
       [](World& w) {
         // Moves sam 38 nodes away from the chest, which itself stays as it was.
         w.sam.set_pos({40, 0, 0});
       },
       "nodemeta:2,0,0", "main", 0},
      {"a node without the list", [](World&) {}, "nodemeta:2,0,0", "src", 0},
      {"a node that is not loaded", [](World&) {}, "nodemeta:9000,0,9000", "main", 0},
      {"another player's inventory", [](World& w) { w.server().join_player("bob"); }, "player:bob",
       "main", 0},
      {"a detached inventory shown to someone else",
       [](World& w) {
         // The third argument limits the inventory to bob, so sam's move must fail. The case that
         // leaves it out is open to everybody.
         w.server().detached_inventories().create("bobs", {}, "bob").set_size("main", 1);
         w.server().detached_inventories().get("bobs")->set_stack("main", 0, ItemStack("test:gem"));
       },
       "detached:bobs", "main", 0},
      {"a detached inventory shown to everybody",
       [](World& w) {
         w.server().detached_inventories().create("all").set_size("main", 1);
         w.server().detached_inventories().get("all")->set_stack("main", 0, ItemStack("test:gem"));
       },
       "detached:all", "main", 1},
      {"the own inventory by name",
       [](World& w) { w.own().set_stack("main", 5, ItemStack("test:gem")); }, "player:sam", "main",
       1},
  };
  for (const Case& c : cases) {
    World w;
    w.chest_inv().set_stack("main", 0, ItemStack("test:gem"));
    c.setup(w);
    // Bob exists in only one of the cases, and in the others this pointer is null. He gets his gem
    // here because his inventory comes with joining.
    if (Inventory* bob = w.server().get_player_by_name("bob").get_inventory())
      bob->set_stack("main", 0, ItemStack("test:gem"));
    // In the case of the own inventory the gem was put in slot 5, and in the others it lies in
    // slot 0.
    int index = c.from == "player:sam" ? 5 : 0;
    EXPECT_EQ(w.move(c.from, c.from_list, index, "current_player", "main", 7), c.moved) << c.what;
    EXPECT_EQ(w.own().get_stack("main", 7).count(), c.moved) << c.what;
  }
}

// Detached inventories follow the same rule for -1 as nodes: sam gets 2 gems and the stack still
// holds 5. The text built in on_take includes what is left, which shows the callback sees the
// inventory in its final state.
TEST(InventoryMove, DetachedCallbacksDecideAndHear) {
  World w;
  std::vector<std::string> heard;
  DetachedInventoryCallbacks cb;
  cb.allow_take = [](Inventory&, const std::string&, int, const ItemStack&, ObjectRef) {
    return -1;  // endless
  };
  cb.on_take = [&heard](Inventory& inv, const std::string& list, int index, const ItemStack& stack,
                        ObjectRef player) {
    heard.push_back(player.get_player_name() + " took " + stack.to_string() + " from " + list +
                    " " + std::to_string(index) + ", left " +
                    inv.get_stack(list, index).to_string());
  };
  w.server().detached_inventories().create("shop", cb, "sam").set_size("main", 2);
  w.server().detached_inventories().get("shop")->set_stack("main", 1, ItemStack("test:gem", 5));
  EXPECT_EQ(w.move("detached:shop", "main", 1, "current_player", "main", 0, 2), 2);
  EXPECT_EQ(w.own().get_stack("main", 0), ItemStack("test:gem", 2));
  EXPECT_EQ(heard, (std::vector<std::string>{"sam took test:gem 2 from main 1, left test:gem 5"}));
}

TEST(InventoryMove, PlayerInventoryHooks) {
  World w;
  std::vector<std::string> actions;
  w.server().hooks().allow_player_inventory_action.add(
      [](ObjectRef, const InventoryActionInfo& info) {
        // Limits moves within the player's inventory to 1 and lets other actions have the count
        // they ask for.
        return info.action == "move" ? 1 : info.count;
      },
      "test");
  w.server().hooks().player_inventory_action.add(
      [&actions](ObjectRef, const InventoryActionInfo& info) {
        actions.push_back(info.action + " " + std::to_string(info.count));
      },
      "test");
  w.own().set_stack("main", 0, ItemStack("test:flour", 10));
  // The whole stack of 10 is asked for, but the hook allows 1, and the second hook is told that 1
  // and not 10. Nine flour stay in the slot for the next move.
  EXPECT_EQ(w.move("current_player", "main", 0, "current_player", "main", 1), 1);
  // Into a node: the player side reports a take.
  EXPECT_EQ(w.move("current_player", "main", 0, "nodemeta:2,0,0", "main", 0, 4), 4);
  EXPECT_EQ(actions, (std::vector<std::string>{"move 1", "take 4"}));
}

// ---- crafting ----

TEST(Craft, PreviewFollowsTheGrid) {
  // The full bucket is set directly in the grid, and then the flour arrives by a move. That move
  // refreshes the preview, and taking the flour out again must clear it.
  World w;
  w.own().set_stack("main", 0, ItemStack("test:flour", 3));
  w.own().set_stack("craft", 0, ItemStack("test:bucket_water"));
  EXPECT_EQ(w.move("current_player", "main", 0, "current_player", "craft", 4, 1), 1);
  EXPECT_EQ(w.own().get_stack("craftpreview", 0), ItemStack("test:dough"));
  EXPECT_EQ(w.move("current_player", "craft", 4, "current_player", "main", 0), 1);
  EXPECT_TRUE(w.own().get_stack("craftpreview", 0).empty());
}

// With 2 full buckets and 5 crafts asked, the first craft leaves one full bucket in the cell, so
// the empty one goes to main. The second empties the cell and leaves its bucket there. No recipe
// matches any more, so 2 are made and 3 of the 5 flour remain.
TEST(Craft, ReplacementsAndTheHooks) {
  struct Case {
    const char* what;
    int buckets;  // water buckets in the first cell
    int crafts;
    int expect_made;
    std::string expect_cell0;
    int expect_empty_buckets_in_main;
  } cases[] = {
      {"the bucket is left in the emptied cell", 1, 1, 1, "test:bucket", 0},
      {"a cell still holding buckets sends it to main", 2, 1, 1, "test:bucket_water", 1},
      {"repeated crafts stop when the grid runs out", 2, 5, 2, "test:bucket", 1},
  };
  for (const Case& c : cases) {
    World w;
    std::vector<std::string> old_grids;
    w.server().hooks().craft.add(
        [&old_grids](const ItemStack& item, ObjectRef, const std::vector<ItemStack>& old_grid) {
          old_grids.push_back(old_grid[0].name() + " " + std::to_string(old_grid[0].count()));
          // A returned stack replaces the craft's result, here with two of the same item instead
          // of one.
          return std::optional<ItemStack>(ItemStack(item.name(), 2));
        },
        "test");
    w.own().set_stack("craft", 0, ItemStack("test:bucket_water", c.buckets));
    w.own().set_stack("craft", 1, ItemStack("test:flour", 5));
    EXPECT_EQ(player_craft(w.server(), w.sam, c.crafts), c.expect_made) << c.what;
    EXPECT_EQ(w.own().get_stack("craft", 0).name(), c.expect_cell0) << c.what;
    EXPECT_EQ(w.own().get_stack("craft", 1).count(), 5 - c.expect_made) << c.what;
    int dough = 0, buckets = 0;
    // Adds up the whole list, because the test does not fix which slots the results land in.
    for (const ItemStack& st : w.own().get_list("main")->items()) {
      if (st.name() == "test:dough") dough += st.count();
      if (st.name() == "test:bucket") buckets += st.count();
    }
    EXPECT_EQ(dough, 2 * c.expect_made) << c.what;  // the hook doubled each result
    EXPECT_EQ(buckets, c.expect_empty_buckets_in_main) << c.what;
    // The hook saw the grid as it was before each craft.
    ASSERT_EQ(old_grids.size(), size_t(c.expect_made)) << c.what;
    EXPECT_EQ(old_grids[0], "test:bucket_water " + std::to_string(c.buckets)) << c.what;
  }
}

// The recipe uses cells 0 and 1 and the hook fills cell 8. The gem survives only if the used-up
// grid is stored before the hook runs; writing it back from a copy afterwards would wipe it out.
TEST(Craft, HookMayPutItemsBackIntoTheGrid) {
  World w;
  w.server().hooks().craft.add(
      [](const ItemStack&, ObjectRef player, const std::vector<ItemStack>&) {
        player.get_inventory()->set_stack("craft", 8, ItemStack("test:gem"));
        return std::optional<ItemStack>();
      },
      "test");
  w.own().set_stack("craft", 0, ItemStack("test:bucket_water"));
  w.own().set_stack("craft", 1, ItemStack("test:flour"));
  EXPECT_EQ(player_craft(w.server(), w.sam, 1), 1);
  EXPECT_EQ(w.own().get_stack("craft", 8), ItemStack("test:gem"));
}

TEST(Craft, NothingIsUsedWhenTheResultDoesNotFit) {
  World w;
  InventoryList* main = w.own().get_list("main");
  // Fills every main slot with another item, so the dough has nowhere to go. The craft must find
  // that out before it touches the ingredients.
  for (int i = 0; i < main->size(); ++i) main->set_stack(i, ItemStack("test:gem", 99));
  w.own().set_stack("craft", 0, ItemStack("test:bucket_water"));
  w.own().set_stack("craft", 1, ItemStack("test:flour"));
  EXPECT_EQ(player_craft(w.server(), w.sam, 1), 0);
  EXPECT_EQ(w.own().get_stack("craft", 0), ItemStack("test:bucket_water"));
  EXPECT_EQ(w.own().get_stack("craft", 1), ItemStack("test:flour"));
}

// The mould comes back after each craft, so a loop that only stopped at an empty grid would go on
// for the full million. One request must give one gem.
TEST(Craft, ARecipeThatUsesNothingUpCraftsOncePerRequest) {
  World w;
  w.own().set_stack("craft", 4, ItemStack("test:mould"));
  EXPECT_EQ(player_craft(w.server(), w.sam, 1000000), 1);
  EXPECT_EQ(w.own().get_stack("craft", 4), ItemStack("test:mould"));
  EXPECT_TRUE(w.own().contains_item("main", ItemStack("test:gem")));
}

TEST(Craft, TakingFromThePreviewCraftsIntoTheSlot) {
  World w;
  w.own().set_stack("craft", 0, ItemStack("test:bucket_water"));
  w.own().set_stack("craft", 1, ItemStack("test:flour"));
  // Setting grid stacks directly does not refresh the preview, so it has to be done by hand before
  // there is anything to take.
  update_craft_preview(w.server(), w.sam);
  // Taking the preview is a real craft. The dough goes to the slot the player chose, 3, and not to
  // the first free one.
  EXPECT_EQ(w.move("current_player", "craftpreview", 0, "current_player", "main", 3), 1);
  EXPECT_EQ(w.own().get_stack("main", 3), ItemStack("test:dough"));
  EXPECT_EQ(w.own().get_stack("craft", 0), ItemStack("test:bucket"));
  // The empty bucket left in the grid matches no recipe by itself, so the refreshed preview shows
  // nothing.
  EXPECT_TRUE(w.own().get_stack("craftpreview", 0).empty());
  // Nothing is ever put into the preview.
  w.own().set_stack("main", 4, ItemStack("test:gem"));
  EXPECT_EQ(w.move("current_player", "main", 4, "current_player", "craftpreview", 0), 0);
}

}  // namespace
}  // namespace engine
