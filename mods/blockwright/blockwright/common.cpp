// Regions, bulk access through the voxel manipulator, typed node names and the facing axis.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/content/registry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

namespace detail {

// The match is exact, so "X" or " x" throws like any other word. Callers may pass the result
// straight to get and at, which take every index but 0 and 1 as z.
int axis_index(std::string_view axis) {
  if (axis == "x") return 0;
  if (axis == "y") return 1;
  if (axis == "z") return 2;
  throw Error("Axis must be x, y, or z!");
}

}  // namespace detail

using namespace detail;

// These are defaulted here, where voxel_manip.h is included, because destroying the owned
// VoxelManip needs its complete type.
Manip::Manip() = default;
Manip::Manip(Manip&&) noexcept = default;
Manip& Manip::operator=(Manip&&) noexcept = default;
Manip::~Manip() = default;

Blockwright::Blockwright(engine::Server& server) : Package(server), manip_helpers(server) {}
Blockwright::~Blockwright() = default;

// ---- Regions ----

std::pair<Pos, Pos> Blockwright::sort_pos(Pos a, Pos b) {
  // Sorting is done per axis, so neither result need be one of the given corners: (5,0,2) and
  // (1,3,2) give (1,0,2) and (5,3,2).
  engine::Box box = engine::Box::sorted(a, b);
  return {box.min, box.max};
}

int64_t Blockwright::volume(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  // Both corners belong to the region, hence the + 1: x from -2 to 3 is 6 nodes. Widening comes
  // before the subtraction because a span of the full coordinate range does not fit in 32 bits.
  int64_t sx = int64_t(hi.x) - lo.x + 1, sy = int64_t(hi.y) - lo.y + 1,
          sz = int64_t(hi.z) - lo.z + 1;
  return sat_mul(sat_mul(sx, sy), sz);
}

// The order of the pair matters to rotate, which flips along the first axis for 90 degrees and
// along the second for 270; swapping them would reverse the turn.
std::pair<std::string, std::string> Blockwright::get_axis_others(std::string_view axis) {
  switch (axis_index(axis)) {
    case 0: return {"y", "z"};
    case 1: return {"x", "z"};
    default: return {"x", "y"};
  }
}

// The read is made for its effect on the map alone. The manipulator is dropped without a write, so
// no node changes.
void Blockwright::keep_loaded(Pos a, Pos b) {
  engine::VoxelManip vm(server().map());
  vm.read_from_map(a, b);
}

// Throws rather than returning CONTENT_IGNORE. set and replace resolve their names before they
// read any slab, so an unknown name leaves the map untouched.
engine::ContentId Blockwright::node_id(std::string_view name) const {
  engine::ContentId id = engine::CONTENT_IGNORE;
  if (!server().content().try_get_content_id(name, id))
    throw Error("Blockwright: unknown node name: " + std::string(name));
  return id;
}

// ---- Bulk access ----

std::vector<engine::ContentId> ManipHelpers::get_empty_data(const engine::VoxelArea& area) const {
  // Entries left at CONTENT_IGNORE are skipped by the write, so a caller fills in only the
  // positions it wants changed, indexed through the same area.
  return std::vector<engine::ContentId>(size_t(area.volume()), engine::CONTENT_IGNORE);
}

Manip ManipHelpers::init(Pos pos1, Pos pos2) const {
  Manip m;
  m.vm = std::make_unique<engine::VoxelManip>(server_.map());
  // The area covers whole map blocks and can be larger than pos1 .. pos2, so buffer indices must
  // come from m.area and not from the requested corners.
  m.area = m.vm->read_from_map(pos1, pos2);
  return m;
}

Manip ManipHelpers::init_radius(Pos pos, int32_t radius) const {
  // The sums are made in 64 bits so that a corner outside the coordinate range throws in to_pos
  // instead of wrapping around.
  return init(to_pos(int64_t(pos.x) - radius, int64_t(pos.y) - radius, int64_t(pos.z) - radius),
              to_pos(int64_t(pos.x) + radius, int64_t(pos.y) + radius, int64_t(pos.z) + radius));
}

Manip ManipHelpers::init_axis_radius(Pos base_pos, std::string_view axis, int32_t radius) const {
  return init_axis_radius_length(base_pos, axis, radius, radius);
}

Manip ManipHelpers::init_axis_radius_length(Pos base_pos, std::string_view axis, int32_t radius,
                                            int32_t length) const {
  int ax = axis_index(axis);
  int64_t lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    int64_t c = get(base_pos, i);
    // Along the axis the box starts at the base and runs forward only; the radius applies to the
    // other two. Base (0,0,0), axis "y", radius 2 and length 5 give (-2,0,-2) to (2,5,2), which is
    // six layers high.
    if (i == ax) {
      lo[i] = c;
      hi[i] = c + length;
    } else {
      lo[i] = c - radius;
      hi[i] = c + radius;
    }
  }
  return init(to_pos(lo[0], lo[1], lo[2]), to_pos(hi[0], hi[1], hi[2]));
}

// With null data the manipulator's own buffer is written as the caller edited it. Otherwise data
// must have one entry per position of manip.area, and afterwards it holds the ids read earlier, so
// it has to be refilled before the next slab, as set does.
void ManipHelpers::finish(Manip& manip, std::vector<engine::ContentId>* data) const {
  // Exchanged, so that a caller working slab by slab gets a buffer of the same size back.
  if (data) manip.vm->buffer().data.swap(*data);
  // Relights every node whose light behaviour changed.
  manip.vm->write_to_map(true);
}

// ---- Typed node names ----

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  // tolower is undefined for negative values, which a plain char can hold for bytes above 0x7f.
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The result is a view into the caller's text and lives no longer than it does.
std::string_view trim(std::string_view s) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a suffix longer than
  // the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string Blockwright::strip_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\x1b') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;  // a lone escape at the end
    if (text[i + 1] != '(') {
      i += 2;  // the escape and the character after it
      continue;
    }
    // "(...)": everything up to and including the next ")"; a backslash inside takes the
    // character after it along.
    i += 2;
    while (i < text.size() && text[i] != ')') i += text[i] == '\\' ? 2 : 1;
    // Steps over the ")". Without one, i is already at or past the end and the outer loop stops,
    // so an unclosed sequence drops the rest of the text.
    i += 1;
  }
  return out;
}

// Tries ever looser matches and stops at the first that succeeds: name or alias, the part after
// the colon, whole description, description plus " block", then a part of one description.
std::optional<std::string> Blockwright::normalize_nodename(std::string_view typed) {
  std::string_view text = trim(typed);
  if (text.empty()) return std::nullopt;
  const engine::ContentRegistry& content = server().content();

  std::string resolved = content.resolve_alias(text);
  if (resolved == "air") return resolved;
  if (const engine::NodeDef* def = content.find_node(resolved)) return def->name;

  std::string low = lower(text);
  // The colon ties the match to the whole local name: "stone" finds "default:stone" but not
  // "default:cobblestone". If several names fit, the first in registry order wins.
  std::string suffix = ":" + low;
  for (const std::string& name : content.node_names())
    if (ends_with(lower(name), suffix)) return name;

  // The descriptions are gathered only once the name lookups have failed, and again when the
  // registry's generation has changed.
  if (!description_cache_ || description_generation_ != content.generation()) {
    description_generation_ = content.generation();
    std::vector<std::pair<std::string, std::string>> cache;
    for (const std::string& name : content.node_names()) {
      const engine::NodeDef* def = content.find_node(name);
      if (!def) continue;
      std::string d = strip_escapes(def->description);
      size_t nl = d.find('\n');
      if (nl != std::string::npos) d.resize(nl);
      d = lower(d);
      if (!d.empty()) cache.emplace_back(name, std::move(d));
    }
    description_cache_ = std::move(cache);
  }
  for (const auto& [name, desc] : *description_cache_)
    if (desc == low) return name;
  // Tried before the substring search, where "diamond" would be ambiguous between "diamond block"
  // and "diamond ore".
  std::string with_block = low + " block";
  for (const auto& [name, desc] : *description_cache_)
    if (desc == with_block) return name;
  const std::string* found = nullptr;
  for (const auto& [name, desc] : *description_cache_) {
    if (desc.find(low) == std::string::npos) continue;
    if (found) return std::nullopt;  // ambiguous
    found = &name;
  }
  if (found) return *found;
  return std::nullopt;
}

AxisSign Blockwright::player_axis(const std::string& name) const {
  engine::ObjectRef player = server().get_player_by_name(name);
  engine::Vec3 dir = player.valid() ? player.get_look_dir() : engine::Vec3{};
  double ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
  // x must exceed both others and y only has to exceed z, so a tie of x and y goes to y and a tie
  // with z goes to z. A zero direction ends as z, -1.
  if (ax > ay && ax > az) return {"x", dir.x > 0 ? 1 : -1};
  if (ay > az) return {"y", dir.y > 0 ? 1 : -1};
  return {"z", dir.z > 0 ? 1 : -1};
}

bool Blockwright::check_filename(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view kAllowed = "^&'{}[],$=!-#()%.+~_@";
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // Refused before isalnum, whose answer for such bytes depends on the locale; accented letters
    // in UTF-8 are therefore rejected.
    if (u >= 0x80) return false;
    if (std::isalnum(u) || std::isspace(u)) continue;
    if (kAllowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace blockwright
