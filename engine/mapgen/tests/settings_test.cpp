/*
 * Covers what happens around generation and not the generated terrain itself. Settings are read
 * from text, written out and read again; block positions are mapped to chunks; and biomes,
 * decorations and ores are registered, looked up and cleared. Each Mapgen here is built from a log
 * and settings alone and is never prepared, which is enough for chunk arithmetic and registration
 * but not for generate().
 */
#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/mapgen/tests/mapgen_fixture.h"

namespace engine {
namespace {

using mapgen_test::TestContent;
using mapgen_test::world;

TEST(MapgenSettings, DefaultsAndMapMetaRoundTrip) {
  Settings empty;
  // The second argument is the seed to use when the settings hold none.
  MapgenSettings d = MapgenSettings::from_settings(empty, 99);
  EXPECT_EQ(d.mg_name, "biomes");
  EXPECT_EQ(d.seed, 99u);
  EXPECT_EQ(d.chunksize, 5);
  EXPECT_EQ(d.water_level, 1);
  EXPECT_EQ(d.mapgen_limit, 31007);
  EXPECT_EQ(d.flags, MG_FLAGS_DEFAULT);
  EXPECT_EQ(*d.get("mg_flags"), "caves, dungeons, light, decorations, biomes");

  MapgenSettings m;
  m.mg_name = "v6";
  // This is 2^64 - 59, too large for a signed 64-bit number, so reading the seed back as signed
  // would lose it.
  m.seed = 18446744073709551557ULL;
  m.chunksize = 3;
  m.water_level = -4;
  // Caves, dungeons and decorations belong to the default set but are off here. The saved text has
  // to keep them off, or reading it could bring the defaults back.
  m.flags = MG_LIGHT | MG_BIOMES;
  Settings meta;
  m.to_settings(meta);
  // The fallback seed 1 differs from the saved one, so a match below proves that the seed came
  // from the saved settings.
  MapgenSettings back = MapgenSettings::from_settings(meta, 1);
  EXPECT_EQ(back.mg_name, "v6");
  EXPECT_EQ(back.seed, m.seed);
  EXPECT_EQ(back.chunksize, 3);
  EXPECT_EQ(back.water_level, -4);
  EXPECT_EQ(back.flags, m.flags);
  EXPECT_FALSE(back.get("no_such_key"));
}

TEST(MapgenSettings, FlagsAndSeedsFromText) {
  // Parsing starts from the default set, so a name turns its flag on and a "no" prefix turns it
  // off, while unknown words change nothing. Naming "caves" therefore doesn't turn the others off.
  // Spaces around names are ignored.
  struct Case {
    const char* text;
    uint32_t flags;
  } cases[] = {
      {"nocaves", MG_FLAGS_DEFAULT & ~MG_CAVES},
      {"nocaves, nodungeons,nodecorations", MG_LIGHT | MG_BIOMES},
      {" caves , nolight", MG_FLAGS_DEFAULT & ~MG_LIGHT},
      {"unknown", MG_FLAGS_DEFAULT},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mapgen_flags(c.text), c.flags) << c.text;
  // With a starting set of 0, only the named flag remains.
  EXPECT_EQ(parse_mapgen_flags("caves", 0), MG_CAVES);

  EXPECT_EQ(seed_from_text("12345"), 12345u);
  // A negative number wraps around to the unsigned value, here 2^64 - 1.
  EXPECT_EQ(seed_from_text("-1"), uint64_t(-1));
  EXPECT_EQ(seed_from_text("hello"), seed_from_text("hello"));
  EXPECT_NE(seed_from_text("hello"), seed_from_text("hellp"));
  Settings s;
  // Text that isn't a number is also accepted as a seed and goes through the same conversion as
  // seed_from_text().
  s.set("seed", "my world");
  s.set("chunksize", "40");  // out of range: clamped
  MapgenSettings m = MapgenSettings::from_settings(s, 0);
  EXPECT_EQ(m.seed, seed_from_text("my world"));
  EXPECT_EQ(m.chunksize, 10);
}

TEST(MapgenChunks, AlignedAroundTheOrigin) {
  TestContent tc;
  struct Case {
    // Chunks are centred on the origin: with size 5 the middle chunk holds blocks -2 to 2 and
    // starts at -2 * 16 = -32. Block 3 opens the next chunk at 48, and block -3 belongs to the one
    // at -112, which needs division that rounds down. An even size can't be centred exactly: with
    // size 4 the middle chunk holds blocks -2 to 1, so block -3 falls in the chunk starting at
    // -96.
    int chunksize;
    int32_t block;
    int32_t minp;
  } cases[] = {
      {5, 0, -32}, {5, -2, -32}, {5, 2, -32}, {5, 3, 48}, {5, -3, -112}, {5, 7, 48}, {5, 8, 128},
      {1, -1, -16}, {1, 4, 64}, {4, -3, -32 - 64}, {4, 1, -32},
  };
  for (const auto& c : cases) {
    MapgenSettings s;
    s.chunksize = c.chunksize;
    Mapgen mg(tc.log, s);
    Pos minp = mg.chunk_minp_of_block({c.block, 0, c.block});
    EXPECT_EQ(minp.x, c.minp) << c.chunksize << " " << c.block;
    EXPECT_EQ(minp.z, c.minp);
    Box b = mg.chunk_box(minp);
    // The extent counts nodes on both edges: 80 for size 5.
    EXPECT_EQ(b.extent().x, 16 * c.chunksize);
    // The block lies in its chunk.
    EXPECT_TRUE(b.contains(block_origin({c.block, 0, c.block})));
  }
}

TEST(MapgenRegistry, IdsNamesClearingAndErrors) {
  TestContent tc;
  Mapgen mg(tc.log, world("biomes", 1));
  BiomeDef b;
  b.name = "plains";
  // Ids are handed out in registration order from 0.
  EXPECT_EQ(mg.register_biome(b), 0);
  b.name = "hills";
  EXPECT_EQ(mg.register_biome(b), 1);
  EXPECT_THROW(mg.register_biome(b), MapgenError);  // the same name twice
  EXPECT_THROW(mg.register_biome(BiomeDef{}), MapgenError);
  // The refused duplicate must not have changed the id of the first one.
  EXPECT_EQ(*mg.get_biome_id("hills"), 1);

  DecorationDef d;
  d.name = "test:daisy";
  d.place_on = {"test:grass"};
  d.decoration = {"test:flower"};
  EXPECT_EQ(mg.register_decoration(d), 0u);
  DecorationDef unnamed = d;
  unnamed.name.clear();
  // A name is optional for a decoration, unlike a biome; an unnamed one still takes the next id.
  EXPECT_EQ(mg.register_decoration(unnamed), 1u);
  EXPECT_EQ(mg.get_decoration_id("test:daisy"), 0u);
  EXPECT_FALSE(mg.get_decoration_id(""));
  EXPECT_FALSE(mg.get_decoration_id("test:rose"));

  DecorationDef broken = d;
  broken.deco_type = DecorationType::Schematic;
  broken.schematic_file = "/nonexistent/tree.kvs";
  // The exception is caught by hand because its text matters: it has to name the decoration whose
  // file failed to load.
  try {
    mg.register_decoration(broken);
    FAIL() << "a missing schematic file must stop loading";
  } catch (const MapgenError& e) {
    EXPECT_NE(std::string(e.what()).find("test:daisy"), std::string::npos);
  }
  DecorationDef nothing = d;
  nothing.decoration.clear();
  EXPECT_THROW(mg.register_decoration(nothing), MapgenError);

  OreDef o;
  // An ore without its node name and without nodes to replace is refused, and the failed attempt
  // uses up no id, as the 0 below shows.
  EXPECT_THROW(mg.register_ore(o), MapgenError);
  o.ore = "test:ore_a";
  o.wherein = {"test:stone"};
  EXPECT_EQ(mg.register_ore(o), 0u);

  mg.clear_registered_biomes();
  mg.clear_registered_ores();
  mg.clear_registered_decorations();
  EXPECT_TRUE(mg.registered_biomes().empty());
  EXPECT_TRUE(mg.registered_ores().empty());
  EXPECT_TRUE(mg.registered_decorations().empty());
  EXPECT_FALSE(mg.get_biome_id("plains"));
  // With no biomes registered, a position has no biome data to return.
  EXPECT_FALSE(mg.get_biome_data({0, 0, 0}));
  // This name was in use before the clearing, so accepting it shows that names are freed along
  // with ids.
  b.name = "plains";
  EXPECT_EQ(mg.register_biome(b), 0);  // ids start again
}

TEST(MapgenRegistry, GenerateBeforePrepareIsAnError) {
  TestContent tc;
  // The corner asked for below is a valid chunk start for the default size of 5, so the missing
  // preparation is what raises the error. It is a std::logic_error because the calling order is
  // wrong, not the registered content.
  Mapgen mg(tc.log, world("flat", 1));
  VoxelBuffer buf;
  EXPECT_THROW(mg.generate({-32, -32, -32}, buf), std::logic_error);
}

TEST(MapgenRegistry, ParsersOfRegistrationTexts) {
  EXPECT_EQ(parse_ore_type("stratum"), OreType::Stratum);
  EXPECT_FALSE(parse_ore_type("lump"));
  EXPECT_EQ(parse_decoration_type("schematic"), DecorationType::Schematic);
  // Commas may come with or without a space after them. The cast gives the combined enum constants
  // the type that the parser result is compared with.
  EXPECT_EQ(parse_decoration_flags("place_center_x, force_placement,all_floors"),
            uint32_t(DECO_PLACE_CENTER_X | DECO_FORCE_PLACEMENT | DECO_ALL_FLOORS));
  EXPECT_EQ(parse_rotation("random"), Rotation::Random);
  EXPECT_EQ(parse_rotation("270"), Rotation::R270);
  // Only quarter turns and "random" are rotations; other angles give an empty result.
  EXPECT_FALSE(parse_rotation("45"));
}

}  // namespace
}  // namespace engine
