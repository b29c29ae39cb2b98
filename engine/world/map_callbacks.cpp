// Node timers, periodic node callbacks and load-time node callbacks over the active blocks.
// Exceptions escaping a callback are logged at "error" with the callback's owner; the pass
// goes on with the next one.

#include <algorithm>
#include <unordered_map>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

std::string pos_text(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Node timers

void Map::step_node_timers(double dtime) {
  std::vector<Pos> blocks(active_.begin(), active_.end());
  for (Pos bp : blocks) run_block_timers(bp, dtime);
}

void Map::run_block_timers(Pos bp, double dtime) {
  MapBlock* b = find_block(bp);
  if (!b || b->timers.empty()) return;
  std::vector<uint16_t> due;
  for (auto& [i, timer] : b->timers) {
    timer.elapsed += dtime;
    if (timer.elapsed >= timer.timeout) due.push_back(i);
  }
  b->mark_modified(BlockModified::AtUnload);
  for (uint16_t i : due) {
    b = find_block(bp);
    if (!b) return;
    auto it = b->timers.find(i);
    // An earlier callback may have stopped or restarted this timer.
    if (it == b->timers.end() || it->second.elapsed < it->second.timeout) continue;
    const NodeTimer timer = it->second;
    b->timers.erase(it);
    b->mark_modified();
    const Pos p = b->node_pos(i);
    const NodeDef& def = node_def(b->content[i]);
    if (!def.on_timer) continue;
    bool again = false;
    try {
      again = def.on_timer(p, timer.elapsed);
    } catch (const std::exception& e) {
      log_.error("on_timer of " + def.name + " (" + def.owner + ") at " + pos_text(p) +
                 " failed: " + e.what());
    }
    if (again) set_timer(p, {timer.timeout, 0});
  }
}

// ---------------------------------------------------------------------------------------
// Periodic node callbacks

void Map::step_abms(double dtime) {
  const Tables& t = tables();
  if (abm_timers_.size() != t.abms.size()) abm_timers_.assign(t.abms.size(), 0);
  std::vector<int> chance_of(t.abms.size(), 0);  // 0 = not due
  bool any = false;
  for (size_t k = 0; k < t.abms.size(); ++k) {
    const AbmDef& d = *t.abms[k].def;
    double interval = std::max(d.interval, 0.001);
    abm_timers_[k] += dtime;
    if (abm_timers_[k] < interval) continue;
    double runs = std::floor(abm_timers_[k] / interval);
    abm_timers_[k] -= runs * interval;
    int chance = std::max(1, d.chance);
    // A server that fell behind catches up in one run with a raised chance.
    if (d.catch_up && runs > 1) chance = std::max(1, int(chance / runs));
    chance_of[k] = chance;
    any = true;
  }
  if (!any) return;
  const DueIds due = abm_due_ids(chance_of);
  std::vector<Pos> blocks(active_.begin(), active_.end());
  for (Pos bp : blocks) run_abms_on_block(bp, chance_of, due);
}

Map::DueIds Map::abm_due_ids(const std::vector<int>& chance_of) const {
  const Tables& t = tables();
  DueIds due;
  due.by_id.assign(t.abms_for_id.size(), 0);
  for (size_t id = 0; id < t.abms_for_id.size(); ++id)
    for (int k : t.abms_for_id[id])
      if (chance_of[size_t(k)]) {
        due.by_id[id] = 1;
        due.ids.push_back(ContentId(id));
        break;
      }
  return due;
}

namespace {

// Whether the block holds any of a few content ids. The nodes are read once, a short run at a
// time, and each run is compared with every id while it is at hand; the compares keep the
// ids' width so that they go many to an instruction.
bool holds_any(const MapBlock& b, const std::vector<ContentId>& ids) {
  constexpr int kRun = 256;
  for (int base = 0; base < kBlockVolume; base += kRun) {
    const ContentId* run = b.content.data() + base;
    for (const ContentId want : ids) {
      ContentId found = 0;
      for (int i = 0; i < kRun; ++i) found |= ContentId(run[i] == want);
      if (found) return true;
    }
  }
  return false;
}

}  // namespace

void Map::run_abms_on_block(Pos bp, const std::vector<int>& chance_of, const DueIds& due) {
  const Tables& t = tables();
  MapBlock* b = find_block(bp);
  if (!b) return;
  // A block with no node that a callback of this run names is passed over without visiting
  // each node: looked for id by id when the run names few (the fireplaces of a run that only
  // they are due in), else told by a block of one content that the run does not name.
  if (due.ids.size() <= 8) {
    if (!holds_any(*b, due.ids)) return;
  } else if (const ContentId first = b->content[0];
             first >= due.by_id.size() || !due.by_id[first]) {
    ContentId differ = 0;
    for (const ContentId id : b->content) differ |= ContentId(id ^ first);
    if (!differ) return;
  }

  int count = -1, count_wider = -1;  // computed when first needed
  auto counts = [&]() {
    if (count < 0) {
      count = count_active_objects ? count_active_objects(bp) : 0;
      count_wider = 0;
      if (count_active_objects) {
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              count_wider += (dx || dy || dz) ? count_active_objects(bp + Pos{dx, dy, dz}) : count;
      }
    }
  };
  size_t epoch = erase_epoch_;
  for (int i = 0; i < kBlockVolume; ++i) {
    if (epoch != erase_epoch_) {
      b = find_block(bp);
      epoch = erase_epoch_;
      if (!b) return;
    }
    const ContentId id = b->content[i];
    if (id >= due.by_id.size() || !due.by_id[id]) continue;  // no callback of this run names it
    const std::vector<int>& list = t.abms_for_id[id];
    const Pos p = b->node_pos(i);
    for (int k : list) {
      int chance = chance_of[size_t(k)];
      if (!chance) continue;
      const Tables::Abm& abm = t.abms[size_t(k)];
      const AbmDef& def = *abm.def;
      if ((def.min_y && p.y < *def.min_y) || (def.max_y && p.y > *def.max_y)) continue;
      if (chance > 1 && random_.next(1, chance) != 1) continue;
      if (abm.has_neighbours || abm.has_without) {
        bool found = false, forbidden = false;
        for (int dz = -1; dz <= 1 && !forbidden; ++dz)
          for (int dy = -1; dy <= 1 && !forbidden; ++dy)
            for (int dx = -1; dx <= 1 && !forbidden; ++dx) {
              if (!dx && !dy && !dz) continue;
              Pos q = p + Pos{dx, dy, dz};
              ContentId nid = block_pos(q) == bp ? b->content[MapBlock::index_of(q)] : get_node_raw(q).id;
              if (abm.has_neighbours && abm.neighbours[nid]) found = true;
              if (abm.has_without && abm.without[nid]) forbidden = true;
            }
        if (forbidden || (abm.has_neighbours && !found)) continue;
      }
      counts();
      Node node = to_node(b->get(i));
      try {
        def.action(p, node, count, count_wider);
      } catch (const std::exception& e) {
        log_.error("periodic callback \"" + def.label + "\" (" + def.owner + ") at " + pos_text(p) +
                   " failed: " + e.what());
      }
      if (epoch != erase_epoch_) {
        b = find_block(bp);
        epoch = erase_epoch_;
        if (!b) return;
      }
      if (b->content[i] != id) break;  // the node changed: the other callbacks do not apply
    }
  }
}

// ---------------------------------------------------------------------------------------
// Load-time node callbacks

void Map::run_lbms(Pos bp, double dtime_s) {
  const Tables& t = tables();
  if (t.lbms.empty()) return;
  MapBlock* b = find_block(bp);
  if (!b) return;
  std::vector<bool> run(t.lbms.size(), false);
  bool any = false;
  for (size_t k = 0; k < t.lbms.size(); ++k) {
    const LbmDef& d = *t.lbms[k].def;
    bool applies = d.run_at_every_load ||
                   !std::binary_search(b->applied_lbms.begin(), b->applied_lbms.end(), d.name);
    run[k] = applies;
    any = any || applies;
  }
  if (!any) return;
  // Recorded before running, so that a callback touching the block cannot run them twice.
  std::vector<std::string> applied = b->applied_lbms;
  for (const std::string& n : t.lbm_names)
    if (!std::binary_search(applied.begin(), applied.end(), n)) applied.push_back(n);
  std::sort(applied.begin(), applied.end());
  if (applied != b->applied_lbms) {
    b->applied_lbms = std::move(applied);
    b->mark_modified();
  }
  // Nodes stored under names no longer registered carry ids above the registry's (the map
  // keeps their names). Converting such old nodes is what load-time callbacks are for, so
  // their stored names are matched against the callbacks' plain names, once per id here.
  std::unordered_map<ContentId, std::vector<int>> by_stored_name;
  auto callbacks_for = [&](ContentId id) -> const std::vector<int>& {
    if (id <= t.max_id) return t.lbms_for_id[id];
    auto [it, fresh] = by_stored_name.try_emplace(id);
    if (fresh) {
      auto name = unknown_names_.find(id);
      if (name != unknown_names_.end())
        for (size_t k = 0; k < t.lbms.size(); ++k) {
          const auto& names = t.lbms[k].def->nodenames;
          if (std::find(names.begin(), names.end(), name->second) != names.end())
            it->second.push_back(int(k));
        }
    }
    return it->second;
  };
  size_t epoch = erase_epoch_;
  for (int i = 0; i < kBlockVolume; ++i) {
    const ContentId id = b->content[i];
    const std::vector<int>& list = callbacks_for(id);
    if (list.empty()) continue;
    const Pos p = b->node_pos(i);
    for (int k : list) {
      if (!run[size_t(k)]) continue;
      const LbmDef& def = *t.lbms[size_t(k)].def;
      if (!def.action) continue;
      Node node = to_node(b->get(i));
      try {
        def.action(p, node, dtime_s);
      } catch (const std::exception& e) {
        log_.error("load-time callback " + def.name + " (" + def.owner + ") at " + pos_text(p) +
                   " failed: " + e.what());
      }
      if (epoch != erase_epoch_) {
        b = find_block(bp);
        epoch = erase_epoch_;
        if (!b) return;
      }
      if (b->content[i] != id) break;
    }
  }
}

}  // namespace engine
