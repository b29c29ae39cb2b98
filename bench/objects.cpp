// Object hot paths: one physics step of 1,000 walking entities on uneven ground, and radius
// queries among 1,000 objects.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"

namespace {

using namespace engine;

// Prepares one in-memory world full of walking entities and times the object store on it. Bench
// does all the preparation in its constructor and ends with untimed steps in which the entities
// drop to the ground. The physics benchmarks then advance the store once per iteration, with or
// without collisions between objects, while the radius benchmark leaves the entities where they
// settled and only queries them.
constexpr int ENTITIES = 1000;

struct Bench {
  // Declaration order matters: the map is handed the registry, log and block store, and the object
  // store is handed the map as well. Destruction runs in reverse, so each goes before the things
  // it was given.
  Log log;
  Settings settings;
  Random random{7};
  ContentRegistry reg{log};
  MemoryBlockStore blocks;
  std::unique_ptr<Map> map;
  std::unique_ptr<ObjectStore> objects;

  explicit Bench(bool collide_with_objects) {
    register_builtin_entities(reg);
    reg.register_node("bench:stone", NodeDef{});
    NodeDef slab;
    slab.drawtype = "nodebox";
    slab.node_box = NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, 0.0, 0.5}});
    reg.register_node("bench:slab", slab);
    EntityDef mob;
    mob.initial_properties.physical = true;
    mob.initial_properties.collide_with_objects = collide_with_objects;
    mob.initial_properties.collisionbox = {-0.4, 0, -0.4, 0.4, 1, 0.4};
    // Enough for a rise of one node, but not for the two nodes between the lowest and highest
    // columns, so some walkers meet a wall.
    mob.initial_properties.stepheight = 1.1;
    mob.factory = [] { return std::make_unique<Entity>(); };
    reg.register_entity("bench:mob", mob);
    reg.freeze();
    map = std::make_unique<Map>(reg, log, &blocks);
    // The blocks have to exist before the loops below write to them, since set skips a position
    // whose block is not there.
    map->emerge_area({-48, -16, -48}, {47, 15, 47});
    // Uneven ground: columns one to three nodes high, some capped with a slab, written
    // straight into the blocks.
    const ContentId stone = map->content_id("bench:stone");
    const ContentId slab_id = map->content_id("bench:slab");
    for (int z = -48; z < 48; ++z)
      for (int x = -48; x < 48; ++x) {
        // The second % keeps h in 0 to 2 for negative coordinates: x = -1, z = 0 gives -7 % 3 =
        // -1, then 2.
        const int h = ((x * 7 + z * 13) % 3 + 3) % 3;
        for (int y = 0; y <= h; ++y) set({x, y, z}, stone);
        if ((x + z) % 5 == 0) set({x, h + 1, z}, slab_id);
      }
    objects = std::make_unique<ObjectStore>(reg, *map, log, random, settings);
    for (int i = 0; i < ENTITIES; ++i) {
      // Rows of 40, two nodes apart, in 25 rows three nodes apart. They start at y 5, above the
      // highest slab top at y 3.
      const double x = -40 + (i % 40) * 2.0, z = -40 + (i / 40) * 3.0;
      ObjectRef r = objects->add_entity({x + 0.3, 5, z + 0.3}, "bench:mob");
      r.set_acceleration({0, -9.81, 0});
      // Cycles through nine velocities from -1 to 1 on each axis; one entity in nine, such as i =
      // 4, gets none.
      r.set_velocity({(i % 3) - 1.0, 0, ((i / 3) % 3) - 1.0});
    }
    for (int i = 0; i < 40; ++i) objects->step(0.09);  // settle on the ground
  }
  void set(Pos p, ContentId id) {
    if (MapBlock* b = map->get_block(block_of(p))) b->set(MapBlock::index_of(p), {id, 0, 0});
  }
};

void physics_step(benchmark::State& state, bool collide_with_objects) {
  Bench b(collide_with_objects);
  // At 1 node per second, 50 steps of 0.09 s cover 4.5 nodes, so the regular turning keeps the
  // walkers from leaving the prepared ground.
  int n = 0;
  for (auto _ : state) {
    // Keep them walking: turn every 50 steps.
    if (++n % 50 == 0)
      for (ObjectRef r : b.objects->all_objects()) {
        Vec3 v = r.get_velocity();
        // Only the horizontal parts flip; y keeps whatever gravity has made of it.
        r.set_velocity({-v.x, v.y, -v.z});
      }
    b.objects->step(0.09);
  }
  // The invariant rate multiplies the entity count by the iterations and divides by the time;
  // inverted, it is the seconds one entity costs per step.
  state.counters["per_entity_step"] = benchmark::Counter(
      ENTITIES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PhysicsStep1000(benchmark::State& state) { physics_step(state, false); }
void BM_PhysicsStep1000CollidingWithObjects(benchmark::State& state) { physics_step(state, true); }

void BM_ObjectsInsideRadius(benchmark::State& state) {
  Bench b(false);
  const double radius = double(state.range(0));
  Random r(3);
  std::vector<Vec3> centres;
  // The fixed seed gives the same 64 centres in every run, and the queries cycle through them so
  // that no single spot decides the result.
  for (int i = 0; i < 64; ++i) centres.push_back({r.next_double(-40, 40), 3, r.next_double(-40, 40)});
  size_t k = 0, found = 0;
  for (auto _ : state) {
    auto got = b.objects->get_objects_inside_radius(centres[k++ % centres.size()], radius);
    found += got.size();
    benchmark::DoNotOptimize(got);
  }
  state.counters["found_per_query"] = benchmark::Counter(double(found) / double(state.iterations()));
}

BENCHMARK(BM_PhysicsStep1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep1000CollidingWithObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectsInsideRadius)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
