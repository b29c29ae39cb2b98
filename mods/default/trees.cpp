// Tree growth and leaf decay: the growth test, the sapling dispatcher, the node-by-node
// builders of the "v6" map generator, the schematic growers, sapling placement with its
// protection test, the load-time callback for saplings stored without a timer, and leaf
// decay between sets of trunks and leaves.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/mapgen/map_ops.h"
#include "engine/mapgen/mapgen.h"
#include "engine/mapgen/schematic.h"
#include "engine/objects/object_store.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/default/default.h"

namespace default_ {

using engine::ContentId;
using engine::ItemStack;
using engine::Map;
using engine::MapNode;
using engine::Node;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;
using engine::Vec3;
using engine::VoxelManip;

// Grows saplings into trees and bushes, and lets leaves fall once their trunks are gone. A
// sapling's timer leads to grow_sapling, which tests the spot and then goes through a table to
// either a node-by-node "v6" builder or a schematic placed by place_growth_schematic. Decay runs
// through callbacks that register_leafdecay puts on trunk and leaf nodes: removing a trunk starts
// timers on nearby leaves, and each timer checks for a remaining trunk. Param2 links the two
// halves, since builders write 0 and leaves placed by players get 1, which exempts them from
// decay. load_trees creates this shared state and must run before a schematic grower or a leaf
// timer fires.
struct Default::TreeState {
  // Growth schematics by file name, read on first use.
  std::map<std::string, std::shared_ptr<const engine::Schematic>, std::less<>> schematics;
  // "movement_gravity", read at load: pulls the decay particles down.
  double gravity = 9.81;
};

namespace {

constexpr Pos UP{0, 1, 0};

// The node-by-node builders' working copy of an area: content ids looked up once, the area
// read once and written back once.
class TreeArea {
 public:
  TreeArea(Map& map, Pos p1, Pos p2) : vm_(map) { vm_.read_from_map(p1, p2); }
  ContentId id(const char* name) const { return vm_.get_content_id(name); }
  bool inside(Pos p) const { return vm_.area().contains(p); }
  // A position outside the area reads as ignore, which is_free counts as free, while set drops the
  // write. Builders may therefore probe past the edge, but whatever they put there is lost, so the
  // area must cover the whole tree.
  ContentId get(Pos p) const { return inside(p) ? vm_.get_node_at(p).id : engine::CONTENT_IGNORE; }
  // Air or space not generated yet.
  bool is_free(Pos p) const {
    ContentId c = get(p);
    return c == engine::CONTENT_AIR || c == engine::CONTENT_IGNORE;
  }
  void set(Pos p, ContentId id) {
    // Param2 is 0 here, which marks grown leaves as natural and leaves them open to decay.
    if (inside(p)) vm_.set_node_at(p, MapNode{id, 0, 0});
  }
  // Nothing set in the working copy reaches the map before this call, so each builder ends with
  // it.
  void write() { vm_.write_to_map(true); }

 private:
  VoxelManip vm_;
};

// The trunk and crown shared by the "v6" apple and jungle trees.
void add_trunk_and_leaves(TreeArea& a, engine::Random& rng, Pos pos, ContentId tree,
                          ContentId leaves, int height, int size, int iters, bool is_apple_tree) {
  const ContentId apple = a.id("default:apple");
  // Only free nodes are filled, so where clusters overlap the first result stays: an apple is not
  // turned back into a leaf, nor a leaf given a second chance at being an apple.
  auto leaf_or_apple = [&](Pos p) {
    if (!a.is_free(p)) return;
    a.set(p, is_apple_tree && rng.next(1, 8) == 1 ? apple : leaves);
  };

  // The sapling still stands here and is not free, so the base is set without the test used for
  // the rest of the trunk.
  a.set(pos, tree);
  // The trunk fills pos.y to pos.y + height - 1. An obstacle is left in place and the trunk goes
  // on above it. Leaves already there, such as a neighbouring tree's, are replaced.
  for (int dy = 1; dy <= height - 1; ++dy) {
    Pos p = pos + Pos{0, dy, 0};
    if (a.is_free(p) || a.get(p) == leaves) a.set(p, tree);
  }
  // A solid 3x3 core around the trunk's top, placed after the trunk so that it only fills what is
  // left. With height 4 and size 2 it covers 2 to 5 above the base, and the top trunk node is at
  // 3.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -size; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) leaf_or_apple(pos + Pos{dx, height + dy, dz});
  // Each round adds a 2x2x2 cluster. The corner stops at size - 1 because the cluster reaches one
  // node further: for size 2 corners lie in -2..1 and leaves in -2..2, which is the margin the
  // builder's area allows.
  for (int i = 0; i < iters; ++i) {
    Pos corner = pos + Pos{int32_t(rng.next(-size, size - 1)), int32_t(height + rng.next(-size, 0)),
                           int32_t(rng.next(-size, size - 1))};
    for (int dz = 0; dz <= 1; ++dz)
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx) leaf_or_apple(corner + Pos{dx, dy, dz});
  }
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A removed trunk of the set: the natural leaves near it that have no timer yet start one.
void leafdecay_after_destruct(engine::Server& server, const Default::LeafDecayDef& def, Pos pos) {
  Map& map = server.map();
  // The radius is optional in the definition; register_leafdecay refuses one without it, so it can
  // be read directly here.
  const int r = *def.radius;
  engine::AreaNodes found =
      map.find_nodes_in_area(pos - Pos{r, r, r}, pos + Pos{r, r, r}, def.leaves);
  for (Pos p : found.positions) {
    engine::NodeTimerRef timer = map.get_node_timer(p);
    // Param2 1 marks a leaf placed by a player, which stays. A running timer is left alone, so
    // felling a trunk node by node does not keep postponing the decay. The delay is 2 to 12
    // seconds, which makes a crown fall apart gradually.
    if (map.get_node(p).param2 != 1 && !timer.is_started())
      timer.start(double(server.random().next(20, 120)) / 10.0);
  }
}

// A leaf's decay timer: it falls unless a trunk of its own set still stands near it.
void leafdecay_on_timer(engine::Server& server, const Default::LeafDecayDef& def, Pos pos,
                        double gravity) {
  Map& map = server.map();
  // With a trunk still in reach the leaf stays and its timer ends, as the callback returns false.
  // It is tested again only when another trunk node of the set goes and starts a new timer.
  if (map.find_node_near(pos, *def.radius, def.trunks)) return;

  // Read before the node is removed: both the drops and the particles below need to know what it
  // was.
  const Node node = map.get_node(pos);
  engine::Random& rng = server.random();
  for (const ItemStack& item : server.core().get_node_drops(node, "")) {
    // The set's own leaves are not dropped, unless marked to be (the apple).
    if (server.content().get_item_group(item.name(), "leafdecay_drop") == 0 &&
        contains(def.leaves, item.name()))
      continue;
    // A random point inside the node's own cube, from -0.5 up to 0.5 around its centre on each
    // axis.
    Vec3 at{pos.x - 0.5 + rng.next_double(), pos.y - 0.5 + rng.next_double(),
            pos.z - 0.5 + rng.next_double()};
    server.core().add_item(at, item);
  }
  map.remove_node(pos);
  // Comes after the removal, so that nodes which rested on this leaf find their support gone.
  server.objects().check_for_falling(pos);

  engine::ParticleSpawnerDef burst;
  burst.amount = 8;
  burst.time = 0.001;
  burst.minpos = Vec3(pos) - Vec3{0.5, 0.5, 0.5};
  burst.maxpos = Vec3(pos) + Vec3{0.5, 0.5, 0.5};
  burst.minvel = {-0.5, -1, -0.5};
  burst.maxvel = {0.5, 0, 0.5};
  burst.minacc = burst.maxacc = {0, -gravity, 0};
  burst.minsize = burst.maxsize = 0;
  burst.node = node.name;
  server.feedback().add_particlespawner(burst);
}

// ---- the "v6" builders ----

void build_v6_apple_tree(engine::Server& server, Pos pos, bool is_apple_tree) {
  engine::Random& rng = server.random();
  // Both ends are included, so the trunk is 4 or 5 nodes tall. Leaves reach h + 1 above the base,
  // hence the upper bound of the area.
  const int h = int(rng.next(4, 5));
  TreeArea a(server.map(), pos + Pos{-2, 0, -2}, pos + Pos{2, h + 1, 2});
  add_trunk_and_leaves(a, rng, pos, a.id("default:tree"), a.id("default:leaves"), h, 2, 8,
                       is_apple_tree);
  a.write();
}

void build_v6_jungle_tree(engine::Server& server, Pos pos) {
  engine::Random& rng = server.random();
  const int h = int(rng.next(8, 12));
  // The area starts one node below the base to make room for the roots, and reaches 3 to each side
  // for crown size 3.
  TreeArea a(server.map(), pos + Pos{-3, -1, -3}, pos + Pos{3, h + 1, 3});
  const ContentId tree = a.id("default:jungletree");
  add_trunk_and_leaves(a, rng, pos, tree, a.id("default:jungleleaves"), h, 3, 30, false);
  // Roots, into free space only: below the base, or beside it where the ground is there.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dx = -1; dx <= 1; ++dx) {
      // Skips one column in three on average. The middle column can only gain a root below the
      // base, since the node beside it is the trunk itself.
      if (rng.next(1, 3) < 2) continue;
      Pos low = pos + Pos{dx, -1, dz}, level = pos + Pos{dx, 0, dz};
      if (a.is_free(low))
        a.set(low, tree);
      else if (a.is_free(level))
        a.set(level, tree);
    }
  a.write();
}

void build_v6_pine_tree(engine::Server& server, Pos pos, bool snow) {
  engine::Random& rng = server.random();
  const int32_t t = pos.y + int32_t(rng.next(9, 13));  // the trunk's top
  // The upper bound is t + 3 because the tip's needles end at t + 2 and snow may lie on top of
  // them.
  TreeArea a(server.map(), Pos{pos.x - 3, pos.y, pos.z - 3}, Pos{pos.x + 3, t + 3, pos.z + 3});
  const ContentId tree = a.id("default:pine_tree"), needles = a.id("default:pine_needles"),
                  snow_id = a.id("default:snow");
  // Snow gives way to needles. The layers go up one by one, and each may have left snow exactly
  // where the next one wants its needles.
  auto needle = [&](Pos p) {
    if (a.is_free(p) || a.get(p) == snow_id) a.set(p, needles);
  };
  auto snow_above = [&](Pos p) {
    if (snow && a.is_free(p + UP)) a.set(p + UP, snow_id);
  };
  // A square layer of half-width d, each node with chance 0.95 - 0.05 d.
  auto layer = [&](int32_t y, int d) {
    for (int dz = -d; dz <= d; ++dz)
      for (int dx = -d; dx <= d; ++dx)
        if (rng.next_double() < 0.95 - 0.05 * d) {
          Pos p{pos.x + dx, y, pos.z + dz};
          needle(p);
          snow_above(p);
        }
  };

  // The widest layer is the lowest: d = 3 at t - 1, d = 2 at t, d = 1 at t + 1. Their chances per
  // node are 0.80, 0.85 and 0.90.
  for (int d = 3; d >= 1; --d) layer(t + 2 - d, d);  // t - 1, t and t + 1
  // The tip is set without a chance, since the layer above the trunk may have skipped its middle
  // node and left a gap.
  needle({pos.x, t + 1, pos.z});
  needle({pos.x, t + 2, pos.z});
  if (snow && a.is_free({pos.x, t + 3, pos.z})) a.set({pos.x, t + 3, pos.z}, snow_id);

  // Keeps the height of the highest lower cluster, so the two closing layers sit right on top of
  // it. If any of the 20 corners falls at t - 5, m is t - 5 and the layers go to t - 4 and t - 3.
  // The loop always runs, so the start value never reaches them.
  int32_t m = INT32_MIN;
  for (int i = 0; i < 20; ++i) {
    // Flat 2x2 clusters forming the lower crown. The shortest trunk has t = pos.y + 9, so even a
    // corner at t - 6 stays 3 nodes above the base and well inside the area.
    Pos corner{pos.x + int32_t(rng.next(-3, 2)), t + int32_t(rng.next(-6, -5)),
               pos.z + int32_t(rng.next(-3, 2))};
    m = std::max(m, corner.y);
    for (int dz = 0; dz <= 1; ++dz)
      for (int dx = 0; dx <= 1; ++dx) {
        Pos p = corner + Pos{dx, 0, dz};
        needle(p);
        snow_above(p);
      }
  }
  layer(m + 1, 2);
  layer(m + 2, 1);

  // The trunk comes last and cuts through the needles and snow laid so far. It stops at t, so the
  // needles at t + 1 and t + 2 remain as the tip.
  a.set(pos, tree);
  for (int32_t y = pos.y + 1; y <= t; ++y) {
    Pos p{pos.x, y, pos.z};
    ContentId c = a.get(p);
    if (a.is_free(p) || c == needles || c == snow_id) a.set(p, tree);
  }
  a.write();
}

// ---- what each sapling grows into ----

// The line the log gets and the grower a sapling calls, reached through the table at the
// moment it grows (`v6`: under the "v6" map generator).
struct SaplingGrowth {
  const char* sapling;
  const char* message;
  // A plain function pointer, so the entries cannot capture anything and are handed the Default
  // object. They call its grower members, so a member assigned anew later is the one that runs.
  void (*grow)(Default& d, Pos pos, bool v6);
};
constexpr SaplingGrowth SAPLING_GROWTH[] = {
    {"default:sapling", "A sapling grows into a tree at ",
     [](Default& d, Pos pos, bool v6) {
       // One tree in four gets apples.
       if (v6)
         d.grow_tree(pos, d.server().random().next(1, 4) == 1);
       else
         d.grow_new_apple_tree(pos);
     }},
    {"default:junglesapling", "A jungle sapling grows into a tree at ",
     [](Default& d, Pos pos, bool v6) {
       if (v6)
         d.grow_jungle_tree(pos);
       else
         d.grow_new_jungle_tree(pos);
     }},
    {"default:pine_sapling", "A pine sapling grows into a tree at ",
     [](Default& d, Pos pos, bool v6) {
       // Snow counts when a node of the snowy group is within one node of the sapling. It is
       // looked up before the tree is built, and decides the variant under either kind of map
       // generator.
       const bool snow = d.server().map().find_node_near(pos, 1, {"group:snowy"}).has_value();
       if (v6)
         d.grow_pine_tree(pos, snow);
       else if (snow)
         d.grow_new_snowy_pine_tree(pos);
       else
         d.grow_new_pine_tree(pos);
     }},
    {"default:acacia_sapling", "An acacia sapling grows into a tree at ",
     [](Default& d, Pos pos, bool) { d.grow_new_acacia_tree(pos); }},
    {"default:aspen_sapling", "An aspen sapling grows into a tree at ",
     [](Default& d, Pos pos, bool) { d.grow_new_aspen_tree(pos); }},
    {"default:bush_sapling", "A bush sapling grows into a bush at ",
     [](Default& d, Pos pos, bool) { d.grow_bush(pos); }},
    {"default:blueberry_bush_sapling", "A blueberry bush sapling grows into a bush at ",
     [](Default& d, Pos pos, bool) { d.grow_blueberry_bush(pos); }},
    {"default:acacia_bush_sapling", "An acacia bush sapling grows into a bush at ",
     [](Default& d, Pos pos, bool) { d.grow_acacia_bush(pos); }},
    {"default:pine_bush_sapling", "A pine bush sapling grows into a bush at ",
     [](Default& d, Pos pos, bool) { d.grow_pine_bush(pos); }},
    {"default:emergent_jungle_sapling", "An emergent jungle sapling grows into a tree at ",
     [](Default& d, Pos pos, bool) { d.grow_new_emergent_jungle_tree(pos); }},
};

// The growers that place one schematic from the package's "schematics" folder.
struct SchematicGrower {
  // A pointer to the member that receives the grower, so that set_tree_growers can fill them all
  // in one loop.
  std::function<void(Pos)> Default::*grower;
  const char* file;
  Pos offset;  // of the schematic's minimum corner from the sapling
  bool random_rotation;
};
// The offset puts the sapling inside the schematic: with {-3, -1, -3} a sapling at (10, 5, 10)
// gives a minimum corner of (7, 4, 7). A y of -1 sinks one layer into the ground, and the emergent
// jungle tree sinks five. Changing a schematic's size or trunk position means changing its offset
// too.
const SchematicGrower SCHEMATIC_GROWERS[] = {
    {&Default::grow_new_apple_tree, "apple_tree_from_sapling.kvs", {-3, -1, -3}, true},
    {&Default::grow_new_jungle_tree, "jungle_tree_from_sapling.kvs", {-2, -1, -2}, true},
    {&Default::grow_new_emergent_jungle_tree, "emergent_jungle_tree_from_sapling.kvs",
     {-3, -5, -3}, true},
    {&Default::grow_new_acacia_tree, "acacia_tree_from_sapling.kvs", {-4, -1, -4}, true},
    {&Default::grow_new_aspen_tree, "aspen_tree_from_sapling.kvs", {-2, -1, -2}, false},
    {&Default::grow_bush, "bush.kvs", {-1, -1, -1}, false},
    {&Default::grow_blueberry_bush, "blueberry_bush.kvs", {-1, 0, -1}, false},
    {&Default::grow_acacia_bush, "acacia_bush.kvs", {-1, -1, -1}, false},
    {&Default::grow_pine_bush, "pine_bush.kvs", {-1, -1, -1}, false},
    {&Default::grow_large_cactus, "large_cactus.kvs", {-2, -1, -2}, true},
};

}  // namespace

void Default::set_tree_growers() {
  // Needs soil below and a light level of at least 13 at the current time of day. A node below or
  // a light value that cannot be read counts as no. The same spot can fail at night and pass by
  // day, which is why grow_sapling tries again later.
  can_grow = [this](Pos pos) {
    Map& map = server().map();
    std::optional<Node> below = map.get_node_or_nil(pos - UP);
    if (!below) return false;
    if (server().content().get_item_group(below->name, "soil") == 0) return false;
    std::optional<int> light = map.get_node_light(pos, server().time_of_day());
    return light && *light >= 13;
  };

  grow_sapling = [this](Pos pos) {
    Map& map = server().map();
    if (!can_grow(pos)) {
      // Tries again in 300 seconds. Without this restart the sapling would never be tested again,
      // as its timer has just run out.
      map.get_node_timer(pos).start(300);
      return;
    }
    // A missing setting reads as "", which selects the schematic growers.
    const bool v6 = server().mapgen().get_mapgen_setting("mg_name").value_or("") == "v6";
    const std::string name = map.get_node(pos).name;
    // The first entry with the node's name wins. A node that is not in the table is left as it is,
    // with no log line and no new timer.
    for (const SaplingGrowth& g : SAPLING_GROWTH) {
      if (name != g.sapling) continue;
      server().log().action(g.message + engine::pos_to_string(pos));
      g.grow(*this, pos, v6);
      return;
    }
  };

  grow_tree = [this](Pos pos, bool is_apple_tree) { build_v6_apple_tree(server(), pos, is_apple_tree); };
  grow_jungle_tree = [this](Pos pos) { build_v6_jungle_tree(server(), pos); };
  grow_pine_tree = [this](Pos pos, bool snow) { build_v6_pine_tree(server(), pos, snow); };

  // Each grower captures its own copy of the table entry along with this, so the loop variable is
  // not needed once the loop ends.
  for (const SchematicGrower& g : SCHEMATIC_GROWERS)
    this->*g.grower = [this, g](Pos pos) {
      place_growth_schematic(pos, g.file, g.offset, g.random_rotation);
    };
  // The pines come in two sizes, picked at random.
  grow_new_pine_tree = [this](Pos pos) {
    const char* file = server().random().next_double() > 0.5 ? "pine_tree_from_sapling.kvs"
                                                             : "small_pine_tree_from_sapling.kvs";
    place_growth_schematic(pos, file, {-2, -1, -2}, false);
  };
  grow_new_snowy_pine_tree = [this](Pos pos) {
    const char* file = server().random().next_double() > 0.5
                           ? "snowy_pine_tree_from_sapling.kvs"
                           : "snowy_small_pine_tree_from_sapling.kvs";
    place_growth_schematic(pos, file, {-2, -1, -2}, true);
  };
}

void Default::load_trees() {
  // The natural processes belong to the functions part, which ends right before this one:
  // registering them first keeps their place in the load order.
  register_natural_processes();

  // Has to exist before anything grows: place_growth_schematic and the leaf timers use it without
  // testing the pointer.
  trees_ = std::make_shared<TreeState>();
  trees_->gravity = server().settings().get_double("movement_gravity", 9.81);
  set_tree_growers();

  // Marks leaves placed by a player with param2 1, the value leafdecay_after_destruct skips.
  // Leaves placed by anything else keep their param2 and can decay like grown ones.
  after_place_leaves = [this](Pos pos, ObjectRef placer, ItemStack&, const PointedThing&) {
    if (!placer.valid() || !placer.is_player()) return;
    Node node = server().map().get_node(pos);
    node.param2 = 1;
    server().map().set_node(pos, node);
  };

  // Saplings stored by older versions without a timer get one the first time their block
  // loads.
  engine::LbmDef lbm;
  lbm.name = "default:convert_saplings_to_node_timer";
  lbm.nodenames = {"default:sapling", "default:junglesapling", "default:pine_sapling",
                   "default:acacia_sapling", "default:aspen_sapling"};
  lbm.action = [this](Pos pos, const Node&, double) {
    // A random wait of 5 to 25 minutes, so the saplings of one block do not all grow at once.
    server().map().get_node_timer(pos).start(double(server().random().next(300, 1500)));
  };
  server().content().register_lbm(std::move(lbm));
}

void Default::place_growth_schematic(Pos pos, const std::string& file, Pos offset,
                                     bool random_rotation) {
  // A file is read and parsed on its first use only. Later growths share the same constant
  // schematic, so changing the file has no effect once it has been read.
  auto& cache = trees_->schematics;
  auto it = cache.find(file);
  if (it == cache.end()) {
    std::string error;
    std::optional<engine::Schematic> s =
        engine::Schematic::read_file(server().data_path("default") / "schematics" / file, &error);
    if (!s) {
      // Not kept: a later growth reads the file again.
      server().log().error("default: cannot read the schematic " + file + ": " + error);
      return;
    }
    it = cache.emplace(file, std::make_shared<const engine::Schematic>(std::move(*s))).first;
  }
  engine::SchematicPlaceOptions options;
  options.rotation = random_rotation ? engine::Rotation::Random : engine::Rotation::R0;
  // Without force the schematic does not replace solid nodes already standing in its box, so
  // growth does not cut into buildings.
  options.force_placement = false;
  options.random_seed = server().random().next_u64();
  engine::place_schematic(server().map(), pos + offset, *it->second, options);
}

// ---- placing a sapling ----

ItemStack Default::sapling_on_place(ItemStack itemstack, ObjectRef placer,
                                    const PointedThing& pointed, const std::string& sapling_name,
                                    Pos minp_relative, Pos maxp_relative, int interval) {
  if (!pointed.is_node()) return itemstack;
  Map& map = server().map();
  engine::ContentRegistry& content = server().content();

  // A node that reacts to a right click goes first; its result is returned and no sapling is
  // placed.
  if (auto handled = engine::rightclick_pointed_node(server(), placer, itemstack, pointed))
    return *handled;
  Pos pos = pointed.under;
  std::optional<Node> node = map.get_node_or_nil(pos);
  const engine::NodeDef* def = node ? content.find_node(node->name) : nullptr;

  // A replaceable node such as grass is built over directly; otherwise the sapling goes to the
  // free side of the pointed face. An unloaded or unknown node counts as not replaceable. Past
  // this block node always holds a value, which the copy into oldnode relies on.
  if (!def || !def->buildable_to) {
    pos = pointed.above;
    node = map.get_node_or_nil(pos);
    def = node ? content.find_node(node->name) : nullptr;
    if (!def || !def->buildable_to) return itemstack;
  }

  // A sapling stands on the node below it: without a walkable one there is nothing to hold
  // it (setting the node directly would skip the engine's attachment check).
  std::optional<Node> below = map.get_node_or_nil(pos - UP);
  if (!below || below->name == "ignore") return itemstack;
  // Only a known, non-walkable node is refused. A loaded node without a definition still counts as
  // support.
  if (const engine::NodeDef* bdef = content.find_node(below->name); bdef && !bdef->walkable)
    return itemstack;

  const std::string player_name = placer.valid() ? placer.get_player_name() : std::string();
  engine::CoreFunctions& core = server().core();
  // The sapling's own position is checked first, then the whole box the grown tree may fill.
  // Growth itself asks for no permission, so this is the point where a tree reaching into someone
  // else's area is stopped.
  if (core.is_protected(pos, player_name)) {
    core.record_protection_violation(pos, player_name);
    return itemstack;
  }
  if (core.is_area_protected(pos + minp_relative, pos + maxp_relative, player_name, interval)) {
    core.record_protection_violation(pos, player_name);
    server().feedback().chat_send_player(player_name,
                                         get_translator("@1 will intersect protection on growth.",
                                                        itemstack.get_description(content)));
    return itemstack;
  }

  log_player_action(placer, {"places node", sapling_name, "at", pos});
  // Copied before the map changes, because the place hooks are told what stood here.
  const Node oldnode = *node;
  const Node newnode(sapling_name);
  map.set_node(pos, newnode);

  // The item is kept in creative mode, or when the node's own callback or a place hook returns
  // true. The hooks run whatever the callback answered.
  bool take_item = !server().is_creative_enabled(player_name);
  if (const engine::NodeDef* sdef = content.find_node(sapling_name);
      sdef && sdef->after_place_node) {
    PointedThing pointed_copy = pointed;
    if (sdef->after_place_node(pos, placer, itemstack, pointed_copy)) take_item = false;
  }
  if (server().run_hooks_any_true(server().hooks().placenode, "a place hook", pos, newnode, placer,
                                  oldnode, itemstack, pointed))
    take_item = false;
  if (take_item) itemstack.take_item(1);
  return itemstack;
}

// ---- leaf decay ----

void Default::register_leafdecay(const LeafDecayDef& def) {
  // Stops registration early, since both decay callbacks read the radius without checking it.
  if (def.trunks.empty() || def.leaves.empty() || !def.radius)
    throw engine::RegistrationError(
        "register_leafdecay: assertion failed: a leaf decay definition needs trunks, leaves "
        "and a radius");
  // One copy shared by all the callbacks below, which outlive the caller's def.
  auto shared = std::make_shared<const LeafDecayDef>(def);
  engine::ContentRegistry& content = server().content();
  // Assigning the callback replaces one set earlier, so a trunk listed in two definitions only
  // serves the later one. The same holds for the leaves and their timer.
  for (const std::string& trunk : def.trunks)
    content.override_node(trunk, [this, shared](engine::NodeDef& n) {
      n.after_destruct = [this, shared](Pos pos, const Node&) {
        leafdecay_after_destruct(server(), *shared, pos);
      };
    });
  for (const std::string& leaf : def.leaves)
    content.override_node(leaf, [this, shared](engine::NodeDef& n) {
      n.on_timer = [this, shared](Pos pos, double) {
        leafdecay_on_timer(server(), *shared, pos, trees_->gravity);
        // The timer does not repeat: the leaf is either gone or still held by a trunk.
        return false;
      };
    });
}

void Default::register_tree_leafdecay() {
  // The apple and jungle trees' crowns are shaped differently by the "v6" builders, so
  // their radii swap there.
  const bool v6 = server().mapgen().get_mapgen_setting("mg_name").value_or("") == "v6";
  // Under "v6" the radii equal the crown sizes the builders use, 2 here and 3 for the jungle tree.
  // The furthest apple tree leaf, at (2, h + 1, 2) from the base, is 2 away on each axis from the
  // top trunk node at h - 1, so an intact tree keeps all its leaves. A wider crown needs a larger
  // radius.
  register_leafdecay({{"default:tree"}, {"default:apple", "default:leaves"}, v6 ? 2 : 3});
  register_leafdecay({{"default:jungletree"}, {"default:jungleleaves"}, v6 ? 3 : 2});
  register_leafdecay({{"default:pine_tree"}, {"default:pine_needles"}, 3});
  register_leafdecay({{"default:acacia_tree"}, {"default:acacia_leaves"}, 2});
  register_leafdecay({{"default:aspen_tree"}, {"default:aspen_leaves"}, 3});
  register_leafdecay({{"default:bush_stem"}, {"default:bush_leaves"}, 1});
  register_leafdecay({{"default:acacia_bush_stem"}, {"default:acacia_bush_leaves"}, 1});
  register_leafdecay({{"default:pine_bush_stem"}, {"default:pine_bush_needles"}, 1});
}

}  // namespace default_
