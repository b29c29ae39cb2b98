#pragma once
// Schematics: a box of node names with a placement probability, a force-place mark and a
// second parameter per cell, and a probability per horizontal layer. Built from code (the
// record form), read from and written to ".kvs" files, and placed into voxel buffers with a
// rotation about the vertical axis.
//
// The ".kvs" file:
//   "KVSC"            4 bytes, magic
//   version           u16 (1)
//   size x, y, z      u16 each, 1 .. SCHEMATIC_MAX_SIDE, volume at most SCHEMATIC_MAX_VOLUME
//   name count        u16, 1 .. SCHEMATIC_MAX_NAMES
//   payload length    u32, the length of the uncompressed payload
//   payload checksum  u32, FNV-1a of the uncompressed payload
//   compressed payload (engine::compress)
// Payload: `size y` layer probabilities (u8 each); the names, each a u8 length and its bytes;
// then per cell (x fastest, then y, then z) the name index (u16), the probability (u8), the
// flags (u8: bit 0 force-place) and param2 (u8). Numbers are little-endian.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/types.h"

namespace engine {

class ContentRegistry;
class Log;
struct VoxelBuffer;

inline constexpr int SCHEMATIC_MAX_SIDE = 1024;
inline constexpr int64_t SCHEMATIC_MAX_VOLUME = int64_t(1) << 22;  // 4 Mi cells
inline constexpr int SCHEMATIC_MAX_NAMES = 4096;
inline constexpr size_t SCHEMATIC_MAX_FILE_BYTES = size_t(64) << 20;
inline constexpr uint8_t SCHEMATIC_PROB_ALWAYS = 255;  // 0 never places the cell

// Placement flags (also used by schematic decorations).
enum SchematicFlag : uint32_t {
  SCHEM_PLACE_CENTER_X = 1u << 0,
  SCHEM_PLACE_CENTER_Y = 1u << 1,
  SCHEM_PLACE_CENTER_Z = 1u << 2,
};

// Quarter turns about the vertical axis; Random picks one per placement.
enum class Rotation { R0, R90, R180, R270, Random };
// "0", "90", "180", "270", "random" (also "none" for 0); nullopt for anything else.
std::optional<Rotation> parse_rotation(std::string_view text);

using NodeReplacements = std::map<std::string, std::string, std::less<>>;

struct SchematicCell {
  uint16_t name = 0;   // index into names()
  uint8_t prob = 0;    // 0 .. 255 (255 always, 0 never)
  uint8_t param2 = 0;
  bool force_place = false;  // replaces whatever stands there even without force placement
  bool operator==(const SchematicCell&) const = default;
};

class Schematic {
 public:
  // An empty schematic (size 0): placing it does nothing.
  Schematic() = default;
  // Every cell "air" with probability 0 (leaves the world as it is); every layer always placed.
  // Throws std::invalid_argument when a side is below 1 or the size is above the bounds.
  explicit Schematic(Pos size);

  Pos size() const { return size_; }
  int64_t volume() const { return int64_t(size_.x) * size_.y * size_.z; }
  bool empty() const { return cells_.empty(); }
  bool contains(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < size_.x && y < size_.y && z < size_.z;
  }
  size_t index(int x, int y, int z) const {
    return (size_t(z) * size_.y + y) * size_.x + x;
  }

  // Sets one cell (coordinates from the minimum corner). Out-of-range cells are ignored.
  void set(int x, int y, int z, std::string_view name, uint8_t prob = SCHEMATIC_PROB_ALWAYS,
           uint8_t param2 = 0, bool force_place = false);
  // Sets every cell.
  void fill(std::string_view name, uint8_t prob = SCHEMATIC_PROB_ALWAYS, uint8_t param2 = 0,
            bool force_place = false);
  const SchematicCell& cell(int x, int y, int z) const { return cells_[index(x, y, z)]; }
  const std::string& cell_name(int x, int y, int z) const { return names_[cell(x, y, z).name]; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<SchematicCell>& cells() const { return cells_; }

  // Probability that layer y is placed at all (255 always).
  void set_yslice_prob(int y, uint8_t prob);
  uint8_t yslice_prob(int y) const { return yslice_[size_t(y)]; }

  // The ".kvs" bytes.
  std::string serialize() const;
  // Reads ".kvs" bytes; on any fault nullopt with `error` set (nothing half-read is kept).
  static std::optional<Schematic> deserialize(std::string_view bytes, std::string* error = nullptr);
  bool write_file(const std::filesystem::path& path, std::string* error = nullptr) const;
  static std::optional<Schematic> read_file(const std::filesystem::path& path,
                                            std::string* error = nullptr);

  bool operator==(const Schematic&) const = default;

 private:
  uint16_t name_index(std::string_view name);

  Pos size_{0, 0, 0};
  std::vector<std::string> names_;
  std::vector<SchematicCell> cells_;
  std::vector<uint8_t> yslice_;
};

// A schematic with its names resolved to content ids (after replacements) for repeated
// placement: map generation prepares each decoration's schematic once.
class PreparedSchematic {
 public:
  PreparedSchematic() = default;
  // Unknown names are left out of placement; each is reported once to `log` when given.
  PreparedSchematic(std::shared_ptr<const Schematic> schematic,
                    const NodeReplacements& replacements, const ContentRegistry& content,
                    Log* log = nullptr);

  const Schematic* schematic() const { return schematic_.get(); }
  Pos size() const { return schematic_ ? schematic_->size() : Pos{0, 0, 0}; }

  // Places the schematic with its minimum corner at `pos` (moved by the centring flags) into
  // `buf`, clipped to the buffer. Cells are drawn with probabilities from `random_seed`; the
  // draws do not depend on the clipping, so overlapping buffers place the same nodes.
  // Without `force_placement` only "air" and "ignore" are replaced, except by force-place
  // cells. Answers the rotation used.
  Rotation place(VoxelBuffer& buf, Pos pos, Rotation rotation, bool force_placement,
                 uint32_t flags, uint64_t random_seed) const;

 private:
  enum class Param2Kind : uint8_t { None, FaceDir, FourDir, WallMounted, ColorFaceDir,
                                    ColorWallMounted, Degrotate };
  std::shared_ptr<const Schematic> schematic_;
  std::vector<ContentId> ids_;            // per name index; CONTENT_IGNORE = skip
  std::vector<Param2Kind> param2_kind_;   // per name index
};

// The second parameter of a node turned by `quarter_turns` about the vertical axis, for the
// param2 kinds that carry a direction ("facedir", "4dir", "wallmounted", colour variants,
// "degrotate"); other kinds unchanged.
uint8_t rotate_param2(std::string_view paramtype2, uint8_t param2, int quarter_turns);

}  // namespace engine
