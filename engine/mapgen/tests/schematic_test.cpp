/*
 * Takes schematics through their whole life: built in memory, written and read back, refused when
 * damaged, and placed into voxel buffers. The file tests start from valid bytes made by
 * serialize() and change one part, so each refusal can be traced to that change. The placement
 * tests wrap a shared Schematic in a PreparedSchematic, which binds its node names to the
 * registry, and then call place() with a position, rotation, force switch, flags and seed. Buffers
 * are reset between cases wherever leftovers from an earlier placement would affect the result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "engine/core/compress.h"
#include "engine/mapgen/schematic.h"
#include "engine/mapgen/tests/mapgen_fixture.h"

namespace engine {
namespace {

using mapgen_test::at;
using mapgen_test::TestContent;

std::filesystem::path temp_file(const std::string& name) {
  // The process id in the directory name keeps test processes running at the same time apart.
  // Within one process the same name gives the same path, so each test needs its own. Only the
  // directory is created here, not the file.
  auto dir = std::filesystem::temp_directory_path() /
             ("trov_mapgen_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// An L of stone along +x and +z from the corner, a tree standing at the corner facing +z,
// with a leaves cell of probability 0 on top of the corner.
Schematic l_shape() {
  // Only five of the twelve cells are set, and one of those has probability 0, so a full placement
  // puts down four nodes: the tree, two stones and the dirt.
  Schematic s({3, 2, 2});
  s.set(0, 0, 0, "test:tree", 255, 0);
  s.set(1, 0, 0, "test:stone");
  s.set(2, 0, 0, "test:stone");
  s.set(0, 0, 1, "test:dirt");
  s.set(0, 1, 0, "test:leaves", 0);
  return s;
}

TEST(Schematic, FileRoundTrip) {
  Schematic s = l_shape();
  // Every property of this cell differs from a plain one, so a field lost on writing or reading
  // would show. The arguments after the name are probability, param2 and force placement.
  s.set(2, 1, 1, "test:flower", 77, 5, true);
  s.set_yslice_prob(1, 128);
  auto path = temp_file("round_trip.kvs");
  std::string error;
  ASSERT_TRUE(s.write_file(path, &error)) << error;
  auto back = Schematic::read_file(path, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, s);
  // The whole-object comparison comes first; these lines check that the accessors return the
  // stored values too.
  EXPECT_EQ(back->cell_name(2, 1, 1), "test:flower");
  EXPECT_EQ(back->cell(2, 1, 1).prob, 77);
  EXPECT_EQ(back->cell(2, 1, 1).param2, 5);
  EXPECT_TRUE(back->cell(2, 1, 1).force_place);
  EXPECT_EQ(back->yslice_prob(1), 128);
}

// Header offsets of the file format.
constexpr size_t OFF_VERSION = 4, OFF_SIZE = 6, OFF_NAMES = 12, OFF_LEN = 14, OFF_SUM = 18,
                 OFF_PAYLOAD = 22;

// The header is little-endian: 60000 is 0xEA60 and is stored as 60 EA. The bytes are overwritten
// in place, so the string must already reach past at + 1.
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One way to damage a valid file. make is a plain function pointer, so the lambdas in the table
// can't capture anything; they get the good bytes and return a changed copy.
struct BadFile {
  const char* label;
  std::string (*make)(const std::string& good);
  const char* why;  // part of the error text
};

const BadFile BAD_FILES[] = {
    {"empty", [](const std::string&) { return std::string(); }, "too short"},
    {"header_cut", [](const std::string& g) { return g.substr(0, 10); }, "too short"},
    {"payload_cut", [](const std::string& g) { return g.substr(0, g.size() - 3); }, "corrupted"},
    {"no_payload", [](const std::string& g) { return g.substr(0, OFF_PAYLOAD); }, "corrupted"},
    {"wrong_magic", [](const std::string& g) { std::string b = g; b[0] = 'X'; return b; },
     "not a schematic"},
    {"newer_version", [](const std::string& g) { std::string b = g; put16(b, OFF_VERSION, 9); return b; },
     "version"},
    {"absurd_size", [](const std::string& g) {
       std::string b = g;
       // The three axes are consecutive 16-bit fields at offsets 6, 8 and 10. The product of these
       // sizes is about 2.16e14, more than 32 bits can hold, so a volume computed in a narrow type
       // would wrap.
       put16(b, OFF_SIZE, 60000);
       put16(b, OFF_SIZE + 2, 60000);
       put16(b, OFF_SIZE + 4, 60000);
       return b;
     }, "size"},
    {"zero_size", [](const std::string& g) { std::string b = g; put16(b, OFF_SIZE + 2, 0); return b; },
     "size"},
    {"volume_over_bound", [](const std::string& g) {
       std::string b = g;
       // 1024 on each axis makes 2^30 cells, a volume that still fits in 32 bits and so must be
       // refused by a limit and not by luck of overflow.
       put16(b, OFF_SIZE, 1024);
       put16(b, OFF_SIZE + 2, 1024);
       put16(b, OFF_SIZE + 4, 1024);
       return b;
     }, "size"},
    {"no_names", [](const std::string& g) { std::string b = g; put16(b, OFF_NAMES, 0); return b; },
     "name count"},
    {"length_lies", [](const std::string& g) { std::string b = g; put32(b, OFF_LEN, 1u << 30); return b; },
     "payload length"},
    {"compression_garbled", [](const std::string& g) {
       std::string b = g;
       // XOR with a nonzero value changes every byte it touches: every third one, starting with
       // the fifth payload byte. The header keeps its original length and checksum.
       for (size_t i = OFF_PAYLOAD + 4; i < b.size(); i += 3) b[i] = char(b[i] ^ 0x5A);
       return b;
     }, ""},
    {"checksum_wrong", [](const std::string& g) {
       std::string b = g;
       // The payload stays intact here, so only the comparison with the stored checksum can refuse
       // the file.
       put32(b, OFF_SUM, 12345);
       return b;
     }, "checksum"},
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }

class BadSchematicFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadSchematicFiles, AreRefusedWithAnError) {
  std::string good = l_shape().serialize();
  // The unchanged bytes must load first; otherwise a refusal below could have nothing to do with
  // the damage.
  ASSERT_TRUE(Schematic::deserialize(good));
  std::string bad = GetParam().make(good);
  std::string error;
  auto s = Schematic::deserialize(bad, &error);
  EXPECT_FALSE(s);
  // The shared wording and the text for this case are checked separately, so a file refused for a
  // different reason than intended fails the test.
  EXPECT_NE(error.find("invalid schematic"), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;

  // Through a file as well, which is how packages and commands read them.
  auto path = temp_file(std::string(GetParam().label) + ".kvs");
  {
    // The stream lives in its own block so that it is flushed and closed before read_file opens
    // the path. Binary mode keeps the bytes from being translated.
    std::ofstream f(path, std::ios::binary);
    f.write(bad.data(), std::streamsize(bad.size()));
  }
  // Without this, text left from the in-memory attempt would satisfy the last check.
  error.clear();
  EXPECT_FALSE(Schematic::read_file(path, &error));
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSchematicFiles, ::testing::ValuesIn(BAD_FILES),
                         [](const auto& info) { return std::string(info.param.label); });

// A payload that decompresses and checks out but whose cells name a node the table lacks.
TEST(Schematic, CellNamingMissingNodeIsRefused) {
  Schematic s({1, 1, 1});
  s.set(0, 0, 0, "test:stone");
  std::string good = s.serialize();
  // The payload is stored compressed, so it has to be unpacked before a cell can be changed.
  auto payload = decompress(std::string_view(good).substr(OFF_PAYLOAD), 1 << 20);
  ASSERT_TRUE(payload);
  std::string p = *payload;
  // Layer probability (1), names "air" and "test:stone" (4 + 11), then the cell.
  size_t cell = 1 + 4 + 11;
  p[cell] = 7;  // name index 7 of 2
  // This is 32-bit FNV-1a over the uncompressed payload, the value the header stores. It is
  // computed again after the change so that loading gets past the checksum and reaches the node
  // index check.
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : p) {
    h ^= c;
    h *= 0x01000193u;
  }
  // The rest of the header is kept; p has the same uncompressed length as before, so only the
  // checksum field needs a new value.
  std::string bad = good.substr(0, OFF_PAYLOAD) + compress(p);
  put32(bad, OFF_SUM, h);
  std::string error;
  EXPECT_FALSE(Schematic::deserialize(bad, &error));
  EXPECT_NE(error.find("unknown node index"), std::string::npos) << error;
}

TEST(Schematic, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(Schematic::read_file(temp_file("does_not_exist.kvs"), &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(Schematic, ConstructorBoundsSize) {
  // The cases are an empty axis, a single row of 2000 cells, and 1024 * 1024 * 8 = 8388608 cells.
  // The constructor throws, whereas the file readers return an empty result with an error text.
  EXPECT_THROW(Schematic({0, 1, 1}), std::invalid_argument);
  EXPECT_THROW(Schematic({2000, 1, 1}), std::invalid_argument);
  EXPECT_THROW(Schematic({1024, 1024, 8}), std::invalid_argument);
}

// GoogleTest builds a new fixture for each test, so the content and the buffer are never shared
// between tests. The buffer is 11 nodes wide on each axis and reaches below zero, which leaves
// room for centred placements and for noticing nodes put outside the expected cells.
class SchematicPlacement : public ::testing::Test {
 protected:
  TestContent tc;
  VoxelBuffer buf{VoxelArea({-5, -5, -5}, {5, 5, 5}), CONTENT_AIR};
  std::shared_ptr<const Schematic> l = std::make_shared<Schematic>(l_shape());
};

TEST_F(SchematicPlacement, RotationsTurnShapeAndFacing) {
  PreparedSchematic p(l, {}, tc.content);
  // Quarter turns carry +x to -z and +z to +x (see the schematic header). The L's corner
  // cell is at local (0,0,0); its arms point +x and +z.
  struct Case {
    // For R90 a local (x, z) lands on (z, 2 - x), because the shape is 3 long in x: the corner (0,
    // 0) goes to (0, 2), the arm end (2, 0) to (0, 0), and the dirt (0, 1) to (1, 2). R180 uses (2
    // - x, 1 - z) and R270 uses (1 - z, x). The turned shape is shifted so that its lowest corner
    // stays at the given position.
    Rotation r;
    Pos corner, x_arm_end, z_arm, tree_facing_dir;
    uint8_t facedir;
  } cases[] = {
      {Rotation::R0, {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 0, 1}, 0},
      {Rotation::R90, {0, 0, 2}, {0, 0, 0}, {1, 0, 2}, {1, 0, 0}, 1},
      {Rotation::R180, {2, 0, 1}, {0, 0, 1}, {2, 0, 0}, {0, 0, -1}, 2},
      {Rotation::R270, {1, 0, 0}, {1, 0, 2}, {0, 0, 0}, {-1, 0, 0}, 3},
  };
  for (const auto& c : cases) {
    // Nodes of the previous rotation would otherwise be included in the count at the end.
    buf.reset(buf.area, CONTENT_AIR);
    EXPECT_EQ(p.place(buf, {0, 0, 0}, c.r, true, 0, 1), c.r);
    SCOPED_TRACE(int(c.r));
    EXPECT_EQ(at(buf, c.corner), tc.id("test:tree"));
    EXPECT_EQ(buf.get(c.corner).param2, c.facedir);
    EXPECT_EQ(at(buf, c.x_arm_end), tc.id("test:stone"));
    EXPECT_EQ(at(buf, c.z_arm), tc.id("test:dirt"));
    // Probability 0: never placed.
    EXPECT_EQ(at(buf, c.corner + Pos{0, 1, 0}), CONTENT_AIR);
    int placed = 0;
    // The whole buffer is scanned, so a node placed anywhere outside the listed cells fails the
    // test as well.
    for (ContentId id : buf.data) placed += id != CONTENT_AIR;
    EXPECT_EQ(placed, 4);
  }
}

TEST_F(SchematicPlacement, RandomRotationIsOneOfTheFourAndRepeatsForASeed) {
  PreparedSchematic p(l, {}, tc.content);
  std::set<int> seen;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    Rotation r = p.place(buf, {0, 0, 0}, Rotation::Random, true, 0, seed);
    EXPECT_NE(r, Rotation::Random);
    // The buffer isn't reset between the calls because only the returned rotation matters. It must
    // follow from the seed alone, not from what is already in the buffer.
    EXPECT_EQ(p.place(buf, {0, 0, 0}, Rotation::Random, true, 0, seed), r);
    seen.insert(int(r));
  }
  // Forty seeds are enough to expect all four rotations; a choice stuck on a few of them would
  // fail.
  EXPECT_EQ(seen.size(), 4u);
}

TEST(Param2Rotation, FourQuarterTurnsAreIdentity) {
  for (const char* kind : {"facedir", "colorfacedir", "4dir", "wallmounted", "colorwallmounted",
                           "degrotate"}) {
    // All 256 bytes are tried, including those outside the range of a kind. Coming back after four
    // turns means no two values may be turned into the same one.
    for (int p = 0; p < 256; ++p) {
      uint8_t v = uint8_t(p);
      uint8_t r = v;
      for (int i = 0; i < 4; ++i) r = rotate_param2(kind, r, 1);
      EXPECT_EQ(r, v) << kind << " " << p;
      // A half turn must equal two quarter turns, so the step count can't have a separate meaning
      // for 2.
      EXPECT_EQ(rotate_param2(kind, v, 2), rotate_param2(kind, rotate_param2(kind, v, 1), 1));
    }
  }
  // Upright facings step through z+, x+, z-, x-; wall-mounted ones follow the walls.
  EXPECT_EQ(rotate_param2("facedir", 3, 1), 0);
  // The value 0x42 becomes 0x43: the turn changes the low bits and leaves 0x40 alone.
  EXPECT_EQ(rotate_param2("facedir", 0x40 | 2, 1), 0x40 | 3);  // colour bits of colorfacedir kept
  EXPECT_EQ(rotate_param2("wallmounted", 4, 1), 2);            // z+ wall -> x+ wall
  EXPECT_EQ(rotate_param2("wallmounted", 2, 1), 5);            // x+ -> z-
  EXPECT_EQ(rotate_param2("wallmounted", 1, 1), 1);            // floor stays
  EXPECT_EQ(rotate_param2("", 7, 1), 7);
  // Every facedir value maps to a distinct one (a permutation of the 24 facings).
  std::set<int> image;
  // Having 24 distinct results that all stay below 24 proves the permutation.
  for (int f = 0; f < 24; ++f) image.insert(rotate_param2("facedir", uint8_t(f), 1));
  EXPECT_EQ(image.size(), 24u);
  for (int f : image) EXPECT_LT(f, 24);
}

TEST_F(SchematicPlacement, ForcePlacementAndForcePlaceCells) {
  auto s = std::make_shared<Schematic>(Pos{2, 1, 1});
  s->set(0, 0, 0, "test:dirt");
  s->set(1, 0, 0, "test:dirt", 255, 0, /*force_place=*/true);
  PreparedSchematic p(s, {}, tc.content);
  struct Case {
    // With the switch off, the stone already in the buffer keeps the first cell from being placed,
    // while the second cell carries its own force mark and replaces it. With the switch on, both
    // replace the stone.
    bool force;
    ContentId first, second;
  } cases[] = {{false, tc.id("test:stone"), tc.id("test:dirt")},
               {true, tc.id("test:dirt"), tc.id("test:dirt")}};
  for (const auto& c : cases) {
    // The buffer must be full of stone again for each case, since the second cell is overwritten
    // in both.
    buf.reset(buf.area, tc.id("test:stone"));
    p.place(buf, {0, 0, 0}, Rotation::R0, c.force, 0, 0);
    EXPECT_EQ(at(buf, {0, 0, 0}), c.first);
    EXPECT_EQ(at(buf, {1, 0, 0}), c.second);
  }
}

TEST_F(SchematicPlacement, ReplacementsCentringAndLayerProbability) {
  auto s = std::make_shared<Schematic>(Pos{3, 2, 3});
  s->fill("test:stone");
  s->set_yslice_prob(1, 0);
  // The replacement is applied by name while preparing; the schematic itself still says
  // test:stone.
  PreparedSchematic p(s, {{"test:stone", "test:sand"}}, tc.content);
  // Centring a width of 3 shifts by 1, so local 0 to 2 lands on -1 to 1 in x and z. There is no
  // flag for y here, so the lowest layer stays at y = 0.
  p.place(buf, {0, 0, 0}, Rotation::R0, true, SCHEM_PLACE_CENTER_X | SCHEM_PLACE_CENTER_Z, 0);
  for (int z = -1; z <= 1; ++z)
    for (int x = -1; x <= 1; ++x) {
      EXPECT_EQ(at(buf, {x, 0, z}), tc.id("test:sand"));
      EXPECT_EQ(at(buf, {x, 1, z}), CONTENT_AIR);  // the layer never placed
    }
  // Without centring, the shape would cover x = 2 as well.
  EXPECT_EQ(at(buf, {2, 0, 0}), CONTENT_AIR);
}

// The probability draws depend only on the seed and the schematic: a buffer that sees part
// of the placement gets the same nodes there as one that sees all of it.
TEST_F(SchematicPlacement, ClippedPlacementAgreesWithWhole) {
  auto s = std::make_shared<Schematic>(Pos{6, 4, 6});
  // A probability of 120, where 255 is certain, places a little under half of the cells, so a draw
  // that went differently in the two buffers would show up as a mismatch.
  s->fill("test:leaves", 120);
  PreparedSchematic p(s, {}, tc.content);
  VoxelBuffer whole(VoxelArea({0, 0, 0}, {7, 7, 7}), CONTENT_AIR);
  // This buffer cuts off the low x and z sides of the placement. If draws were skipped for cells
  // outside the buffer, the later cells would get other draws than in the whole one. The base is
  // square, so the random rotation doesn't change the area covered.
  VoxelBuffer part(VoxelArea({3, 1, 2}, {9, 9, 9}), CONTENT_AIR);
  p.place(whole, {1, 1, 1}, Rotation::Random, false, 0, 77);
  p.place(part, {1, 1, 1}, Rotation::Random, false, 0, 77);
  int leaves = 0;
  // The loop covers the part both buffers contain; it runs past the schematic, where both must
  // still be air.
  for (int32_t z = 2; z <= 7; ++z)
    for (int32_t y = 1; y <= 7; ++y)
      for (int32_t x = 3; x <= 7; ++x) {
        EXPECT_EQ(at(whole, {x, y, z}), at(part, {x, y, z}));
        leaves += at(whole, {x, y, z}) != CONTENT_AIR;
      }
  // About half of the 90 overlapping cells: the probability is applied, not ignored.
  EXPECT_GT(leaves, 20);
  EXPECT_LT(leaves, 70);
}

TEST_F(SchematicPlacement, UnknownNamesAreNotPlaced) {
  auto s = std::make_shared<Schematic>(Pos{2, 1, 1});
  s->set(0, 0, 0, "nowhere:thing");
  s->set(1, 0, 0, "mapgen_stone");  // an alias resolves
  // Capture is on before preparing, so a warning from either preparing or placing is caught.
  tc.log.start_capture();
  PreparedSchematic p(s, {}, tc.content, &tc.log);
  p.place(buf, {0, 0, 0}, Rotation::R0, true, 0, 0);
  // An unknown name leaves the cell as it was and doesn't stop the rest of the schematic from
  // being placed.
  EXPECT_EQ(at(buf, {0, 0, 0}), CONTENT_AIR);
  EXPECT_EQ(at(buf, {1, 0, 0}), tc.id("test:stone"));
  EXPECT_TRUE(tc.log.captured_contains(LogLevel::Warning, "nowhere:thing"));
}

}  // namespace
}  // namespace engine
