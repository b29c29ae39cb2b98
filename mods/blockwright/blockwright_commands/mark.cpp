// The selection markers: a cube at each corner and four upright planes on the vertical sides
// of the selected box. Markers are never stored: each is activated with this run's sentinel,
// and one that comes back with any other activation data removes itself at once.

#include <algorithm>
#include <cmath>

#include "engine/content/entity_def.h"
#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;

namespace {

// Keeps a player's selection visible in the world. BlockwrightCommands installs hooks on the core.
// Each hook takes away the player's old marker objects, reads the stored corners and spawns new
// objects, recorded per player in marker1, marker2 and marker_region. Those tables are the shared
// state: redrawing looks up what to remove there, and a punched marker clears its own record
// there. Marker objects hold only a kind and a player name, which is filled in after spawning.
enum class MarkerKind { Pos1, Pos2, Region };

// Measured from the plane's centre to each side, so the boxes built from it are 0.4 deep.
constexpr double PLANE_THICKNESS = 0.2;
// Planes are drawn for regions up to this many times the object send range.
constexpr double PLANE_RANGE_FACTOR = 1.5;
// Map blocks within which clients receive objects, when the server does not say.
constexpr double DEFAULT_SEND_RANGE_BLOCKS = 8;

class Marker final : public engine::Entity {
 public:
  // Both references are kept for the entity's whole life, so the package and the core must outlive
  // every marker.
  Marker(const BlockwrightCommands& package, Blockwright& bw, MarkerKind kind)
      : package_(package), bw_(bw), kind_(kind) {}

  // The player whose selection this marker shows.
  std::string player_name;

  // Runs before the owner is known, since set_owner is called only once add_entity has returned;
  // player_name must not be relied on here.
  void on_activate(const std::string& staticdata, double) override {
    if (staticdata != package_.init_sentinel()) object().remove();
  }

  // Punching dismisses the marker but leaves the stored corners alone, so the next update draws it
  // again.
  bool on_punch(ObjectRef, double, const engine::ToolCapabilities&, Vec3, int) override {
    switch (kind_) {
      case MarkerKind::Pos1:
      case MarkerKind::Pos2: {
        auto& table = kind_ == MarkerKind::Pos1 ? bw_.marker1 : bw_.marker2;
        auto it = table.find(player_name);
        // The entry is erased only if it still refers to this object; otherwise a stale marker
        // would drop the record of its replacement, which could then no longer be found and
        // removed.
        if (it != table.end() && it->second == object()) table.erase(it);
        object().remove();
        break;
      }
      case MarkerKind::Region: {
        auto it = bw_.marker_region.find(player_name);
        if (it == bw_.marker_region.end()) break;
        // The list is moved out and its entry erased before any plane goes, so the loop doesn't
        // depend on the table. Punching one plane removes the whole set, this one included.
        std::vector<ObjectRef> planes = std::move(it->second);
        bw_.marker_region.erase(it);
        for (ObjectRef& plane : planes) plane.remove();
        break;
      }
    }
    return true;  // a marker takes no damage
  }

  // An explosion neither hurts nor moves a marker.
  engine::BlastResult on_blast(int) override { return {false, false, {}}; }

  // Handing back the sentinel lets a marker reactivated with this data in the same run pass the
  // test in on_activate.
  std::string get_staticdata() override { return package_.init_sentinel(); }

 private:
  const BlockwrightCommands& package_;
  Blockwright& bw_;
  MarkerKind kind_;
};

// The corner cubes are 1.1 wide, so their faces stand 0.05 outside the node they enclose. A region
// plane gets only a provisional size here and no boxes; mark_region sets both for each plane.
engine::ObjectProperties marker_properties(MarkerKind kind) {
  engine::ObjectProperties p;
  p.physical = false;
  p.collide_with_objects = false;
  p.static_save = false;
  if (kind == MarkerKind::Region) {
    p.visual = "upright_sprite";
    p.visual_size = {10, 10, 1};
    p.textures = {"blockwright_cube.png"};
  } else {
    const std::string texture =
        kind == MarkerKind::Pos1 ? "blockwright_pos1.png" : "blockwright_pos2.png";
    p.visual = "cube";
    p.visual_size = {1.1, 1.1, 1.1};
    p.textures = std::vector<std::string>(6, texture);
    p.selectionbox = {-0.55, -0.55, -0.55, 0.55, 0.55, 0.55};
    p.collisionbox = p.selectionbox;
  }
  return p;
}

// Does nothing if the object's entity isn't a Marker.
void set_owner(ObjectRef obj, const std::string& name) {
  if (auto* m = obj.entity_as<Marker>()) m->player_name = name;
}

}  // namespace

void BlockwrightCommands::register_markers() {
  const std::pair<const char*, MarkerKind> kinds[] = {
      {":blockwright:pos1", MarkerKind::Pos1},
      {":blockwright:pos2", MarkerKind::Pos2},
      {":blockwright:region_cube", MarkerKind::Region}};
  for (auto [entity, kind] : kinds) {
    engine::EntityDef def;
    def.initial_properties = marker_properties(kind);
    // The initialised capture is needed because kind is a structured binding, which C++17 lambdas
    // can't capture by name alone.
    def.factory = [this, kind = kind] { return std::make_unique<Marker>(*this, bw(), kind); };
    server().content().register_entity(entity, std::move(def));
  }

  bw().mark_pos1 = [this](const std::string& name, bool region_too) {
    mark_pos(name, 1, region_too);
  };
  bw().mark_pos2 = [this](const std::string& name, bool region_too) {
    mark_pos(name, 2, region_too);
  };
  bw().mark_region = [this](const std::string& name) { mark_region(name); };
  // Passes false for both corners so that the planes are rebuilt once, by the last call, and not
  // after each corner too.
  bw().marker_update = [this](const std::string& name) {
    bw().mark_pos1(name, false);
    bw().mark_pos2(name, false);
    bw().mark_region(name);
  };
}

// With no corner stored for the player this only removes the old marker, so it also serves to
// clear one.
void BlockwrightCommands::mark_pos(const std::string& name, int which, bool region_too) {
  auto& markers = which == 1 ? bw().marker1 : bw().marker2;
  const auto& corners = which == 1 ? bw().pos1 : bw().pos2;
  if (auto it = markers.find(name); it != markers.end()) {
    it->second.remove();
    markers.erase(it);
  }
  if (auto it = corners.find(name); it != corners.end()) {
    const Pos p = it->second;
    bw().keep_loaded(p, p);
    ObjectRef obj = server().objects().add_entity(
        Vec3(p), which == 1 ? "blockwright:pos1" : "blockwright:pos2", init_sentinel_);
    // A failed spawn leaves no table entry, so an entry made here started out as a valid object.
    if (obj.valid()) {
      set_owner(obj, name);
      markers[name] = obj;
    }
  }
  if (region_too) bw().mark_region(name);
}

void BlockwrightCommands::mark_region(const std::string& name) {
  if (auto it = bw().marker_region.find(name); it != bw().marker_region.end()) {
    std::vector<ObjectRef> old = std::move(it->second);
    bw().marker_region.erase(it);
    for (ObjectRef& plane : old) plane.remove();
  }
  // The old planes are already gone by now, so a missing corner leaves the player with none.
  auto i1 = bw().pos1.find(name);
  auto i2 = bw().pos2.find(name);
  if (i1 == bw().pos1.end() || i2 == bw().pos2.end()) return;
  auto [lo, hi] = Blockwright::sort_pos(i1->second, i2->second);

  // Widened to double before subtracting, so corners far apart can't overflow the integer type.
  const double dx = double(hi.x) - lo.x, dy = double(hi.y) - lo.y, dz = double(hi.z) - lo.z;
  const double longest = std::max({dx, dy, dz});
  const double range = 16 * server().settings().get_double("active_object_send_range_blocks",
                                                           DEFAULT_SEND_RANGE_BLOCKS);
  // With the default of 8 blocks the range is 128 nodes and the limit 192: a longest difference of
  // 192 is still drawn, 193 is not.
  if (longest > PLANE_RANGE_FACTOR * range) return;

  // Half sizes count whole nodes, hence the added 1. For x from 0 to 3, hx is 2 and cx is 1.5, so
  // the planes reach from -0.5 to 3.5, the outer node faces.
  const double hx = (dx + 1) / 2, hy = (dy + 1) / 2, hz = (dz + 1) / 2;
  const double t = PLANE_THICKNESS;
  const double cx = lo.x + hx - 0.5, cy = lo.y + hy - 0.5, cz = lo.z + hz - 0.5;
  bw().keep_loaded(lo, hi);

  std::vector<ObjectRef> planes;
  // Starts from the registered properties and changes only size and boxes, so the texture and
  // flags stay. The caller gives the box already laid out for the plane's direction, since yaw is
  // set separately.
  auto add_plane = [&](Vec3 at, double width, engine::Aabb box, double yaw) {
    ObjectRef obj = server().objects().add_entity(at, "blockwright:region_cube", init_sentinel_);
    if (!obj.valid()) return;
    engine::ObjectProperties props = obj.get_properties();
    props.visual_size = {width, 2 * hy, props.visual_size.z};
    props.selectionbox = box;
    props.collisionbox = box;
    obj.set_properties(props);
    if (yaw != 0) obj.set_yaw(yaw);
    set_owner(obj, name);
    planes.push_back(obj);
  };
  // Across z: on the faces in front of and behind the boundary nodes.
  for (double z : {lo.z - 0.5, hi.z + 0.5})
    add_plane({cx, cy, z}, 2 * hx, {-hx, -hy, -t, hx, hy, t}, 0);
  // Across x, turned a quarter about the vertical.
  for (double x : {lo.x - 0.5, hi.x + 0.5})
    add_plane({x, cy, cz}, 2 * hz, {-t, -hy, -hz, t, hy, hz}, M_PI / 2);
  bw().marker_region[name] = std::move(planes);
}

}  // namespace blockwright_commands
