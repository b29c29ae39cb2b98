// Liquids: a queue of positions whose liquid state may change, worked through in passes.
//
// A source stays a source and lets the flow start into its neighbours. Any other queued
// node (flowing liquid, air, a floodable node) takes the state its neighbours give it:
// - a new source when the liquid renews, two or more sources beside it and below it a
//   source of the same liquid or a node that is neither floodable nor liquid;
// - flowing at level 7 when the same liquid lies directly above (a falling column);
// - flowing at the best level a horizontal neighbour passes on (a source 7, a flowing
//   node of level l that is not falling l - 1), kept only while the level is at least
//   8 - liquid_range;
// - otherwise nothing: flowing liquid drains to air.
// param2 of flowing nodes holds the level (0 .. 7) and bit 3 when the same liquid lies
// below (falling), which keeps it from spreading sideways. A liquid of viscosity v > 1
// moves only on every v-th pass. A liquid about to replace a floodable node asks the node's
// on_flood first; true keeps the node. A flooded node loses its metadata and timer, and no
// destruct callback runs (on_flood is its callback).
//
// One pass handles what was queued before it began, so the flow advances one node per pass.

#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/world/block_walk.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {
constexpr int kUp = 2, kDownDir = 3;
constexpr int kHorizontal[4] = {0, 1, 4, 5};
}  // namespace

void Map::queue_liquid(Pos p) {
  if (liquid_queued_.insert(p).second) liquid_queue_.push_back(p);
}

int Map::step_liquids(int max_nodes) {
  ++liquid_pass_;
  size_t n = std::min(liquid_queue_.size(), size_t(std::max(0, max_nodes)));
  deferred_liquids_.clear();
  for (size_t k = 0; k < n; ++k) {
    Pos p = liquid_queue_.front();
    liquid_queue_.pop_front();
    liquid_queued_.erase(p);
    process_liquid(p);
  }
  for (Pos p : deferred_liquids_) queue_liquid(p);
  deferred_liquids_.clear();
  return int(n);
}

void Map::queue_liquids_in(const Box& box) {
  const Tables& t = tables();
  for_each_node_in_blocks(
      box, [&](Pos bp) -> const MapBlock* { return find_block(bp); },
      [&](const MapBlock* b, int i, Pos p) {
        uint8_t kind = t.liquid[b->content[i]];
        if (kind == kLiquidNone) return;
        if (kind == kLiquidFlowing) {
          queue_liquid(p);
          return;
        }
        for (int d = 0; d < 6; ++d) {
          if (d == kUp) continue;
          ContentId nid = get_node_raw(p + kSixDirs[d]).id;
          if (t.floodable[nid] || t.liquid[nid] == kLiquidFlowing) {
            queue_liquid(p);
            break;
          }
        }
      });
}

void Map::process_liquid(Pos p) {
  const Tables& t = tables();
  MapBlock* b = find_block(block_pos(p));
  if (!b) return;
  const int i = MapBlock::index_of(p);
  const MapNode n0 = b->get(i);
  const uint8_t k0 = t.liquid[n0.id];
  if (k0 == kLiquidNone && !t.floodable[n0.id]) return;

  MapNode nb[6];
  for (int d = 0; d < 6; ++d) nb[d] = get_node_raw(p + kSixDirs[d]);

  ContentId src = CONTENT_IGNORE, flo = CONTENT_IGNORE;
  if (k0 != kLiquidNone) {
    src = t.liquid_source[n0.id];
    flo = t.liquid_flowing[n0.id];
  } else {
    for (int d : {kUp, 0, 1, 4, 5}) {
      ContentId id = nb[d].id;
      if (t.liquid[id] != kLiquidNone) {
        src = t.liquid_source[id];
        flo = t.liquid_flowing[id];
        break;
      }
    }
    if (src == CONTENT_IGNORE && flo == CONTENT_IGNORE) return;
  }
  auto same = [&](ContentId id) {
    return t.liquid[id] != kLiquidNone && t.liquid_source[id] == src && t.liquid_flowing[id] == flo;
  };

  if (k0 == kLiquidSource) {
    for (int d : {kDownDir, 0, 1, 4, 5}) {
      ContentId id = nb[d].id;
      if (t.floodable[id] || (same(id) && t.liquid[id] == kLiquidFlowing)) queue_liquid(p + kSixDirs[d]);
    }
    return;
  }

  const ContentId ref = flo != CONTENT_IGNORE ? flo : src;
  const int visc = t.viscosity[ref];
  if (visc > 1 && liquid_pass_ % uint64_t(visc) != 0) {
    deferred_liquids_.push_back(p);
    return;
  }
  const int range = t.range[ref];

  int sources = 0, max_level = -1;
  for (int d : kHorizontal) {
    const MapNode& m = nb[d];
    if (!same(m.id)) continue;
    if (t.liquid[m.id] == kLiquidSource) {
      ++sources;
      max_level = 7;
    } else {
      int lvl = m.param2 & 7;
      bool falling = m.param2 & 8;
      if (!falling && lvl > 0) max_level = std::max(max_level, lvl - 1);
    }
  }
  const MapNode below = nb[kDownDir];
  const bool below_holds = (same(below.id) && t.liquid[below.id] == kLiquidSource) ||
                           (below.id != CONTENT_IGNORE && !t.floodable[below.id] &&
                            t.liquid[below.id] == kLiquidNone);

  MapNode nn{CONTENT_AIR, 0, 0};
  bool liquid_here = true;
  if (t.renewable[ref] && sources >= 2 && below_holds && src != CONTENT_IGNORE) {
    nn = {src, 0, 0};
  } else if (same(nb[kUp].id) || (max_level >= 0 && max_level >= 8 - range)) {
    int level = same(nb[kUp].id) ? 7 : max_level;
    bool falling = same(below.id);
    nn = {flo, 0, uint8_t(level | (falling ? 8 : 0))};
  } else {
    liquid_here = false;
  }

  if (!liquid_here) {
    if (k0 != kLiquidFlowing) return;  // air or a floodable node stays
    nn = {CONTENT_AIR, 0, 0};
  }
  if (nn.id == CONTENT_IGNORE) return;  // the liquid has no such form
  if (nn.id == n0.id && (t.liquid[nn.id] != kLiquidFlowing || nn.param2 == n0.param2)) return;

  const bool flooding = k0 == kLiquidNone && n0.id != CONTENT_AIR;
  if (flooding) {
    const NodeDef& d = node_def(n0.id);
    if (d.on_flood) {
      bool keep = false;
      try {
        keep = d.on_flood(p, to_node(n0), to_node(nn));
      } catch (const std::exception& e) {
        log_.error("on_flood of " + d.name + " (" + d.owner + ") failed: " + e.what());
        keep = true;
      }
      if (keep) return;
      b = find_block(block_pos(p));
      if (!b || !(b->get(i) == n0)) return;  // the callback changed the node itself
    }
  }
  MapNode w = nn;
  if (t.carries[w.id]) w.param1 = 0;
  b->set(i, w);
  if (flooding) {
    b->meta.erase(uint16_t(i));
    b->timers.erase(uint16_t(i));
  }
  b->mark_modified();
  relight_node(p, n0);
  if (on_node_written) on_node_written(p, w);
  for (int d = 0; d < 6; ++d) {
    ContentId id = get_node_raw(p + kSixDirs[d]).id;
    if (same(id) || (d != kUp && t.floodable[id])) queue_liquid(p + kSixDirs[d]);
  }
  if (on_neighbour_changed) on_neighbour_changed(p);
}

}  // namespace engine
