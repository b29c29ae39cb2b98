// Regions, bulk access, typed node names, the facing axis and file names.

#include <climits>

#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::AxisSign;
using blockwright::Error;

// The expected volumes count both corners: x from -2 to 5 is 8 wide, y from -1 to 4 is 6 and z
// from 0 to 7 is 8. Equal corners therefore give a volume of 1, not 0.
TEST(Regions, SortAndVolumeTakeCornersInAnyOrder) {
  struct Case {
    Pos a, b, lo, hi;
    int64_t volume;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 1},
      {{5, -1, 7}, {-2, 4, 0}, {-2, -1, 0}, {5, 4, 7}, 8 * 6 * 8},
      {{0, 9, 0}, {3, 0, 2}, {0, 0, 0}, {3, 9, 2}, 4 * 10 * 3},
      {{-5, -5, -5}, {-6, -4, -5}, {-6, -5, -5}, {-5, -4, -5}, 4},
  };
  for (const Case& c : cases) {
    // Runs each pair of corners both ways round, so a function that relied on the first corner
    // being the lower one would fail on one of the two passes.
    for (auto [a, b] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
      auto [lo, hi] = Blockwright::sort_pos(a, b);
      EXPECT_EQ(lo, c.lo) << text(a) << " " << text(b);
      EXPECT_EQ(hi, c.hi) << text(a) << " " << text(b);
      EXPECT_EQ(Blockwright::volume(a, b), c.volume) << text(a) << " " << text(b);
    }
  }
}

TEST(Regions, VolumeOfAHugeRegionSaturates) {
  // Each side is 2^32 nodes long, so the true product of 2^96 does not fit 64 bits. The result
  // must stop at the largest value rather than wrap round to a small or negative one that would
  // pass a size limit.
  EXPECT_EQ(Blockwright::volume({INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX, INT32_MAX}),
            INT64_MAX);
  // A single side of 2^31 nodes is already one more than a 32-bit int holds, so the widths have to
  // be computed in 64 bits.
  EXPECT_EQ(Blockwright::volume({0, 0, 0}, {INT32_MAX, 0, 0}), int64_t(INT32_MAX) + 1);
}

TEST(Regions, OtherAxesInTheirFixedOrder) {
  EXPECT_EQ(Blockwright::get_axis_others("x"), (std::pair<std::string, std::string>{"y", "z"}));
  EXPECT_EQ(Blockwright::get_axis_others("y"), (std::pair<std::string, std::string>{"x", "z"}));
  EXPECT_EQ(Blockwright::get_axis_others("z"), (std::pair<std::string, std::string>{"x", "y"}));
  // Axis names are matched exactly: a capital letter, an empty text and a text that merely starts
  // with a valid axis are refused.
  for (const char* bad : {"w", "", "X", "xy"}) {
    // The try block is used because the message is compared as well as the type. ADD_FAILURE does
    // not end the test, so the remaining names are still tried.
    try {
      Blockwright::get_axis_others(bad);
      ADD_FAILURE() << "no error for \"" << bad << "\"";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Axis must be x, y, or z!");
    }
  }
}

TEST(BulkAccess, InitLoadsTheSameBoxInEitherOrder) {
  World w;
  auto& mh = w.bw.manip_helpers;
  engine::Box sorted = mh.init({3, 20, -4}, {40, 2, 5}).area.box;
  EXPECT_EQ(mh.init({40, 2, 5}, {3, 20, -4}).area.box, sorted);
  EXPECT_EQ(sorted, engine::Box({0, 0, -16}, {47, 31, 15}));
}

TEST(BulkAccess, AxisRadiusLengthBoxes) {
  World w;
  auto& mh = w.bw.manip_helpers;
  // Length 0: the base layer only (y 20 lies in the block layer 16..31).
  EXPECT_EQ(mh.init_axis_radius_length({8, 20, 8}, "y", 2, 0).area.box,
            engine::Box({0, 16, 0}, {15, 31, 15}));
  // A length reaching into the next block layer along the axis.
  EXPECT_EQ(mh.init_axis_radius_length({8, 20, 8}, "y", 2, 12).area.box,
            engine::Box({0, 16, 0}, {15, 47, 15}));
  // The radius reaches across the other axes; negative values give reversed corners.
  EXPECT_EQ(mh.init_axis_radius_length({8, 20, 14}, "x", 3, 0).area.box,
            engine::Box({0, 16, 0}, {15, 31, 31}));
  // With a radius of -3 the z corners are 14 + 3 = 17 and 14 - 3 = 11 in swapped order. They still
  // span the blocks 0..15 and 16..31, the same box as for radius 3.
  EXPECT_EQ(mh.init_axis_radius_length({8, 20, 14}, "x", -3, 0).area.box,
            engine::Box({0, 16, 0}, {15, 31, 31}));
  // The cube -1..1 crosses zero on all three axes, so it touches two blocks along each of them.
  EXPECT_EQ(mh.init_radius({0, 0, 0}, 1).area.box, engine::Box({-16, -16, -16}, {15, 15, 15}));
  EXPECT_THROW(mh.init_axis_radius_length({0, 0, 0}, "q", 1, 1), Error);
}

// A buffer from get_empty_data stands for "leave this position as it is". An edit can then fill in
// a few entries and write the whole buffer back without touching the other nodes, their params or
// their metadata.
TEST(BulkAccess, EmptyBufferWriteChangesOnlyTheAssignedEntry) {
  World w;
  w.put({1, 1, 1}, "test:stone", 5);
  w.put_tagged({2, 2, 2}, "test:chest", "kept");
  w.put({3, 3, 3}, "test:dirt", 7);
  auto before = w.nodes_in({0, 0, 0}, {15, 15, 15});

  auto& mh = w.bw.manip_helpers;
  blockwright::Manip m = mh.init({0, 0, 0}, {4, 4, 4});
  std::vector<engine::ContentId> data = mh.get_empty_data(m.area);
  // The buffer has one entry for each position of the loaded area, which is larger than the 5 x 5
  // x 5 box asked for.
  ASSERT_EQ(data.size(), size_t(m.area.volume()));
  // The index must come from the area of this same manip, since the buffer is laid out over the
  // widened area and not over the requested box.
  data[m.area.index({3, 3, 3})] = w.s.content().get_content_id("test:glass");
  mh.finish(m, &data);

  auto after = w.nodes_in({0, 0, 0}, {15, 15, 15});
  before[{3, 3, 3}].name = "test:glass";  // the content alone changes; param2 7 stays
  EXPECT_EQ(after, before);
  EXPECT_EQ(w.tag({2, 2, 2}), "kept");
}

// A typed name may be a full name, an alias, a short name or part of a description. When a part
// fits two descriptions, as "wood" does for the dark and the light planks, no name is returned
// instead of one of the two.
TEST(Names, NormalizeNodename) {
  World w;
  struct Case {
    const char* typed;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"  test:stone\t", "test:stone"},
      {"rock", "test:stone"},              // an alias
      {"air", "air"},
      {"STONE", "test:stone"},             // short name, any case
      {"polished granite", "test:granite"},  // a whole description
      {"Steel", "test:metal"},             // a description without its " block"
      {"polish", "test:granite"},          // a substring of one description only
      {"wood", std::nullopt},              // a substring of two descriptions
      {"fancy lamp", "test:lamp"},         // escapes and further lines stripped
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"nothing such", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(w.bw.normalize_nodename(c.typed), c.expected) << c.typed;
}

TEST(Names, StripEscapes) {
  struct Case {
    std::string in, out;
  };
  // The literals are split before the E because a hex escape in C++ takes in as many hex digits as
  // follow, and E is one of them. In the fifth case the first closing bracket is escaped, so the
  // sequence ends at the second one and "c" is left.
  const Case cases[] = {
      {"plain", "plain"},
      {"\x1b(T@test)Fancy\x1b" "E Lamp", "Fancy Lamp"},
      {"a\x1b(c@#ff0000)b", "ab"},
      {"x\x1b" "Ey", "xy"},
      {"\x1b(a\\)b)c", "c"},  // a backslash inside takes the next character along
      {"end\x1b", "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(Blockwright::strip_escapes(c.in), c.out) << c.in;
}

// The yaw turns from +z at 0 to -x at 90, and a positive pitch looks down. The last two cases are
// slanted: at pitch 60 the downward part is about 0.87 against 0.5 along z, so y wins.
TEST(Names, PlayerAxisIsTheNearestLookAxis) {
  World w;
  auto sam = w.s.join("sam");
  struct Case {
    double yaw, pitch;
    AxisSign expected;
  };
  const Case cases[] = {
      {90, 0, {"x", -1}},  {270, 0, {"x", 1}}, {0, 0, {"z", 1}},     {180, 0, {"z", -1}},
      {0, 90, {"y", -1}},  {0, -90, {"y", 1}}, {100, 20, {"x", -1}}, {0, 60, {"y", -1}},
  };
  for (const Case& c : cases) {
    sam.look(c.yaw, c.pitch);
    EXPECT_EQ(w.bw.player_axis("sam"), c.expected) << "yaw " << c.yaw << " pitch " << c.pitch;
  }
}

// Spaces, dots, brackets, "~" and "@" may appear in a name, while both kinds of slash, the empty
// name, bytes outside ASCII and characters such as ";" and "*" are refused.
TEST(Names, FileNamesStayInsideTheFolder) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"house", true},  {"a b", true},  {"a~b", true},    {"(1).bwr", true}, {"@home", true},
      {"a/b", false},   {"a\\b", false}, {"", false},     {"h\xc3\xa9llo", false},
      {"x;y", false},   {"a*b", false},  {"../x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Blockwright::check_filename(c.name), c.ok) << c.name;
}

}  // namespace
