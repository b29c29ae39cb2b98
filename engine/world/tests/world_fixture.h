/*
 * Builds a small in-memory world for map tests. Helper functions make node definitions, the
 * constructor registers a fixed set of them under "test:" names, and `start()` freezes the
 * registry and puts a map over it. Extra definitions therefore belong between construction and
 * `start()`, while `id`, `name_at` and `fill` go through the map and need `start()` first. The
 * store belongs to the fixture and not to the map, so a second `start()` gives a new map over the
 * blocks already saved.
 */
#pragma once
// A registry with a handful of nodes, a memory block store and a map over them. Tests add
// their own nodes and callbacks before calling start().

#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"

namespace engine::testing_world {

inline NodeDef solid(std::string description = "") {
  NodeDef d;
  d.description = std::move(description);
  return d;
}

inline NodeDef see_through() {
  NodeDef d;
  d.drawtype = "glasslike";
  d.paramtype = "light";
  d.sunlight_propagates = true;
  return d;
}

// A source and its flowing form have to name each other, so both definitions of a pair are made
// with the same `src` and `flo`. A `kind` other than "source" gets the flowing drawtype and
// paramtype2.
inline NodeDef liquid(const std::string& kind, const std::string& src, const std::string& flo,
                      int range, int viscosity, bool renewable, int light = 0) {
  NodeDef d;
  d.drawtype = kind == "source" ? "liquid" : "flowingliquid";
  d.paramtype = "light";
  d.paramtype2 = kind == "source" ? "" : "flowingliquid";
  d.walkable = false;
  d.pointable = false;
  d.buildable_to = true;
  d.liquidtype = kind;
  d.liquid_alternative_source = src;
  d.liquid_alternative_flowing = flo;
  d.liquid_range = range;
  d.liquid_viscosity = viscosity;
  d.liquid_renewable = renewable;
  d.light_source = light;
  d.groups["liquid"] = 3;
  return d;
}

// Member order matters: the map is built on `reg`, `log` and `store`, and members are destroyed in
// reverse, so the map goes before the things it was given.
struct World {
  Log log;
  ContentRegistry reg{log};
  MemoryBlockStore store;
  std::unique_ptr<Map> map;

  World() {
    // Capture begins before the first registration, so messages logged while registering are
    // captured too.
    log.start_capture();
    NodeDef stone = solid("Stone");
    stone.groups["cracky"] = 3;
    stone.groups["stone"] = 1;
    reg.register_node("test:stone", stone);
    NodeDef dirt = solid("Dirt");
    dirt.groups["crumbly"] = 3;
    dirt.groups["soil"] = 1;
    reg.register_node("test:dirt", dirt);
    reg.register_node("test:glass", see_through());
    NodeDef torch = see_through();
    torch.drawtype = "torchlike";
    torch.walkable = false;
    torch.light_source = 13;
    torch.floodable = true;
    reg.register_node("test:torch", torch);
    NodeDef lamp = solid("Lamp");  // a light source that does not let light through
    lamp.light_source = 14;
    reg.register_node("test:lamp", lamp);
    NodeDef plant = see_through();
    plant.drawtype = "plantlike";
    plant.walkable = false;
    plant.floodable = true;
    plant.groups["flora"] = 1;
    reg.register_node("test:plant", plant);
    // The three liquids differ so that tests can tell the rules apart: water has range 8 and is
    // renewable, river water has range 2 and is not, and lava has range 4, viscosity 7 and light
    // 13.
    reg.register_node("test:water_source",
                      liquid("source", "test:water_source", "test:water_flowing", 8, 1, true));
    reg.register_node("test:water_flowing",
                      liquid("flowing", "test:water_source", "test:water_flowing", 8, 1, true));
    reg.register_node("test:river_source",
                      liquid("source", "test:river_source", "test:river_flowing", 2, 1, false));
    reg.register_node("test:river_flowing",
                      liquid("flowing", "test:river_source", "test:river_flowing", 2, 1, false));
    reg.register_node("test:lava_source",
                      liquid("source", "test:lava_source", "test:lava_flowing", 4, 7, false, 13));
    reg.register_node("test:lava_flowing",
                      liquid("flowing", "test:lava_source", "test:lava_flowing", 4, 7, false, 13));
  }

  // Freezes the registry and makes the map (with the memory store unless `stored` is false).
  Map& start(MapOptions options = {}, bool stored = true) {
    // The check lets a test call `start()` again on a registry that is already frozen. The new map
    // is constructed before the old one is destroyed, so both exist for a moment over the same
    // store, and references returned by an earlier call are then dangling.
    if (!reg.frozen()) reg.freeze();
    map = std::make_unique<Map>(reg, log, stored ? &store : nullptr, options);
    return *map;
  }

  ContentId id(const std::string& name) const { return map->content_id(name); }
  std::string name_at(Pos p) const { return map->get_node(p).name; }

  // Fills a box with one node through set_node.
  void fill(Pos a, Pos b, const std::string& name) {
    // Sorting lets the corners come in either order, and both ends are included: (1,1,1) and
    // (0,0,0) set 8 nodes.
    Box box = Box::sorted(a, b);
    for (int32_t z = box.min.z; z <= box.max.z; ++z)
      for (int32_t y = box.min.y; y <= box.max.y; ++y)
        for (int32_t x = box.min.x; x <= box.max.x; ++x) map->set_node({x, y, z}, Node(name));
  }
};

}  // namespace engine::testing_world
