// Spawning: spawn items and eggs, spawn rules, the area spawner that tries one spawn around
// each connected player every `movari_spawn_step` seconds, the generation-time spawner that
// may mark a spot in a new chunk, and the "Movari Spawning" periodic callback that turns spawn
// markers into mobs.
//
// Spawning never removes or replaces a node that stands in the world: a marker goes only into
// air. A mob that lives inside its spawn nodes (a fish in water) is added right where the
// spawner found the spot, without a marker; a group member with no such place is skipped.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/mapgen/mapgen.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;

namespace {

// The registered node, the placed markers and the periodic callback are tied together by this name
// alone.
constexpr char MARKER[] = "movari:spawn_node";

// The entity's collision box as registered (the default box when it has no definition).
engine::Aabb entity_box(const engine::ContentRegistry& content, const std::string& name) {
  const engine::EntityDef* def = content.find_entity(name);
  return def ? def->initial_properties.collisionbox : engine::ObjectProperties{}.collisionbox;
}

std::string egg_image(const std::string& col1, const std::string& col2) {
  // The colours are hex digits without the leading sign, which is added here. The secondary
  // picture is laid over the primary one, each with its own tint.
  return "(movari_spawning_crystal_primary.png^[multiply:#" + col1 + ")^" +
         "(movari_spawning_crystal_secondary.png^[multiply:#" + col2 + ")";
}

// The spawn item's name: "wildkin:bird" gives "wildkin:spawn_bird".
std::string spawn_item_name(const std::string& entity) {
  const size_t colon = entity.find(':');
  if (colon == std::string::npos) return "spawn_" + entity;
  return entity.substr(0, colon) + ":spawn_" + entity.substr(colon + 1);
}

}  // namespace

std::string Movari::format_name(std::string_view entity_name) {
  const size_t colon = entity_name.find(':');
  std::string_view rest =
      colon == std::string_view::npos ? entity_name : entity_name.substr(colon + 1);
  std::string out;
  bool word_start = true;
  for (char ch : rest) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // text outside ASCII.
    const unsigned char u = static_cast<unsigned char>(ch);
    char c = ch;
    if (word_start && std::islower(u)) c = char(std::toupper(u));
    // Anything but a letter or digit starts a new word, and this is judged on the original
    // character, before an underscore becomes a space. So "wildkin:sea_bird" turns into "Sea
    // Bird".
    word_start = !std::isalnum(u);
    out.push_back(c == '_' ? ' ' : c);
  }
  return out;
}

// ---- Registration ----

void Movari::register_mob_spawn(const std::string& name, SpawnDef def) {
  // A second rule for the same name replaces the first, while the functions of register_on_spawn
  // add up and run in the order they were registered.
  registered_mob_spawns[name] = std::move(def);
}

void Movari::register_on_spawn(const std::string& name, OnSpawnFn func) {
  registered_on_spawns[name].push_back(std::move(func));
}

void Movari::register_spawn_egg(const std::string& name, const std::string& col1,
                                const std::string& col2, const std::string& inventory_image) {
  engine::ItemDef item;
  item.description = "Spawn " + format_name(name);
  // The tinted egg picture needs both colours; with one missing the given picture is used.
  item.inventory_image = !col1.empty() && !col2.empty() ? egg_image(col1, col2) : inventory_image;
  item.stack_max = 99;
  // The function runs long after this call has returned, so name is captured by value. It also
  // keeps this, so the package must live as long as the registered item.
  item.on_place = [this, name](
                      engine::ItemStack stack, ObjectRef,
                      const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    if (!pointed.is_node()) return stack;
    Vec3 pos(pointed.above);
    // Puts the bottom of the collision box 0.4 below the node's centre, a little above its floor
    // at 0.5 below. With a box starting at -0.5 the position is raised by 0.1. Taking the depth
    // from the box keeps tall mobs out of the ground.
    pos.y += -0.4 + std::fabs(entity_box(server().content(), name).min.y);
    ObjectRef obj = server().objects().add_entity(pos, name);
    if (obj.valid()) obj.set_yaw(double(server().random().next(1, 6)));
    if (!creative_mode_) stack.take_item();
    return stack;
  };
  server().content().register_craftitem(":" + spawn_item_name(name), std::move(item));
}

void Movari::register_spawn_item(const std::string& name, SpawnItemDef def) {
  engine::ItemDef item = std::move(def.item);
  // The picture and the description are filled in only where the caller left them empty.
  if (item.inventory_image.empty() && !def.col1.empty() && !def.col2.empty())
    item.inventory_image = egg_image(def.col1, def.col2);
  if (item.description.empty()) item.description = "Spawn " + format_name(name);
  // Copied out so that the function below captures two flags and not the whole definition, whose
  // item has already been moved away.
  const bool antispam = def.antispam, consume_in_creative = def.consume_in_creative;
  item.on_place = [this, name, antispam, consume_in_creative](
                      engine::ItemStack stack, ObjectRef placer,
                      const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    if (!pointed.is_node()) return stack;
    const std::string player = placer.valid() ? placer.get_player_name() : std::string();
    // Returning the stack unchanged means that a refused placement costs nothing. Without a valid
    // placer the check runs with an empty name.
    if (server().is_protected(pointed.above, player)) return stack;
    Vec3 pos(pointed.above);
    // Leaves the bottom of the box 0.01 above the node's floor: a box starting at -0.5 raises the
    // position by 0.01.
    pos.y += -0.49 + std::fabs(entity_box(server().content(), name).min.y);
    if (antispam) {
      // Refuses a second mob of the same kind within about half a node of the spot; other kinds
      // and players do not count.
      const Vec3 r{0.51, 0.51, 0.51};
      for (const ObjectRef& o : server().objects().get_objects_in_area(pos - r, pos + r))
        if (!o.is_player() && o.get_entity_name() == name) return stack;
    }
    ObjectRef obj = server().objects().add_entity(pos, name);
    if (obj.valid()) obj.set_yaw(double(server().random().next(0, 6)));
    // In creative mode the item is kept unless the definition asks for it to be used up there as
    // well.
    if (!server().is_creative_enabled(player) || consume_in_creative) stack.take_item();
    return stack;
  };
  server().content().register_craftitem(":" + spawn_item_name(name), std::move(item));
}

// ---- Shared tests ----

bool Movari::time_in_band(double min_time, double max_time) const {
  // The time of day is a fraction of the day, so noon, 0.5, becomes 12000. A band from 19000 to
  // 5000 runs over midnight: 23000 and 3000 lie inside it and 12000 does not. Equal limits mean
  // the whole day.
  const double t = server().time_of_day() * 24000;
  if (max_time > min_time) return t >= min_time && t <= max_time;
  if (min_time > max_time) return t >= min_time || t <= max_time;
  return true;
}

bool Movari::is_spawn_node(const std::vector<std::string>& entries, std::string_view node) const {
  for (const std::string& e : entries) {
    // An entry such as "group:water" matches any node with a positive rating in that group; the
    // first six characters are the prefix. Other entries must equal the node's name.
    if (e.rfind("group:", 0) == 0) {
      if (server().content().get_item_group(node, std::string_view(e).substr(6)) > 0) return true;
    } else if (e == node) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<std::string>> Movari::get_spawnable_mobs(Vec3 pos, bool on_gen) {
  const engine::Mapgen& mapgen = server().mapgen();
  const std::optional<engine::BiomeData> data = mapgen.get_biome_data(detail::to_pos(pos));
  // An empty optional means that the place has no usable biome, while an empty list means that no
  // rule fits. mapgen_spawn treats the two differently.
  if (!data || data->biome == engine::BIOME_NONE) return std::nullopt;
  const std::optional<std::string> biome = mapgen.get_biome_name(data->biome);
  if (!biome) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& [name, rule] : registered_mob_spawns) {
    if (on_gen && !rule.spawn_on_gen) continue;
    // A rule that names nodes is accepted in any biome, since its nodes decide the place later. A
    // rule with neither biomes nor nodes is never offered.
    const bool in_biome = rule.biomes && std::find(rule.biomes->begin(), rule.biomes->end(),
                                                   *biome) != rule.biomes->end();
    if (in_biome || rule.nodes) out.push_back(name);
  }
  return out;
}

bool Movari::place_marker(Pos pos, const std::string& mob, int cluster) {
  engine::Map& map = server().map();
  // The air test protects whatever stands here, and its result tells mark_spawn to try the mob's
  // own spawn nodes instead.
  if (map.get_node_raw(pos).id != engine::CONTENT_AIR) return false;
  if (!map.set_node(pos, engine::Node(MARKER))) return false;
  engine::NodeMetaRef meta = map.get_meta(pos);
  // Written after the node is in place; spawn_at_marker reads these two values back later.
  meta.set_string("mob", mob);
  if (cluster > 0) meta.set_int("cluster", cluster);
  return true;
}

bool Movari::mark_spawn(Pos pos, const std::string& mob, const SpawnDef& rule, int cluster) {
  if (place_marker(pos, mob, cluster)) return true;
  // Inside one of its own spawn nodes (water for a fish): added at once, the node stays. A
  // place not loaded ("ignore") stands for no node.
  if (!rule.spawn_in_nodes || !rule.nodes) return false;
  const std::optional<engine::Node> here = server().map().get_node_or_nil(pos);
  if (!here || here->name == "ignore" || !is_spawn_node(*rule.nodes, here->name)) return false;
  // With no marker there is no later callback, so the group is added and its functions run right
  // here.
  const ObjectRef last = add_group(pos, mob, cluster);
  if (last.valid()) run_on_spawns(last, Vec3(pos));
  return true;
}

int64_t Movari::cluster_limit(const std::string& mob) const {
  auto largest_group = [](const SpawnDef& rule) {
    // At least 1 whatever the rule says; a rule with min_group 2 and max_group 5 gives 5.
    return int64_t(std::max({1, rule.min_group, rule.max_group}));
  };
  if (auto it = registered_mob_spawns.find(mob); it != registered_mob_spawns.end())
    return largest_group(it->second);
  // A marker of a mob without a rule of its own (placed before its rule went away, or by
  // hand) is held to the largest group any rule asks for.
  int64_t limit = 0;
  for (const auto& [name, rule] : registered_mob_spawns)
    limit = std::max(limit, largest_group(rule));
  return limit > 0 ? limit : UNRULED_CLUSTER_LIMIT;
}

ObjectRef Movari::add_group(Pos pos, const std::string& mob, int64_t cluster) {
  ObjectRef last;
  // A cluster of 0 or less stands for a single mob. The reference returned is that of the last mob
  // added, and it is the one the spawn functions are run for.
  if (cluster > 0) {
    for (int64_t i = 0; i < cluster; ++i) last = server().objects().add_entity(Vec3(pos), mob);
    server().log().action("[Movari] Spawned " + std::to_string(cluster) + " " + mob + " at " +
                          engine::pos_to_string(pos));
  } else {
    last = server().objects().add_entity(Vec3(pos), mob);
    server().log().action("[Movari] Spawned a " + mob + " at " + engine::pos_to_string(pos));
  }
  return last;
}

void Movari::run_on_spawns(ObjectRef obj, Vec3 pos) {
  auto it = registered_on_spawns.find(obj.get_entity_name());
  if (it == registered_on_spawns.end()) return;
  // Copied because a function may register another one for the same name, which could move the
  // list while it is being walked.
  const std::vector<OnSpawnFn> funcs = it->second;
  for (const OnSpawnFn& f : funcs) {
    Mob* mob = get_mob(obj);
    if (!mob) return;  // gone after an earlier function
    if (f) f(*mob, pos);
  }
}

// ---- The area spawner ----

void Movari::execute_spawns(ObjectRef player) {
  if (!player.valid()) return;
  engine::Random& random = server().random();
  engine::Map& map = server().map();
  const Vec3 ppos = player.get_pos();
  // The offset is horizontal only, so the biome is looked up at the player's own height.
  const Vec3 centre =
      ppos + Vec3{double(random.next(-128, 128)), 0, double(random.next(-128, 128))};

  const std::optional<std::vector<std::string>> cands = get_spawnable_mobs(centre, false);
  if (!cands || cands->empty()) return;
  // The random range starts at 1 and includes its end, so 1 is taken off to get an index.
  const std::string& name = (*cands)[size_t(random.next(1, int64_t(cands->size())) - 1)];
  const SpawnDef& rule = registered_mob_spawns.at(name);
  // The dice are rolled before the object count and the node search, so most attempts of a rare
  // mob end cheaply. A chance of 10 lets one attempt in ten go on.
  if (random.next(1, std::max(1, rule.chance)) != 1) return;

  int count = 0;
  // The cap applies to living mobs of this kind around the player, not around the spot picked for
  // the spawn.
  for (const ObjectRef& o : server().objects().get_objects_inside_radius(ppos, 128))
    if (!o.is_player() && o.get_entity_name() == name && is_alive(o)) ++count;
  if (count >= rule.spawn_cap) return;

  const Pos c = detail::to_pos(centre);
  // The search covers a single column one node wide, from 128 below to 128 above the player's
  // height.
  const Pos lo{c.x, c.y - 128, c.z}, hi{c.x, c.y + 128, c.z};
  std::optional<Pos> spawn_node;
  // A mob that lives inside its nodes needs them named, or no place is found. Other mobs look for
  // a node with air above it, from their own list or from walkable_nodes.
  if (rule.spawn_in_nodes) {
    if (rule.nodes) {
      const engine::AreaNodes found = map.find_nodes_in_area(lo, hi, *rule.nodes);
      if (!found.positions.empty()) spawn_node = found.positions.front();
    }
  } else {
    const std::vector<Pos> found =
        map.find_nodes_in_area_under_air(lo, hi, rule.nodes ? *rule.nodes : walkable_nodes);
    if (!found.empty()) spawn_node = found.front();
  }
  if (!spawn_node) return;

  const double dist = Vec3(*spawn_node).distance(ppos);
  // The picked column can be up to 181 nodes away at the corners of the square, and the height
  // adds to that, so the true distance is tested here. The lower bound keeps spawns at least 32
  // nodes from this player.
  if (dist < 32 || dist > 128) return;
  if (spawn_node->y < rule.min_height || spawn_node->y > rule.max_height) return;

  // A mob that lives in its nodes starts inside the one found, the others in the air just above
  // it. The height limits were applied to the found node itself.
  const Pos spawn_pos = rule.spawn_in_nodes ? *spawn_node : *spawn_node + Pos{0, 1, 0};
  if (!time_in_band(rule.min_time, rule.max_time)) return;
  // Where the light is not known, 7 stands in for it.
  const int light = map.get_node_light(spawn_pos, server().time_of_day()).value_or(7);
  if (light < rule.min_light || light > rule.max_light) return;

  const engine::Aabb box = entity_box(server().content(), name);
  // The half width and full height of the registered box go through the same room test that moving
  // mobs use.
  if (!is_pos_moveable(Vec3(spawn_pos), box.max.x, std::max(0.0, box.max.y - box.min.y))) return;

  const int group = int(random.next(rule.min_group, rule.max_group));
  std::optional<Pos> last;
  if (rule.spawn_cluster) {
    // The whole group goes to one spot, and the marker carries the count.
    if (mark_spawn(spawn_pos, name, rule, group)) last = spawn_pos;
  } else {
    // p wanders on from member to member, up to 3 nodes on each axis a time, so a group spreads
    // out along a random path. After a miss the shifted position is kept as the start of the next
    // try.
    Vec3 p(spawn_pos);
    for (int i = 0; i < group; ++i) {
      p.x += double(random.next(-3, 3));
      p.z += double(random.next(-3, 3));
      const std::optional<Vec3> ground = find_ground_level(p, 4);
      if (!ground) continue;  // no ground within reach: this member is skipped
      p = *ground;
      // The count of 0 makes this a marker for a single mob, so each member that finds ground gets
      // one of its own.
      if (mark_spawn(detail::to_pos(p), name, rule, 0)) last = detail::to_pos(p);
    }
  }
  if (rule.send_debug && last)
    server().feedback().chat_send_all(name + " spawned at " + engine::pos_to_string(*last));
}

// ---- Markers ----

void Movari::spawn_at_marker(Pos pos) {
  engine::Map& map = server().map();
  engine::NodeMetaRef meta = map.get_meta(pos);
  const std::string name = meta.get_string("mob");
  // A marker without a mob name can never spawn anything, so it is cleared away.
  if (name.empty()) {
    map.remove_node(pos);
    return;
  }
  // The count is the world's: no rule asks for more than its largest group.
  const int64_t cluster = std::min(meta.get_int("cluster"), cluster_limit(name));
  const ObjectRef last = add_group(pos, name, cluster);
  // The marker goes after the mobs have been added but before the spawn functions run, so these
  // find the node already cleared.
  map.remove_node(pos);
  if (last.valid()) run_on_spawns(last, Vec3(pos));
}

// ---- The generation-time spawner ----

void Movari::mapgen_spawn(Pos minp, Pos maxp) {
  // Counts generated chunks. With an interval of 5, four chunks are passed over after a spawn and
  // the fifth tries; if it finds no place the counter stays spent and the next chunk tries again.
  if (--mapgen_countdown_ > 0) return;
  const Vec3 centre = (Vec3(minp) + Vec3(maxp)) * 0.5;
  const std::optional<std::vector<std::string>> cands = get_spawnable_mobs(centre, true);
  // A chunk without a biome restarts the wait, as a successful spawn does.
  if (!cands) {
    mapgen_countdown_ = mapgen_spawn_interval_;
    return;
  }
  engine::VoxelManip* vm = server().get_mapgen_object_voxelmanip();
  if (!vm) return;
  engine::Random& random = server().random();
  const engine::ContentId marker = vm->get_content_id(MARKER);
  auto name_at = [&](Pos p) { return vm->get_name_from_content_id(vm->get_node_at(p).id); };

  // Columns are tried 8 nodes apart and away from the chunk's edges. In a chunk from 0 to 79 they
  // stand at 8, 16 and so on to 72, nine along each side.
  for (int32_t z = minp.z + 8; z <= maxp.z - 7; z += 8) {
    for (int32_t x = minp.x + 8; x <= maxp.x - 7; x += 8) {
      if (cands->empty()) continue;
      // The mob is drawn anew for each column, so a kind that finds no place in one does not hold
      // up the others.
      const std::string& name = (*cands)[size_t(random.next(1, int64_t(cands->size())) - 1)];
      const SpawnDef& rule = registered_mob_spawns.at(name);
      // The rule's height range is cut to the chunk and rounded inwards: 0.5 to 20.7 becomes 1 to
      // 20. If nothing is left the column is skipped.
      const int32_t ylo = std::max<int32_t>(minp.y, int32_t(std::ceil(rule.min_height)));
      const int32_t yhi = std::min<int32_t>(maxp.y, int32_t(std::floor(rule.max_height)));
      for (int32_t y = ylo; y <= yhi; ++y) {
        const Pos p{x, y, z};
        const engine::ContentId here = vm->get_node_at(p).id;
        if (here == engine::CONTENT_IGNORE) continue;  // nothing generated there
        bool place = rule.spawn_in_nodes && rule.nodes &&
                     is_spawn_node(*rule.nodes, vm->get_name_from_content_id(here));
        // Outside the mob's own nodes a spot must be air with fitting ground below: one of the
        // rule's nodes, or anything walkable for mobs when the rule names none.
        if (!place && here == engine::CONTENT_AIR) {
          const std::string below = name_at(p - Pos{0, 1, 0});
          place = rule.nodes ? is_spawn_node(*rule.nodes, below)
                             : get_node_def(vm->get_node_at(p - Pos{0, 1, 0}).id).walkable;
        }
        if (!place) continue;
        const int64_t cluster = random.next(rule.min_group, rule.max_group);
        if (here == engine::CONTENT_AIR) {
          // Into the shared buffer and into the map at once: writing the whole buffer back
          // here would undo what other generation hooks set through the map meanwhile.
          vm->set_node_at(p, engine::MapNode{marker, 0, 0});
          server().map().swap_node(p, engine::MapNode{marker, 0, 0});
          engine::NodeMetaRef meta = server().map().get_meta(p);
          meta.set_string("mob", name);
          meta.set_int("cluster", cluster);
        } else if (const ObjectRef last = add_group(p, name, cluster); last.valid()) {
          // Inside its own spawn node (a fish in water): the node stays, the mobs come now.
          run_on_spawns(last, Vec3(p));
        }
        // At most one spot is used per chunk, and the wait starts over.
        mapgen_countdown_ = mapgen_spawn_interval_;
        return;
      }
    }
  }
}

// ---- Start-up ----

void Movari::load_spawning() {
  engine::Settings& settings = server().settings();
  // Seconds between area spawn attempts, generated chunks between generation-time spawns and
  // seconds between the spawn markers' checks, each held to a workable range.
  spawn_step_ = settings.get_number({"movari_spawn_step", 15, 0.1, 86400});
  mapgen_spawning_ = settings.get_bool("movari_mapgen_spawning", true);
  // An interval of 0 or 1 lets every chunk try.
  mapgen_spawn_interval_ =
      int(settings.get_number({"movari_mapgen_spawn_interval", 5, 0, 1000000, true}));
  spawn_interval_ = settings.get_number({"movari_spawn_interval", 10, 1, 86400});
  creative_mode_ = settings.get_bool("creative_mode", false);

  engine::NodeDef marker;
  // The marker must not get in the way while it waits: mobs can walk through it, rays do not meet
  // it and sunlight passes.
  marker.drawtype = "airlike";
  marker.walkable = false;
  marker.pointable = false;
  marker.sunlight_propagates = true;
  marker.paramtype = "light";
  marker.groups = {{"not_in_creative_inventory", 1}};
  server().content().register_node(MARKER, std::move(marker));

  server().register_on_mods_loaded([this] {
    // Filled once all packages have registered their nodes, as an earlier list would lack the
    // later ones. Clearing it first avoids double entries.
    walkable_nodes.clear();
    const engine::ContentRegistry& content = server().content();
    for (const std::string& n : content.node_names()) {
      if (n == "air" || n == "ignore") continue;
      if (const engine::NodeDef* d = content.find_node(n); d && d->walkable)
        walkable_nodes.push_back(n);
    }
  });

  server().add_hook(server().hooks().globalstep, [this](double dtime) {
    if (registered_mob_spawns.empty()) return;
    spawn_countdown_ -= dtime;
    if (spawn_countdown_ > 0) return;
    for (const ObjectRef& player : server().connected_players()) execute_spawns(player);
    // Restarts at the full step, so time that ran over is dropped and a long pause is not made up
    // by several rounds in a row.
    spawn_countdown_ = spawn_step_;
  });

  // Switching this off stops new spots in fresh chunks only; the area spawner and the markers
  // already placed go on working.
  if (mapgen_spawning_)
    server().add_hook(server().hooks().generated,
                      [this](Pos minp, Pos maxp, uint64_t) { mapgen_spawn(minp, maxp); });

  engine::AbmDef abm;
  abm.label = "Movari Spawning";
  abm.nodenames = {MARKER};
  abm.interval = spawn_interval_;
  // With a chance of 1 no marker is left to luck: it is handled at the first run that reaches it.
  abm.chance = 1;
  abm.action = [this](Pos pos, const engine::Node&, int, int) { spawn_at_marker(pos); };
  server().content().register_abm(std::move(abm));
}

}  // namespace movari
