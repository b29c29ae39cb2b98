// World queries and sensors: objects alive or gone, node walkability as mobs see it, ground
// levels, free room, sight lines, floor and ceiling distances, next-move helpers and the
// nearby-object store with its readers. Nothing here changes the world.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "engine/world/raycast.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;
using detail::CellReader;

namespace {

// Thin layers (snow) count as not walkable for mobs.
constexpr double MIN_WALKABLE_HEIGHT = 0.26;

bool is_unregistered(const engine::ContentRegistry& content, const engine::NodeDef& def) {
  // The addresses are compared, not the contents: a definition is unregistered when it is the very
  // one the registry keeps for CONTENT_UNKNOWN.
  return &def == &content.node_def(engine::CONTENT_UNKNOWN);
}

// Height of a registered definition (see get_node_height_from_def).
double height_of(const engine::NodeDef& def) {
  // Box coordinates count from the node's centre, so 0.5 turns the top of the box into a height
  // above the node's floor. A first box ending at -0.25 gives 0.25, just under
  // MIN_WALKABLE_HEIGHT, and one ending at 0 gives 0.5. Further boxes are not considered.
  if (def.walkable && def.drawtype == "nodebox" &&
      def.node_box.type == engine::NodeBox::Type::Fixed && !def.node_box.fixed.empty())
    return 0.5 + def.node_box.fixed.front().max.y;
  return 1;
}

NodeInfo info_of(const engine::ContentRegistry& content, const engine::NodeDef* def) {
  NodeInfo out;
  // Callers get a walkable node without a definition, so unknown nodes block mobs and count as
  // ground while all their groups read 0.
  if (!def || is_unregistered(content, *def)) return out;  // walkable, no definition
  out.def = def;
  out.walkable = def->walkable && height_of(*def) >= MIN_WALKABLE_HEIGHT;
  return out;
}

Movari::NodeKind kind_of(const engine::ContentRegistry& content, engine::ContentId id) {
  const engine::NodeDef& d = content.node_def(id);
  const NodeInfo info = info_of(content, &d);
  Movari::NodeKind k;
  k.def = info.def;
  k.walkable = info.walkable;
  // A ray over nodes meets pointable nodes only (never air or "ignore").
  const bool pointable = id != engine::CONTENT_AIR && id != engine::CONTENT_IGNORE && d.pointable;
  // Both conditions matter: a thin layer is pointable but does not stop mobs, and a node that
  // cannot be pointed at is never met by a ray, even if it is walkable.
  k.stops_rays = pointable && info.walkable;
  // A regular selection box fills its cell, so a ray that enters the cell has met it and the box
  // test can be left out.
  k.full_cell = d.effective_selection_box().type == engine::NodeBox::Type::Regular;
  k.liquid_drawtype = info.liquid_drawtype();
  return k;
}

// Whether a vertical ray over nodes from (x, y0, z) to (x, y1, z) meets a node that is
// walkable for mobs: the cells it passes, as a ray over nodes walks them, each hit when the
// ray meets one of its selection boxes.
bool column_blocked(const Movari& m, CellReader& cells, double x, double z, double y0, double y1,
                    std::vector<engine::Aabb>& boxes) {
  const Vec3 from{x, y0, z}, d{0, y1 - y0, 0};
  // Nodes are centred on whole coordinates, hence the added half: 2.4 lies in cell 2 and 2.5 in
  // cell 3.
  const int32_t cx = int32_t(std::floor(x + 0.5)), cz = int32_t(std::floor(z + 0.5));
  const int32_t first = int32_t(std::floor(y0 + 0.5)), last = int32_t(std::floor(y1 + 0.5));
  // A negative height makes the ray run downwards, and the cells are then walked in that
  // direction.
  const int32_t step = last >= first ? 1 : -1;
  for (int32_t cy = first;; cy += step) {
    const Pos p{cx, cy, cz};
    const engine::ContentId id = cells.id(p);
    const Movari::NodeKind* k = m.node_kind(id);
    // While the table of node kinds has no entry for this id, the kind is worked out on the spot,
    // with the same result but more work.
    const bool candidate = k ? k->stops_rays : kind_of(m.server().content(), id).stops_rays;
    if (candidate) {
      if (k && k->full_cell) return true;
      boxes.clear();
      engine::selection_boxes(cells.map(), p, boxes);
      for (const engine::Aabb& box : boxes) {
        double t;
        Pos normal;
        if (engine::segment_box_entry(box, from, d, t, normal)) return true;
      }
    }
    // Tested after the cell has been examined, so the last cell is included and a ray that stays
    // inside one cell still checks it.
    if (cy == last) return false;
  }
}

}  // namespace

const Movari::NodeKind* Movari::build_node_kinds(engine::ContentId id) const {
  const engine::ContentRegistry& content = server().content();
  // The table is built once, and not before the registry is frozen, since definitions could still
  // change until then. A table that already exists is not built again; nullptr tells the caller to
  // work out the id by itself.
  if (!content.frozen() || !node_kinds_.empty()) return nullptr;
  const size_t n = size_t(content.max_content_id()) + 1;
  node_kinds_.reserve(n);
  for (size_t i = 0; i < n; ++i) node_kinds_.push_back(kind_of(content, engine::ContentId(i)));
  return id < node_kinds_.size() ? &node_kinds_[id] : nullptr;
}

bool Movari::ignored_by_mobs(const ObjectRef& obj) const {
  if (obj.is_player()) return false;
  // The mob's own _ignore flag is read afresh on each call because it belongs to the single mob.
  // The mark looked up below belongs to the definition and can be remembered for all objects of
  // that kind.
  if (const Mob* mob = get_mob(obj); mob && mob->_ignore) return true;
  const engine::EntityDef* def = obj.get_entity_def();
  if (!def) return false;
  if (!server().content().frozen()) return def->ext.has<IgnoredByMobs>();
  // One lookup both finds and inserts the entry; the definition's extensions are asked only when
  // the entry is new.
  auto [it, added] = ignored_kinds_.try_emplace(def, false);
  if (added) it->second = def->ext.has<IgnoredByMobs>();
  return it->second;
}

// ---- NodeInfo ----

int NodeInfo::group(std::string_view name) const {
  return def ? engine::group_rating(def->groups, name) : 0;
}

bool NodeInfo::liquid_drawtype() const { return def && def->drawtype == "liquid"; }

int NodeInfo::damage_per_second() const { return def ? def->damage_per_second : 0; }

// ---- Objects ----

Mob* Movari::get_mob(ObjectRef obj) { return obj.valid() ? obj.entity_as<Mob>() : nullptr; }

ObjectRef Movari::is_valid(ObjectRef obj) const { return obj.valid() ? obj : ObjectRef(); }

bool Movari::is_alive(const Mob& mob) const { return mob.object().valid() && mob.hp > 0; }

bool Movari::is_alive(ObjectRef obj) const {
  if (!obj.valid()) return false;
  if (obj.is_player()) return obj.get_hp() > 0;
  // Health is read from the mob itself, so one whose hp has reached 0 counts as dead here even
  // while its object still exists.
  if (const Mob* m = get_mob(obj)) return m->hp > 0;
  // Other entities (dropped items, carts, boats) have no health of their own here.
  return false;
}

// ---- Nodes and ground ----

double Movari::get_node_height_from_def(std::string_view name) const {
  const engine::NodeDef* def = server().content().find_node(name);
  return def ? height_of(*def) : 1;
}

NodeInfo Movari::get_node_def(std::string_view name) const {
  const engine::ContentRegistry& content = server().content();
  // A name that is not registered arrives as a null definition and comes back as walkable.
  return info_of(content, content.find_node(name));
}

NodeInfo Movari::get_node_def(engine::ContentId id) const {
  // The ready table answers in the usual case. Its def is already null for unregistered nodes, so
  // both ways give the same NodeInfo.
  if (const NodeKind* k = node_kind(id)) {
    NodeInfo out;
    out.def = k->def;
    out.walkable = k->walkable;
    return out;
  }
  const engine::Map& map = server().map();
  return info_of(server().content(), &map.node_def(id));
}

NodeInfo Movari::get_node_def(Pos pos) const {
  return get_node_def(server().map().get_node_raw(pos).id);
}

NodeInfo Movari::get_node_def(Vec3 pos) const { return get_node_def(engine::to_node_pos(pos)); }

bool detail::walkable_at(const Movari& m, CellReader& cells, Pos p) {
  // Gives the same answer as get_node_def for the position, but reads through the caller's
  // CellReader, so that one reader serves all the cells of a search.
  const engine::ContentId id = cells.id(p);
  if (const Movari::NodeKind* k = m.node_kind(id)) return k->walkable;
  return m.get_node_def(id).walkable;
}

bool detail::room_at(const Movari& m, CellReader& cells, Vec3 pos, double w, double h) {
  // The body is tested with a grid of vertical rays one node apart. A width of 0.4 gives e = 0.6
  // and rays at -0.6 and 0.4 on both axes, four in all; the next one, at 1.4, would lie outside. A
  // single blocked ray means no room.
  const double e = w + 0.2;
  // Rays far beyond any map are cast the general way (their cells have no whole-number
  // coordinates to walk).
  const bool near = std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z) &&
                    std::isfinite(h) && std::isfinite(e) && std::fabs(pos.y) + std::fabs(h) < 1e9 &&
                    std::fabs(pos.x) + std::fabs(e) < 1e9 && std::fabs(pos.z) + std::fabs(e) < 1e9;
  std::vector<engine::Aabb> boxes;
  for (double x = pos.x - e; x <= pos.x + e; x += 1) {
    for (double z = pos.z - e; z <= pos.z + e; z += 1) {
      if (near) {
        if (column_blocked(m, cells, x, z, pos.y, pos.y + h, boxes)) return false;
        continue;
      }
      engine::Raycast ray(cells.map(), {x, pos.y, z}, {x, pos.y + h, z}, false, false);
      for (const engine::PointedThing& hit : ray.hits())
        if (hit.is_node() && m.get_node_def(hit.under).walkable) return false;
    }
  }
  return true;
}

detail::RoomStencil::RoomStencil(double width, double height, double lift_by) : lift(lift_by) {
  const double e = width + 0.2;
  // The constructor works out once which cells the rays of room_at pass for a mob standing at a
  // whole node. Each early return leaves the stencil not valid, which sends room_at_whole_node to
  // the general test instead.
  if (!std::isfinite(e) || !std::isfinite(height) || e > 3 || std::fabs(height) > 64) return;
  // A ray on a cell border could round into either neighbour depending on the position, so fixed
  // offsets would not match room_at. A width of 0.3 puts the first ray at -0.5, right on a border,
  // and gets no stencil.
  auto clear_of_edges = [](double v) { return std::fabs(v - std::round(v)) > 1e-6; };
  std::array<int32_t, 8> offsets{};
  int n = 0;
  // The rays stand at x = pos.x − e, pos.x − e + 1, ... while x ≤ pos.x + e (room_at).
  double x = -e;
  for (; x <= e; x += 1) {
    if (!clear_of_edges(x + 0.5) || n == int(offsets.size())) return;
    // For a width of 0.4 the rays at -0.6 and 0.4 give the offsets -1 and 0.
    offsets[size_t(n++)] = int32_t(std::floor(x + 0.5));
  }
  // x is now the first ray left out and x - 1 the last one taken. If either lies almost at e,
  // rounding at a real position could add or drop a ray, so the stencil is given up.
  if (std::fabs(x - e) < 1e-6 || std::fabs(x - 1 - e) < 1e-6) return;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) columns[size_t(count++)] = {offsets[size_t(i)], offsets[size_t(k)]};
  // With a lift of 0.1 and a height of 1.5 these are 0.6 and 2.1, so the cells from 0 to 2 above
  // the node are checked.
  const double y0 = lift + 0.5, y1 = lift + height + 0.5;
  if (!clear_of_edges(y0) || !clear_of_edges(y1)) return;
  dy_first = int32_t(std::floor(y0));
  dy_last = int32_t(std::floor(y1));
  valid = true;
}

bool detail::room_at_whole_node(const Movari& m, CellReader& cells, const RoomStencil& st, Pos p,
                                double width, double height) {
  const Vec3 at = Vec3(p) + Vec3{0, st.lift, 0};
  // The bound of a million nodes keeps the rounding of real positions far below the 1e-6 margin
  // the stencil was built with.
  if (!st.valid || std::abs(p.x) > 1000000 || std::abs(p.y) > 1000000 || std::abs(p.z) > 1000000)
    return room_at(m, cells, at, width, height);
  const int32_t step = st.dy_last >= st.dy_first ? 1 : -1;
  for (int c = 0; c < st.count; ++c) {
    const auto [dx, dz] = st.columns[size_t(c)];
    for (int32_t dy = st.dy_first;; dy += step) {
      const engine::ContentId id = cells.id(Pos{p.x + dx, p.y + dy, p.z + dz});
      const Movari::NodeKind* k = m.node_kind(id);
      if (!k) return room_at(m, cells, at, width, height);
      // A full cell settles the question at once. A node that fills only part of its cell may or
      // may not be met by the ray, so room_at decides with the real boxes.
      if (k->stops_rays) return k->full_cell ? false : room_at(m, cells, at, width, height);
      if (dy == st.dy_last) break;
    }
  }
  return true;
}

Vec3 Movari::get_ground_level(Vec3 pos, int range) const {
  CellReader cells(server().map());
  // The search itself is in detail::ground_level; this function supplies the walkable test and one
  // reader for all the cells it visits.
  return detail::ground_level(pos, range, [&](Vec3 p) {
    return detail::walkable_at(*this, cells, engine::to_node_pos(p));
  });
}

std::optional<Vec3> Movari::find_ground_level(Vec3 pos, int range) const {
  // The search returns early exactly when it finds ground, so its answer is ground only then.
  const Vec3 found = get_ground_level(pos, range);
  // The result must be a free node standing on a walkable one. A search that ran out of range does
  // not pass, and callers such as execute_spawns can then skip the place.
  if (get_node_def(found).walkable || !get_node_def(found - Vec3{0, 1, 0}).walkable)
    return std::nullopt;
  return found;
}

bool Movari::is_pos_moveable(Vec3 pos, double w, double h) const {
  CellReader cells(server().map());
  return detail::room_at(*this, cells, pos, w, h);
}

RaySight Movari::fast_ray_sight(Vec3 pos1, Vec3 pos2, bool water) const {
  // Objects never block the sight. The water flag does two things: it lets the ray meet liquids,
  // and the test below then treats them as an obstacle.
  engine::Raycast ray(server().map(), pos1, pos2, false, water);
  for (const engine::PointedThing& hit : ray.hits()) {
    if (!hit.is_node()) continue;
    // The walkable test is the one for mobs, so a thin layer such as snow is looked through and
    // the next hit is examined.
    const NodeInfo n = get_node_def(hit.under);
    if (n.walkable || (water && n.group("liquid") > 0))
      return {false, pos1.distance(hit.intersection_point), hit.intersection_point};
  }
  return {true, pos1.distance(pos2), pos2};
}

std::optional<double> Movari::sensor_floor(Mob& mob, double range, bool water) const {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 p = mob.get_pos();
  const RaySight s = fast_ray_sight(p, p - Vec3{0, range, 0}, water);
  // A clear ray gives the full range, so a result equal to range means that no floor was met
  // within it. An empty result means that the mob has no position.
  return s.clear ? range : s.distance;
}

std::optional<double> Movari::sensor_ceil(Mob& mob, double range, bool water) const {
  if (!mob.has_pos()) return std::nullopt;
  // Measured from the top of the body, so the result is the free room overhead: for a mob 1.5 high
  // under a ceiling 2.5 above its position it is 1.
  const Vec3 p = mob.get_pos() + Vec3{0, mob.height, 0};
  const RaySight s = fast_ray_sight(p, p + Vec3{0, range, 0}, water);
  return s.clear ? range : s.distance;
}

bool Movari::sight_line(Vec3 a, Vec3 b) const {
  const double dist = a.distance(b);
  const Vec3 dir = detail::dir_to(a, b);
  // Samples a + dir × i for whole i up to the distance (b itself only at a whole distance).
  for (int i = 0; double(i) <= dist; ++i)
    if (get_node_def(a + dir * double(i)).walkable) return false;
  return true;
}

// ---- Next-move helpers ----

namespace {

constexpr std::array<engine::Vec3, 8> kNeighbours{Vec3{1, 0, 0},  Vec3{1, 0, 1},  Vec3{0, 0, 1},
                                                  Vec3{-1, 0, 1}, Vec3{-1, 0, 0}, Vec3{-1, 0, -1},
                                                  Vec3{0, 0, -1}, Vec3{1, 0, -1}};

std::vector<Vec3> sorted_by_distance(std::vector<Vec3> points, Vec3 goal) {
  // The stable sort keeps the order of kNeighbours for points equally far from the goal, so the
  // same situation leads to the same choice.
  std::stable_sort(points.begin(), points.end(),
                   [goal](Vec3 a, Vec3 b) { return a.distance(goal) < b.distance(goal); });
  return points;
}

}  // namespace

std::optional<Vec3> Movari::get_next_move(Mob& mob, Vec3 goal) const {
  if (!mob.has_pos()) return std::nullopt;
  Vec3 p = mob.get_pos();
  p = {std::floor(p.x), p.y + 0.02, std::floor(p.z)};
  const Pos node = engine::to_node_pos(p);
  MovementData& md = mob._movement_data;
  // While the mob stays in the same node the stored step is returned as it is, without looking at
  // the goal again. A new step is searched for once another node is reached. get_next_move_3d uses
  // the same stored field.
  if (md.last_move && md.last_move->node == node) return md.last_move->move;
  std::vector<Vec3> cands;
  for (const Vec3& o : kNeighbours) cands.push_back(p + o);
  // Candidates are tried from the nearest to the goal outwards and the first that passes all the
  // tests is taken, so the costly checks often run for just a few of the eight.
  for (const Vec3& n : sorted_by_distance(cands, goal)) {
    const bool open = fast_ray_sight(p, n).clear || n == goal;
    if (!open) continue;
    // The second attempt, half a node higher, lets the mob step up onto something like a slab that
    // blocks it at its present height.
    if (!is_pos_moveable(n, mob.width, mob.height) &&
        !is_pos_moveable(n + Vec3{0, 0.5, 0}, mob.width, mob.height))
      continue;
    if (!mob.is_pos_safe(n)) continue;
    const Vec3 move = n + Vec3{0, 0.1, 0};
    md.last_move = MovementData::LastMove{node, move};
    return Vec3{std::floor(move.x), move.y, std::floor(move.z)};
  }
  return std::nullopt;
}

std::optional<Vec3> Movari::get_next_move_3d(Mob& mob, Vec3 goal) const {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 p = mob.get_pos() + Vec3{0, 0.5, 0};
  const Pos node = engine::to_node_pos(p);
  MovementData& md = mob._movement_data;
  if (md.last_move && md.last_move->node == node) return md.last_move->move;
  // The step grows with the body: a width of 0.5 looks one node ahead, a width of 1.5 three nodes.
  const double s = mob.width * 2;
  std::vector<Vec3> cands;
  for (const Vec3& o : kNeighbours) cands.push_back(p + o * s);
  for (const Vec3& n : sorted_by_distance(cands, goal)) {
    const bool taken = n == goal || (fast_ray_sight({p.x, n.y, p.z}, n).clear &&
                                     is_pos_moveable(n + Vec3{0, 0.6, 0}, mob.width, mob.height));
    if (!taken) continue;
    md.last_move = MovementData::LastMove{node, n};
    // The candidates all lie at the mob's own level, so the climb is added here. A goal 5 nodes
    // above gives 1, a goal 0.6 above gives 0 and one at the same height gives -0.6.
    const double lift = std::clamp(goal.y - p.y - 0.6, -1.0, 1.0);
    return n + Vec3{0, lift, 0};
  }
  return std::nullopt;
}

// ---- The nearby-object store ----

const std::vector<ObjectRef>* Mob::store_nearby_objects(std::optional<double> radius) {
  if (!object().valid()) return nullptr;
  // A smaller radius is raised to 8, whether it was passed in or comes from tracking_range.
  const double r = std::max(radius ? *radius : tracking_range, 8.0);
  // The buffer belongs to the package and is shared by all mobs, which saves an allocation per
  // filling. What it holds must be copied to _nearby_objs before another mob fills it.
  std::vector<ObjectRef>& found = movari_.nearby_scratch_;
  movari_.server().objects().get_objects_inside_radius(object().get_pos(), r, found);
  _nearby_objs.clear();
  for (const ObjectRef& o : found) {
    if (o == object()) continue;
    // Alive (Movari::is_alive) and not ignored (Movari::ignored_by_mobs), asked in one go:
    // the store is filled with hundreds of objects at a time.
    const Mob* m = movari_.mob_at(o.id());
    if (!m) {
      if (o.is_player() && o.get_hp() > 0) _nearby_objs.push_back(o);
      continue;  // other entities are never alive
    }
    if (m->hp <= 0 || m->_ignore) continue;
    // Since _ignore was ruled out just above, the answer can depend only on the definition, so it
    // is kept on the mob and not asked for again.
    if (!m->ignored_kind_) m->ignored_kind_ = movari_.ignored_by_mobs(o);
    if (!*m->ignored_kind_) _nearby_objs.push_back(o);
  }
  return &_nearby_objs;
}

namespace {

// The store, or a fresh filling when it is empty; nullptr without a position.
const std::vector<ObjectRef>* nearby_list(Mob& mob, std::optional<double> range) {
  if (!mob.has_pos()) return nullptr;
  // A store that already holds something is returned unchanged and range plays no part; it matters
  // only for a new filling. The stored objects may have died or gone since, which is why the
  // readers test them again.
  if (!mob._nearby_objs.empty()) return &mob._nearby_objs;
  return mob.store_nearby_objects(range);
}

bool name_matches(const ObjectRef& o, const std::vector<std::string>& names) {
  const engine::EntityDef* def = o.get_entity_def();
  if (!def) return false;
  return std::find(names.begin(), names.end(), def->name) != names.end();
}

}  // namespace

ObjectRef Movari::get_nearby_player(Mob& mob, std::optional<double> range) {
  const auto list = nearby_list(mob, range);
  if (!list) return {};
  // The first fitting player in store order is returned; distances are not compared.
  for (const ObjectRef& o : *list)
    if (o.valid() && o.is_player() && is_alive(o)) return o;
  return {};
}

std::vector<ObjectRef> Movari::get_nearby_players(Mob& mob, std::optional<double> range) {
  std::vector<ObjectRef> out;
  const auto list = nearby_list(mob, range);
  if (!list) return out;
  for (const ObjectRef& o : *list)
    if (o.valid() && o.is_player() && is_alive(o)) out.push_back(o);
  return out;
}

ObjectRef Movari::get_nearby_object(Mob& mob, const std::vector<std::string>& names,
                                    std::optional<double> range) {
  const auto list = nearby_list(mob, range);
  if (!list) return {};
  for (const ObjectRef& o : *list)
    if (wanted_entity(mob, o, names)) return o;
  return {};
}

std::vector<ObjectRef> Movari::get_nearby_objects(Mob& mob, const std::vector<std::string>& names,
                                                  std::optional<double> range) {
  std::vector<ObjectRef> out;
  const auto list = nearby_list(mob, range);
  if (!list) return out;
  for (const ObjectRef& o : *list)
    if (wanted_entity(mob, o, names)) out.push_back(o);
  return out;
}

bool Movari::wanted_entity(const Mob& mob, const ObjectRef& o,
                           const std::vector<std::string>& names) const {
  // The name first: it rules out most of a store at the price of one look.
  return name_matches(o, names) && !o.is_player() && o != mob.object() && is_alive(o) &&
         !ignored_by_mobs(o);
}

}  // namespace movari
