// Bathroom and bedroom furniture: the toilet's lid and seat, the mirror cabinets that open
// and close in stacks and store items while open, the nightstands, and the plain pieces.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// The closed cabinet is the form a player holds as an item: digging either form gives it, and the
// open form, which has the bare name, is kept out of the creative inventory.
const std::string kClosed = hf("mirror_closed");
const std::string kOpen = hf("mirror");

// Facing 3 has to survive both swaps, so param2 is checked after the opening and again after the
// closing. One punch follows a give of a stick and the other a wield(9); both must toggle the lid.
TEST(Toilet, PunchOpensAndClosesTheLid) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, Node(hf("toilet_close"), 0, 3));
  sam.give("default:stick").punch({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("toilet_open"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);
  sam.wield(9).punch({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("toilet_close"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);

  // The second punch left the lid closed, so this third one opens it again. The dig below
  // therefore tests what the open node drops.
  sam.punch({0, 0, 0});
  sam.dig({0, 0, 0});
  EXPECT_EQ(room.count_of(sam, hf("toilet_close")), 1) << "the open toilet gives the closed one";
}

// Each node gets a fresh Room, so that a player still attached from the first pass cannot affect
// the second.
TEST(Toilet, EitherStateIsASeat) {
  for (const std::string& node : {hf("toilet_close"), hf("toilet_open")}) {
    SCOPED_TRACE(node);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, Node(node, 0, 1));
    // The first click on the top face seats the player at the node's centre, and the same click
    // again lets them go at y -0.5, the level of the node's underside.
    sam.wield(9).place({0, 0, 0}, Face::PosY);
    EXPECT_TRUE(room.attached("sam"));
    EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0, 0}));
    sam.place({0, 0, 0}, Face::PosY);
    EXPECT_FALSE(room.attached("sam"));
    EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, -0.5, 0}));
    // Sitting down and getting up must not toggle the lid, which only a punch does.
    EXPECT_EQ(room.s.node({0, 0, 0}).name, node);
  }
}

// A column of mirror cabinets at x 0 from y 0 upwards: 'C' closed, 'O' open, 'S' an open one
// holding an item, '#' stone, ' ' air.
struct MirrorColumn : Room {
  // Can be initialised from stand() because the Room base is fully built before this member.
  TestPlayer sam;
  // The character's index is the height: "C#CC" puts stone at y 1 and closed cabinets at y 0, 2
  // and 3.
  explicit MirrorColumn(const std::string& column) : sam(stand("sam", {2, -0.5, 0})) {
    for (size_t y = 0; y < column.size(); ++y) {
      const Pos p{0, int(y), 0};
      const char c = column[y];
      // Both 'O' and 'S' fall through to the open node. The facing y % 4 makes neighbours differ
      // (y 3 gets 3, y 4 gets 0), so a swap that copied the punched cabinet's facing to the others
      // would show.
      s.set_node(p, Node(c == 'C' ? kClosed : c == '#' ? "default:stone" : c == ' ' ? "air" : kOpen,
                         0, uint8_t(y % 4)));
      // Fills slot 15, the last of the sixteen, so an emptiness check that looked only at the
      // first slots would miss the item. The node has to be set first, as the list belongs to it.
      if (c == 'S') s.meta(p).inventory().set_stack("storage", 15, ItemStack("default:dirt", 5));
    }
  }
  // Reads the world back in the constructor's alphabet, so a result can be compared with a string.
  // An unexpected node also reads as ' ', the same as air.
  std::string column(size_t height) {
    std::string out;
    for (size_t y = 0; y < height; ++y) {
      const Pos p{0, int(y), 0};
      const std::string n = s.node(p).name;
      // Null is an ordinary result here, since a closed cabinet has no metadata, so it has to be
      // tested before the inventory is read.
      const engine::NodeMeta* meta = s->map().find_meta(p);
      const bool stocked = meta && !meta->inventory().is_empty("storage");
      out += n == kClosed ? 'C' : n == kOpen ? (stocked ? 'S' : 'O') : n == "default:stone" ? '#' : ' ';
    }
    return out;
  }
};

// Each row builds a column, punches one height and compares the whole column, so cabinets that
// should have stayed as they were are checked too.
TEST(MirrorCabinet, PunchSwitchesTheStackTouchingIt) {
  struct Case {
    const char* before;
    int punched;
    const char* after;
  };
  // In "OSOO" punched at 3, the run closes y 3 and y 2 and stops at the stocked y 1, so the empty
  // cabinet at y 0 stays open behind it. In the row of eight, the punched cabinet and three above
  // it make four open ones.
  const Case cases[] = {
      {"CCC", 1, "OOO"},        // three stacked open together
      {"C#CC", 2, "C#OO"},      // one separated by another node stays closed
      {"C CC", 3, "C OO"},      // and so does one above a gap
      {"OOO", 0, "CCC"},        // closing goes the same way
      {"OSOO", 3, "OSCC"},      // a stocked cabinet stays open and ends the run
      {"OSO", 1, "OSO"},        // punched itself, it does not close
      {"CCCCCCCC", 0, "OOOOCCCC"},  // at most three above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " punched at " + std::to_string(c.punched));
    MirrorColumn room(c.before);
    room.sam.wield(9).punch({0, c.punched, 0});
    EXPECT_EQ(room.column(std::string(c.before).size()), c.after);
    // Stone and gaps are skipped because only cabinets are swapped. In the row of eight, y 5 must
    // still have facing 1.
    for (size_t y = 0; y < std::string(c.before).size(); ++y)
      if (c.before[y] != '#' && c.before[y] != ' ') {
        EXPECT_EQ(room.s.node({0, int(y), 0}).param2, y % 4) << "each keeps its facing, y " << y;
      }
    // Looks the stocked cabinets up in the starting string and expects the full stack of five in
    // the same slot, so a run that meets one must not empty or rebuild it.
    for (size_t y = 0; y < std::string(c.before).size(); ++y)
      if (c.before[y] == 'S') {
        EXPECT_EQ(room.s.meta({0, int(y), 0}).inventory().get_stack("storage", 15).to_string(),
                  "default:dirt 5");
      }
  }
}

TEST(MirrorCabinet, OpenCabinetStoresItems) {
  MirrorColumn room("C");
  room.sam.wield(9).rightclick({0, 0, 0});
  EXPECT_EQ(room.sam.form(), nullptr) << "a closed cabinet has no form";
  // The click must not leave metadata behind on a closed cabinet either.
  EXPECT_EQ(room.s->map().find_meta({0, 0, 0}), nullptr);

  room.sam.punch({0, 0, 0});
  // Looked up only after the punch, because the storage comes into being with the open state. The
  // assertion guards the dereference below.
  const engine::NodeMeta* meta = room.s->map().find_meta({0, 0, 0});
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->inventory().get_size("storage"), 16);
  const std::string form =
      "size [9,10]bgcolor[#080808BB;true]list[current_name;storage;3,2.5;3,3;]"
      "list[current_player;main;0.5,6.5;8,3;]";
  // The same click that did nothing before the punch now has to show the form.
  room.sam.rightclick({0, 0, 0});
  ASSERT_NE(room.sam.form(), nullptr);
  EXPECT_EQ(room.sam.form()->text, form);
}

// The item sits in the last slot, so the refusal to be dug has to take in the whole list. Once
// that slot is cleared the dig succeeds.
TEST(MirrorCabinet, DiggingAnOpenCabinetOnlyWhileEmpty) {
  MirrorColumn room("S");
  room.sam.wield(9).dig({0, 0, 0});
  EXPECT_EQ(room.column(1), "S");
  room.s.meta({0, 0, 0}).inventory().set_stack("storage", 15, ItemStack());
  room.sam.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
  // Comparing the whole main list proves that the refused dig gave nothing and the successful one
  // gave exactly one closed cabinet.
  EXPECT_EQ(room.main_items(room.sam), (std::vector<std::string>{kClosed}));
}

TEST(Nightstand, StoresNineItemsAndIsDugOnlyWhenEmpty) {
  for (const char* key : {"wood", "junglewood"}) {
    SCOPED_TRACE(key);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    const std::string node = hf(std::string("nightstand_") + key);
    // Placing against the top of the node at y -1 puts the nightstand at y 0, where the rest of
    // the test looks for it.
    sam.give(node).place({0, -1, 0}, Face::PosY);
    EXPECT_EQ(room.s.meta({0, 0, 0}).inventory().get_size("storage"), 9);
    sam.wield(9).rightclick({0, 0, 0});
    ASSERT_NE(sam.form(), nullptr);
    EXPECT_EQ(sam.form()->text,
              "size [9,10]bgcolor[#080808BB;true]list[current_name;storage;3,1.5;3,3;]"
              "list[current_player;main;0.5,6.2;8,3;]");
    // Slot 8 is the last of the nine.
    room.s.meta({0, 0, 0}).inventory().set_stack("storage", 8, ItemStack("default:dirt"));
    sam.dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, node);
    room.s.meta({0, 0, 0}).inventory().set_stack("storage", 8, ItemStack());
    sam.dig({0, 0, 0});
    // Exactly one nightstand at the end means that placing used up the given one and digging
    // returned it.
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{node}));
  }
}

TEST(Bathroom, Definitions) {
  struct Case {
    std::string node, description;
    std::vector<std::string> tiles;
    engine::Groups groups;
    // The name of the item that digging should give, written out even where a node drops itself.
    std::string paramtype2, drop;
  };
  const engine::Groups plain{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  // Copied from the plain groups, so the open mirror differs from the closed one only by being
  // hidden.
  engine::Groups mirror_open = plain;
  mirror_open["not_in_creative_inventory"] = 1;
  const Case cases[] = {
      {hf("bath_faucet"), "Bathroom Faucet",
       {"hf_knob_top.png", "hf_knob_bottom.png", "hf_knob_right.png", "hf_knob_left.png",
        "hf_knob_back.png", "hf_knob_front.png"},
       plain, "facedir", hf("bath_faucet")},
      {hf("toilet_paper_roll_dispenser"), "Toilet Paper Roll Dispenser",
       {"hf_tp_top.png", "hf_tp_bottom.png", "hf_tp_right.png", "hf_tp_left.png", "hf_tp_back.png",
        "hf_tp_front.png"},
       plain, "facedir", hf("toilet_paper_roll_dispenser")},
      {hf("br_sink"), "Sink (Bathroom)",
       {"hf_hw_top.png", "hf_hw_bottom.png", "hf_hw_right.png", "hf_hw_left.png", "hf_hw_back.png",
        "hf_hw_front.png"},
       plain, "facedir", hf("br_sink")},
      {hf("shower_base"), "Shower Base",
       {"hf_showbas_top.png", "hf_showbas_top.png", "hf_showbas_sides.png",
        "hf_showbas_sides.png", "hf_showbas_sides.png", "hf_showbas_sides.png"},
       plain, "facedir", hf("shower_base")},
      {hf("shower_top"), "Shower Head",
       {"hf_shk_top.png", "hf_shk_bottom.png", "hf_shk_right.png", "hf_shk_left.png",
        "hf_shk_back.png", "hf_shk_front.png"},
       plain, "facedir", hf("shower_top")},
      {hf("br_tile"), "Bathroom Tile", {"hf_bathroom_tile.png"},
       {{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}}, "", hf("br_tile")},
      {hf("toilet_close"), "Toilet", {"default_coral_skeleton.png", "default_wood.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "facedir",
       hf("toilet_close")},
      {hf("toilet_open"), "Toilet", {"default_coral_skeleton.png", "default_wood.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1},
        {"not_in_creative_inventory", 1}},
       "facedir", hf("toilet_close")},
      {kClosed, "Mirror",
       {"hf_mirror_top.png", "hf_mirror_bottom.png", "hf_mirror_right.png", "hf_mirror_left.png",
        "default_wood.png", "hf_mirror_front.png"},
       plain, "facedir", kClosed},
      {kOpen, "Mirror (Open)",
       {"hf_mirror_open_top.png", "hf_mirror_open_bottom.png", "hf_mirror_open_right.png",
        "hf_mirror_open_left.png", "hf_mirror_front.png", "hf_mirror_open_front.png"},
       mirror_open, "facedir", kClosed},
      {hf("nightstand_acacia_wood"), "Acacia Wood Nightstand", {"default_acacia_wood.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}},
       "facedir", hf("nightstand_acacia_wood")},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.description, c.description);
    std::vector<std::string> tiles;
    for (const auto& t : d.tiles) tiles.push_back(t.name);
    EXPECT_EQ(tiles, c.tiles);
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.paramtype2, c.paramtype2);
    // A node that drops itself is compared by its own name, any other by its drop text. That way
    // both toilet states can expect the closed toilet.
    EXPECT_EQ(d.drop.kind == engine::NodeDrop::Kind::Self ? d.name : d.drop.text, c.drop);
    // Every node in the table is expected to have the default, unset sounds.
    EXPECT_EQ(d.sounds, engine::NodeSounds{});
  }
  EXPECT_EQ(room.def(hf("toilet_close")).mesh, "FM_toilet_close.obj");
  EXPECT_EQ(room.def(hf("toilet_open")).mesh, "FM_toilet_open.obj");
  for (const char* key : {"wood", "aspen_wood", "pine_wood", "junglewood"})
    EXPECT_TRUE(room.s.content().is_known_node(hf(std::string("nightstand_") + key))) << key;
  // Guards the other side: a material outside the nightstand set must not get one.
  EXPECT_FALSE(room.s.content().is_known_node(hf("nightstand_cobble")));
}

// The tile has an oddly_breakable_by_hand rating of 5, yet the bare hand must fail on it. The
// steel pick then digs the same node, which shows that the tool made the difference.
TEST(Bathroom, TileIsNotDugByHand) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, hf("br_tile"));
  sam.wield(9).dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("br_tile"));
  sam.give("default:pick_steel").dig({0, 0, 0});
  EXPECT_EQ(room.count_of(sam, hf("br_tile")), 1);
}

}  // namespace
