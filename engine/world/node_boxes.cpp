/*
 * Turns a node definition's boxes into boxes in world coordinates. collision_boxes and
 * selection_boxes read the node from the map, drop those that have no such boxes and hand the
 * definition's box to node_box_boxes, which picks the shapes by box type. Rotations are about the
 * node's centre, so each box is levelled first, then turned, and moved to the node's position
 * last. Connected boxes also depend on the six neighbours, read through connects. Results are
 * appended to out, which is never cleared here, so a caller that reuses a vector must clear it.
 */
#include "engine/world/node_boxes.h"

#include <algorithm>
#include <cmath>

#include "engine/content/node_def.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

// Node positions are node centres, so a full node reaches half a unit to each side.
const Aabb kUnit(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);

// Quarter turns about y, done by swapping and negating parts so that no trigonometric rounding
// creeps in. One turn takes +z to +x.
Vec3 rotate_y(Vec3 v, int r) {
  switch (r & 3) {
    case 1: return {v.z, v.y, -v.x};
    case 2: return {-v.x, v.y, -v.z};
    case 3: return {-v.z, v.y, v.x};
  }
  return v;
}

// Turning two opposite corners can swap which one is the lower: x from -0.5 to -0.4 becomes 0.5 to
// 0.4 after a half turn, hence repaired().
Aabb transform(const Aabb& b, auto&& fn) { return Aabb(fn(b.min), fn(b.max)).repaired(); }

// Turns a box drawn against the -x side to the side `dir` (horizontal) faces.
Vec3 side_from_neg_x(Vec3 v, Pos dir) {
  if (dir.x > 0) return {-v.x, v.y, -v.z};
  if (dir.z < 0) return {-v.z, v.y, v.x};
  if (dir.z > 0) return {v.z, v.y, -v.x};
  return v;
}

// Fixed boxes of a wallmounted node are drawn for the floor (value 1).
Vec3 wallmount_fixed(Vec3 v, Pos dir) {
  if (dir.y < 0) return v;
  if (dir.y > 0) return {-v.x, -v.y, v.z};
  // The floor point (0, -0.5, 0) lands on (-0.5, 0, 0), the position side_from_neg_x expects as
  // its starting point for the other walls.
  Vec3 on_neg_x{v.y, -v.x, v.z};  // floor -> the -x wall
  return side_from_neg_x(on_neg_x, dir);
}

bool is_facedir(const std::string& t) { return t == "facedir" || t == "colorfacedir"; }
bool is_4dir(const std::string& t) { return t == "4dir" || t == "color4dir"; }
bool is_wallmounted(const std::string& t) { return t == "wallmounted" || t == "colorwallmounted"; }

// For colorfacedir the low five bits are the facing: 37 gives 5. The 4dir kinds use the low two
// bits. For the rest a value of 24 or more counts as facing 0, which keeps the result valid for
// rotate_by_facedir.
uint8_t facedir_of(const NodeDef& def, uint8_t p2) {
  if (def.paramtype2 == "colorfacedir") p2 &= 31;
  if (is_4dir(def.paramtype2)) return p2 & 3;
  return p2 < 24 ? p2 : 0;
}

// A stored level of 0 means "not set" and falls back to the definition's leveled value. The result
// stays within 0 .. 127 and within leveled_max, even if that is negative.
int level_of(const NodeDef& def, uint8_t p2) {
  int level = def.paramtype2 == "leveled" ? (p2 & 0x7F) : 0;
  if (!level) level = def.leveled;
  return std::clamp(level, 0, std::max(0, std::min(def.leveled_max, 127)));
}

// The sides of a node by index (top, bottom, front, left, back, right) and where each faces
// in the node's own coordinates.
const char* const kSideName[6] = {"top", "bottom", "front", "left", "back", "right"};
// The order must match kSideName and the on and off arrays in node_box_boxes. The two vertical
// sides must stay first, since indices from 2 up are treated as horizontal.
const Pos kSideDir[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};

// Whether a node `nd` with `param2` takes connections on its face that points to `toward`
// (world coordinates). The named sides turn with the node's facing, so a gate turned a
// quarter takes connections on its ends, never on its flat faces.
bool takes_connection(const NodeDef& nd, uint8_t param2, Pos toward) {
  const bool turns = is_facedir(nd.paramtype2) || is_4dir(nd.paramtype2);
  const uint8_t fd = turns ? facedir_of(nd, param2) : 0;
  for (int s = 0; s < 6; ++s) {
    if (std::find(nd.connect_sides.begin(), nd.connect_sides.end(), kSideName[s]) ==
        nd.connect_sides.end())
      continue;
    // With facing 1 the front (0, 0, -1) turns to (-1, 0, 0), so a node that lists only "front"
    // connects toward -x. Rounding makes the turned vector comparable with the integer direction.
    Vec3 w = rotate_by_facedir(Vec3(kSideDir[s]), fd);
    if (Pos(int32_t(std::lround(w.x)), int32_t(std::lround(w.y)), int32_t(std::lround(w.z))) ==
        toward)
      return true;
  }
  return false;
}

bool connects(const Map& map, ContentId self, Pos p, int side) {
  const auto& tables = map.tables();
  auto it = tables.connects.find(self);
  if (it == tables.connects.end()) return false;
  MapNode nb = map.get_node_raw(p + kSideDir[side]);
  if (nb.id == CONTENT_IGNORE || !it->second[nb.id]) return false;
  const NodeDef& nd = map.node_def(nb.id);
  // Between two connected nodes the link must be mutual: each must list the other, and
  // connect_sides is not consulted. For other neighbours an empty connect_sides accepts every
  // face.
  if (nd.node_box.type == NodeBox::Type::Connected) {
    auto back = tables.connects.find(nb.id);
    return back != tables.connects.end() && back->second[self];
  }
  // The direction is negated because the neighbour is asked about its face that looks back: for
  // our right side (+x), that is its -x face.
  if (!nd.connect_sides.empty()) return takes_connection(nd, nb.param2, -kSideDir[side]);
  return true;
}

}  // namespace

Pos wallmounted_to_dir(uint8_t param2) {
  switch (param2 & 7) {
    case 0: return {0, 1, 0};
    case 1: return {0, -1, 0};
    case 2: return {1, 0, 0};
    case 3: return {-1, 0, 0};
    case 4: return {0, 0, 1};
    case 5: return {0, 0, -1};
    case 6: return {0, 1, 0};
    default: return {0, -1, 0};
  }
}

// The turn about y comes first, then the tilt that moves the node's top to another axis; the two
// do not commute. Facing 5 is turn 1 and tilt 1: +z goes to +x and stays there, while +y ends at
// +z.
Vec3 rotate_by_facedir(Vec3 v, uint8_t facedir) {
  if (facedir >= 24) facedir = 0;
  v = rotate_y(v, facedir % 4);
  switch (facedir / 4) {
    case 1: return {v.x, -v.z, v.y};
    case 2: return {v.x, v.z, -v.y};
    case 3: return {v.y, -v.x, v.z};
    case 4: return {-v.y, v.x, v.z};
    case 5: return {-v.x, -v.y, v.z};
  }
  return v;
}

Pos facedir_to_dir(uint8_t param2) {
  Vec3 v = rotate_by_facedir({0, 0, 1}, uint8_t(param2 & 31));
  return {int32_t(std::lround(v.x)), int32_t(std::lround(v.y)), int32_t(std::lround(v.z))};
}

void node_box_boxes(const Map* map, const NodeBox& box, const NodeDef& def, MapNode n, Pos p,
                    std::vector<Aabb>& out) {
  const Vec3 at(p);
  switch (box.type) {
    case NodeBox::Type::Regular:
      out.push_back(kUnit.offset(at));
      return;
    case NodeBox::Type::Fixed:
    case NodeBox::Type::Leveled: {
      const bool leveled = box.type == NodeBox::Type::Leveled;
      // Levels count in 1/64 of a node from the bottom: 16 puts the top at -0.25, 64 at 0.5, and
      // higher levels rise above the node. Only the top changes; the other faces stay as defined.
      const double top = leveled ? -0.5 + level_of(def, n.param2) / 64.0 : 0;
      for (Aabb b : box.fixed) {
        if (leveled) b.max.y = top;
        if (is_facedir(def.paramtype2) || is_4dir(def.paramtype2)) {
          uint8_t fd = facedir_of(def, n.param2);
          b = transform(b, [&](Vec3 v) { return rotate_by_facedir(v, fd); });
        } else if (is_wallmounted(def.paramtype2)) {
          Pos dir = wallmounted_to_dir(n.param2);
          b = transform(b, [&](Vec3 v) { return wallmount_fixed(v, dir); });
        }
        out.push_back(b.offset(at));
      }
      return;
    }
    case NodeBox::Type::Wallmounted: {
      Pos dir = wallmounted_to_dir(n.param2);
      // Plates 1/16 thick stand in when the definition gives no box for that mounting. The side
      // plate lies against -x, as wall_side boxes must, because both go through side_from_neg_x.
      static const std::vector<Aabb> kTop{Aabb(-0.5, 0.5 - 1.0 / 16, -0.5, 0.5, 0.5, 0.5)};
      static const std::vector<Aabb> kBottom{Aabb(-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5)};
      static const std::vector<Aabb> kSide{Aabb(-0.5, -0.5, -0.5, -0.5 + 1.0 / 16, 0.5, 0.5)};
      if (dir.y > 0) {
        for (const Aabb& b : box.wall_top.empty() ? kTop : box.wall_top) out.push_back(b.offset(at));
      } else if (dir.y < 0) {
        for (const Aabb& b : box.wall_bottom.empty() ? kBottom : box.wall_bottom)
          out.push_back(b.offset(at));
      } else {
        for (const Aabb& b : box.wall_side.empty() ? kSide : box.wall_side)
          out.push_back(transform(b, [&](Vec3 v) { return side_from_neg_x(v, dir); }).offset(at));
      }
      return;
    }
    case NodeBox::Type::Connected: {
      for (const Aabb& b : box.fixed) out.push_back(b.offset(at));
      const std::vector<Aabb>* on[6] = {&box.connect_top,  &box.connect_bottom, &box.connect_front,
                                        &box.connect_left, &box.connect_back,   &box.connect_right};
      const std::vector<Aabb>* off[6] = {&box.disconnected_top,  &box.disconnected_bottom,
                                         &box.disconnected_front, &box.disconnected_left,
                                         &box.disconnected_back,  &box.disconnected_right};
      bool any = false, any_side = false;
      for (int s = 0; s < 6; ++s) {
        // Without a map every side counts as unconnected and gets its disconnected boxes.
        bool c = map && connects(*map, n.id, p, s);
        any = any || c;
        if (s >= 2) any_side = any_side || c;
        for (const Aabb& b : c ? *on[s] : *off[s]) out.push_back(b.offset(at));
      }
      // A node connected only upward gets connect_top, the disconnected box of each other side and
      // disconnected_sides, but not disconnected. One with no connection at all gets both of the
      // general sets.
      if (!any)
        for (const Aabb& b : box.disconnected) out.push_back(b.offset(at));
      if (!any_side)
        for (const Aabb& b : box.disconnected_sides) out.push_back(b.offset(at));
      return;
    }
  }
}

void collision_boxes(const Map& map, Pos p, std::vector<Aabb>& out) {
  MapNode n = map.get_node_raw(p);
  if (n.id == CONTENT_IGNORE) {
    // Where nothing is loaded bodies stop as at a wall rather than fall out of the world.
    out.push_back(kUnit.offset(Vec3(p)));
    return;
  }
  if (!map.tables().walkable[n.id]) return;
  const NodeDef& def = map.node_def(n.id);
  node_box_boxes(&map, def.effective_collision_box(), def, n, p, out);
}

void selection_boxes(const Map& map, Pos p, std::vector<Aabb>& out) {
  MapNode n = map.get_node_raw(p);
  // Unlike collision, walkability plays no part here, so a node that bodies pass through can still
  // be selected.
  if (n.id == CONTENT_IGNORE || n.id == CONTENT_AIR) return;
  const NodeDef& def = map.node_def(n.id);
  node_box_boxes(&map, def.effective_selection_box(), def, n, p, out);
}

}  // namespace engine
