/*
 * Fills a chunk with nodes in stages that all work on one shared buffer, a box somewhat larger
 * than the chunk. The constructor turns node and biome names into ids and lookup tables once, so
 * that the stages compare numbers. generate() then shapes terrain, computes climate, lays biome
 * nodes, carves caves, and adds dungeons, ores, decorations and dust, before finish() copies out
 * the chunk and its maps. Each stage reads what earlier ones left in the members, so their order
 * matters and calls on one object must not overlap.
 */
#include "engine/mapgen/chunk_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/hash.h"
#include "engine/mapgen/mapgen.h"

namespace engine {
namespace {

using mapgen_detail::hash_combine;
using mapgen_detail::hash_pos;

// The largest margin the work box takes around a chunk; decorations reaching further are
// cut at chunk borders.
constexpr int MAX_MARGIN = 32;

// Caves: two tunnel noises whose joint zero lines are tunnels, a cavern noise for large
// hollows deep down, and a 2D zone noise choosing where deep caves hold liquid.
const NoiseParams NP_CAVE1{0, 1, {48, 32, 48}, 0x2C01, 3, 0.5};
// Differs from NP_CAVE1 in its seed value alone, so the two noises vary at the same scale but
// independently, and their zero surfaces cross along winding lines.
const NoiseParams NP_CAVE2{0, 1, {48, 32, 48}, 0x2C02, 3, 0.5};
const NoiseParams NP_CAVERN{0, 1, {160, 80, 160}, 0x2C03, 3, 0.55};
const NoiseParams NP_CAVE_LIQUID{0, 1, {240, 240, 240}, 0x2C04, 2, 0.5};
constexpr float TUNNEL_THRESHOLD = 0.012f;   // n1^2 + n2^2 below this is tunnel
constexpr int32_t CAVERN_TOP = -96;
constexpr float CAVERN_THRESHOLD = 0.6f;
constexpr int CAVE_LIQUID_DEPTH = 64;        // cave liquid lies this far below the water level
constexpr float CAVE_LIQUID_ZONE = 0.3f;
constexpr int32_t POCKET = 48;
// A pocket's liquid is 3 to 12 nodes deep: the minimum plus a roll of 0 to 9.
constexpr int32_t POCKET_MIN_LEVEL = 3, POCKET_LEVELS = 10;
constexpr int32_t DEEP_LAVA_Y = -256;        // below: lava fills caves of biomes without liquid
constexpr int UNDERWATER_CAVE_ROOF = 8;      // caves keep this far below ground under water

// Stands for the depth in columns without a known top. It exceeds every clamped layer depth, so
// such nodes become stone.
constexpr int32_t INF_DEPTH = std::numeric_limits<int32_t>::max() / 2;

}  // namespace

// setup_ has to be declared before content_ and seed_, because both are initialised from it, and
// setup.content must point to a live registry for as long as the generator exists.
ChunkGenerator::ChunkGenerator(GeneratorSetup setup)
    : setup_(std::move(setup)), content_(*setup_.content), seed_(setup_.settings.seed) {
  // These three come before any biome is resolved, since resolve_biome falls back on them; river
  // water in turn falls back on c_water_.
  c_stone_ = resolve("mapgen_stone", CONTENT_UNKNOWN);
  c_water_ = resolve("mapgen_water_source", CONTENT_AIR);
  c_river_water_ = resolve("mapgen_river_water_source", c_water_);
  // Optional roles: their absence is not worth a warning.
  auto optional_role = [&](const char* name) {
    // CONTENT_IGNORE marks a role that is not registered; choose_dungeon_nodes tests for it before
    // using a role.
    ContentId id;
    if (content_.try_get_content_id(content_.resolve_alias(name), id)) return id;
    return CONTENT_IGNORE;
  };
  c_lava_ = optional_role("mapgen_lava_source");
  c_cobble_ = optional_role("mapgen_cobble");
  c_mossy_ = optional_role("mapgen_mossycobble");
  c_stair_ = optional_role("mapgen_stair_cobble");
  c_desert_stone_ = optional_role("mapgen_desert_stone");
  c_stair_desert_stone_ = optional_role("mapgen_stair_desert_stone");
  c_sandstone_ = optional_role("mapgen_sandstone");
  c_sandstonebrick_ = optional_role("mapgen_sandstonebrick");
  c_stair_sandstone_block_ = optional_role("mapgen_stair_sandstone_block");
  c_ice_ = optional_role("mapgen_ice");
  c_snowblock_ = optional_role("mapgen_snowblock");

  // Both tables are indexed by content id and sized once, for the ids registered by now. Ids below
  // CONTENT_FIRST_FREE keep 0, so caves do not carve them and dust does not take them for liquid.
  size_t n = size_t(content_.max_content_id()) + 1;
  ground_content_.assign(n, 0);
  is_liquid_.assign(n, 0);
  for (size_t id = CONTENT_FIRST_FREE; id < n; ++id) {
    const NodeDef& def = content_.node_def(ContentId(id));
    ground_content_[id] = def.is_ground_content && def.liquidtype == "none";
    is_liquid_[id] = def.liquidtype != "none";
  }

  // biomes_ keeps the order of setup_.biomes, and BiomeChooser numbers its entries by position
  // too, so one BiomeId fits both.
  for (const BiomeDef& b : setup_.biomes) biomes_.push_back(resolve_biome(b));
  if (setup_.biomes.empty()) {
    // No biomes: a grass surface of the map-generator roles, stone where they are missing.
    BiomeDef d;
    d.node_top = "mapgen_dirt_with_grass";
    d.depth_top = 1;
    d.node_filler = "mapgen_dirt";
    d.depth_filler = 3;
    d.node_riverbed = "mapgen_sand";
    default_biome_ = resolve_biome(d);
  } else {
    // An empty definition resolves to plain stone for top, filler and riverbed, with the general
    // water nodes.
    default_biome_ = resolve_biome(BiomeDef{});
    chooser_ = std::make_unique<BiomeChooser>(setup_.biomes, seed_);
  }
  // The deepest layer any biome can lay below the surface. A top of 1 and filler of 3 with a
  // riverbed of 2 gives 4; stage_terrain asks for surface tops at least that far beyond the work
  // box.
  for (const auto& b : biomes_)
    max_layer_depth_ = std::max({max_layer_depth_, b.depth_top + b.depth_filler, b.depth_riverbed});
  max_layer_depth_ = std::max({max_layer_depth_, default_biome_.depth_top + default_biome_.depth_filler,
                               default_biome_.depth_riverbed});

  if (!setup_.empty_world) {
    resolve_ores(setup_.ores);
    resolve_decorations(setup_.builtin_decorations, false);
    resolve_decorations(setup_.decorations, true);
  }
  // Has to follow the decorations, whose reach sets the margins; without decorations each margin
  // is 1.
  compute_margins();

  // The two tunnel noises need equal steps, because stage_caves reads both grids with the same
  // cell indices. The cavern steps are multiples of these, as one cavern cell is tested for a
  // whole tunnel cell.
  cave1_ = std::make_unique<CoarseNoise3D>(NP_CAVE1, noise_seed(seed_, NP_CAVE1.seed), 4, 2);
  cave2_ = std::make_unique<CoarseNoise3D>(NP_CAVE2, noise_seed(seed_, NP_CAVE2.seed), 4, 2);
  cavern_ = std::make_unique<CoarseNoise3D>(NP_CAVERN, noise_seed(seed_, NP_CAVERN.seed), 8, 4);
}

ChunkGenerator::~ChunkGenerator() = default;

// --- setup ----------------------------------------------------------------------------------

ContentId ChunkGenerator::resolve(const std::string& name, ContentId fallback) {
  // An empty name means "use the default" and gives no warning, while "air" and "ignore" bypass
  // the registry. A name that remains unknown also yields the fallback, but is logged once:
  // warned_ remembers it, so ten biomes naming the same missing node log one line.
  if (name.empty()) return fallback;
  if (name == "air") return CONTENT_AIR;
  if (name == "ignore") return CONTENT_IGNORE;
  ContentId id;
  if (content_.try_get_content_id(content_.resolve_alias(name), id)) return id;
  if (setup_.log && std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
    warned_.push_back(name);
    setup_.log->warning("mapgen: unknown node \"" + name + "\"");
  }
  return fallback;
}

ChunkGenerator::ResolvedBiome ChunkGenerator::resolve_biome(const BiomeDef& d) {
  ResolvedBiome b;
  // Order matters: top and filler fall back on the stone just resolved, and the riverbed falls
  // back on the top. For water_top and dust, CONTENT_IGNORE means there is none.
  b.stone = resolve(d.node_stone, c_stone_);
  b.top = resolve(d.node_top, b.stone);
  b.filler = resolve(d.node_filler, b.stone);
  b.water = resolve(d.node_water, c_water_);
  b.water_top = resolve(d.node_water_top, CONTENT_IGNORE);
  b.river_water = resolve(d.node_river_water, c_river_water_);
  b.riverbed = resolve(d.node_riverbed, b.top);
  b.dust = resolve(d.node_dust, CONTENT_IGNORE);
  // Negative depths become 0, and the caps keep top plus filler at 64 or less, which bounds
  // max_layer_depth_ and with it the work of stage_terrain.
  b.depth_top = std::clamp(d.depth_top, 0, 32);
  b.depth_filler = std::clamp(d.depth_filler, 0, 32);
  b.depth_water_top = std::clamp(d.depth_water_top, 0, 64);
  b.depth_riverbed = std::clamp(d.depth_riverbed, 0, 32);
  // Unknown names are dropped here, so stage_caves can index the list by a hash without meeting a
  // missing node. If nothing remains, the biome counts as having no cave liquid.
  for (const auto& n : d.node_cave_liquid) {
    ContentId id = resolve(n, CONTENT_IGNORE);
    if (id != CONTENT_IGNORE) b.cave_liquid.push_back(id);
  }
  // Comes last because it may read the resolved stone, top and filler.
  choose_dungeon_nodes(d, b);
  return b;
}

void ChunkGenerator::choose_dungeon_nodes(const BiomeDef& d, ResolvedBiome& b) {
  // The first test is needed because a missing role and a missing node are both CONTENT_IGNORE and
  // would otherwise compare equal.
  auto is = [](ContentId id, ContentId role) { return role != CONTENT_IGNORE && id == role; };
  auto icy = [&](ContentId id) { return is(id, c_ice_) || is(id, c_snowblock_); };
  ContentId wall = d.node_dungeon.empty() ? CONTENT_IGNORE : resolve(d.node_dungeon, CONTENT_IGNORE);
  if (wall != CONTENT_IGNORE) {
    // The biome's own nodes; what they are made of names the kind.
    b.dungeon = wall;
    b.dungeon_alt = resolve(d.node_dungeon_alt, CONTENT_IGNORE);
    b.dungeon_stair = resolve(d.node_dungeon_stair, CONTENT_IGNORE);
    if (is(wall, c_desert_stone_)) b.dungeon_type = DungeonType::Desert;
    else if (is(wall, c_sandstonebrick_) || is(wall, c_sandstone_)) b.dungeon_type = DungeonType::Sandstone;
    else if (icy(wall)) b.dungeon_type = DungeonType::Ice;
    else b.dungeon_type = DungeonType::Normal;
    return;
  }
  // None given (or none registered under that name): the kind follows the biome's stone.
  b.dungeon_alt = b.dungeon_stair = CONTENT_IGNORE;
  if (is(b.stone, c_desert_stone_)) {
    b.dungeon = c_desert_stone_;
    b.dungeon_stair = c_stair_desert_stone_;
    b.dungeon_type = DungeonType::Desert;
  } else if (is(b.stone, c_sandstone_)) {
    // The stone matched c_sandstone_, so that role is registered and can stand in for a missing
    // brick.
    b.dungeon = c_sandstonebrick_ != CONTENT_IGNORE ? c_sandstonebrick_ : c_sandstone_;
    b.dungeon_stair = c_stair_sandstone_block_;
    b.dungeon_type = DungeonType::Sandstone;
  } else if (icy(b.stone) || icy(b.top) || icy(b.filler)) {
    // Ice walls patched with snow blocks; no stair role exists for them, steps are walls.
    b.dungeon = c_ice_ != CONTENT_IGNORE ? c_ice_ : c_snowblock_;
    // The icy match proves that at least one of the two roles exists, so the wall is real. With
    // snow blocks alone they become the wall, and there is no second node to patch it with.
    b.dungeon_alt = c_ice_ != CONTENT_IGNORE ? c_snowblock_ : CONTENT_IGNORE;
    b.dungeon_type = DungeonType::Ice;
  } else if (c_cobble_ != CONTENT_IGNORE) {
    b.dungeon = c_cobble_;
    // Either of these may be CONTENT_IGNORE, which leaves the dungeon without patches or with wall
    // nodes as steps.
    b.dungeon_alt = c_mossy_;
    b.dungeon_stair = c_stair_;
    b.dungeon_type = DungeonType::Normal;
  } else {
    b.dungeon = b.stone;
    b.dungeon_type = DungeonType::Normal;
  }
}

std::vector<uint8_t> ChunkGenerator::id_table(const std::vector<std::string>& names) {
  // One byte per content id makes the later membership test a single lookup. Unknown names set
  // nothing, so a list of nothing but unknown names gives an all-zero table.
  std::vector<uint8_t> t(size_t(content_.max_content_id()) + 1, 0);
  for (const auto& n : names) {
    // rfind with position 0 can match at the start alone, so this is a prefix test; a group marks
    // all the ids the registry returns for it.
    if (n.rfind("group:", 0) == 0) {
      for (ContentId id : content_.content_ids_of({n}))
        if (id < t.size()) t[id] = 1;
      continue;
    }
    ContentId id = resolve(n, CONTENT_IGNORE);
    if (id != CONTENT_IGNORE && id < t.size()) t[id] = 1;
  }
  return t;
}

std::vector<uint8_t> ChunkGenerator::biome_table(const std::vector<std::string>& names) {
  // An empty list gives an empty table, which stays distinct from the all-zero table of a list
  // whose names match no biome.
  if (names.empty()) return {};
  std::vector<uint8_t> t(setup_.biomes.size() + 1, 0);
  for (const auto& n : names) {
    bool found = false;
    for (size_t i = 0; i < setup_.biomes.size(); ++i)
      if (setup_.biomes[i].name == n) {
        // The search goes on after a match, so biomes that share a name are all marked.
        t[i] = 1;
        found = true;
      }
    if (!found && setup_.log && setup_.report_biomes)
      setup_.log->verbose("mapgen: no biome \"" + n + "\"");
  }
  return t;
}

void ChunkGenerator::resolve_ores(const std::vector<OreDef>& ores) {
  uint64_t index = 0;
  for (const OreDef& d : ores) {
    ResolvedOre r;
    r.def = d;
    r.ore = resolve(d.ore, CONTENT_IGNORE);
    r.wherein = id_table(d.wherein);
    r.biomes = biome_table(d.biomes);
    // The index advances even for an ore that is dropped below, so a missing node does not shift
    // the salts of the ores after it. Inserting an ore into the list does change the later ones.
    r.salt = hash_combine(seed_ ^ 0x0E5E, index++);
    if (d.noise_params) {
      r.seed = noise_seed(seed_, d.noise_params->seed);
      // Without a second vein noise of its own, the ore reuses the first one's seed with an
      // offset, so that the two noises are not identical.
      r.seed2 = noise_seed(seed_, d.np_vein_2 ? d.np_vein_2->seed : d.noise_params->seed + 0x5F37);
    }
    if (d.np_puff_top) r.seed_top = noise_seed(seed_, d.np_puff_top->seed);
    if (d.np_puff_bottom) r.seed_bottom = noise_seed(seed_, d.np_puff_bottom->seed);
    if (d.np_stratum_thickness) r.seed_thickness = noise_seed(seed_, d.np_stratum_thickness->seed);
    if (r.ore == CONTENT_IGNORE) continue;
    ores_.push_back(std::move(r));
  }
}

void ChunkGenerator::resolve_decorations(const std::vector<DecorationDef>& defs, bool registered) {
  for (size_t i = 0; i < defs.size(); ++i) {
    const DecorationDef& d = defs[i];
    ResolvedDecoration r;
    r.def = d;
    // Clamped in the copy, so later code that reads r.def gets a side of 1 to 80.
    r.def.sidelen = std::clamp(d.sidelen, 1, 80);
    // The id is the position in `defs`, counted before entries are dropped, so it still matches
    // the caller's numbering. Builtin and registered lists both count from 0, which is why builtin
    // ones are kept out of notifications.
    r.id = DecorationId(i);
    r.notify = registered && setup_.notify_decorations.count(r.id);
    r.place_on = id_table(d.place_on);
    r.spawn_by = id_table(d.spawn_by);
    r.biomes = biome_table(d.biomes);
    // Positions are salted by the decoration's name (and its rank among equal names), so
    // that adding a decoration does not move the others.
    uint64_t h = registered ? 0xDEC0 : 0xB1D7;
    // The start value differs between builtin and registered decorations, so equal names in the
    // two lists still get different positions.
    for (unsigned char c : d.name) h = hash_combine(h, c);
    size_t same = 0;
    // For the names a, b, a the ranks are 0, 0 and 1. Unnamed decorations use their list position
    // plus 0x10000 instead, so they do move when the list changes.
    for (size_t j = 0; j < i; ++j)
      if (defs[j].name == d.name) ++same;
    r.salt = hash_combine(hash_combine(seed_, h), d.name.empty() ? i + 0x10000 : same);
    if (d.noise_params) r.noise_seed = noise_seed(seed_, d.noise_params->seed);
    if (d.deco_type == DecorationType::Simple) {
      for (const auto& n : d.decoration) {
        ContentId id = resolve(n, CONTENT_IGNORE);
        if (id != CONTENT_IGNORE) r.nodes.push_back(id);
      }
      // A decoration whose nodes are all unknown is dropped here, so a kept simple decoration has
      // at least one node to choose from.
      if (r.nodes.empty()) continue;
    } else {
      if (!d.schematic || d.schematic->empty()) continue;
      r.schematic = PreparedSchematic(d.schematic, d.replacements, content_, setup_.log);
    }
    decorations_.push_back(std::move(r));
  }
}

void ChunkGenerator::compute_margins() {
  int h = 0, up = 0, down = 0;
  for (const auto& r : decorations_) {
    const DecorationDef& d = r.def;
    bool ceil = d.flags & DECO_ALL_CEILINGS;
    int reach_up = 0, reach_down = 0, reach_h = 0;
    if (d.deco_type == DecorationType::Simple) {
      int hmax = std::max(d.height, d.height_max);
      // Nodes start one above the supporting node. Height 4 at offset 0 reaches 4 up and 0 down;
      // offset -3 starts 2 below the support, so it reaches 2 down.
      reach_up = std::max(0, d.place_offset_y + hmax);
      reach_down = std::max(0, -(1 + d.place_offset_y));
    } else {
      Pos s = d.schematic->size();
      // The longer side bounds the reach in both x and z. A centred schematic of side 7 reaches at
      // most 4, an uncentred one 7.
      int l = std::max(s.x, s.z);
      reach_h = (d.flags & (DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Z)) ? l / 2 + 1 : l;
      // Offset 0 with a centred height of 9 puts the bottom at -4, so the schematic reaches 4 up
      // and 4 down.
      int bottom = d.place_offset_y - ((d.flags & DECO_PLACE_CENTER_Y) ? s.y / 2 : 0);
      reach_up = std::max(0, bottom + s.y - 1);
      reach_down = std::max(0, -bottom);
    }
    // Ceiling decorations hang the other way, so up and down change places; one that uses both
    // floors and ceilings takes the larger reach in each direction.
    if (ceil) std::swap(reach_up, reach_down);
    if ((d.flags & DECO_ALL_CEILINGS) && (d.flags & DECO_ALL_FLOORS)) {
      reach_up = reach_down = std::max(reach_up, reach_down);
    }
    h = std::max(h, reach_h);
    up = std::max(up, reach_up);
    down = std::max(down, reach_down);
  }
  // One more node so that every placement able to reach the chunk reads its neighbours
  // inside the work box.
  margin_h_ = std::min(h + 1, MAX_MARGIN);
  // The directions cross over: a decoration that reaches up enters the chunk from below, so upward
  // reach widens the margin below and downward reach the one above. Reaching 10 up needs 11 nodes
  // below.
  margin_below_ = std::min(up + 1, MAX_MARGIN);
  margin_above_ = std::min(down + 1, MAX_MARGIN);
  if (setup_.log && (h + 1 > MAX_MARGIN || up + 1 > MAX_MARGIN || down + 1 > MAX_MARGIN))
    setup_.log->info("mapgen: decorations larger than the chunk margin are cut at chunk borders");
}

// --- generation ----------------------------------------------------------------------------

void ChunkGenerator::generate(const Box& chunk, VoxelBuffer& out, GenerationResult& result) {
  chunk_ = chunk;
  // Clears whatever an earlier call left, so the caller may reuse the same result object.
  result = GenerationResult{};
  result.chunk = chunk;
  result.needs_lighting = setup_.settings.has_flag(MG_LIGHT);
  work_ = Box{{chunk.min.x - margin_h_, chunk.min.y - margin_below_, chunk.min.z - margin_h_},
              {chunk.max.x + margin_h_, chunk.max.y + margin_above_, chunk.max.z + margin_h_}};
  work_ext_ = work_.extent();
  // Starting from air lets later stages write just the nodes that are not air.
  buf_.reset(VoxelArea(work_), CONTENT_AIR);

  // Both stages run even for an empty world, because finish() reads the columns, heat and
  // humidity. Climate comes second, as it needs the terrain heights.
  stage_terrain();
  stage_climate();
  if (!setup_.empty_world) {
    stage_biome_nodes();
    // Caves follow the biome nodes because they decide by the node already in place whether it may
    // be carved. Dust comes last, so that it settles on what the other stages left.
    if (setup_.settings.has_flag(MG_CAVES)) stage_caves();
    if (setup_.settings.has_flag(MG_DUNGEONS)) stage_dungeons(result.gennotify);
    stage_ores();
    if (setup_.settings.has_flag(MG_DECORATIONS)) stage_decorations(result.gennotify);
    stage_dust();
  }
  finish(out, result);
}

void ChunkGenerator::stage_terrain() {
  // Tops are wanted exactly up to where the surface layers and the cave roof under water
  // reach into the work box.
  setup_.terrain->shape(work_, std::max(max_layer_depth_, UNDERWATER_CAVE_ROOF), cols_, solid_);
  // solid_ and buf_.data share one order, x fastest, then y, then z, so one index serves both.
  // solid_ keeps the uncarved terrain for stage_biome_nodes.
  size_t n = solid_.size();
  for (size_t i = 0; i < n; ++i)
    if (solid_[i]) buf_.data[i] = c_stone_;
}

void ChunkGenerator::stage_climate() {
  int sx = work_ext_.x, sz = work_ext_.z;
  const ClimateParams& cp = setup_.climate;
  // The maps are kept between calls and rebuilt when the horizontal size changes; seed and
  // parameters come from the setup, so size is the one thing compared.
  if (!heat_map_ || heat_map_->size_x() != sx || heat_map_->size_y() != sz) {
    heat_map_ = std::make_unique<NoiseMap2D>(cp.heat, noise_seed(seed_, cp.heat.seed), sx, sz);
    heat_blend_map_ = std::make_unique<NoiseMap2D>(cp.heat_blend,
                                                   noise_seed(seed_, cp.heat_blend.seed), sx, sz);
    hum_map_ = std::make_unique<NoiseMap2D>(cp.humidity, noise_seed(seed_, cp.humidity.seed), sx, sz);
    hum_blend_map_ = std::make_unique<NoiseMap2D>(
        cp.humidity_blend, noise_seed(seed_, cp.humidity_blend.seed), sx, sz);
  }
  const auto& h = heat_map_->fill(work_.min.x, work_.min.z);
  const auto& hb = heat_blend_map_->fill(work_.min.x, work_.min.z);
  const auto& u = hum_map_->fill(work_.min.x, work_.min.z);
  const auto& ub = hum_blend_map_->fill(work_.min.x, work_.min.z);
  size_t n = size_t(sx) * sz;
  heat_.resize(n);
  humidity_.resize(n);
  int wl = setup_.settings.water_level;
  for (size_t c = 0; c < n; ++c) {
    // Ground at 60 over water level 1 is 59 above, which at 0.2 per node lowers the heat by 11.8.
    // Ground below the water level is not warmed.
    int32_t above = std::max(0, cols_[c].height - wl);
    heat_[c] = h[c] + hb[c] - float(cp.heat_per_node * above);
    humidity_[c] = u[c] + ub[c];
  }
  cache_lo_.assign(n, 1);
  cache_hi_.assign(n, 0);  // empty ranges: nothing cached yet
  cache_biome_.assign(n, BIOME_NONE);
  surface_biome_.assign(n, BIOME_NONE);
}

BiomeId ChunkGenerator::choose_biome(size_t c, int32_t x, int32_t y, int32_t z) {
  // Stores the answer with the height range in which it holds, so a walk down the column can reuse
  // it. Heat and humidity are fixed per column, which makes that valid. chooser_ is set just when
  // biomes exist, so callers must not come here without any.
  Pos p{x, y, z};
  BiomeId b = chooser_->choose(heat_[c], humidity_[c], p);
  chooser_->stable_range(p, cache_lo_[c], cache_hi_[c]);
  cache_biome_[c] = b;
  return b;
}

bool ChunkGenerator::surface_of(int32_t x, int32_t z, int32_t& y) const {
  const TerrainColumn& col = cols_[column_index(x, z)];
  // False means the top is unknown or outside the work box; in the second case y has been written
  // all the same.
  if (col.top_state != TerrainColumn::Top::Known) return false;
  y = col.top;
  return y >= work_.min.y && y <= work_.max.y;
}

void ChunkGenerator::stage_biome_nodes() {
  int wl = setup_.settings.water_level;
  int64_t ys = work_ext_.x, zs = int64_t(work_ext_.x) * work_ext_.y;
  for (int32_t z = work_.min.z; z <= work_.max.z; ++z) {
    for (int32_t x = work_.min.x; x <= work_.max.x; ++x) {
      size_t c = column_index(x, z);
      const TerrainColumn& col = cols_[c];
      bool known = col.top_state == TerrainColumn::Top::Known;
      // The biome at the surface decides the top, filler and riverbed of the whole column, while
      // deeper stone takes the biome at its own height. stage_dust reuses the stored choice.
      BiomeId sb = known ? biome_at(x, col.top, z) : BIOME_NONE;
      surface_biome_[c] = sb;
      const ResolvedBiome& s = biome_nodes(sb);
      size_t i = size_t((z - work_.min.z) * zs + (work_.max.y - work_.min.y) * ys + (x - work_.min.x));
      // i moves down with y by one row of x. After the lowest node it may wrap below zero, which
      // is defined for an unsigned value that is not read again.
      for (int32_t y = work_.max.y; y >= work_.min.y; --y, i -= size_t(ys)) {
        if (solid_[i]) {
          int32_t d = known ? col.top - y : INF_DEPTH;
          ContentId id;
          // With top 1 and filler 3, depth 0 is top, 1 to 3 filler, and 4 onward stone. In a river
          // column with riverbed 2, depths 0 and 1 are riverbed and 2 and 3 filler.
          if (col.river && d < s.depth_riverbed) id = s.riverbed;
          else if (d < s.depth_top) id = s.top;
          else if (d < s.depth_top + s.depth_filler) id = s.filler;
          else id = biome_nodes(biome_at(x, y, z)).stone;
          buf_.data[i] = id;
        } else if (y <= wl) {
          const ResolvedBiome& b = biome_nodes(biome_at(x, y, z));
          ContentId id;
          // River columns take river water throughout. Elsewhere, water level 1 with a top depth
          // of 2 puts the top node at heights 1 and 0.
          if (col.river) id = b.river_water;
          else if (b.water_top != CONTENT_IGNORE && y > wl - b.depth_water_top) id = b.water_top;
          else id = b.water;
          buf_.data[i] = id;
        }
      }
    }
  }
}

void ChunkGenerator::stage_caves() {
  // Finds the highest ground in the work box, so that no noise is computed for open air above it.
  // A column whose ground rises past the box needs the full height.
  int32_t y_hi = std::numeric_limits<int32_t>::min();
  for (const auto& col : cols_) {
    if (col.top_state == TerrainColumn::Top::Known) y_hi = std::max(y_hi, col.top);
    else if (col.top_state == TerrainColumn::Top::Above) y_hi = work_.max.y;
  }
  y_hi = std::min(y_hi, work_.max.y);
  if (y_hi < work_.min.y) return;
  const Box box{work_.min, {work_.max.x, y_hi, work_.max.z}};
  const CoarseNoise3D::Grid g1 = cave1_->grid(box);
  // The second grid is kept by its own noise object; both stay valid through this stage.
  const CoarseNoise3D::Grid g2 = cave2_->grid(box);
  const bool caverns = box.min.y <= CAVERN_TOP;
  // Limits the cavern noise to heights where caverns can occur. When the box starts above
  // CAVERN_TOP, this range is empty and g3 is not used.
  const Box cbox{box.min, {box.max.x, std::min(box.max.y, CAVERN_TOP), box.max.z}};
  CoarseNoise3D::Grid g3;
  if (caverns) g3 = cavern_->grid(cbox);
  NoiseMap2D zone(NP_CAVE_LIQUID, noise_seed(seed_, NP_CAVE_LIQUID.seed), work_ext_.x, work_ext_.z);
  const auto& zv = zone.fill(work_.min.x, work_.min.z);
  const int wl = setup_.settings.water_level;
  const int32_t liquid_level = wl - CAVE_LIQUID_DEPTH;
  // About 0.11. The squares can sum to less than the threshold only if each noise is within this
  // distance of zero, which is what the cell test below relies on.
  const float reach = std::sqrt(TUNNEL_THRESHOLD);

  // The highest node each column may lose to a cave.
  std::vector<int32_t> roof(cols_.size());
  for (size_t c = 0; c < cols_.size(); ++c) {
    const TerrainColumn& col = cols_[c];
    // The lowest integer leaves such a column no height to carve. Under water the top 8 nodes
    // stay: ground at -5 with water level 1 may be carved from -13 down, so the cave does not open
    // into the water.
    if (col.top_state == TerrainColumn::Top::Below) roof[c] = std::numeric_limits<int32_t>::min();
    else if (col.top_state == TerrainColumn::Top::Above) roof[c] = box.max.y;
    else roof[c] = std::min(col.top <= wl ? col.top - UNDERWATER_CAVE_ROOF : col.top, box.max.y);
  }

  // Walk the coarse cells. The interpolated noise lies between its cell's corner values, so
  // a cell whose corners all keep one noise away from zero holds no tunnel, and one whose
  // cavern corners all stay below the threshold holds no cavern.
  auto corner_range = [](const float c[8], float& lo, float& hi) {
    lo = hi = c[0];
    for (int d = 1; d < 8; ++d) {
      lo = std::min(lo, c[d]);
      hi = std::max(hi, c[d]);
    }
  };
  float c1[8], c2[8], c3[8];
  for (int k = 0; k + 1 < g1.nz; ++k) {
    // A cell ends one node before the next corner, so neighbouring cells do not share nodes; both
    // ends are then clipped to the box.
    int32_t z0 = std::max(box.min.z, g1.origin.z + k * g1.step_xz);
    int32_t z1 = std::min(box.max.z, g1.origin.z + (k + 1) * g1.step_xz - 1);
    for (int j = 0; j + 1 < g1.ny; ++j) {
      int32_t y0 = std::max(box.min.y, g1.origin.y + j * g1.step_y);
      int32_t y1 = std::min(box.max.y, g1.origin.y + (j + 1) * g1.step_y - 1);
      for (int i = 0; i + 1 < g1.nx; ++i) {
        int32_t x0 = std::max(box.min.x, g1.origin.x + i * g1.step_xz);
        int32_t x1 = std::min(box.max.x, g1.origin.x + (i + 1) * g1.step_xz - 1);
        if (x0 > x1 || y0 > y1 || z0 > z1) continue;
        float lo1, hi1, lo2, hi2;
        g1.corners(i, j, k, c1);
        g2.corners(i, j, k, c2);
        corner_range(c1, lo1, hi1);
        corner_range(c2, lo2, hi2);
        // Each noise must come within `reach` of zero somewhere in the cell. Corners from 0.2 to
        // 0.5 rule a tunnel out, whatever the other noise does.
        bool tunnel = lo1 < reach && hi1 > -reach && lo2 < reach && hi2 > -reach;
        bool cavern = false;
        if (caverns && y0 <= CAVERN_TOP) {
          // x0, y0 and z0 are not below the grid's origin, so the integer division rounds down to
          // the cell that holds them.
          int ci = (x0 - g3.origin.x) / g3.step_xz, cj = (y0 - g3.origin.y) / g3.step_y,
              ck = (z0 - g3.origin.z) / g3.step_xz;
          float lo3, hi3;
          g3.corners(ci, cj, ck, c3);
          corner_range(c3, lo3, hi3);
          cavern = hi3 > CAVERN_THRESHOLD;
        }
        if (!tunnel && !cavern) continue;
        // The unclipped cell origin: fractions measured from x0, y0 or z0 would shift the noise
        // wherever the box cuts a cell.
        const int32_t cx = g1.origin.x + i * g1.step_xz, cy = g1.origin.y + j * g1.step_y,
                      cz = g1.origin.z + k * g1.step_xz;
        for (int32_t z = z0; z <= z1; ++z)
          for (int32_t x = x0; x <= x1; ++x) {
            size_t c = column_index(x, z);
            int32_t top = std::min(y1, roof[c]);
            float tx = CoarseNoise3D::fraction(x - cx, g1.step_xz);
            float tz = CoarseNoise3D::fraction(z - cz, g1.step_xz);
            for (int32_t y = y0; y <= top; ++y) {
              size_t vi = buf_.area.index(x, y, z);
              // Skips air, liquids and nodes not marked as ground content, so caves neither drain
              // water nor carve those nodes.
              if (!ground_content_[buf_.data[vi]]) continue;
              bool cave = false;
              if (tunnel) {
                float ty = CoarseNoise3D::fraction(y - cy, g1.step_y);
                float a = CoarseNoise3D::trilerp(c1, tx, ty, tz);
                float b = CoarseNoise3D::trilerp(c2, tx, ty, tz);
                cave = a * a + b * b < TUNNEL_THRESHOLD;
              }
              if (!cave && cavern && y <= CAVERN_TOP) {
                // Caverns fade in below their top.
                float thr = CAVERN_THRESHOLD + std::max(0.0f, float(y - (CAVERN_TOP - 64))) / 64.0f * 0.4f;
                // The threshold is 1.0 at -96, 0.8 at -128 and 0.6 from -160 down. As it does not
                // drop below 0.6, the corner test against CAVERN_THRESHOLD misses no cavern.
                cave = g3.interpolate(x, y, z) > thr;
              }
              if (!cave) continue;
              ContentId fill = CONTENT_AIR;
              if (zv[c] > CAVE_LIQUID_ZONE && y <= liquid_level) {
                // Pockets of POCKET nodes a side each hold one liquid up to a level of
                // their own: pools at the bottom of deep caves, not flooded depths.
                int32_t band = floor_div(y, POCKET);
                // floor_div rounds down for negative heights too: -140 lies in band -3, which
                // starts at -144, so its offset is 4 and it holds liquid when the roll is 2 or
                // more. All nodes of a pocket share h, and so one level.
                uint64_t h = hash_pos(seed_ ^ 0xCA7E, floor_div(x, POCKET), band, floor_div(z, POCKET));
                if (y - band * POCKET < POCKET_MIN_LEVEL + int32_t((h >> 32) % POCKET_LEVELS)) {
                  const ResolvedBiome& bn = biome_nodes(biome_at(x, y, z));
                  // A biome without cave liquid gets lava from DEEP_LAVA_Y down if that role
                  // exists, and otherwise the cave stays air.
                  if (!bn.cave_liquid.empty()) fill = bn.cave_liquid[h % bn.cave_liquid.size()];
                  else if (y <= DEEP_LAVA_Y && c_lava_ != CONTENT_IGNORE) fill = c_lava_;
                }
              }
              buf_.data[vi] = fill;
            }
          }
      }
    }
  }
}

void ChunkGenerator::stage_ores() {
  for (const auto& ore : ores_) place_ore(ore);
}

void ChunkGenerator::stage_dust() {
  for (int32_t z = work_.min.z; z <= work_.max.z; ++z) {
    for (int32_t x = work_.min.x; x <= work_.max.x; ++x) {
      size_t c = column_index(x, z);
      const TerrainColumn& col = cols_[c];
      if (col.top_state != TerrainColumn::Top::Known) continue;
      int32_t y = col.top + 1;
      // The node below is read too, so y must be at least one above the bottom of the box.
      if (y < work_.min.y + 1 || y > work_.max.y) continue;
      const ResolvedBiome& b = biome_nodes(surface_biome_[c]);
      if (b.dust == CONTENT_IGNORE) continue;
      size_t i = buf_.area.index(x, y, z);
      ContentId below = buf_.data[i - size_t(buf_.area.ystride())];
      // Dust needs air to lie in and something other than air or liquid beneath. A surface carved
      // by a cave, covered by water or occupied by a decoration therefore gets none.
      if (buf_.data[i] != CONTENT_AIR || below == CONTENT_AIR || is_liquid_[below]) continue;
      buf_.data[i] = b.dust;
    }
  }
}

void ChunkGenerator::finish(VoxelBuffer& out, GenerationResult& result) {
  out.reset(VoxelArea(chunk_), CONTENT_AIR);
  Pos ce = chunk_.extent();
  int limit = setup_.settings.mapgen_limit;
  // The limit itself is still inside: with 100, coordinates -100 and 100 are kept and 101 is
  // cleared.
  auto outside = [&](int32_t v) { return v < -limit || v > limit; };
  for (int32_t z = chunk_.min.z; z <= chunk_.max.z; ++z) {
    for (int32_t y = chunk_.min.y; y <= chunk_.max.y; ++y) {
      size_t src = buf_.area.index(chunk_.min.x, y, z);
      size_t dst = out.area.index(chunk_.min.x, y, z);
      // Nodes along x are contiguous in both buffers, so a whole row is copied at once. Rows
      // outside the limit in y or z are then overwritten with air, and other rows are checked node
      // by node.
      std::memcpy(&out.data[dst], &buf_.data[src], size_t(ce.x) * sizeof(ContentId));
      std::memcpy(&out.param2[dst], &buf_.param2[src], size_t(ce.x));
      if (outside(y) || outside(z)) {
        std::fill_n(out.data.begin() + ptrdiff_t(dst), ce.x, CONTENT_AIR);
        std::fill_n(out.param2.begin() + ptrdiff_t(dst), ce.x, uint8_t(0));
        continue;
      }
      for (int32_t x = chunk_.min.x; x <= chunk_.max.x; ++x)
        if (outside(x)) {
          out.data[dst + size_t(x - chunk_.min.x)] = CONTENT_AIR;
          out.param2[dst + size_t(x - chunk_.min.x)] = 0;
        }
    }
  }
  size_t n = size_t(ce.x) * ce.z;
  result.heightmap.resize(n);
  result.biomemap.resize(n);
  result.heatmap.resize(n);
  result.humiditymap.resize(n);
  for (int32_t z = chunk_.min.z; z <= chunk_.max.z; ++z) {
    for (int32_t x = chunk_.min.x; x <= chunk_.max.x; ++x) {
      // Two index spaces meet here: c counts columns of the wider work box, r those of the chunk.
      size_t c = column_index(x, z), r = result.column(x, z);
      const TerrainColumn& col = cols_[c];
      int32_t h;
      // One below the chunk means no ground in it. For a chunk from 0 to 79, a top at -5 gives -1
      // and ground rising past the work box gives 79.
      if (col.top_state == TerrainColumn::Top::Below || setup_.empty_world) h = chunk_.min.y - 1;
      else h = std::clamp(col.top, chunk_.min.y - 1, chunk_.max.y);
      if (col.top_state == TerrainColumn::Top::Above) h = chunk_.max.y;
      result.heightmap[r] = h;
      // Asked at the reported height rather than taken from surface_biome_, so it fits the clamped
      // value. One below the chunk is still inside the work box, whose lower margin is at least 1.
      result.biomemap[r] = setup_.report_biomes ? biome_at(x, h, z) : BIOME_NONE;
      result.heatmap[r] = heat_[c];
      result.humiditymap[r] = humidity_[c];
    }
  }
}

}  // namespace engine
