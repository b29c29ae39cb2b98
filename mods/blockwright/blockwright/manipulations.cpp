// Operations that change a region where it stands (fill, params, replace, metadata, light,
// objects), copy it elsewhere (copy, move, stack) or rearrange it (stretch, transpose, flip,
// rotate, orient).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using namespace detail;
using engine::ContentId;
using engine::MapNode;

namespace {

// Regions are worked on in slabs along z, each a whole number of map block layers holding
// about this many nodes at most (more only where one block layer holds more): the buffers
// stay small and serve slab after slab, however large the region. Each slab is one bulk read
// and one bulk write, and the write brings the light of what it changed up to date.
constexpr int64_t kSlabNodes = int64_t(1) << 22;

struct Slab {
  Pos lo, hi;
};

// The slabs of the sorted region lo .. hi, in ascending z.
std::vector<Slab> slabs_of(Pos lo, Pos hi) {
  auto floor16 = [](int32_t v) { return int64_t(v >> 4) * 16; };
  const int64_t layer = (floor16(hi.x) - floor16(lo.x) + 16) * (floor16(hi.y) - floor16(lo.y) + 16) * 16;
  const int64_t layers = std::max<int64_t>(1, kSlabNodes / std::max<int64_t>(1, layer));
  std::vector<Slab> out;
  for (int64_t bz = lo.z >> 4; bz <= (hi.z >> 4); bz += layers) {
    const int64_t z0 = std::max<int64_t>(lo.z, bz * 16);
    const int64_t z1 = std::min<int64_t>(hi.z, (bz + layers) * 16 - 1);
    out.push_back({{lo.x, lo.y, int32_t(z0)}, {hi.x, hi.y, int32_t(z1)}});
  }
  return out;
}

// Reads the next slab into `m`, making its manipulator on the first one and reusing it after.
void read_slab(const ManipHelpers& helpers, Manip& m, Pos lo, Pos hi) {
  if (!m.vm)
    m = helpers.init(lo, hi);
  else
    m.area = m.vm->read_from_map(lo, hi);
}

}  // namespace

// ==== Filling and replacing ====

int64_t Blockwright::set(Pos a, Pos b, std::string_view node_name) {
  return set(a, b, std::vector<std::string>{std::string(node_name)});
}

int64_t Blockwright::set(Pos a, Pos b, const std::vector<std::string>& node_names) {
  if (node_names.empty()) return 0;
  std::vector<ContentId> ids;
  ids.reserve(node_names.size());
  for (const std::string& n : node_names) ids.push_back(node_id(n));

  auto [lo, hi] = sort_pos(a, b);
  Manip m;
  std::vector<ContentId> data;
  const size_t row = size_t(int64_t(hi.x) - lo.x + 1);
  engine::Random& random = server().random();
  const int64_t n = int64_t(ids.size());
  // Slabs follow z, so the draws of a mix still go in buffer order over the whole region.
  for (const Slab& slab : slabs_of(lo, hi)) {
    read_slab(manip_helpers, m, slab.lo, slab.hi);
    // Only the region's entries are assigned: everything else of the loaded blocks, and the
    // params and metadata at assigned positions, stay as they are.
    data.assign(size_t(m.area.volume()), engine::CONTENT_IGNORE);
    for (int32_t z = slab.lo.z; z <= slab.hi.z; ++z)
      for (int32_t y = lo.y; y <= hi.y; ++y) {
        size_t i = m.area.index(lo.x, y, z);
        if (n == 1) {
          std::fill_n(data.begin() + ptrdiff_t(i), row, ids[0]);
        } else {
          for (size_t k = 0; k < row; ++k) data[i + k] = ids[size_t(random.next(1, n) - 1)];
        }
      }
    manip_helpers.finish(m, &data);
  }
  return volume(lo, hi);
}

int64_t Blockwright::set_param2(Pos a, Pos b, int param2) {
  const uint8_t value = uint8_t(std::clamp(param2, 0, 255));
  auto [lo, hi] = sort_pos(a, b);
  Manip m;
  const size_t row = size_t(int64_t(hi.x) - lo.x + 1);
  for (const Slab& slab : slabs_of(lo, hi)) {
    read_slab(manip_helpers, m, slab.lo, slab.hi);
    std::vector<uint8_t>& p2 = m.vm->buffer().param2;
    for (int32_t z = slab.lo.z; z <= slab.hi.z; ++z)
      for (int32_t y = lo.y; y <= hi.y; ++y)
        std::fill_n(p2.begin() + ptrdiff_t(m.area.index(lo.x, y, z)), row, value);
    manip_helpers.finish(m, nullptr);
  }
  return volume(lo, hi);
}

int64_t Blockwright::replace(Pos a, Pos b, std::string_view search_node,
                             std::string_view replace_node, bool inverse) {
  const ContentId search = node_id(search_node);
  const ContentId repl = node_id(replace_node);
  auto [lo, hi] = sort_pos(a, b);
  Manip m;
  int64_t count = 0;
  for (const Slab& slab : slabs_of(lo, hi)) {
    read_slab(manip_helpers, m, slab.lo, slab.hi);
    std::vector<ContentId>& data = m.vm->buffer().data;
    for (int32_t z = slab.lo.z; z <= slab.hi.z; ++z)
      for (int32_t y = lo.y; y <= hi.y; ++y) {
        size_t i = m.area.index(lo.x, y, z);
        for (int32_t x = lo.x; x <= hi.x; ++x, ++i) {
          ContentId id = data[i];
          // "ignore" marks a position the world does not have (beyond its limits): it cannot
          // be written, so it is neither changed nor counted.
          if (id == engine::CONTENT_IGNORE) continue;
          if ((id == search) != inverse) {
            data[i] = repl;
            ++count;
          }
        }
      }
    manip_helpers.finish(m, nullptr);
  }
  return count;
}

int64_t Blockwright::delete_meta(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  engine::Map& map = server().map();
  std::vector<Pos> found = map.find_nodes_with_meta(lo, hi);
  for (Pos p : found) map.get_meta(p).from_table({});
  return int64_t(found.size());
}

int64_t Blockwright::fixlight(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  Manip m = manip_helpers.init(lo, hi);
  m.vm->write_to_map(false);
  m.vm->update_map();  // relights the whole area written
  return volume(lo, hi);
}

int64_t Blockwright::clear_objects(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  keep_loaded(lo, hi);
  // Node positions are node centres: the box reaches half a node beyond them.
  engine::Vec3 min = engine::Vec3(lo) - engine::Vec3(0.5, 0.5, 0.5);
  engine::Vec3 max = engine::Vec3(hi) + engine::Vec3(0.5, 0.5, 0.5);
  int64_t count = 0;
  for (engine::ObjectRef obj : server().objects().get_objects_in_area(min, max)) {
    if (!obj.valid() || obj.is_player()) continue;
    if (obj.get_entity_name().rfind("blockwright:", 0) == 0) continue;  // our own markers
    obj.remove();
    ++count;
  }
  return count;
}

// ==== Copying, moving, stacking ====

namespace {

// Copies the rows of the source box into the destination box, one buffer layer at a time.
template <class T>
void copy_rows(const std::vector<T>& src, const engine::VoxelArea& sa, Pos slo,
               std::vector<T>& dst, const engine::VoxelArea& da, Pos dlo, Pos size) {
  for (int32_t z = 0; z < size.z; ++z)
    for (int32_t y = 0; y < size.y; ++y) {
      size_t si = sa.index(slo.x, slo.y + y, slo.z + z);
      size_t di = da.index(dlo.x, dlo.y + y, dlo.z + z);
      std::copy_n(src.begin() + si, size_t(size.x), dst.begin() + di);
    }
}

}  // namespace

int64_t Blockwright::copy2(Pos a, Pos b, Pos off, bool meta_backwards) {
  auto [lo, hi] = sort_pos(a, b);
  const Pos dlo = add(lo, off), dhi = add(hi, off);
  const Pos size = engine::Box(lo, hi).extent();
  engine::Map& map = server().map();
  // Slab by slab of the destination. Each slab's source is read before its destination is
  // written, and the slabs go away from the source along z, so that no write reaches a
  // source slab still to be read: the source is copied as it was, also where the two boxes
  // overlap.
  std::vector<Slab> slabs = slabs_of(dlo, dhi);
  if (off.z > 0) std::reverse(slabs.begin(), slabs.end());
  Manip src, dst;
  // Source blocks the world does not have (they read "ignore"): the write leaves their
  // destination nodes as they were, with their metadata.
  std::unordered_set<Pos, engine::PosHash> missing;
  for (const Slab& ds : slabs) {
    const Pos slo = to_pos(int64_t(ds.lo.x) - off.x, int64_t(ds.lo.y) - off.y, int64_t(ds.lo.z) - off.z);
    const Pos shi = to_pos(int64_t(ds.hi.x) - off.x, int64_t(ds.hi.y) - off.y, int64_t(ds.hi.z) - off.z);
    read_slab(manip_helpers, src, slo, shi);
    read_slab(manip_helpers, dst, ds.lo, ds.hi);
    const engine::VoxelBuffer& sb = src.vm->buffer();
    engine::VoxelBuffer& db = dst.vm->buffer();
    const Pos ssize = engine::Box(slo, shi).extent();
    copy_rows(sb.data, src.area, slo, db.data, dst.area, ds.lo, ssize);
    copy_rows(sb.param1, src.area, slo, db.param1, dst.area, ds.lo, ssize);
    copy_rows(sb.param2, src.area, slo, db.param2, dst.area, ds.lo, ssize);
    manip_helpers.finish(dst, nullptr);
    const engine::Box sbb(engine::block_pos(slo), engine::block_pos(shi));
    for (int32_t bz = sbb.min.z; bz <= sbb.max.z; ++bz)
      for (int32_t by = sbb.min.y; by <= sbb.max.y; ++by)
        for (int32_t bx = sbb.min.x; bx <= sbb.max.x; ++bx) {
          const Pos bp{bx, by, bz};
          const Pos o = engine::block_origin(bp);
          const Pos first{std::max(o.x, slo.x), std::max(o.y, slo.y), std::max(o.z, slo.z)};
          if (sb.data[src.area.index(first)] == engine::CONTENT_IGNORE) missing.insert(bp);
        }
  }

  // Metadata goes through the live map, where the source may already be overwritten where
  // the boxes overlap; the callers choose the order that reads every source first. Rows
  // whose source and destination blocks hold no metadata at all have nothing to carry.
  auto row_has_meta = [&](int32_t y, int32_t z) {
    for (const Pos start : {Pos{lo.x, lo.y + y, lo.z + z}, Pos{dlo.x, dlo.y + y, dlo.z + z}})
      for (int64_t bx = start.x >> 4; bx <= (int64_t(start.x) + size.x - 1) >> 4; ++bx) {
        const engine::MapBlock* blk = map.get_block({int32_t(bx), start.y >> 4, start.z >> 4});
        if (blk && !blk->meta.empty()) return true;
      }
    return false;
  };
  auto carry = [&](int32_t x, int32_t y, int32_t z) {
    Pos s{lo.x + x, lo.y + y, lo.z + z};
    Pos d{dlo.x + x, dlo.y + y, dlo.z + z};
    // Where the source lies beyond the world ("ignore") the write left the destination's
    // node as it was; its metadata stays with it.
    if (!missing.empty() && missing.count(engine::block_pos(s))) return;
    const engine::NodeMeta* sm = map.find_meta(s);
    if (sm && !sm->empty()) {
      engine::NodeMetaTable t = sm->to_table();
      map.get_meta(d).from_table(std::move(t));
    } else if (const engine::NodeMeta* dm = map.find_meta(d); dm && !dm->empty()) {
      map.get_meta(d).from_table({});
    }
  };
  if (meta_backwards) {
    for (int32_t z = size.z - 1; z >= 0; --z)
      for (int32_t y = size.y - 1; y >= 0; --y) {
        if (!row_has_meta(y, z)) continue;
        for (int32_t x = size.x - 1; x >= 0; --x) carry(x, y, z);
      }
  } else {
    for (int32_t z = 0; z < size.z; ++z)
      for (int32_t y = 0; y < size.y; ++y) {
        if (!row_has_meta(y, z)) continue;
        for (int32_t x = 0; x < size.x; ++x) carry(x, y, z);
      }
  }
  return volume(lo, hi);
}

int64_t Blockwright::copy(Pos a, Pos b, std::string_view axis, int32_t amount) {
  const int ax = axis_index(axis);
  auto [lo, hi] = sort_pos(a, b);
  const int64_t size = int64_t(get(hi, ax)) - get(lo, ax) + 1;
  Pos off{0, 0, 0};
  at(off, ax) = amount;
  return copy2(lo, hi, off, amount > 0 && amount < size);
}

int64_t Blockwright::move(Pos a, Pos b, std::string_view axis, int32_t amount) {
  const int ax = axis_index(axis);
  auto [lo, hi] = sort_pos(a, b);
  const int64_t size = int64_t(get(hi, ax)) - get(lo, ax) + 1;
  const int64_t dist = std::abs(int64_t(amount));
  const bool overlap = dist < size;
  Pos off{0, 0, 0};
  at(off, ax) = amount;
  const int64_t count = copy2(lo, hi, off, overlap && amount > 0);
  if (amount == 0) return count;  // copied onto itself

  auto clear = [&](Pos c1, Pos c2) {
    set(c1, c2, "air");
    delete_meta(c1, c2);
  };
  if (!overlap) {
    clear(lo, hi);
  } else if (amount > 0) {
    // The slice at the source's lower end that the destination left uncovered.
    Pos top = hi;
    at(top, ax) = to_coord(int64_t(get(lo, ax)) + amount - 1);
    clear(lo, top);
  } else {
    Pos bottom = lo;
    at(bottom, ax) = to_coord(int64_t(get(lo, ax)) + size - dist);
    clear(bottom, hi);
  }
  return count;
}

struct DeferredJob {
  std::function<bool()> next_one;
  std::function<void()> finished;
  uint64_t budget_us = 0;
};

void Blockwright::deferred_execution(std::function<bool()> next_one,
                                     std::function<void()> finished) {
  double step = server().settings().get_double("dedicated_server_step", 0.09);
  if (!std::isfinite(step) || step < 0) step = 0.09;
  step = std::min(step, 60.0);
  auto job = std::make_shared<DeferredJob>();
  job->next_one = std::move(next_one);
  job->finished = std::move(finished);
  job->budget_us = uint64_t(step * 1e6);
  run_batch(job);
}

void Blockwright::run_batch(const std::shared_ptr<DeferredJob>& job) {
  const uint64_t deadline = server().get_us_time() + job->budget_us;
  // At least one step per batch, however long a step takes.
  while (true) {
    if (job->next_one()) {
      if (job->finished) job->finished();
      return;
    }
    if (server().get_us_time() >= deadline) break;
  }
  server().after(0, [this, job] { run_batch(job); });
}

int64_t Blockwright::stack(Pos a, Pos b, std::string_view axis, int32_t count,
                           std::function<void()> finished) {
  const int ax = axis_index(axis);
  auto [lo, hi] = sort_pos(a, b);
  int64_t length = int64_t(get(hi, ax)) - get(lo, ax) + 1;
  int64_t copies = count;
  if (copies < 0) {
    copies = -copies;
    length = -length;
  }
  if (copies == 0) {
    if (finished) finished();
    return 0;
  }
  const std::string axis_text(axis);
  int64_t k = 0;
  deferred_execution(
      [this, lo = lo, hi = hi, axis_text, length, copies, k]() mutable {
        ++k;
        copy(lo, hi, axis_text, to_coord(k * length));
        return k >= copies;
      },
      std::move(finished));
  return sat_mul(volume(lo, hi), copies);
}

int64_t Blockwright::stack2(Pos a, Pos b, Pos direction, int32_t amount,
                            std::function<void()> finished) {
  if (amount <= 0) {
    if (finished) finished();
    return 0;
  }
  int64_t k = 0;
  Pos offset{0, 0, 0};
  deferred_execution(
      [this, a, b, direction, amount, k, offset]() mutable {
        ++k;
        offset = add(offset, direction);
        copy2(a, b, offset, false);
        return k >= amount;
      },
      std::move(finished));
  return sat_mul(volume(a, b), amount);
}

// ==== Stretching, transposing, flipping, rotating, orienting ====

void Blockwright::exchange_nodes(Pos p, Pos q) {
  engine::Map& map = server().map();
  MapNode np = map.get_node_raw(p), nq = map.get_node_raw(q);
  // A position beyond the world reads "ignore" and cannot be written: its partner keeps its
  // node, and so must keep its metadata.
  if (np.id == engine::CONTENT_IGNORE || nq.id == engine::CONTENT_IGNORE) return;
  engine::NodeMetaTable mp = map.get_meta(p).to_table();
  engine::NodeMetaTable mq = map.get_meta(q).to_table();
  map.set_node(q, np);  // resets q's metadata
  map.get_meta(q).from_table(std::move(mp));
  map.set_node(p, nq);
  map.get_meta(p).from_table(std::move(mq));
}

RegionResult Blockwright::stretch(Pos a, Pos b, int32_t stretch_x, int32_t stretch_y,
                                  int32_t stretch_z) {
  if (stretch_x < 1 || stretch_y < 1 || stretch_z < 1)
    throw Error("Blockwright: stretch factors must be 1 or more");
  auto [lo, hi] = sort_pos(a, b);
  const int64_t s[3] = {stretch_x, stretch_y, stretch_z};
  int64_t nh[3];
  for (int i = 0; i < 3; ++i)
    nh[i] = int64_t(get(lo, i)) + (int64_t(get(hi, i)) - get(lo, i)) * s[i] + (s[i] - 1);
  const Pos new_hi = to_pos(nh[0], nh[1], nh[2]);

  // One read and one write of the whole stretched box. Every block starts at or beyond its
  // source position on each axis, so walking from the far corner never covers a source
  // before it has been read, neither in the buffer nor in the live metadata.
  Manip m = manip_helpers.init(lo, new_hi);
  engine::VoxelBuffer& buf = m.vm->buffer();
  engine::Map& map = server().map();
  for (int32_t x = hi.x; x >= lo.x; --x)
    for (int32_t y = hi.y; y >= lo.y; --y)
      for (int32_t z = hi.z; z >= lo.z; --z) {
        const size_t si = m.area.index(x, y, z);
        const ContentId id = buf.data[si];
        const uint8_t p2 = buf.param2[si];
        std::optional<engine::NodeMetaTable> meta;
        if (const engine::NodeMeta* nm = map.find_meta({x, y, z}); nm && !nm->empty())
          meta = nm->to_table();
        const Pos start = to_pos(int64_t(lo.x) + (int64_t(x) - lo.x) * s[0],
                                 int64_t(lo.y) + (int64_t(y) - lo.y) * s[1],
                                 int64_t(lo.z) + (int64_t(z) - lo.z) * s[2]);
        for (int32_t dz = 0; dz < stretch_z; ++dz)
          for (int32_t dy = 0; dy < stretch_y; ++dy) {
            size_t i = m.area.index(start.x, start.y + dy, start.z + dz);
            for (int32_t dx = 0; dx < stretch_x; ++dx, ++i) {
              buf.data[i] = id;
              buf.param1[i] = 0;  // light is recomputed by the write
              buf.param2[i] = p2;
            }
          }
        if (meta) {
          for (int32_t dx = 0; dx < stretch_x; ++dx)
            for (int32_t dy = 0; dy < stretch_y; ++dy)
              for (int32_t dz = 0; dz < stretch_z; ++dz)
                map.get_meta({start.x + dx, start.y + dy, start.z + dz}).from_table(*meta);
        }
      }
  manip_helpers.finish(m, nullptr);
  int64_t count = volume(lo, hi);
  for (int64_t f : s) count = sat_mul(count, f);
  return {count, lo, new_hi};
}

RegionResult Blockwright::transpose(Pos a, Pos b, std::string_view axis1, std::string_view axis2) {
  const int a1 = axis_index(axis1), a2 = axis_index(axis2);
  auto [lo, hi] = sort_pos(a, b);
  const int32_t e1 = get(hi, a1) - get(lo, a1), e2 = get(hi, a2) - get(lo, a2);
  Pos new_hi = hi;
  at(new_hi, a1) = get(lo, a1) + e2;
  at(new_hi, a2) = get(lo, a2) + e1;
  keep_loaded(lo, sort_pos(hi, new_hi).second);
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z) {
        Pos p{x, y, z};
        const int32_t oa = get(p, a1) - get(lo, a1), ob = get(p, a2) - get(lo, a2);
        const bool leader = e1 > e2 ? oa > ob : oa < ob;
        if (!leader) continue;
        Pos q = p;
        at(q, a1) = get(lo, a1) + ob;
        at(q, a2) = get(lo, a2) + oa;
        exchange_nodes(p, q);
      }
  return {volume(lo, hi), lo, new_hi};
}

int64_t Blockwright::flip(Pos a, Pos b, std::string_view axis) {
  const int ax = axis_index(axis);
  auto [lo, hi] = sort_pos(a, b);
  keep_loaded(lo, hi);
  Pos half = hi;
  at(half, ax) = get(lo, ax) + (get(hi, ax) - get(lo, ax)) / 2;
  const int64_t mirror_sum = int64_t(get(lo, ax)) + get(hi, ax);
  for (int32_t x = lo.x; x <= half.x; ++x)
    for (int32_t y = lo.y; y <= half.y; ++y)
      for (int32_t z = lo.z; z <= half.z; ++z) {
        Pos p{x, y, z};
        Pos m = p;
        at(m, ax) = int32_t(mirror_sum - get(p, ax));
        if (m == p) continue;  // the middle layer is its own mirror
        exchange_nodes(p, m);
      }
  return volume(lo, half);
}

namespace {

int reduce_angle(int angle) {
  int r = angle % 360;
  return r < 0 ? r + 360 : r;
}

}  // namespace

RegionResult Blockwright::rotate(Pos a, Pos b, std::string_view axis, int angle) {
  auto [lo, hi] = sort_pos(a, b);
  auto [o1, o2] = get_axis_others(axis);
  switch (reduce_angle(angle)) {
    case 90:
      flip(lo, hi, o1);
      return transpose(lo, hi, o1, o2);
    case 180:
      flip(lo, hi, o1);
      return {flip(lo, hi, o2), lo, hi};
    case 270:
      flip(lo, hi, o2);
      return transpose(lo, hi, o1, o2);
    default:
      throw Error("Only 90 degree increments are supported!");
  }
}

namespace {

// New wall mounting (param2 % 8) for 90, 180, 270 degrees.
constexpr uint8_t kWallmounted[8][3] = {{0, 0, 0}, {1, 1, 1}, {5, 3, 4}, {4, 2, 5},
                                        {2, 5, 3}, {3, 4, 2}, {0, 0, 0}, {0, 0, 0}};
// New facing (param2 % 32) for 90, 180, 270 degrees.
constexpr uint8_t kFacedir[24][3] = {
    {1, 2, 3},    {2, 3, 0},    {3, 0, 1},    {0, 1, 2},    {13, 10, 19}, {14, 11, 16},
    {15, 8, 17},  {12, 9, 18},  {17, 6, 15},  {18, 7, 12},  {19, 4, 13},  {16, 5, 14},
    {9, 18, 7},   {10, 19, 4},  {11, 16, 5},  {8, 17, 6},   {5, 14, 11},  {6, 15, 8},
    {7, 12, 9},   {4, 13, 10},  {23, 22, 21}, {20, 23, 22}, {21, 20, 23}, {22, 21, 20}};

}  // namespace

int64_t Blockwright::orient(Pos a, Pos b, int angle) {
  auto [lo, hi] = sort_pos(a, b);
  const int r = reduce_angle(angle);
  if (r == 0) return 0;
  if (r % 90 != 0) throw Error("Only 90 degree increments are supported!");
  const int col = r / 90 - 1;
  keep_loaded(lo, hi);
  engine::Map& map = server().map();
  // What each content id's param2 holds, looked up once per id: 0 other, 1 a wall mounting,
  // 2 a facing, -1 not looked up yet.
  std::vector<int8_t> kinds(size_t(UINT16_MAX) + 1, -1);
  auto kind_of = [&](ContentId id) {
    int8_t& k = kinds[id];
    if (k < 0) {
      const std::string& t = map.node_def(id).paramtype2;
      k = t == "wallmounted" || t == "colorwallmounted" ? 1
          : t == "facedir" || t == "colorfacedir"       ? 2
                                                        : 0;
    }
    return k;
  };
  int64_t count = 0;
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z) {
        Pos p{x, y, z};
        MapNode n = map.get_node_raw(p);
        if (n.id == engine::CONTENT_IGNORE) continue;
        const int8_t kind = kind_of(n.id);
        int p2 = n.param2;
        if (kind == 1) {
          int m = p2 % 8;
          p2 = p2 - m + kWallmounted[m][col];
        } else if (kind == 2) {
          int f = p2 % 32;
          // 24..31 name no facing: such a node is left as it is.
          if (f >= 24) continue;
          p2 = p2 - f + kFacedir[f][col];
        } else {
          continue;
        }
        map.swap_node(p, MapNode{n.id, n.param1, uint8_t(p2)});
        ++count;
      }
  return count;
}

}  // namespace blockwright
