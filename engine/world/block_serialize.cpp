// Stored form of a map block:
//
//   "TVBK"  u8 version  zstd( payload )
//
// payload, little-endian; strings are u32 length + bytes:
//   u8 flags (1 generated, 2 lighting done)   f64 timestamp
//   u16 name count, names (u16 length + bytes); the block's ids are indices into this table
//   4096 x u16 name index, 4096 x param1, 4096 x param2  (x fastest, then y, then z)
//   u32 metadata count: u16 node index, u32 fields (key, value), u32 private keys (key),
//       u32 lists (name, u32 width, u32 size, size x item string)
//   u32 timer count: u16 node index, f64 timeout, f64 elapsed
//   u32 stored object count: name, data, 3 x f64 position, 3 x f64 velocity, f64 yaw, i32 hp
//   u32 applied load-time callback count: name
//
// Reading is bounded: the payload may not exceed kMaxPayload, every count is checked against
// the bytes left, and any inconsistency rejects the whole block (nothing partial is used).

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/compress.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

constexpr char kMagic[4] = {'T', 'V', 'B', 'K'};
// The reader refuses a higher number than its own. A change of layout needs a new number, so that
// an older build rejects the block instead of misreading it.
constexpr uint8_t kVersion = 1;
// 64 MiB, or 67,108,864 bytes, handed to decompress() as the limit, so a small damaged input
// cannot claim unbounded memory.
constexpr size_t kMaxPayload = 64u << 20;
constexpr size_t kMaxListSize = 1u << 16;

// Appends values to a string, low byte first. Shifting instead of copying memory makes the result
// the same on any machine: 0x1234 becomes the bytes 34 12.
class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(char(v)); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f64(double v) {
    uint64_t bits;
    // The bit pattern is copied, as C++ does not allow reading a double through an integer
    // pointer; the exact value survives the round trip.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) u8(uint8_t(bits >> (8 * i)));
  }
  void str(std::string_view s) {
    u32(uint32_t(s.size()));
    out_.append(s);
  }
  void bytes(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote. Failure sticks: after one read past the end, each later read returns
// zero or an empty string and moves nothing, so callers can read several fields and test ok()
// once. A zero alone therefore does not tell a stored zero from a failure.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}
  bool ok() const { return ok_; }
  size_t left() const { return d_.size() - pos_; }
  // Has to precede every access to the data. The position advances only after it succeeds, so
  // left() cannot wrap below zero.
  bool need(size_t n) {
    if (!ok_ || left() < n) ok_ = false;
    return ok_;
  }
  uint8_t u8() { return need(1) ? uint8_t(d_[pos_++]) : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t(uint8_t(d_[pos_]) | (uint8_t(d_[pos_ + 1]) << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(d_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  double f64() {
    if (!need(8)) return 0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(uint8_t(d_[pos_ + i])) << (8 * i);
    pos_ += 8;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  std::string str() {
    uint32_t n = u32();
    if (!need(n)) return {};
    std::string s(d_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // Returns a view into the payload without copying, valid only as long as the payload lives; on
  // failure the view is empty.
  std::string_view raw(size_t n) {
    if (!need(n)) return {};
    std::string_view s = d_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // A count of elements each taking at least `min_bytes`: more than the bytes left is
  // corrupt.
  uint32_t count(size_t min_bytes) {
    uint32_t n = u32();
    // The product is taken in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits
    // and pass. With 14 bytes each, a count of 100 needs 1400 bytes left. This also bounds what
    // callers reserve.
    if (ok_ && uint64_t(n) * min_bytes > left()) ok_ = false;
    return ok_ ? n : 0;
  }
  void fail() { ok_ = false; }

 private:
  std::string_view d_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

// Writes the payload in exactly the order deserialize_block() reads it; the fields carry no tags,
// so both must change together. Nodes are stored by name because the reader looks each name up
// again and may get other ids.
std::string Map::serialize_block(const MapBlock& block) const {
  Writer w;
  w.u8(uint8_t((block.generated ? 1 : 0) | (block.lighting_done ? 2 : 0)));
  w.f64(block.timestamp);

  // Name table of the ids in use, in order of first appearance.
  std::vector<int> local(Map::Tables::N, -1);
  std::vector<ContentId> ids;
  std::vector<uint16_t> idx(kBlockVolume);
  for (int i = 0; i < kBlockVolume; ++i) {
    ContentId id = block.content[i];
    // -1 marks an id not seen yet. Contents 7, 7, 3 give the table {7, 3} and the indices 0, 0, 1.
    // A block has 4096 nodes, so even if all differ the indices fit in 16 bits.
    if (local[id] < 0) {
      local[id] = int(ids.size());
      ids.push_back(id);
    }
    idx[i] = uint16_t(local[id]);
  }
  w.u16(uint16_t(ids.size()));
  for (ContentId id : ids) {
    std::string name = node_name(id);
    // Length and bytes are cut at the same limit, since a mismatch would shift everything after
    // the name.
    w.u16(uint16_t(std::min<size_t>(name.size(), 0xFFFF)));
    w.bytes(name.data(), std::min<size_t>(name.size(), 0xFFFF));
  }
  for (int i = 0; i < kBlockVolume; ++i) w.u16(idx[i]);
  w.bytes(block.param1.data(), kBlockVolume);
  w.bytes(block.param2.data(), kBlockVolume);

  // The count is written ahead of the entries, so this test for empty metadata must match the one
  // that skips entries in the loop below.
  uint32_t metas = 0;
  for (const auto& [i, m] : block.meta) metas += !m.empty();
  w.u32(metas);
  for (const auto& [i, m] : block.meta) {
    if (m.empty()) continue;
    w.u16(i);
    w.u32(uint32_t(m.fields().size()));
    for (const auto& [k, v] : m.fields()) {
      w.str(k);
      w.str(v);
    }
    w.u32(uint32_t(m.private_fields().size()));
    for (const std::string& k : m.private_fields()) w.str(k);
    const auto& lists = m.inventory().lists();
    w.u32(uint32_t(lists.size()));
    for (const InventoryList& l : lists) {
      w.str(l.name());
      w.u32(uint32_t(l.width()));
      w.u32(uint32_t(l.size()));
      // An empty slot is written as an empty string, which keeps the later items in their slots.
      for (const ItemStack& s : l.items()) w.str(s.empty() ? std::string() : s.to_string());
    }
  }
  w.u32(uint32_t(block.timers.size()));
  for (const auto& [i, t] : block.timers) {
    w.u16(i);
    w.f64(t.timeout);
    w.f64(t.elapsed);
  }
  w.u32(uint32_t(block.static_objects.size()));
  for (const StaticObject& o : block.static_objects) {
    w.str(o.name);
    w.str(o.data);
    for (double v : {o.pos.x, o.pos.y, o.pos.z, o.velocity.x, o.velocity.y, o.velocity.z}) w.f64(v);
    w.f64(o.yaw);
    w.i32(o.hp);
  }
  w.u32(uint32_t(block.applied_lbms.size()));
  for (const std::string& n : block.applied_lbms) w.str(n);

  // Magic and version stay outside the compressed part, so the reader can refuse a block before
  // decompressing it.
  std::string out(kMagic, 4);
  out.push_back(char(kVersion));
  out += compress(w.out(), 3);
  return out;
}

// Returns the block, or null with the reason in `error` when that is given. The block is built in
// a local pointer, so each early return discards whatever had been read.
std::unique_ptr<MapBlock> Map::deserialize_block(Pos blockpos, std::string_view bytes,
                                                 std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // Five bytes are the magic and the version; the size is tested first so that the comparison
  // stays within the input.
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kMagic, 4) != 0)
    return fail("not a stored map block");
  uint8_t version = uint8_t(bytes[4]);
  if (version > kVersion)
    return fail("written by a newer format, version " + std::to_string(version));
  if (version == 0) return fail("unknown format version 0");
  std::optional<std::string> payload = decompress(bytes.substr(5), kMaxPayload);
  if (!payload) return fail("the compressed data is damaged");

  // The reader only views the payload, which must stay alive and unchanged until the end of the
  // function.
  Reader r(*payload);
  auto b = std::make_unique<MapBlock>(blockpos);
  uint8_t flags = r.u8();
  b->generated = flags & 1;
  b->lighting_done = flags & 2;
  b->timestamp = r.f64();

  uint16_t nnames = r.u16();
  std::vector<ContentId> ids;
  ids.reserve(nnames);
  for (uint16_t k = 0; k < nnames && r.ok(); ++k) {
    uint16_t len = r.u16();
    std::string name(r.raw(len));
    if (!r.ok()) break;
    ContentId id;
    // Three built-in names map straight to their constants. Others go through the aliases, so a
    // renamed node loads under its present name, and a name that is still not registered gets an
    // id from unknown_name_id() instead of rejecting the block.
    if (name == "air") id = CONTENT_AIR;
    else if (name == "ignore") id = CONTENT_IGNORE;
    else if (name == "unknown") id = CONTENT_UNKNOWN;
    else if (!content_.try_get_content_id(content_.resolve_alias(name), id)) id = unknown_name_id(name);
    ids.push_back(id);
  }
  if (!r.ok()) return fail("the name table is cut short");
  for (int i = 0; i < kBlockVolume; ++i) {
    uint16_t k = r.u16();
    // A table of 3 names allows indices 0 to 2; an empty table already fails at the first node.
    if (!r.ok() || k >= ids.size()) return fail("a node names no entry of the name table");
    b->content[i] = ids[k];
  }
  std::string_view p1 = r.raw(kBlockVolume), p2 = r.raw(kBlockVolume);
  // Tested before the copies, because a failed read yields an empty view with fewer bytes than
  // memcpy would take.
  if (!r.ok()) return fail("the node parameters are cut short");
  std::memcpy(b->param1.data(), p1.data(), kBlockVolume);
  std::memcpy(b->param2.data(), p2.data(), kBlockVolume);

  // The smallest entry takes 14 bytes: the node index and three counts of zero.
  uint32_t metas = r.count(2 + 4 + 4 + 4);
  for (uint32_t k = 0; k < metas && r.ok(); ++k) {
    uint16_t i = r.u16();
    // A read past the end gives index 0, which passes here; the ok() test after the loop catches
    // it.
    if (i >= kBlockVolume) return fail("metadata of a node outside the block");
    NodeMeta& m = b->meta[i];
    uint32_t nf = r.count(8);
    for (uint32_t f = 0; f < nf && r.ok(); ++f) {
      std::string key = r.str();
      std::string value = r.str();
      m.set_string(key, value);
    }
    uint32_t np = r.count(4);
    for (uint32_t f = 0; f < np && r.ok(); ++f) m.mark_as_private(r.str());
    uint32_t nl = r.count(4 + 4 + 4);
    for (uint32_t l = 0; l < nl && r.ok(); ++l) {
      std::string name = r.str();
      uint32_t width = r.u32();
      // Each slot takes at least the 4 bytes of its string length, so the size is bounded by the
      // data as well as by kMaxListSize.
      uint32_t size = r.count(4);
      if (!r.ok() || size == 0 || size > kMaxListSize || name.empty())
        return fail("a metadata inventory list is malformed");
      std::vector<ItemStack> items;
      items.reserve(size);
      for (uint32_t s = 0; s < size && r.ok(); ++s) {
        std::string text = r.str();
        if (text.empty()) {
          items.emplace_back();
          continue;
        }
        std::optional<ItemStack> st = ItemStack::parse(text);
        if (!st) return fail("a metadata inventory holds a malformed item");
        items.push_back(std::move(*st));
      }
      if (!r.ok()) break;
      Inventory& inv = m.inventory();
      // Tested before the list is created, as a second one of the same name would otherwise
      // overwrite the first.
      if (inv.get_list(name)) return fail("a metadata inventory list appears twice");
      inv.set_size(name, int(size));
      inv.set_width(name, int(width));
      inv.set_list(name, std::move(items));
    }
  }
  if (!r.ok()) return fail("the metadata is cut short");

  uint32_t timers = r.count(2 + 8 + 8);
  for (uint32_t k = 0; k < timers && r.ok(); ++k) {
    uint16_t i = r.u16();
    double timeout = r.f64(), elapsed = r.f64();
    if (i >= kBlockVolume) return fail("a timer of a node outside the block");
    b->timers[i] = {timeout, elapsed};
  }
  // At least 68 bytes each: two string lengths, seven doubles and the hp.
  uint32_t objects = r.count(4 + 4 + 7 * 8 + 4);
  for (uint32_t k = 0; k < objects && r.ok(); ++k) {
    StaticObject o;
    o.name = r.str();
    o.data = r.str();
    // One statement per value keeps the reads in stored order; as arguments of one call they could
    // run in any order.
    o.pos.x = r.f64();
    o.pos.y = r.f64();
    o.pos.z = r.f64();
    o.velocity.x = r.f64();
    o.velocity.y = r.f64();
    o.velocity.z = r.f64();
    o.yaw = r.f64();
    o.hp = r.i32();
    b->static_objects.push_back(std::move(o));
  }
  uint32_t lbms = r.count(4);
  for (uint32_t k = 0; k < lbms && r.ok(); ++k) b->applied_lbms.push_back(r.str());
  if (!r.ok()) return fail("the block is cut short");
  // Leftover bytes mean that the counts and the data disagree, so the block is rejected although
  // every read succeeded.
  if (r.left() != 0) return fail("unexpected bytes after the block");
  // The names are written in whatever order the block held them; sorting makes the loaded order
  // independent of that.
  std::sort(b->applied_lbms.begin(), b->applied_lbms.end());
  return b;
}

}  // namespace engine
