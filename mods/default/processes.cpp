// Natural processes, as periodic node callbacks: lava cooling beside water and ice, cactus
// and papyrus growing upwards, bare dirt taking on a cover in the light, covered dirt losing
// it, and cobblestone near water turning mossy.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::Node;
using engine::Pos;

namespace {

constexpr Pos UP{0, 1, 0};

// The papyrus' grounds.
const std::vector<std::string>& papyrus_ground() {
  // The same list serves as the neighbour filter of the papyrus callback and as the test of the
  // node beneath the plant in grow_papyrus, so a ground added here reaches both.
  static const std::vector<std::string> names = {"default:dirt",
                                                 "default:dirt_with_grass",
                                                 "default:dirt_with_dry_grass",
                                                 "default:dirt_with_rainforest_litter",
                                                 "default:dry_dirt",
                                                 "default:dry_dirt_with_dry_grass"};
  return names;
}

// What cobblestone and its shapes become beside water.
const std::map<std::string, std::string, std::less<>>& moss_correspondences() {
  // The keys repeat the node list of the "Moss growth" callback below. A node listed there but
  // missing here is left as it is, and one added only here never gets to the lookup, so both must
  // change together.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"default:cobble", "default:mossycobble"},
      {"stairs:slab_cobble", "stairs:slab_mossycobble"},
      {"stairs:stair_cobble", "stairs:stair_mossycobble"},
      {"stairs:stair_inner_cobble", "stairs:stair_inner_mossycobble"},
      {"stairs:stair_outer_cobble", "stairs:stair_outer_mossycobble"},
      {"walls:cobble", "walls:mossycobble"},
  };
  return table;
}

// A column of `name` standing at pos grows by one node: at most 4 tall, into air with light
// 13 or more.
bool grow_column(engine::Server& server, Pos pos, const char* name) {
  engine::Map& map = server.map();
  // Counting goes upwards from pos, so pos has to be the lowest node of the column. With three
  // cactus nodes the loop ends at height 3 and top is the fourth position, which is where the new
  // node would go.
  Pos top = pos;
  int height = 0;
  while (height < 4 && map.get_node(top).name == name) {
    ++height;
    top = top + UP;
  }
  // At height 4 the loop stopped without looking at top, so a full column is refused whatever
  // stands above it.
  if (height == 4 || map.get_node(top).name != "air") return false;
  // Light is read in the air node about to be filled, at the current time of day. A position
  // without a known light value counts as too dark.
  std::optional<int> light = map.get_node_light(top, server.time_of_day());
  if (!light || *light < 13) return false;
  map.set_node(top, Node(name));
  return true;
}

}  // namespace

// Sets the three callable members first, then registers the periodic callbacks. The registered
// actions capture this and call through the members when they run, so assigning another function
// to a member later changes what the callback does, and this object must outlive the registered
// actions.
void Default::register_natural_processes() {
  engine::ContentRegistry& content = server().content();

  cool_lava = [this](Pos pos, const Node& node) {
    // Only a source turns to obsidian; any other node passed in, flowing lava included, turns to
    // stone.
    server().map().set_node(
        pos, Node(node.name == "default:lava_source" ? "default:obsidian" : "default:stone"));
    engine::SoundParams params;
    params.pos = engine::Vec3(pos);
    params.gain = 0.2;
    params.max_hear_distance = 16;
    server().feedback().sound_play(engine::SimpleSound{"default_cool_lava"}, params, true);
  };

  grow_cactus = [this](Pos pos, const Node& node) {
    if (node.param2 >= 4) return false;  // lying or upside down
    // Sand directly beneath also marks pos as the foot of the column. Upper cactus nodes have
    // cactus below them and stop here, so a tall cactus does not get extra chances to grow.
    const Node below = server().map().get_node(pos - UP);
    if (server().content().get_item_group(below.name, "sand") == 0) return false;
    return grow_column(server(), pos, "default:cactus");
  };

  grow_papyrus = [this](Pos pos, const Node&) {
    engine::Map& m = server().map();
    const Pos ground = pos - UP;
    const std::string below = m.get_node(ground).name;
    bool on_ground = false;
    for (const std::string& g : papyrus_ground()) on_ground = on_ground || g == below;
    if (!on_ground) return false;
    // Water is searched for around the ground node, not around the plant, so the height of the
    // column plays no part.
    if (!m.find_node_near(ground, 3, {"group:water"})) return false;
    return grow_column(server(), pos, "default:papyrus");
  };

  // Fills in everything but the action, which each caller sets before moving the definition into
  // the registry. Interval is in seconds and chance means one in that many.
  auto abm = [](const char* label, std::vector<std::string> nodes,
                std::vector<std::string> neighbors, double interval, int chance, bool catch_up) {
    engine::AbmDef def;
    def.label = label;
    def.nodenames = std::move(nodes);
    def.neighbors = std::move(neighbors);
    def.interval = interval;
    def.chance = chance;
    def.catch_up = catch_up;
    return def;
  };

  // Registered unless switched off explicitly.
  if (server().settings().get_bool("enable_lavacooling").value_or(true)) {
    engine::AbmDef def = abm("Lava cooling", {"default:lava_source", "default:lava_flowing"},
                             {"group:cools_lava", "group:water"}, 2, 2, false);
    def.action = [this](Pos pos, const Node& node, int, int) { cool_lava(pos, node); };
    content.register_abm(std::move(def));
  }

  {
    // With an interval of 12 and a chance of 83, a given cactus node is picked about once in 12 *
    // 83 = 996 seconds. The neighbour filter accepts sand on any side; grow_cactus then insists on
    // sand beneath.
    engine::AbmDef def = abm("Grow cactus", {"default:cactus"}, {"group:sand"}, 12, 83, true);
    def.action = [this](Pos pos, const Node& node, int, int) { grow_cactus(pos, node); };
    content.register_abm(std::move(def));
  }
  {
    engine::AbmDef def = abm("Grow papyrus", {"default:papyrus"}, papyrus_ground(), 14, 71, true);
    def.action = [this](Pos pos, const Node& node, int, int) { grow_papyrus(pos, node); };
    content.register_abm(std::move(def));
  }

  {
    engine::AbmDef def =
        abm("Grass spread", {"default:dirt"},
            {"air", "group:grass", "group:dry_grass", "default:snow"}, 6, 50, false);
    def.action = [this](Pos pos, const Node&, int, int) {
      engine::Map& m = server().map();
      const Pos above = pos + UP;
      // An unknown light value counts as 0, so such dirt stays bare.
      if (m.get_node_light(above, server().time_of_day()).value_or(0) < 13) return;
      // A covered neighbour spreads its own cover.
      if (std::optional<Pos> p = m.find_node_near(pos, 1, {"group:spreading_dirt_type"})) {
        m.set_node(pos, Node(m.get_node(*p).name));
        return;
      }
      // Reached only when no covered neighbour was found. With plain air above, no branch below
      // matches and the dirt stays bare; air is in the neighbour list so that covers can still
      // spread onto open dirt.
      const std::string name = m.get_node(above).name;
      engine::ContentRegistry& c = server().content();
      if (name == "default:snow")
        m.set_node(pos, Node("default:dirt_with_snow"));
      else if (c.get_item_group(name, "dry_grass") != 0)
        m.set_node(pos, Node("default:dirt_with_dry_grass"));
      else if (c.get_item_group(name, "grass") != 0)
        m.set_node(pos, Node("default:dirt_with_grass"));
    };
    content.register_abm(std::move(def));
  }

  {
    engine::AbmDef def =
        abm("Grass covered", {"group:spreading_dirt_type", "default:dry_dirt_with_dry_grass"}, {},
            8, 50, false);
    def.action = [this](Pos pos, const Node& node, int, int) {
      engine::Map& m = server().map();
      const std::string above = m.get_node(pos + UP).name;
      // An "ignore" node stands for an area that is not loaded, so nothing is known yet about what
      // covers the dirt.
      if (above == "ignore") return;
      const engine::NodeDef* def = server().content().find_node(above);
      if (!def) return;
      // Light-passing nodes that are not liquids leave the cover alone.
      const bool passes_light = def->sunlight_propagates || def->paramtype == "light";
      if (passes_light && def->liquidtype == "none") return;
      // Dry dirt stays dry when it loses its grass. "Grass spread" above handles only
      // default:dirt, so it does not cover this node again.
      m.set_node(pos, Node(node.name == "default:dry_dirt_with_dry_grass" ? "default:dry_dirt"
                                                                          : "default:dirt"));
    };
    content.register_abm(std::move(def));
  }

  {
    engine::AbmDef def =
        abm("Moss growth",
            {"default:cobble", "stairs:slab_cobble", "stairs:stair_cobble",
             "stairs:stair_inner_cobble", "stairs:stair_outer_cobble", "walls:cobble"},
            {"group:water"}, 16, 200, false);
    def.action = [this](Pos pos, const Node& node, int, int) {
      auto it = moss_correspondences().find(node.name);
      if (it == moss_correspondences().end()) return;
      // Both params are carried over, so a stair keeps its rotation when it turns mossy.
      server().map().set_node(pos, Node(it->second, node.param1, node.param2));
    };
    content.register_abm(std::move(def));
  }
}

}  // namespace default_
