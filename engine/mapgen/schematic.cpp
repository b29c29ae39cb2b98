/*
 * Converts boxes of named nodes to and from a checksummed byte format and stamps them into voxel
 * buffers. A Schematic stores each cell as an index into its name table; serialize packs table and
 * cells behind a header, and deserialize rebuilds them, refusing bytes that contradict each other.
 * PreparedSchematic resolves that table to content ids once, after which place can run repeatedly,
 * drawing cells from a seeded generator and turning both positions and param2. Ids and param2
 * kinds are matched to cells by name index, so the table's order must hold once cells refer to it.
 */
#include "engine/mapgen/schematic.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/content/registry.h"
#include "engine/core/compress.h"
#include "engine/core/log.h"
#include "engine/mapgen/hash.h"
#include "engine/world/voxel_area.h"

namespace engine {
namespace {

// Has no terminating zero, so its users pass the length 4 explicitly.
constexpr char MAGIC[4] = {'K', 'V', 'S', 'C'};
constexpr uint16_t FORMAT_VERSION = 1;
// Magic, version, three sides, name count, payload length and checksum: 22 bytes.
constexpr size_t HEADER_BYTES = 4 + 2 + 6 + 2 + 4 + 4;
// Name index (2), probability, flags and param2 (1 each).
constexpr size_t CELL_BYTES = 5;
// The most that the one-byte length before each name can express.
constexpr size_t MAX_NAME_BYTES = 255;

void put_u8(std::string& out, uint8_t v) { out.push_back(char(v)); }
// Shifting fixes the byte order whatever the host's: 0x1234 is written as 0x34, 0x12.
void put_u16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Reads little-endian numbers from a byte view; every read is bounds-checked.
class Reader {
 public:
  // Only a view is held, so the bytes must outlive the reader and the slices that bytes() hands
  // out. A failed read changes neither the position nor the output variable.
  explicit Reader(std::string_view data) : data_(data) {}
  bool u8(uint8_t& v) {
    if (pos_ + 1 > data_.size()) return false;
    v = uint8_t(data_[pos_++]);
    return true;
  }
  bool u16(uint16_t& v) {
    if (pos_ + 2 > data_.size()) return false;
    // The inner casts matter where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and overwrite the high bits.
    v = uint16_t(uint8_t(data_[pos_]) | (uint8_t(data_[pos_ + 1]) << 8));
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (pos_ + 4 > data_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool bytes(size_t n, std::string_view& out) {
    if (pos_ + n > data_.size()) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  size_t remaining() const { return data_.size() - pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// The 32-bit FNV-1a hash: xor first, then multiply, with wrapping arithmetic. Swapping the two
// steps would make existing files fail their checksum.
uint32_t fnv1a(std::string_view data) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : data) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

// Always answers false, so a bool caller can report and return in one statement. A null `error`
// drops the text.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Sides are limited before the product is taken. 1024 x 1024 x 4 is exactly the largest volume;
// 1024 x 1024 x 5 passes the side test but not the last one.
bool valid_size(Pos s) {
  if (s.x < 1 || s.y < 1 || s.z < 1) return false;
  if (s.x > SCHEMATIC_MAX_SIDE || s.y > SCHEMATIC_MAX_SIDE || s.z > SCHEMATIC_MAX_SIDE)
    return false;
  return int64_t(s.x) * s.y * s.z <= SCHEMATIC_MAX_VOLUME;
}

// --- param2 rotation ---------------------------------------------------------------------

struct Mat {
  int m[3][3];
};
// Matrices act on column vectors, so the product applies b first and then a.
constexpr Mat mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int s = 0;
      for (int k = 0; k < 3; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}
constexpr bool same(const Mat& a, const Mat& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a.m[i][j] != b.m[i][j]) return false;
  return true;
}
// One quarter turn about the vertical axis: +z goes to +x, +x to -z.
constexpr Mat QUARTER{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
constexpr Mat IDENT{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// The rotations that carry the top (+y) to each facedir axis: +y, +z, -z, +x, -x, -y.
constexpr Mat AXIS[6] = {
    IDENT,
    {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},    // about x: +y -> +z
    {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},    // about x: +y -> -z
    {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},    // about z: +y -> +x
    {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},    // about z: +y -> -x
    {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},   // about z: +y -> -y
};
// Expects 0 to 23. The low two bits turn about the vertical, then the upper bits tilt the top: 5
// is one quarter turn followed by the tilt to +z.
constexpr Mat facedir_matrix(int f) {
  Mat r = IDENT;
  for (int i = 0; i < (f & 3); ++i) r = mul(QUARTER, r);
  return mul(AXIS[f >> 2], r);
}
// Finds, for each facedir, the one that looks the same after another quarter turn. 0 becomes 1,
// and 4 (top to +z) becomes 13 (top to +x). The 24 values are 24 distinct rotations, so exactly
// one candidate matches.
constexpr std::array<uint8_t, 24> make_facedir_quarter() {
  std::array<uint8_t, 24> t{};
  for (int f = 0; f < 24; ++f) {
    Mat target = mul(QUARTER, facedir_matrix(f));
    for (int g = 0; g < 24; ++g)
      if (same(facedir_matrix(g), target)) t[f] = uint8_t(g);
  }
  return t;
}
constexpr std::array<uint8_t, 24> FACEDIR_QUARTER = make_facedir_quarter();
// wallmounted: 0 +y, 1 -y, 2 +x, 3 -x, 4 +z, 5 -z.
constexpr uint8_t WALLMOUNTED_QUARTER[8] = {0, 1, 5, 4, 2, 3, 6, 7};

}  // namespace

// Empty text also means no rotation. Matching is exact, so "360" or "-90" is refused.
std::optional<Rotation> parse_rotation(std::string_view text) {
  if (text == "0" || text == "none" || text.empty()) return Rotation::R0;
  if (text == "90") return Rotation::R90;
  if (text == "180") return Rotation::R180;
  if (text == "270") return Rotation::R270;
  if (text == "random") return Rotation::Random;
  return std::nullopt;
}

uint8_t rotate_param2(std::string_view paramtype2, uint8_t p, int quarter_turns) {
  // The remainder of a negative number is negative in C++; adding 4 turns -1 into 3.
  int r = ((quarter_turns % 4) + 4) % 4;
  if (r == 0) return p;
  if (paramtype2 == "facedir" || paramtype2 == "colorfacedir") {
    // The top three bits are carried through untouched. For p = 0x24 the direction is 4, so one
    // turn gives 13 and the result 0x2D. Values 24 to 31 are returned as they are, because the
    // table has 24 entries.
    uint8_t low = p & 0x1F, high = p & 0xE0;
    if (low >= 24) return p;
    for (int i = 0; i < r; ++i) low = FACEDIR_QUARTER[low];
    return uint8_t(high | low);
  }
  if (paramtype2 == "4dir" || paramtype2 == "color4dir") {
    // Directions wrap within the low two bits, 3 plus one turn giving 0; the upper six stay.
    return uint8_t((p & ~3) | (((p & 3) + r) & 3));
  }
  if (paramtype2 == "wallmounted" || paramtype2 == "colorwallmounted") {
    // Three bits cannot exceed the table's eight entries. One turn takes 2 (+x) to 5 (-z), while
    // 0, 1, 6 and 7 map to themselves.
    uint8_t low = p & 0x07, high = p & 0xF8;
    for (int i = 0; i < r; ++i) low = WALLMOUNTED_QUARTER[low];
    return uint8_t(high | low);
  }
  if (paramtype2 == "degrotate") {
    // A full circle is 240 steps, a quarter 60: 200 plus one turn is 260, which wraps to 20.
    // Values from 240 up are not angles and stay.
    if (p >= 240) return p;
    return uint8_t((p + 60 * r) % 240);
  }
  if (paramtype2 == "colordegrotate") {
    // Here the circle has 24 steps in the low five bits, so a quarter is 6: 20 becomes 26, which
    // wraps to 2.
    uint8_t low = p & 0x1F, high = p & 0xE0;
    if (low >= 24) return p;
    return uint8_t(high | ((low + 6 * r) % 24));
  }
  return p;
}

// --- Schematic ----------------------------------------------------------------------------

Schematic::Schematic(Pos size) : size_(size) {
  if (!valid_size(size)) throw std::invalid_argument("schematic size out of bounds");
  // "air" must take index 0, since the cells created next refer to it.
  names_ = {"air"};
  cells_.assign(size_t(volume()), SchematicCell{0, 0, 0, false});
  yslice_.assign(size_t(size.y), SCHEMATIC_PROB_ALWAYS);
}

// Answers the index of a known name or appends a new one, so repeated names share an entry.
// Entries stay even when no cell uses them any more. The limits keep a name's length within one
// byte and its index within 16 bits; breaking either throws.
uint16_t Schematic::name_index(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return uint16_t(i);
  if (name.empty() || name.size() > MAX_NAME_BYTES)
    throw std::invalid_argument("schematic node name must be 1 to 255 bytes");
  if (names_.size() >= size_t(SCHEMATIC_MAX_NAMES))
    throw std::invalid_argument("too many node names in one schematic");
  names_.emplace_back(name);
  return uint16_t(names_.size() - 1);
}

void Schematic::set(int x, int y, int z, std::string_view name, uint8_t prob, uint8_t param2,
                    bool force_place) {
  // Checked before the name is looked up, so an ignored cell adds nothing to the name table.
  if (!contains(x, y, z)) return;
  cells_[index(x, y, z)] = SchematicCell{name_index(name), prob, param2, force_place};
}

// Layer probabilities and names already in the table are left alone.
void Schematic::fill(std::string_view name, uint8_t prob, uint8_t param2, bool force_place) {
  SchematicCell c{name_index(name), prob, param2, force_place};
  std::fill(cells_.begin(), cells_.end(), c);
}

void Schematic::set_yslice_prob(int y, uint8_t prob) {
  if (y >= 0 && y < size_.y) yslice_[size_t(y)] = prob;
}

// The payload is built first because the header carries its length and checksum. Both describe the
// uncompressed bytes.
std::string Schematic::serialize() const {
  std::string payload;
  payload.reserve(yslice_.size() + names_.size() * 16 + cells_.size() * CELL_BYTES);
  for (uint8_t p : yslice_) put_u8(payload, p);
  for (const auto& n : names_) {
    put_u8(payload, uint8_t(n.size()));
    payload += n;
  }
  for (const auto& c : cells_) {
    put_u16(payload, c.name);
    put_u8(payload, c.prob);
    put_u8(payload, c.force_place ? 1 : 0);
    put_u8(payload, c.param2);
  }
  std::string out(MAGIC, 4);
  put_u16(out, FORMAT_VERSION);
  put_u16(out, uint16_t(size_.x));
  put_u16(out, uint16_t(size_.y));
  put_u16(out, uint16_t(size_.z));
  put_u16(out, uint16_t(names_.size()));
  // Fits easily: the largest payload is 1024 + 4096 * 256 + 4194304 * 5 bytes, about 22 million.
  put_u32(out, uint32_t(payload.size()));
  put_u32(out, fnv1a(payload));
  out += compress(payload);
  return out;
}

// Checks run from cheap to costly: header fields, payload length, decompression, checksum, then
// the contents. A refusal at any step discards the partly built object.
std::optional<Schematic> Schematic::deserialize(std::string_view bytes, std::string* error) {
  auto refuse = [&](std::string text) -> std::optional<Schematic> {
    fail(error, "invalid schematic: " + text);
    return std::nullopt;
  };
  if (bytes.size() < HEADER_BYTES) return refuse("file too short");
  if (bytes.substr(0, 4) != std::string_view(MAGIC, 4)) return refuse("not a schematic file");
  Reader r(bytes.substr(4));
  uint16_t version, sx, sy, sz, name_count;
  uint32_t payload_len, checksum;
  // The results of these header reads can be ignored because the length test above guarantees all
  // 22 bytes.
  r.u16(version);
  if (version != FORMAT_VERSION)
    return refuse("unsupported format version " + std::to_string(version));
  r.u16(sx);
  r.u16(sy);
  r.u16(sz);
  r.u16(name_count);
  r.u32(payload_len);
  r.u32(checksum);
  Pos size{sx, sy, sz};
  if (!valid_size(size)) return refuse("size out of bounds");
  if (name_count < 1 || name_count > SCHEMATIC_MAX_NAMES) return refuse("bad name count");
  // The payload length follows from the header up to the name bytes; check it before
  // anything of that size is allocated.
  uint64_t volume = uint64_t(sx) * sy * sz;
  // For a size of 2 x 3 x 4 and one name, the fixed part is 3 + 24 * 5 = 123. The length must then
  // lie between 125 (a one-byte name) and 379 (a 255-byte name).
  uint64_t fixed = uint64_t(sy) + volume * CELL_BYTES;
  uint64_t min_len = fixed + uint64_t(name_count) * 2;
  uint64_t max_len = fixed + uint64_t(name_count) * (1 + MAX_NAME_BYTES);
  if (payload_len < min_len || payload_len > max_len) return refuse("bad payload length");
  std::string_view compressed;
  r.bytes(r.remaining(), compressed);
  auto payload = decompress(compressed, payload_len);
  if (!payload || payload->size() != payload_len) return refuse("corrupted data");
  if (fnv1a(*payload) != checksum) return refuse("checksum mismatch");

  // The name table is filled directly, not through name_index, so indices stay as the file has
  // them even if a name occurs twice.
  Schematic s;
  s.size_ = size;
  Reader p(*payload);
  std::string_view layer;
  p.bytes(sy, layer);
  s.yslice_.assign(layer.begin(), layer.end());
  s.names_.reserve(name_count);
  for (int i = 0; i < name_count; ++i) {
    uint8_t len = 0;
    std::string_view name;
    if (!p.u8(len) || len == 0 || !p.bytes(len, name)) return refuse("bad node name table");
    s.names_.emplace_back(name);
  }
  // An exact match rules out trailing bytes and lets the loop below read cells without testing
  // each result.
  if (p.remaining() != volume * CELL_BYTES) return refuse("bad cell data length");
  s.cells_.resize(size_t(volume));
  for (auto& c : s.cells_) {
    uint8_t flags = 0;
    p.u16(c.name);
    p.u8(c.prob);
    p.u8(flags);
    p.u8(c.param2);
    // Later lookups by name index are unchecked, so a bad one has to be stopped here.
    if (c.name >= name_count) return refuse("cell names an unknown node index");
    if (flags & ~1u) return refuse("unknown cell flags");
    c.force_place = flags & 1;
  }
  return s;
}

bool Schematic::write_file(const std::filesystem::path& path, std::string* error) const {
  // A size of 0 could be serialized, but deserialize would refuse the result.
  if (empty()) return fail(error, "cannot write an empty schematic");
  std::string bytes = serialize();
  // Written beside the target and then renamed over it, so a failed write leaves an existing file
  // as it was.
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return fail(error, "cannot open " + tmp.string() + " for writing");
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // Pushes buffered bytes out so that a write error shows in the stream state tested next. The
    // enclosing block then closes the stream before the rename.
    f.flush();
    if (!f) return fail(error, "cannot write " + tmp.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The outcome of the removal is ignored; the failed rename is what gets reported.
    std::filesystem::remove(tmp, ec);
    return fail(error, "cannot write " + path.string());
  }
  return true;
}

std::optional<Schematic> Schematic::read_file(const std::filesystem::path& path,
                                              std::string* error) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    fail(error, "cannot open schematic " + path.string());
    return std::nullopt;
  }
  // Tested before the buffer of that size is allocated.
  if (size > SCHEMATIC_MAX_FILE_BYTES) {
    fail(error, "invalid schematic: file too large: " + path.string());
    return std::nullopt;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    fail(error, "cannot open schematic " + path.string());
    return std::nullopt;
  }
  std::string bytes(size_t(size), '\0');
  f.read(bytes.data(), std::streamsize(bytes.size()));
  // Catches a file that became shorter after its size was taken.
  if (size_t(f.gcount()) != bytes.size()) {
    fail(error, "cannot read schematic " + path.string());
    return std::nullopt;
  }
  // A local string lets the path be appended to the reason.
  std::string why;
  auto s = deserialize(bytes, &why);
  if (!s) fail(error, why + " (" + path.string() + ")");
  return s;
}

// --- PreparedSchematic --------------------------------------------------------------------

PreparedSchematic::PreparedSchematic(std::shared_ptr<const Schematic> schematic,
                                     const NodeReplacements& replacements,
                                     const ContentRegistry& content, Log* log)
    : schematic_(std::move(schematic)) {
  if (!schematic_) return;
  const auto& names = schematic_->names();
  // Every name starts as skipped, so the early `continue`s below need no further step to leave it
  // out.
  ids_.resize(names.size(), CONTENT_IGNORE);
  param2_kind_.resize(names.size(), Param2Kind::None);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    // Applied once, not chained: with a -> b and b -> c, a becomes b. A replacement may also be
    // "air" or "ignore".
    if (auto it = replacements.find(name); it != replacements.end()) name = it->second;
    // Unlike "ignore", which skips the cell, "air" is placed and can clear nodes.
    if (name == "air") {
      ids_[i] = CONTENT_AIR;
      continue;
    }
    if (name == "ignore") continue;
    ContentId id;
    if (!content.try_get_content_id(content.resolve_alias(name), id)) {
      if (log) log->warning("schematic: unknown node \"" + name + "\" is not placed");
      continue;
    }
    ids_[i] = id;
    // The kind is cached so that place needs no node definition per cell. "color4dir" shares a
    // kind with "4dir" because rotate_param2 treats the two alike.
    const std::string& pt2 = content.node_def(id).paramtype2;
    if (pt2 == "facedir") param2_kind_[i] = Param2Kind::FaceDir;
    else if (pt2 == "colorfacedir") param2_kind_[i] = Param2Kind::ColorFaceDir;
    else if (pt2 == "4dir" || pt2 == "color4dir") param2_kind_[i] = Param2Kind::FourDir;
    else if (pt2 == "wallmounted") param2_kind_[i] = Param2Kind::WallMounted;
    else if (pt2 == "colorwallmounted") param2_kind_[i] = Param2Kind::ColorWallMounted;
    else if (pt2 == "degrotate") param2_kind_[i] = Param2Kind::Degrotate;
  }
}

Rotation PreparedSchematic::place(VoxelBuffer& buf, Pos pos, Rotation rotation,
                                  bool force_placement, uint32_t flags,
                                  uint64_t random_seed) const {
  // Nothing is drawn for an empty schematic, so Random is answered as R0.
  if (!schematic_ || schematic_->empty()) return rotation == Rotation::Random ? Rotation::R0 : rotation;
  mapgen_detail::PosRng rng(random_seed);
  // Random spends the generator's first draw; the same seed with a fixed rotation therefore gives
  // other cell draws.
  if (rotation == Rotation::Random) rotation = Rotation(rng.range(0, 3));
  int turns = int(rotation);
  const Schematic& s = *schematic_;
  Pos size = s.size();
  // Odd turns swap the x and z sides. Centring uses the turned size: 5 wide and 3 deep becomes 3
  // wide after one turn, so x moves back by 3 / 2 = 1.
  Pos rs = (turns & 1) ? Pos{size.z, size.y, size.x} : size;
  if (flags & SCHEM_PLACE_CENTER_X) pos.x -= rs.x / 2;
  if (flags & SCHEM_PLACE_CENTER_Y) pos.y -= rs.y / 2;
  if (flags & SCHEM_PLACE_CENTER_Z) pos.z -= rs.z / 2;

  // Layer draws first, then one draw per uncertain cell in the schematic's own order: the
  // sequence depends only on the schematic, never on what the buffer holds.
  std::vector<uint8_t> layer_on(size_t(size.y), 1);
  for (int y = 0; y < size.y; ++y) {
    uint8_t p = s.yslice_prob(y);
    if (p == SCHEMATIC_PROB_ALWAYS) continue;
    // The remainder is 0 to 254, so 254 still fails once in 255. Probability 0 takes no draw, like
    // 255.
    layer_on[size_t(y)] = p != 0 && (rng.next() % 255) < p;
  }
  const VoxelArea& area = buf.area;
  const auto& cells = s.cells();
  // Follows the storage order of the cells: x fastest, then y, then z.
  size_t i = 0;
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x, ++i) {
        const SchematicCell& c = cells[i];
        if (c.prob == 0) continue;
        // Drawn before the layer is tested, so cells in a dropped layer use up their draws too and
        // later cells keep theirs.
        if (c.prob != SCHEMATIC_PROB_ALWAYS && (rng.next() % 255) >= c.prob) continue;
        if (!layer_on[size_t(y)]) continue;
        ContentId id = ids_[c.name];
        if (id == CONTENT_IGNORE) continue;
        Pos d;
        // Each case keeps offsets within the turned box. With x side 3 and z side 5, one turn
        // takes x 0, z 4 to x 4, z 2 in a box 5 wide and 3 deep.
        switch (turns) {
          case 0: d = {x, y, z}; break;
          case 1: d = {z, y, size.x - 1 - x}; break;
          case 2: d = {size.x - 1 - x, y, size.z - 1 - z}; break;
          default: d = {size.z - 1 - z, y, x}; break;
        }
        Pos w = pos + d;
        // Clipping comes after the draws, so it cannot shift them.
        if (!area.contains(w)) continue;
        size_t vi = area.index(w);
        ContentId old = buf.data[vi];
        if (!force_placement && !c.force_place && old != CONTENT_AIR && old != CONTENT_IGNORE)
          continue;
        buf.data[vi] = id;
        // The replaced node's param1 is not carried over to the new one.
        buf.param1[vi] = 0;
        uint8_t p2 = c.param2;
        // Turned by the same number of quarter turns as the position, so directions stay true to
        // the rotated shape.
        switch (param2_kind_[c.name]) {
          case Param2Kind::None: break;
          case Param2Kind::FaceDir: p2 = rotate_param2("facedir", p2, turns); break;
          case Param2Kind::ColorFaceDir: p2 = rotate_param2("colorfacedir", p2, turns); break;
          case Param2Kind::FourDir: p2 = rotate_param2("4dir", p2, turns); break;
          case Param2Kind::WallMounted: p2 = rotate_param2("wallmounted", p2, turns); break;
          case Param2Kind::ColorWallMounted:
            p2 = rotate_param2("colorwallmounted", p2, turns);
            break;
          case Param2Kind::Degrotate: p2 = rotate_param2("degrotate", p2, turns); break;
        }
        buf.param2[vi] = p2;
      }
    }
  }
  // The rotation actually used, so a caller that passed Random learns the pick.
  return rotation;
}

}  // namespace engine
