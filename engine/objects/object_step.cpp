// The object step (entity physics and callbacks, players' falls and environment damage) and
// the storage of entities in their map blocks.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/world/map.h"

namespace engine {

namespace {

constexpr double PI = 3.14159265358979323846;

// Landing faster than this hurts a player (nodes per second; about a 10-node drop).
constexpr double FALL_DAMAGE_SPEED = 14.0;
// A bouncy node throws back only landings faster than this.
constexpr double MIN_BOUNCE_SPEED = 1.0;

Pos block_at(Vec3 v) { return block_of(to_node_pos(v)); }

double wrap_angle(double a) {
  a = std::fmod(a, 2 * PI);
  if (a > PI) a -= 2 * PI;
  if (a < -PI) a += 2 * PI;
  return a;
}

}  // namespace

void ObjectStore::step(double dtime) {
  if (!(dtime > 0)) dtime = 0;
  const std::vector<ObjectId> ids = order_;
  for (ObjectId id : ids) {
    ServerObject* o = get(id);
    if (!o) continue;
    if (o->is_player())
      step_player(static_cast<PlayerObject&>(*o), dtime);
    else
      step_entity(*o, dtime);
  }
  for (ObjectId id : order_)
    if (ServerObject* o = get(id); o && o->attachment) update_attached(*o);
  flush_removed();
}

void ObjectStore::move_physical(ServerObject& obj, double dtime, MoveResult& result) {
  // A body inside unloaded space waits for it to load instead of falling through it.
  if (map_.get_node_raw(to_node_pos(obj.pos)).id == CONTENT_IGNORE) {
    result = {};
    return;
  }
  Body body{obj.pos, obj.velocity, obj.acceleration, obj.props.collisionbox, obj.props.stepheight};
  obstacles_.clear();
  if (obj.props.collide_with_objects) {
    const Aabb box = obj.props.collisionbox.repaired();
    const double travel =
        (obj.velocity.length() + obj.acceleration.length() * dtime) * dtime + obj.props.stepheight;
    const double reach = std::min(travel, MAX_OBJECT_SPEED * dtime) + 0.1;
    const Vec3 r{reach, reach, reach};
    const Aabb area{box.min + obj.pos - r, box.max + obj.pos + r};
    // Other boxes reach at most max_collision_reach_ from their object's position.
    const Vec3 m{max_collision_reach_, max_collision_reach_, max_collision_reach_};
    visit_blocks(object_block(area.min - m), object_block(area.max + m),
                 [&](const ObjectIndexEntry& e) {
                   const ServerObject& other = *e.object;
                   if (&other == &obj || other.attachment || !other.props.collide_with_objects) return;
                   if (!other.is_player() && !other.props.physical) return;
                   if (obj.attachment && obj.attachment->parent == other.id_) return;
                   const Aabb ob = other.props.collisionbox.repaired().offset(other.pos);
                   if (ob.intersects(area)) obstacles_.push_back({other.id_, ob});
                 });
    // Deterministic order whatever the buckets hold.
    std::sort(obstacles_.begin(), obstacles_.end(),
              [](const ObjectObstacle& a, const ObjectObstacle& b) { return a.id < b.id; });
  }
  result = move_body(map_, body, dtime, obj.on_ground, obstacles_, scratch_);
  obj.pos = body.pos;
  obj.velocity = body.velocity;
  obj.on_ground = result.touching_ground;
  index_update(obj);
}

void ObjectStore::step_entity(ServerObject& obj, double dtime) {
  const Pos old_block = obj.index_block_;
  MoveResult result;
  const MoveResult* result_ptr = nullptr;
  if (!obj.attachment) {
    if (obj.props.physical) {
      move_physical(obj, dtime, result);
      result_ptr = &result;
    } else {
      Body body{obj.pos, obj.velocity, obj.acceleration, obj.props.collisionbox, 0};
      integrate_body(body, dtime);
      obj.pos = body.pos;
      obj.velocity = body.velocity;
      index_update(obj);
    }
    update_descendants(obj);
    if (obj.props.automatic_face_movement_dir &&
        (std::fabs(obj.velocity.x) > 0.001 || std::fabs(obj.velocity.z) > 0.001)) {
      const double target =
          -std::atan2(obj.velocity.x, obj.velocity.z) + *obj.props.automatic_face_movement_dir * PI / 180;
      const double max_rate = obj.props.automatic_face_movement_max_rotation_per_sec;
      if (max_rate > 0) {
        const double diff = wrap_angle(target - obj.rotation.y);
        const double limit = max_rate * PI / 180 * dtime;
        obj.rotation.y = wrap_angle(obj.rotation.y + std::clamp(diff, -limit, limit));
      } else {
        obj.rotation.y = wrap_angle(target);
      }
    }
    // An entity that moved out of the active area is stored where it went.
    const Pos new_block = block_at(obj.pos);
    if (new_block != old_block && map_.is_block_active(old_block) && !map_.is_block_active(new_block)) {
      store_entity(obj, new_block);
      if (obj.gone_) return;
    }
  }
  if (!step_timing_) {
    dispatch(obj, "on_step", [&] { obj.entity->on_step(dtime, result_ptr); });
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  dispatch(obj, "on_step", [&] { obj.entity->on_step(dtime, result_ptr); });
  entity_step_seconds_ +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ObjectStore::set_step_timing(bool on) {
  step_timing_ = on;
  entity_step_seconds_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Players

void ObjectStore::step_player(PlayerObject& p, double dtime) {
  if (player_physics && p.hp > 0 && !p.attachment) player_fall(p, dtime);
  if (p.gone_) return;
  player_environment(p, dtime);
}

void ObjectStore::player_fall(PlayerObject& p, double dtime) {
  // A player in unloaded space (a join before the area loads) waits for it.
  if (map_.get_node_raw(to_node_pos(p.pos)).id == CONTENT_IGNORE) return;
  // In liquids and on ladders a player floats: nothing pulls them down.
  const Node here = map_.get_node(to_node_pos(p.pos + Vec3{0, 0.1, 0}));
  if (const NodeDef* d = content_.find_node(here.name);
      d && (d->liquidtype != "none" || d->climbable)) {
    p.velocity = {};
    p.on_ground = false;
    return;
  }
  Body body{p.pos, p.velocity, {0, -gravity() * p.physics.gravity, 0}, p.props.collisionbox,
            p.props.stepheight};
  obstacles_.clear();
  const MoveResult result = move_body(map_, body, dtime, p.on_ground, obstacles_, scratch_);
  p.pos = body.pos;
  p.velocity = body.velocity;
  p.on_ground = result.touching_ground;
  index_update(p);
  update_descendants(p);

  for (const Collision& c : result.collisions) {
    if (c.axis != Collision::Axis::Y || c.old_velocity.y >= 0) continue;
    const double speed = -c.old_velocity.y;
    Groups node_groups;
    if (c.type == Collision::Type::Node)
      if (const NodeDef* d = content_.find_node(map_.get_node(c.node_pos).name)) node_groups = d->groups;
    if (speed > FALL_DAMAGE_SPEED && !is_immortal(p)) {
      const int add_percent = group_rating(node_groups, "fall_damage_add_percent") +
                              group_rating(p.armor_groups, "fall_damage_add_percent");
      const double damage = (speed - FALL_DAMAGE_SPEED) * (1.0 + add_percent / 100.0);
      const int hp_loss = int(std::floor(damage + 0.5));
      if (hp_loss > 0) {
        HpChangeReason reason;
        reason.type = "fall";
        set_hp(p, p.hp - hp_loss, reason);
        if (p.gone_) return;
      }
    }
    const int bouncy = group_rating(node_groups, "bouncy");
    if (bouncy > 0 && speed > MIN_BOUNCE_SPEED) {
      p.velocity.y = speed * bouncy / 100.0;
      p.on_ground = false;
    }
    break;  // one landing per step
  }
  // Friction on the ground ends any push.
  if (p.on_ground) {
    p.velocity.x = 0;
    p.velocity.z = 0;
  }
}

void ObjectStore::player_environment(PlayerObject& p, double dtime) {
  if (p.hp <= 0) return;
  const bool immortal = is_immortal(p);
  const Pos eye = to_node_pos(p.pos + Vec3{0, p.props.eye_height, 0});

  p.drowning_timer += dtime;
  if (p.drowning_timer >= 2.0) {
    p.drowning_timer -= 2.0;
    if (!immortal) {
      const MapNode n = map_.get_node_raw(eye);
      const NodeDef& d = map_.node_def(n.id);
      if (n.id != CONTENT_IGNORE && d.drowning > 0 && p.hp > 0) {
        ObjectRef self(this, p.id_);
        if (p.breath > 0) self.set_breath(p.breath - 1);
        if (p.breath == 0) {
          HpChangeReason reason;
          reason.type = "drown";
          set_hp(p, p.hp - d.drowning, reason);
          if (p.gone_) return;
        }
      }
    }
  }

  p.breathing_timer += dtime;
  if (p.breathing_timer >= 0.5) {
    p.breathing_timer -= 0.5;
    if (!immortal) {
      const MapNode n = map_.get_node_raw(eye);
      if (n.id != CONTENT_IGNORE && map_.node_def(n.id).drowning == 0 && p.hp > 0 &&
          p.breath < p.props.breath_max)
        ObjectRef(this, p.id_).set_breath(p.breath + 1);
    }
  }

  p.node_hurt_timer += dtime;
  if (p.node_hurt_timer >= 1.0) {
    p.node_hurt_timer -= 1.0;
    if (!immortal && p.hp > 0) {
      // Points from 0.1 above the feet upwards, one node apart, and 0.1 under the top.
      const double top = p.props.collisionbox.max.y - 0.1;
      int worst = 0;
      std::string worst_name;
      auto check = [&](double h) {
        const MapNode n = map_.get_node_raw(to_node_pos(p.pos + Vec3{0, h, 0}));
        if (n.id == CONTENT_IGNORE) return;
        const NodeDef& d = map_.node_def(n.id);
        if (d.damage_per_second > worst) {
          worst = d.damage_per_second;
          worst_name = map_.node_name(n.id);
        }
      };
      for (double h = 0.1; h < top; h += 1.0) check(h);
      check(top);
      if (worst != 0) {
        HpChangeReason reason;
        reason.type = "node_damage";
        reason.node = worst_name;
        set_hp(p, p.hp - worst, reason);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Storage in map blocks

void ObjectStore::store_entity(ServerObject& obj, Pos blockpos) {
  MapBlock* block = map_.get_block(blockpos);
  if (!block) block = map_.load_block(blockpos);
  if (!block) return;  // nowhere to keep it: it stays active
  // Attachments do not survive storage; let everyone involved know.
  detach_all(obj);
  if (obj.gone_) return;
  // The entity is told first and its record taken after, so that what it notes while being
  // unloaded is kept with it. One that removed itself meanwhile is not stored.
  obj.deactivated_ = true;
  dispatch(obj, "on_deactivate", [&] { obj.entity->on_deactivate(false); });
  if (obj.gone_) return;
  if (obj.props.static_save) {
    StaticObject record = static_record(obj);
    if (obj.gone_) return;
    block = map_.get_block(blockpos);  // the entity's callbacks may have changed the map
    if (!block) block = map_.load_block(blockpos);
    if (!block) {
      // Nowhere to keep it after all: it stays active rather than being lost.
      obj.deactivated_ = false;
      return;
    }
    block->static_objects.push_back(std::move(record));
    block->mark_modified(BlockModified::Needed);
  }
  mark_gone(obj);
}

StaticObject ObjectStore::static_record(ServerObject& obj) {
  std::string data;
  dispatch(obj, "get_staticdata", [&] { data = obj.entity->get_staticdata(); });
  StaticObject record;
  record.name = obj.entity_name;
  record.data = std::move(data);
  record.pos = obj.pos;
  record.velocity = obj.velocity;
  record.yaw = obj.rotation.y;
  record.hp = obj.hp;
  return record;
}

void ObjectStore::drop_snapshot(ObjectId id) {
  auto at = snapshot_block_.find(id);
  if (at == snapshot_block_.end()) return;
  const Pos bp = at->second;
  snapshot_block_.erase(at);
  auto& list = snapshots_[bp];
  auto it = std::find_if(list.begin(), list.end(), [&](const Snapshot& s) { return s.id == id; });
  if (it == list.end()) return;
  const StaticObject record = std::move(it->record);
  list.erase(it);
  if (list.empty()) snapshots_.erase(bp);
  // The block may have been unloaded (written with the record) meanwhile: fetch it again.
  MapBlock* block = map_.get_block(bp);
  if (!block) block = map_.load_block(bp);
  if (!block) return;
  auto& stored = block->static_objects;
  if (auto r = std::find(stored.begin(), stored.end(), record); r != stored.end()) {
    stored.erase(r);
    block->mark_modified(BlockModified::Needed);
  }
}

bool ObjectStore::is_live_snapshot(Pos blockpos, const StaticObject& record,
                                   std::vector<ObjectId>& matched) {
  auto it = snapshots_.find(blockpos);
  if (it == snapshots_.end()) return false;
  for (const Snapshot& s : it->second) {
    if (!(s.record == record) || !get(s.id)) continue;
    if (std::find(matched.begin(), matched.end(), s.id) != matched.end()) continue;
    matched.push_back(s.id);
    return true;
  }
  return false;
}

void ObjectStore::save_snapshots() {
  const std::vector<ObjectId> ids = order_;
  for (ObjectId id : ids) {
    ServerObject* o = get(id);
    if (!o || o->is_player() || !o->entity) continue;
    if (!o->props.static_save) {
      drop_snapshot(id);
      continue;
    }
    const Pos bp = block_at(o->pos);
    if (!map_.get_block(bp) && !map_.load_block(bp)) continue;  // the old record, if any, stays
    StaticObject record = static_record(*o);
    if (!get(id)) continue;  // it went during get_staticdata
    // Still in the same block: the record there is brought up to date.
    auto at = snapshot_block_.find(id);
    MapBlock* block = map_.get_block(bp);
    if (at != snapshot_block_.end() && at->second == bp && block) {
      auto& list = snapshots_[bp];
      auto s = std::find_if(list.begin(), list.end(), [&](const Snapshot& x) { return x.id == id; });
      if (s != list.end()) {
        if (s->record == record) continue;
        auto& stored = block->static_objects;
        auto r = std::find(stored.begin(), stored.end(), s->record);
        if (r != stored.end())
          *r = record;
        else
          stored.push_back(record);
        block->mark_modified(BlockModified::Needed);
        s->record = std::move(record);
        continue;
      }
    }
    drop_snapshot(id);
    block = map_.get_block(bp);  // dropping the old record may have loaded blocks
    if (!block) block = map_.load_block(bp);
    if (!block) continue;
    block->static_objects.push_back(record);
    block->mark_modified(BlockModified::Needed);
    snapshots_[bp].push_back(Snapshot{id, std::move(record)});
    snapshot_block_[id] = bp;
  }
}

void ObjectStore::deactivate_block(Pos blockpos) {
  std::vector<ServerObject*> found;
  auto it = index_.find(blockpos);
  if (it == index_.end()) return;
  for (const ObjectIndexEntry& e : it->second) found.push_back(e.object);
  std::sort(found.begin(), found.end(),
            [](const ServerObject* a, const ServerObject* b) { return a->serial_ < b->serial_; });
  std::vector<ObjectId> ids;
  for (ServerObject* o : found) ids.push_back(o->id_);
  for (ObjectId id : ids) {
    ServerObject* o = get(id);
    if (!o || o->is_player()) continue;
    // Objects riding a player travel with the player.
    bool on_player = false;
    for (ServerObject* p = o; p && p->attachment;) {
      p = get(p->attachment->parent);
      if (p && p->is_player()) on_player = true;
    }
    if (on_player) continue;
    store_entity(*o, blockpos);
  }
}

void ObjectStore::deactivate_all() {
  const std::vector<ObjectId> ids = order_;
  for (ObjectId id : ids) {
    ServerObject* o = get(id);
    if (!o || o->is_player()) continue;
    store_entity(*o, block_at(o->pos));
  }
  flush_removed();
}

void ObjectStore::activate_block(Pos blockpos, double dtime_s) {
  MapBlock* block = map_.get_block(blockpos);
  if (!block || block->static_objects.empty()) return;
  std::vector<StaticObject> stored;
  stored.swap(block->static_objects);
  std::vector<StaticObject> kept;
  std::vector<ObjectId> matched;
  for (StaticObject& s : stored) {
    // A save-time record of an entity that is still active (it moved on) stays a record.
    if (is_live_snapshot(blockpos, s, matched)) {
      kept.push_back(std::move(s));
      continue;
    }
    const EntityDef* def = content_.find_entity(s.name);
    if (!def) {
      // Kept for a package that may come back.
      log_.warning("entity \"" + s.name + "\" stored in block (" + std::to_string(blockpos.x) +
                   "," + std::to_string(blockpos.y) + "," + std::to_string(blockpos.z) +
                   ") is not registered; it stays stored");
      kept.push_back(std::move(s));
      continue;
    }
    // A record read back from the world is checked like any input: one placed outside the
    // map (or nowhere) stays stored untouched; a velocity or yaw that is no number is dropped.
    if (!map_.is_valid_position(to_node_pos(s.pos))) {
      log_.warning("entity \"" + s.name + "\" stored in block (" + std::to_string(blockpos.x) +
                   "," + std::to_string(blockpos.y) + "," + std::to_string(blockpos.z) +
                   ") has a position outside the map; it stays stored");
      kept.push_back(std::move(s));
      continue;
    }
    const bool moving = std::isfinite(s.velocity.x) && std::isfinite(s.velocity.y) &&
                        std::isfinite(s.velocity.z);
    ServerObject* o = create_entity(*def, s.pos, moving ? s.velocity : Vec3{},
                                    Vec3{0, std::isfinite(s.yaw) ? s.yaw : 0.0, 0}, s.hp);
    if (!o) {
      kept.push_back(std::move(s));
      continue;
    }
    const std::string data = s.data;
    dispatch(*o, "on_activate", [&] { o->entity->on_activate(data, dtime_s); });
  }
  // Activation callbacks may have stored entities into this block meanwhile.
  if (MapBlock* b = map_.get_block(blockpos)) {
    if (!kept.empty() || !stored.empty()) b->mark_modified(BlockModified::Needed);
    b->static_objects.insert(b->static_objects.begin(), std::make_move_iterator(kept.begin()),
                             std::make_move_iterator(kept.end()));
  }
}

}  // namespace engine
