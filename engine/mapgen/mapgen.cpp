/*
 * Keeps the registered biomes, ores and decorations, answers questions about climate and spawn
 * height without generating chunks, and drives the chunk generator. The ids handed out are indexes
 * into the registration lists. prepare() copies those lists and the settings into a generator,
 * which generate() then uses; it must have run once before the first chunk. A change of
 * notification requests drops the generator, and the next generate() rebuilds it from the
 * remembered content registry. Biome queries use a separate chooser, built on demand and dropped
 * when the biome list changes.
 */
#include "engine/mapgen/mapgen.h"

#include <algorithm>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/chunk_generator.h"
#include "engine/mapgen/hash.h"
#include "engine/mapgen/v6.h"
#include "engine/world/voxel_area.h"

namespace engine {
namespace {

enum class Kind { Biomes, V6, Flat, Singlenode };

// An unknown name is not an error: it falls through to the biome generator.
Kind kind_of(const std::string& name) {
  if (name == "v6") return Kind::V6;
  if (name == "flat") return Kind::Flat;
  if (name == "singlenode") return Kind::Singlenode;
  return Kind::Biomes;
}

std::unique_ptr<TerrainModel> make_terrain(const MapgenSettings& s) {
  switch (kind_of(s.mg_name)) {
    case Kind::V6: return make_noise_terrain(v6_terrain_params(), s.seed, s.water_level);
    case Kind::Flat: return make_flat_terrain(s.flat_ground_level);
    case Kind::Singlenode: return make_empty_terrain();
    case Kind::Biomes: break;
  }
  // Reached by the Biomes kind, which shares the noise terrain with v6 but takes the default
  // parameters.
  return make_noise_terrain(NoiseTerrainParams{}, s.seed, s.water_level);
}

}  // namespace

const std::vector<Pos>& GenNotifications::get(std::string_view name) const {
  static const std::vector<Pos> none;  // immutable: an empty answer shared by all
  if (name == "dungeon") return dungeon;
  if (name == "temple") return temple;
  constexpr std::string_view prefix = "decoration#";
  if (name.substr(0, prefix.size()) == prefix) {
    std::string_view num = name.substr(prefix.size());
    DecorationId id = 0;
    if (num.empty()) return none;
    // Reads plain decimal digits, so a sign or a space gives the empty answer: for "decoration#12"
    // the id goes 1, then 1 * 10 + 2 = 12.
    for (char c : num) {
      if (c < '0' || c > '9') return none;
      id = id * 10 + DecorationId(c - '0');
    }
    auto it = decoration.find(id);
    if (it != decoration.end()) return it->second;
  }
  return none;
}

Mapgen::Mapgen(Log& log, MapgenSettings settings)
    : log_(log), settings_(std::move(settings)), terrain_(make_terrain(settings_)) {
  // terrain_ was built from the settings_ member, as the argument has been moved from by then;
  // settings_ must therefore stay declared before terrain_.
  if (kind_of(settings_.mg_name) == Kind::V6) climate_ = v6_climate_params();
}

Mapgen::~Mapgen() = default;

// --- registrations ----------------------------------------------------------------------------

BiomeId Mapgen::register_biome(BiomeDef def) {
  if (def.name.empty()) throw MapgenError("biome registration without a name");
  for (const auto& b : biomes_)
    if (b.name == def.name) throw MapgenError("biome \"" + def.name + "\" registered twice");
  // BIOME_NONE stands for "no biome", so an index must never reach it.
  if (biomes_.size() >= BIOME_NONE) throw MapgenError("too many biomes");
  biomes_.push_back(std::move(def));
  // The chooser was built from the old list; the next biome query builds a new one.
  chooser_.reset();
  return BiomeId(biomes_.size() - 1);
}

void Mapgen::clear_registered_biomes() {
  // Ids start again from 0 after this, so ids handed out earlier no longer name the same biomes.
  biomes_.clear();
  chooser_.reset();
}

size_t Mapgen::register_ore(OreDef def) {
  if (def.ore.empty()) throw MapgenError("ore registration without an ore node");
  if (def.wherein.empty()) throw MapgenError("ore \"" + def.ore + "\" without host nodes");
  ores_.push_back(std::move(def));
  return ores_.size() - 1;
}

void Mapgen::clear_registered_ores() { ores_.clear(); }

DecorationId Mapgen::register_decoration(DecorationDef def) {
  std::string label = def.name.empty() ? "(unnamed)" : def.name;
  if (def.place_on.empty()) throw MapgenError("decoration " + label + " without place_on");
  if (def.deco_type == DecorationType::Simple) {
    if (def.decoration.empty()) throw MapgenError("decoration " + label + " places no node");
  } else if (!def.schematic) {
    if (def.schematic_file.empty()) throw MapgenError("decoration " + label + " without schematic");
    std::string error;
    // Read at registration, so that a bad file is reported here and not in the middle of
    // generating. A schematic already supplied skips the file.
    auto s = Schematic::read_file(def.schematic_file, &error);
    if (!s) throw MapgenError("decoration " + label + ": " + error);
    def.schematic = std::make_shared<const Schematic>(std::move(*s));
  }
  decorations_.push_back(std::move(def));
  return DecorationId(decorations_.size() - 1);
}

void Mapgen::clear_registered_decorations() { decorations_.clear(); }

std::optional<DecorationId> Mapgen::get_decoration_id(std::string_view name) const {
  // Decorations may be unnamed, and an empty name would otherwise match the first of those. Names
  // may also repeat; the first registered wins.
  if (name.empty()) return std::nullopt;
  for (size_t i = 0; i < decorations_.size(); ++i)
    if (decorations_[i].name == name) return DecorationId(i);
  return std::nullopt;
}

void Mapgen::set_gen_notify(uint32_t flags, const std::vector<DecorationId>& decorations) {
  // Requests add up over calls: neither flags nor decorations are taken back here.
  notify_flags_ |= flags;
  notify_decorations_.insert(decorations.begin(), decorations.end());
  generator_.reset();  // rebuilt with the new requests at the next generate()
}

// --- queries ----------------------------------------------------------------------------------

bool Mapgen::uses_biomes() const {
  // v6 is left out because it brings its own biomes and takes no notice of the registered ones.
  return kind_of(settings_.mg_name) != Kind::V6 && settings_.has_flag(MG_BIOMES) &&
         !biomes_.empty();
}

const BiomeChooser& Mapgen::chooser() const {
  // Built at the first query, so registering many biomes in a row costs no rebuilds. The reference
  // lasts until the biome list next changes.
  if (!chooser_) chooser_ = std::make_unique<BiomeChooser>(biomes_, settings_.seed);
  return *chooser_;
}

std::optional<BiomeId> Mapgen::get_biome_id(std::string_view name) const {
  for (size_t i = 0; i < biomes_.size(); ++i)
    if (biomes_[i].name == name) return BiomeId(i);
  return std::nullopt;
}

std::optional<std::string> Mapgen::get_biome_name(BiomeId id) const {
  if (id >= biomes_.size()) return std::nullopt;
  return biomes_[id].name;
}

BiomeData Mapgen::climate_at(Pos pos) const {
  auto n = [&](const NoiseParams& np) {
    return noise_2d(np, noise_seed(settings_.seed, np.seed), pos.x, pos.z);
  };
  // Height cools the column only above the water level: ground at 30 over water at 1 counts 29
  // nodes, and ground under water counts 0. The y of `pos` plays no part, and the biome is left
  // for get_biome_data to fill in.
  int32_t above = std::max(0, terrain_->ground_height(pos.x, pos.z) - settings_.water_level);
  BiomeData d;
  d.heat = n(climate_.heat) + n(climate_.heat_blend) - float(climate_.heat_per_node * above);
  d.humidity = n(climate_.humidity) + n(climate_.humidity_blend);
  return d;
}

std::optional<BiomeData> Mapgen::get_biome_data(Pos pos) const {
  if (!uses_biomes()) return std::nullopt;
  BiomeData d = climate_at(pos);
  d.biome = chooser().choose(d.heat, d.humidity, pos);
  return d;
}

float Mapgen::get_heat(Pos pos) const { return climate_at(pos).heat; }
float Mapgen::get_humidity(Pos pos) const { return climate_at(pos).humidity; }

std::optional<int32_t> Mapgen::get_spawn_level(int32_t x, int32_t z) const {
  int limit = settings_.mapgen_limit;
  if (x < -limit || x > limit || z < -limit || z > limit) return std::nullopt;
  bool river = false;
  auto top = terrain_->column_top(x, z, &river);
  // Ground level with the water still counts: with water at 1, a top of 1 gives spawn level 2 and
  // a top of 0 gives none.
  if (!top || river || *top < settings_.water_level) return std::nullopt;
  if (*top + 1 > limit) return std::nullopt;
  return *top + 1;
}

// --- chunks -----------------------------------------------------------------------------------

Pos Mapgen::chunk_minp_of_block(Pos b) const {
  int cs = settings_.chunksize, off = cs / 2;
  // Chunks are shifted by half their size so that block 0 lies in the middle one. With 5 blocks a
  // side, blocks -2 to 2 start at node -32 and block 3 starts the next chunk at 48. The division
  // must round down: block -3 gives -1 / 5, which has to be -1, not 0, to land in the chunk at
  // -112.
  auto axis = [&](int32_t v) { return (floor_div(v + off, cs) * cs - off) * 16; };
  return {axis(b.x), axis(b.y), axis(b.z)};
}

Box Mapgen::chunk_box(Pos minp) const {
  // Boxes include both corners, hence the minus one: 80 nodes from -32 end at 47.
  int n = settings_.chunk_nodes() - 1;
  return {minp, minp + Pos{n, n, n}};
}

uint64_t Mapgen::chunk_seed(Pos minp) const {
  // Depends on the world seed and the corner alone, so generating a chunk again hands the hooks
  // the same seed.
  return mapgen_detail::hash_pos(settings_.seed ^ 0x5EED, minp.x, minp.y, minp.z);
}

void Mapgen::prepare(const ContentRegistry& content) {
  // Kept for rebuilding the generator later, so the registry must outlive this object's use of it.
  content_ = &content;
  GeneratorSetup s;
  s.settings = settings_;
  s.content = &content;
  s.log = &log_;
  // The generator gets its own terrain, built from the same settings; terrain_ stays here for the
  // height and climate queries.
  s.terrain = make_terrain(settings_);
  s.climate = climate_;
  Kind kind = kind_of(settings_.mg_name);
  if (kind == Kind::V6) {
    s.biomes = v6_biomes(settings_.water_level, content);
    s.report_biomes = false;
    s.builtin_decorations = v6_decorations();
  } else if (settings_.has_flag(MG_BIOMES)) {
    s.biomes = biomes_;
  }
  // These are copies: what is registered later reaches the generator at the next prepare().
  // Registered ores and decorations are passed on for v6 as well.
  s.ores = ores_;
  s.decorations = decorations_;
  s.notify_flags = notify_flags_;
  s.notify_decorations = notify_decorations_;
  s.empty_world = kind == Kind::Singlenode;
  generator_ = std::make_unique<ChunkGenerator>(std::move(s));
}

GenerationResult Mapgen::generate(Pos chunk_minp, VoxelBuffer& out) {
  if (!generator_) {
    // A missing generator means either that prepare() never ran, which is the caller's error, or
    // that set_gen_notify dropped it; the remembered content tells the two apart.
    if (!content_) throw std::logic_error("Mapgen::generate before prepare");
    prepare(*content_);
  }
  GenerationResult result;
  // `chunk_minp` has to be a chunk's minimum corner, as chunk_minp_of_block gives it; it is not
  // rounded here.
  generator_->generate(chunk_box(chunk_minp), out, result);
  result.seed = chunk_seed(chunk_minp);
  return result;
}

}  // namespace engine
