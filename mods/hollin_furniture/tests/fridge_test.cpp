// The fridges: placing the pair, the freezer's buckets-to-ice step and its permissions,
// digging and removing the pair, explosions, the tint settings and ice into snow.

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "mods/hollin_furniture/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// Plays through the life of a two-part fridge: placing it, freezing water in the upper part,
// emptying it, and taking it away by hand, by other means or by explosion. Items reach the freezer
// either by a player's move, which passes the permission checks and can start its timer, or by
// set_stack, which goes round both and serves to prepare a state. The parts are separate nodes
// with separate inventories, tied by colour and facing. Most tests therefore look at both
// positions after acting on one.
const Pos L{0, 0, 0};  // where a placed fridge's lower part stands
const Pos U{0, 1, 0};  // its freezer
const std::string kFreezer = "nodemeta:0,1,0";

TestOptions timed(TestOptions o = room_options()) {
  // One tick per second makes step(1) a full second for the freezer's timer.
  o.settings.push_back({"dedicated_server_step", "1"});
  // Something placing may build over that is not a plant needing ground below.
  o.load = [](engine::Server& s) {
    engine::NodeDef tall;
    tall.buildable_to = true;
    tall.walkable = false;
    s.content().register_node("test:tall_grass", tall);
  };
  return o;
}

// A room with one player and shortcuts for placing the pair and for moving items through its upper
// part. List positions in the move helpers count from 1, while set_stack and get_stack count from
// 0.
struct FridgeRoom : Room {
  TestPlayer sam;
  explicit FridgeRoom(TestOptions o = timed())
      : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {}
  // Places a fridge of `colour` on the floor at L; answers the stack left in the hand.
  std::string place(const std::string& colour) {
    // Clicks the top face of the floor block below the origin, which puts the lower part at L.
    sam.give(hf("fridge_" + colour)).place({0, -1, 0}, Face::PosY);
    return sam.wielded().to_string();
  }
  // A placed white pair.
  void pair() {
    place("white");
    // A failed ASSERT leaves only this helper, not the test that called it; the test then runs on
    // and reports further failures.
    ASSERT_EQ(s.node(U).name, hf("fridge_top_white"));
  }
  engine::Inventory& freezer() { return s.meta(U).inventory(); }
  std::vector<std::string> list(Pos p, const std::string& name) {
    std::vector<std::string> out;
    for (const ItemStack& st : s.meta(p).inventory().get_list(name)->items())
      if (!st.empty()) out.push_back(st.to_string());
    return out;
  }
  // Puts `item` in the player's hand, moves it from main slot 1 into slot 1 of the given list, and
  // answers how many items went. The count of 0 asks for the whole stack, so "default:dirt 5"
  // gives 5. A refused move gives 0.
  int put_in_freezer(const std::string& item, const std::string& to = "src") {
    sam.give(item);
    int moved = 0;
    sam.move("current_player", "main", 1, kFreezer, to, 1, 0, &moved);
    return moved;
  }
  // Moves the whole stack to main slot 32, well away from slot 1 where put_in_freezer works.
  // Answers the number moved, 0 when refused.
  int take_from_freezer(const std::string& from, int slot = 1) {
    int moved = 0;
    sam.move(kFreezer, from, slot, "current_player", "main", 32, 0, &moved);
    return moved;
  }
};

TEST(Fridge, PlacingNeedsRoomAbove) {
  struct Case {
    std::string above;  // "" = air
    bool stands;
  };
  // Air and anything buildable_to may be replaced by the freezer; glass shows that being
  // see-through is not enough.
  const Case cases[] = {
      {"", true}, {"test:tall_grass", true}, {"default:stone", false}, {"default:glass", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.above);
    FridgeRoom room;
    if (!c.above.empty()) room.s.set_node(U, c.above);
    const std::string left = room.place("blue");
    if (c.stands) {
      // The hand held a single fridge, so an empty string means that it was used up.
      EXPECT_EQ(left, "");
      EXPECT_EQ(room.s.node(L).name, hf("fridge_blue"));
      EXPECT_EQ(room.s.node(U).name, hf("fridge_top_blue"));
      EXPECT_EQ(room.s.node(U).param2, room.s.node(L).param2) << "both parts face one way";
    } else {
      EXPECT_EQ(left, hf("fridge_blue")) << "nothing is used up";
      EXPECT_EQ(room.s.node(L).name, "air");
      // The lower part's construction makes lists and a form, and a refused placement must not
      // leave that metadata on an air node.
      EXPECT_EQ(room.s->map().find_meta(L), nullptr) << "nothing is left behind";
      EXPECT_EQ(room.s.node(U).name, c.above);
    }
  }
}

TEST(Fridge, APlacementOverALoneFreezerLeavesItAlone) {
  FridgeRoom room;
  // The facing a fridge placed by this player takes, learnt from a first one elsewhere.
  room.sam.give(hf("fridge_red")).place({2, -1, 2}, Face::PosY);
  const uint8_t facing = room.s.node({2, 0, 2}).param2;
  // param1 is copied from the world, so the comparison really tests the name and the facing.
  ASSERT_EQ(room.s.node({2, 1, 2}),
            Node(hf("fridge_top_red"), room.s.node({2, 1, 2}).param1, facing));

  // Same colour and same facing as the coming fridge: exactly what removing a lower part takes for
  // its own freezer. Undoing the placement must not clear this one away along with it.
  room.s.set_node(U, Node(hf("fridge_top_red"), 0, facing));
  room.freezer().set_stack("dst", 2, ItemStack("default:ice", 7));
  EXPECT_EQ(room.place("red"), hf("fridge_red"));
  EXPECT_EQ(room.s.node(L).name, "air");
  EXPECT_EQ(room.s.node(U).name, hf("fridge_top_red"));
  EXPECT_EQ(room.list(U, "dst"), std::vector<std::string>{"default:ice 7"});
}

TEST(Fridge, BothPartsAreMadeWithTheirListsAndForms) {
  FridgeRoom room;
  room.pair();
  const engine::NodeMeta* lower = room.s->map().find_meta(L);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->inventory().get_size("storage"), 24);
  EXPECT_EQ(lower->inventory().get_size("main"), 24);
  EXPECT_EQ(lower->get_string("formspec"),
            "size [9,10]bgcolor[#080808BB;true]list[current_name;storage;0.5,0.2;8,3;]"
            "list[current_player;main;0.5,6.2;8,3;]");
  // Checks the order too, since the explosion test expects the items of src before those of dst.
  EXPECT_EQ(room.freezer().list_names(), (std::vector<std::string>{"src", "dst"}));
  EXPECT_EQ(room.freezer().get_size("src"), 1);
  EXPECT_EQ(room.freezer().get_size("dst"), 6);
  std::string hotbar;
  for (int i = 0; i < 8; ++i) hotbar += "image[" + std::to_string(i) + ",4.25;1,1;gui_hb_bg.png]";
  EXPECT_EQ(room.s.meta(U).get_string("formspec"),
            "size[8,8.5]list[current_name;src;2.5,1.5;1,1;]"
            "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
            "list[current_name;dst;4.75,0.96;3,2;]list[current_player;main;0,4.25;8,1;]"
            "list[current_player;main;0,5.5;8,3;8]listring[current_name;dst]"
            "listring[current_player;main]listring[current_name;src]"
            "listring[current_player;main]" +
                hotbar);
  EXPECT_EQ(room.s.meta(U).get_string("infotext"), "");
  EXPECT_EQ(room.def(hf("fridge_white")).stack_max, 1);
}

TEST(Fridge, AWaterBucketFreezesAfterOneSecond) {
  for (const std::string bucket : {"bucket:bucket_water", "bucket:bucket_river_water"}) {
    SCOPED_TRACE(bucket);
    FridgeRoom room;
    room.pair();
    // The player's put is what starts the timer; a bucket written with set_stack would not show
    // that.
    ASSERT_EQ(room.put_in_freezer(bucket), 1);
    EXPECT_EQ(room.list(U, "src"), std::vector<std::string>{bucket}) << "not before the second";
    room.s.step(1);
    EXPECT_TRUE(room.list(U, "src").empty());
    // One bucket becomes two items, so the freezer needs room for both. The ice goes in first, the
    // empty bucket after it.
    EXPECT_EQ(room.list(U, "dst"),
              (std::vector<std::string>{"default:ice", "bucket:bucket_empty"}));
    EXPECT_FALSE(room.s->map().get_node_timer(U).is_started()) << "one step per expiry";
  }
}

TEST(Fridge, OtherItemsInTheInputStayAsTheyAre) {
  FridgeRoom room;
  room.pair();
  ASSERT_EQ(room.put_in_freezer("default:dirt 5"), 5) << "anything may go in";
  // Three seconds, well past the one that freezing takes, show that dirt is neither changed nor
  // thrown out.
  room.s.step(3);
  EXPECT_EQ(room.list(U, "src"), std::vector<std::string>{"default:dirt 5"});
  EXPECT_TRUE(room.list(U, "dst").empty());
  EXPECT_EQ(room.take_from_freezer("src"), 5);
}

TEST(Fridge, NothingGoesIntoTheOutput) {
  FridgeRoom room;
  room.pair();
  EXPECT_EQ(room.put_in_freezer("default:ice", "dst"), 0);
  // Written directly, because a player's move into the output is refused, as the check just above
  // shows.
  room.freezer().set_stack("dst", 0, ItemStack("default:ice"));
  int moved = 0;
  room.sam.move(kFreezer, "dst", 1, kFreezer, "dst", 2, 0, &moved);
  EXPECT_EQ(moved, 0) << "not even within the output";
  room.sam.move(kFreezer, "dst", 1, kFreezer, "src", 1, 0, &moved);
  EXPECT_EQ(moved, 1) << "but back into the input";
}

TEST(Fridge, AFullOutputKeepsTheBucketUntilTheNextPut) {
  FridgeRoom room;
  room.pair();
  // Fills all six output slots with full stacks of dirt, so that neither ice nor a bucket finds a
  // place.
  for (int i = 0; i < 6; ++i) room.freezer().set_stack("dst", i, ItemStack("default:dirt", 99));
  room.put_in_freezer("bucket:bucket_water");
  room.s.step(2);
  EXPECT_EQ(room.list(U, "src"), std::vector<std::string>{"bucket:bucket_water"});

  int moved = 0;
  // Slots 5 and 6 are indexes 4 and 5 of the output. Their dirt goes to main slots 25 + 5 = 30 and
  // 25 + 6 = 31, leaving slot 32 free for the bucket below.
  for (int slot : {5, 6}) {
    room.sam.move(kFreezer, "dst", slot, "current_player", "main", 25 + slot, 0, &moved);
    ASSERT_EQ(moved, 99);
  }
  room.s.step(2);
  EXPECT_EQ(room.list(U, "src"), std::vector<std::string>{"bucket:bucket_water"})
      << "taking does not start the freezer";

  // Taking the bucket out and putting it back counts as a new put, which starts the timer again.
  // The products then fill the two freed slots, indexes 4 and 5.
  ASSERT_EQ(room.take_from_freezer("src"), 1);
  room.sam.move("current_player", "main", 32, kFreezer, "src", 1, 0, &moved);
  ASSERT_EQ(moved, 1);
  room.s.step(1);
  EXPECT_TRUE(room.list(U, "src").empty());
  EXPECT_EQ(room.freezer().get_stack("dst", 4).to_string(), "default:ice");
  EXPECT_EQ(room.freezer().get_stack("dst", 5).to_string(), "bucket:bucket_empty");
}

TEST(Fridge, OneFreeSlotIsNotRoomForIceAndBucketBoth) {
  FridgeRoom room;
  room.pair();
  // Leaves index 5 as the only free slot. The ice would fit there but the empty bucket would not,
  // so the step must check room for both before it changes anything.
  for (int i = 0; i < 5; ++i) room.freezer().set_stack("dst", i, ItemStack("default:dirt", 99));
  room.put_in_freezer("bucket:bucket_water");
  room.s.step(1);
  EXPECT_EQ(room.list(U, "src"), std::vector<std::string>{"bucket:bucket_water"})
      << "the water stays rather than losing the empty bucket";
  EXPECT_EQ(room.freezer().get_stack("dst", 5).to_string(), "");
}

TEST(Fridge, AProtectedFreezerRefusesPutsAndTakes) {
  FridgeRoom room;
  room.pair();
  room.freezer().set_stack("dst", 0, ItemStack("default:ice"));
  // The room's protection check reads this same set, so the change holds from the next move on.
  // Only the freezer's position is protected, not the lower part.
  room.protected_at->insert(U);
  EXPECT_EQ(room.put_in_freezer("bucket:bucket_water"), 0);
  EXPECT_EQ(room.take_from_freezer("dst"), 0);
  int moved = 0;
  // A move inside the freezer is refused as well; without protection the same move is allowed.
  room.sam.move(kFreezer, "dst", 1, kFreezer, "src", 1, 0, &moved);
  EXPECT_EQ(moved, 0);
  room.protected_at->clear();
  EXPECT_EQ(room.take_from_freezer("dst"), 1);
}

TEST(Fridge, DiggingTheLowerPartNeedsBothPartsEmpty) {
  struct Case {
    std::string where;  // the list holding one item, "" = none
    bool dug;
  };
  // One item in any of the three lists, in either part, is enough to stop the dig. The stored dirt
  // is a single piece, so the rule is about empty or not, not about amount.
  const Case cases[] = {{"storage", false}, {"src", false}, {"dst", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    FridgeRoom room;
    room.pair();
    if (c.where == "storage")
      room.s.meta(L).inventory().set_stack("storage", 5, ItemStack("default:dirt"));
    if (c.where == "src" || c.where == "dst")
      room.freezer().set_stack(c.where, 0, ItemStack("default:dirt"));
    room.sam.wield(10).dig(L);
    if (c.dug) {
      EXPECT_EQ(room.s.node(L).name, "air");
      EXPECT_EQ(room.s.node(U).name, "air");
      // Digging the lower part gives one item for the whole pair. A separate freezer item here
      // would let players multiply freezers by placing and digging.
      EXPECT_EQ(room.main_items(room.sam), std::vector<std::string>{hf("fridge_white")});
    } else {
      EXPECT_EQ(room.s.node(L).name, hf("fridge_white"));
      EXPECT_EQ(room.s.node(U).name, hf("fridge_top_white"));
    }
  }
}

TEST(Fridge, TheFreezerDigsAloneOnlyWhenEmpty) {
  FridgeRoom room;
  room.pair();
  room.freezer().set_stack("src", 0, ItemStack("default:dirt"));
  room.sam.wield(10).dig(U);
  EXPECT_EQ(room.s.node(U).name, hf("fridge_top_white"));
  // An empty stack clears the slot, after which the same dig goes through.
  room.freezer().set_stack("src", 0, ItemStack());
  room.sam.dig(U);
  EXPECT_EQ(room.s.node(U).name, "air");
  EXPECT_EQ(room.s.node(L).name, hf("fridge_white")) << "the lower part stays";
  // Dug on its own, the freezer gives itself and not a whole fridge.
  EXPECT_EQ(room.main_items(room.sam), std::vector<std::string>{hf("fridge_top_white")});
}

TEST(Fridge, RemovingTheLowerPartTakesOnlyItsOwnFreezer) {
  struct Case {
    std::string above;
    int facing_offset;
    bool freezer_items;
    bool removed;
  };
  // The freezer goes only when colour and facing match and it is empty. In the second row the
  // lower part faces 2 and the upper 2 + 1 = 3, so the upper one is left standing.
  const Case cases[] = {
      {"white", 0, false, true},
      {"white", 1, false, false},  // turned another way
      {"blue", 0, false, false},   // another colour
      {"white", 0, true, false},   // holding items: left as a lone freezer, nothing lost
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.above + " " + std::to_string(c.facing_offset));
    FridgeRoom room;
    room.s.set_node(L, Node(hf("fridge_white"), 0, 2));
    room.s.set_node(U, Node(hf("fridge_top_" + c.above), 0, uint8_t(2 + c.facing_offset)));
    if (c.freezer_items) room.freezer().set_stack("dst", 0, ItemStack("default:ice", 3));
    // Replacing the node skips the check that both parts are empty, so removal itself has to
    // decide about the freezer.
    room.s.set_node(L, "air");  // removed by other means than digging
    EXPECT_EQ(room.s.node(U).name, c.removed ? "air" : hf("fridge_top_" + c.above));
    if (c.freezer_items) {
      EXPECT_EQ(room.list(U, "dst"), std::vector<std::string>{"default:ice 3"});
    }
  }
}

TEST(Fridge, ExplosionAtTheFreezerGivesItsItemsAndItself) {
  FridgeRoom room;
  room.pair();
  room.freezer().set_stack("src", 0, ItemStack("bucket:bucket_water"));
  room.freezer().set_stack("dst", 1, ItemStack("default:ice", 3));
  std::vector<std::string> drops;
  // Calls the blast callback directly, without the tnt package, to see exactly what it returns:
  // items by list and slot, then the freezer itself.
  for (const ItemStack& st : room.def(hf("fridge_top_white")).on_blast(U, 1.0))
    drops.push_back(st.to_string());
  EXPECT_EQ(drops, (std::vector<std::string>{"bucket:bucket_water", "default:ice 3",
                                             hf("fridge_top_white")}));
  EXPECT_EQ(room.s.node(U).name, "air");
  // Called again at a spot its lower part already cleared: nothing more comes out.
  EXPECT_TRUE(room.def(hf("fridge_top_white")).on_blast(U, 1.0).empty());
}

TEST(Fridge, ABlastOverTheWholePairLosesNothing) {
  struct Case {
    bool freezer_items;
    std::map<std::string, int> expected;  // drops of these names; others are the floor's
  };
  // With ice inside, the freezer outlives the removal of the lower part and is then hit itself, so
  // it comes as a drop of its own. When empty it disappears with the lower part, and only the
  // fridge drops, as it does when dug.
  const Case cases[] = {
      {true,
       {{"default:stick", 4},
        {"default:ice", 3},
        {hf("fridge_white"), 1},
        {hf("fridge_top_white"), 1}}},
      {false, {{"default:stick", 4}, {hf("fridge_white"), 1}}},  // the freezer goes with it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freezer_items);
    TestOptions o = timed();
    o.packages.push_back("tnt");
    FridgeRoom room(o);
    room.pair();
    // The sticks lie in slot 7, not the first one, so the whole storage list must be gathered.
    room.s.meta(L).inventory().set_stack("storage", 7, ItemStack("default:stick", 4));
    if (c.freezer_items) room.freezer().set_stack("dst", 0, ItemStack("default:ice", 3));
    const tnt::BlastOutcome blast =
        room.s->package<tnt::Tnt>().tnt_explode(engine::Vec3(L), 2, false, false, "", true);
    EXPECT_EQ(room.s.node(L).name, "air");
    EXPECT_EQ(room.s.node(U).name, "air");
    std::map<std::string, int> got;
    for (const auto& [name, stack] : blast.drops)
      if (name.rfind("hollin_furniture:", 0) == 0 || name == "default:stick" ||
          name == "default:ice")
        got[name] = stack.count();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Fridge, TintsComeFromTheSettings) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string blue_tint, pink_tint;
  };
  // color2 tints blue and color8 tints pink. A setting of six hex digits is used as written. A
  // texture modifier or the four digits of FF00 is refused, and the default colour takes its
  // place.
  const Case cases[] = {
      {{}, "0000FF", "FF69B4"},
      {{{"color2", "123abc"}}, "123abc", "FF69B4"},
      {{{"color8", "^[invert:rgb"}, {"color2", "FF00"}}, "0000FF", "FF69B4"},  // refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blue_tint);
    TestOptions o = timed();
    for (const auto& kv : c.settings) o.settings.push_back(kv);
    // A plain server will do: only definitions are read, and each case needs its own because the
    // settings act at registration.
    engine::testing::TestServer s(o);
    struct Want {
      std::string node, tint;
    };
    for (const Want& w :
         {Want{hf("fridge_blue"), c.blue_tint}, Want{hf("fridge_top_blue"), c.blue_tint},
          Want{hf("fridge_pink"), c.pink_tint}}) {
      const engine::NodeDef* def = s.content().find_node(w.node);
      ASSERT_NE(def, nullptr);
      ASSERT_EQ(def->tiles.size(), 6u);
      const std::string modifier = "^[colorize:#" + w.tint + ":70";
      for (const engine::TileDef& t : def->tiles) {
        // Guards the subtraction below: the sizes are unsigned, so a name shorter than the
        // modifier would wrap round to a huge start position.
        ASSERT_GE(t.name.size(), modifier.size());
        // The tint must come last in the name so that it colours all the layers before it, on both
        // parts alike.
        EXPECT_EQ(t.name.substr(t.name.size() - modifier.size()), modifier) << t.name;
      }
    }
  }
}

TEST(Fridge, IceCraftsIntoThreeSnowBlocks) {
  engine::testing::TestServer s(room_options());
  const engine::ContentRegistry& reg = s.content();
  // A single ice in a grid 3 wide is enough; the result is one stack of 3 snow blocks.
  const auto r = reg.crafts().get_craft_result(engine::CraftMethod::Normal, 3,
                                               {ItemStack("default:ice")}, reg);
  EXPECT_EQ(r.item.to_string(), "default:snowblock 3");
}

}  // namespace
