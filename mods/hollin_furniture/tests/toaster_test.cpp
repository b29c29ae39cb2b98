// The toaster and bread: loading with two slices, toasting for six seconds, collecting the
// toast, protection, digging, eating, the slicing recipe and a toaster left toasting when
// the server stopped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/server/server.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// Each test builds its own ToasterRoom, puts the node at T into one of the toaster's four states,
// lets the player act on it, then checks the node, the stack in hand or the health. Changes that
// take time happen only while the room's server is stepped, so the punch has to come before the
// steps. Comparisons with a whole Node read param1 back from the world, which leaves just the name
// and the facing under test. One test opens two rooms in turn over the same world directory to
// cover a restart.
const Pos T{0, 0, 0};

// A server step of one second lets the tests count the 6.0 second toasting delay in whole numbers.
TestOptions timed(TestOptions o = room_options()) {
  o.settings.push_back({"dedicated_server_step", "1"});
  return o;
}

const std::string kEmpty = hf("toaster");
const std::string kLoaded = hf("toaster_with_breadslice");
const std::string kToasting = hf("toaster_toasting_breadslice");
const std::string kToast = hf("toaster_with_toast");

struct ToasterRoom : Room {
  TestPlayer sam;
  explicit ToasterRoom(TestOptions o = timed())
      : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {}
  // Puts a toaster in `state` at T facing 3.
  void toaster(const std::string& state) { s.set_node(T, Node(state, 0, 3)); }
  Node at() { return s.node(T); }
};

TEST(Toaster, TwoSlicesLoadItAndAThirdIsEatenOnTheLoadedToaster) {
  ToasterRoom room;
  room.toaster(kEmpty);
  room.sam.set_hp(10);
  room.sam.give(hf("breadslice 5")).use(T, Face::PosY);
  EXPECT_EQ(room.sam.wielded().to_string(), hf("breadslice 3"));
  EXPECT_EQ(room.at(), Node(kLoaded, room.at().param1, 3)) << "the facing stays";
  EXPECT_EQ(room.sam.hp(), 10) << "loading eats nothing";

  // The node is now kLoaded, not kEmpty, so the slice's use falls through to eating: one slice
  // goes (3 to 2) and health rises by 2.
  room.sam.use(T, Face::PosY);
  EXPECT_EQ(room.sam.wielded().to_string(), hf("breadslice 2"));
  EXPECT_EQ(room.sam.hp(), 12);
  EXPECT_EQ(room.at().name, kLoaded);
}

// With the empty toaster pointed at, a stack below two returns early instead of falling through to
// eating, so the slice is kept.
TEST(Toaster, ASingleSliceNeitherLoadsNorIsEaten) {
  ToasterRoom room;
  room.toaster(kEmpty);
  room.sam.set_hp(10);
  room.sam.give(hf("breadslice")).use(T, Face::PosY);
  EXPECT_EQ(room.sam.wielded().to_string(), hf("breadslice"));
  EXPECT_EQ(room.at().name, kEmpty);
  EXPECT_EQ(room.sam.hp(), 10);
}

TEST(Toaster, AProtectedToasterCannotBeLoaded) {
  ToasterRoom room;
  room.toaster(kEmpty);
  room.protected_at->insert(T);
  room.sam.give(hf("breadslice 4")).use(T, Face::PosY);
  EXPECT_EQ(room.sam.wielded().to_string(), hf("breadslice 4"));
  EXPECT_EQ(room.at().name, kEmpty);
  // The refusal is also recorded, once and with the toaster's own position.
  EXPECT_EQ(room.violations, std::vector<Pos>{T});
}

TEST(Toaster, PunchToastsForSixSecondsWithTheSoundNearby) {
  ToasterRoom room;
  TestPlayer far = room.stand("far", {0, -0.5, 8});
  room.toaster(kLoaded);
  room.sam.events("sound");
  far.events("sound");
  room.sam.wield(10).punch(T);
  EXPECT_EQ(room.at(), Node(kToasting, room.at().param1, 3)) << "the lever goes down at once";
  const auto heard = room.sam.events("sound");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].get("name"), "toaster");
  EXPECT_EQ(heard[0].get("gain"), "1");
  EXPECT_EQ(heard[0].get("max_hear_distance"), "5");
  EXPECT_TRUE(far.events("sound").empty()) << "eight nodes away is out of hearing";

  // After 5 of the 6 seconds the node must still be toasting; the next step brings the deferred
  // call due.
  room.s.step(5);
  EXPECT_EQ(room.at().name, kToasting);
  room.s.step(1);
  EXPECT_EQ(room.at(), Node(kToast, room.at().param1, 3));
}

TEST(Toaster, TheToastGoesToAPlayerWithRoomForBoth) {
  struct Case {
    int free_slots;  // left in "main"
    bool collected;
  };
  // Both toasts go in as one stack of two, so a single free slot is enough. With none free the
  // punch returns before it changes the inventory or the node.
  const Case cases[] = {{32, true}, {1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_slots);
    ToasterRoom room;
    room.toaster(kToast);
    engine::Inventory& inv = room.sam.inv();
    // Full dirt stacks fill the list from slot 0; with one slot to be left free, slots 0 to 30 are
    // taken and 31 stays empty.
    for (int i = 0; i < 32 - c.free_slots; ++i)
      inv.set_stack("main", i, ItemStack("default:dirt", 99));
    room.sam.wield(1).punch(T);
    if (c.collected) {
      EXPECT_EQ(room.count_of(room.sam, hf("toast")), 2);
      EXPECT_EQ(room.at(), Node(kEmpty, room.at().param1, 3));
    } else {
      EXPECT_EQ(room.count_of(room.sam, hf("toast")), 0);
      EXPECT_EQ(room.at().name, kToast) << "the toast stays in the toaster";
    }
  }
}

TEST(Toaster, DiggingTheStates) {
  struct Case {
    std::string state;
    bool dug;
  };
  // The loaded and toasting states are registered as not diggable; the other two can be dug.
  const Case cases[] = {{kEmpty, true}, {kLoaded, false}, {kToasting, false}, {kToast, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ToasterRoom room;
    room.toaster(c.state);
    room.sam.wield(1).dig(T);
    EXPECT_EQ(room.at().name, c.dug ? "air" : c.state);
    EXPECT_EQ(room.count_of(room.sam, c.state), c.dug ? 1 : 0) << "a dug toaster drops itself";
  }
}

// The deferred call still fires after six seconds, but it changes the node only if its name is
// still the toasting one.
TEST(Toaster, CompletionLeavesAReplacedNodeAlone) {
  ToasterRoom room;
  room.toaster(kLoaded);
  room.sam.wield(10).punch(T);
  room.s.set_node(T, "default:stone");
  room.s.step(7);
  EXPECT_EQ(room.at().name, "default:stone");
}

TEST(Toaster, AToasterSavedWhileToastingFinishesAfterTheRestart) {
  // The process id keeps test processes running at the same time out of each other's world.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("trov_toaster_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  TestOptions o = timed();
  // Both rooms take these same options, so the second server opens the world that the first one
  // saved.
  o.world_dir = dir;
  {
    ToasterRoom room(o);
    room.toaster(kLoaded);
    room.sam.wield(10).punch(T);
    room.s.step(2);
    room.s->shutdown();  // the deferred call dies with this server
  }
  {
    ToasterRoom room(o);
    ASSERT_EQ(room.at().name, kToasting);
    // The two seconds toasted before the shutdown do not count: loading the block arms a new call
    // with the full six second delay.
    room.s.step(6);
    EXPECT_EQ(room.at(), Node(kToast, room.at().param1, 3));
  }
  std::filesystem::remove_all(dir);
}

TEST(Toaster, EatingSlicesAndToast) {
  struct Case {
    std::string item;
    int gain;
  };
  const Case cases[] = {{hf("breadslice 3"), 2}, {hf("toast 3"), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ToasterRoom room;
    room.sam.set_hp(10);
    // Used with no node pointed at, the slice skips the toaster check and is eaten.
    room.sam.give(c.item).use();
    EXPECT_EQ(room.sam.hp(), 10 + c.gain);
    EXPECT_EQ(room.sam.wielded().count(), 2);
  }
}

TEST(Toaster, BreadAndKnifeGiveTwoSlicesAndKeepTheKnife) {
  ToasterRoom room;
  engine::Inventory& inv = room.sam.inv();
  // The slicing recipe is shapeless, so the two grid slots are arbitrary.
  inv.set_stack("craft", 4, ItemStack("farming:bread"));
  inv.set_stack("craft", 0, ItemStack(hf("knife")));
  room.sam.craft();
  EXPECT_EQ(room.count_of(room.sam, hf("breadslice")), 2);
  std::vector<std::string> grid;
  for (const ItemStack& st : inv.get_list("craft")->items())
    if (!st.empty()) grid.push_back(st.to_string());
  // The bread is used up, while the recipe's replacement puts the knife back in the grid.
  EXPECT_EQ(grid, std::vector<std::string>{hf("knife")});
}

}  // namespace
