#pragma once
// A registry with a few nodes and the built-in entities, a map over a memory block store with
// an air area loaded around the origin, and an object store on top.

#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"

namespace engine::objects_test {

inline NodeDef solid_node() { return NodeDef{}; }

inline NodeDef box_node(std::vector<Aabb> boxes) {
  NodeDef d;
  d.drawtype = "nodebox";
  d.paramtype = "light";
  d.node_box = NodeBox::of_fixed(std::move(boxes));
  return d;
}

inline NodeDef open_node() {
  NodeDef d;
  d.drawtype = "airlike";
  d.walkable = false;
  d.paramtype = "light";
  d.sunlight_propagates = true;
  return d;
}

struct World {
  Log log;
  Settings settings;
  Random random{42};
  ContentRegistry reg{log};
  MemoryBlockStore block_store;
  std::unique_ptr<Map> map;
  std::unique_ptr<ObjectStore> objects;

  World() {
    log.start_capture();
    register_builtin_entities(reg);
    NodeDef stone = solid_node();
    stone.description = "Stone";
    stone.groups["cracky"] = 3;
    reg.register_node("test:stone", stone);
    // A quarter-high layer on the floor of its cell.
    NodeDef snow = box_node({{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}});
    snow.groups["crumbly"] = 3;
    reg.register_node("test:snow", snow);
    NodeDef slab = box_node({{-0.5, -0.5, -0.5, 0.5, 0.0, 0.5}});
    reg.register_node("test:slab", slab);
    NodeDef water = open_node();
    water.drawtype = "liquid";
    water.liquidtype = "source";
    water.liquid_alternative_source = "test:water";
    water.liquid_alternative_flowing = "test:water";
    water.liquid_range = 0;
    water.drowning = 1;
    water.buildable_to = true;
    water.groups["water"] = 3;
    water.groups["liquid"] = 3;
    reg.register_node("test:water", water);
    NodeDef lava = open_node();
    lava.damage_per_second = 4;
    lava.groups["lava"] = 3;
    reg.register_node("test:hot", lava);
    NodeDef plant = open_node();
    plant.drawtype = "plantlike";
    plant.buildable_to = true;
    reg.register_node("test:grass", plant);
  }

  // Freezes the registry (unless told not to), loads the blocks from (-1,-1,-1) to (1,1,1)
  // (nodes -16 .. 31) as air, and makes the object store.
  void start(MapOptions options = {}, bool freeze = true) {
    if (freeze && !reg.frozen()) reg.freeze();
    map = std::make_unique<Map>(reg, log, &block_store, options);
    map->emerge_area({-16, -16, -16}, {31, 31, 31});
    objects = std::make_unique<ObjectStore>(reg, *map, log, random, settings);
  }

  void fill(Pos a, Pos b, const std::string& name) {
    const Box box = Box::sorted(a, b);
    for (int32_t z = box.min.z; z <= box.max.z; ++z)
      for (int32_t y = box.min.y; y <= box.max.y; ++y)
        for (int32_t x = box.min.x; x <= box.max.x; ++x) map->set_node({x, y, z}, Node(name));
  }
  // A stone floor whose top is at y = 0.5 (the nodes at y = 0) over x, z in -8 .. 8.
  void floor() { fill({-8, 0, -8}, {8, 0, 8}, "test:stone"); }

  // Registers an entity kind whose class is T (made by T's default constructor).
  template <class T>
  void register_entity(const std::string& name, ObjectProperties props = {}) {
    EntityDef def;
    def.initial_properties = props;
    def.factory = [] { return std::make_unique<T>(); };
    reg.register_entity(name, std::move(def));
  }

  void step(double seconds, double tick = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += tick) objects->step(tick);
  }
};

// Properties of a physical body with a box standing on its position.
inline ObjectProperties body_props(double half_width, double height, double stepheight = 0) {
  ObjectProperties p;
  p.physical = true;
  p.collide_with_objects = false;
  p.collisionbox = {-half_width, 0, -half_width, half_width, height, half_width};
  p.stepheight = stepheight;
  return p;
}

}  // namespace engine::objects_test

namespace engine::objects_test {

// An entity that writes every callback into a journal the test owns, and keeps the last
// collision result.
struct Probe : Entity {
  std::vector<std::string>* journal = nullptr;
  std::optional<MoveResult> last_move;
  std::vector<Collision> collisions;
  bool grounded_ever = false;
  std::string staticdata_in;
  double dtime_s_in = -1;
  std::string staticdata_out = "probe";
  bool cancel_punch = false;
  int punch_damage = -1;

  void note(const std::string& s) {
    if (journal) journal->push_back(name() + " " + s);
  }
  void on_activate(const std::string& sd, double dtime_s) override {
    staticdata_in = sd;
    dtime_s_in = dtime_s;
    note("activate " + sd);
  }
  void on_step(double, const MoveResult* mr) override {
    if (mr) {
      last_move = *mr;
      collisions.insert(collisions.end(), mr->collisions.begin(), mr->collisions.end());
      grounded_ever = grounded_ever || mr->touching_ground;
    }
  }
  bool on_punch(ObjectRef, double, const ToolCapabilities&, Vec3, int damage) override {
    punch_damage = damage;
    note("punch " + std::to_string(damage));
    return cancel_punch;
  }
  void on_rightclick(ObjectRef clicker) override { note("rightclick " + clicker.get_player_name()); }
  void on_death(ObjectRef killer) override {
    note(std::string("death ") + (killer.valid() ? "by-object" : "by-nothing"));
  }
  std::string get_staticdata() override { return staticdata_out; }
  void on_deactivate(bool removal) override { note(removal ? "deactivate removal" : "deactivate unload"); }
  void on_attach_child(ObjectRef child) override { note("attach " + describe(child)); }
  void on_detach_child(ObjectRef child) override { note("detach " + describe(child)); }

  static std::string describe(const ObjectRef& r) {
    if (!r.valid()) return "(gone)";
    return r.is_player() ? r.get_player_name() : r.get_entity_name();
  }
};

// Registers a Probe kind writing into `journal`.
inline void register_probe(World& w, const std::string& name, ObjectProperties props,
                           std::vector<std::string>* journal) {
  EntityDef def;
  def.initial_properties = props;
  def.factory = [journal] {
    auto p = std::make_unique<Probe>();
    p->journal = journal;
    return p;
  };
  w.reg.register_entity(name, std::move(def));
}

}  // namespace engine::objects_test
