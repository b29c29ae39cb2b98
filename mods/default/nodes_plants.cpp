// Non-woody land plants: the cactus and the large cactus seedling, papyrus, the dry shrub,
// jungle grass, and the grasses, savanna grasses, ferns and marram grasses with their size
// variants.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::Aabb;
using engine::Groups;
using engine::ItemStack;
using engine::NodeBox;
using engine::NodeDef;
using engine::NodeDrop;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

namespace {

// "default_" + the name after the colon + ".png".
std::string texture_of_plant(const std::string& name) {
  return "default_" + name.substr(name.find(':') + 1) + ".png";
}

NodeBox floor_box(double half_width, double top) {
  return NodeBox::of_fixed({Aabb(-half_width, -0.5, -half_width, half_width, top, half_width)});
}

// Crossed planes that let light through and can be walked through.
NodeDef plant(std::string description, const std::string& texture) {
  NodeDef def;
  def.description = std::move(description);
  def.drawtype = "plantlike";
  def.tiles = {texture};
  def.inventory_image = def.wield_image = texture;
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.walkable = false;
  return def;
}

// ---- cacti ----

void register_cactus(Default& d) {
  NodeDef def;
  def.description = d.get_translator("Cactus");
  def.tiles = {"default_cactus_top.png", "default_cactus_top.png", "default_cactus_side.png"};
  def.paramtype2 = "facedir";
  def.groups = {{"choppy", 3}};
  def.sounds = Default::node_sound_wood_defaults();
  def.on_place = [&d](ItemStack stack, ObjectRef placer,
                      const PointedThing& pointed) -> std::optional<ItemStack> {
    return engine::rotate_node(d.server(), stack, placer, pointed);
  };
  d.server().content().register_node("default:cactus", std::move(def));
}

// The seedling's timer: on sand in daylight it grows into a large cactus; elsewhere it dies
// without a drop, and in the dark (or over an unloaded node) it waits 300 s.
void grow_cactus_seedling(Default& d, Pos pos) {
  engine::Map& map = d.server().map();
  std::optional<engine::Node> below = map.get_node_or_nil(pos - Pos{0, 1, 0});
  if (!below) {
    map.get_node_timer(pos).start(300);
    return;
  }
  if (d.server().content().get_item_group(below->name, "sand") == 0) {
    map.remove_node(pos);
    return;
  }
  std::optional<int> light = map.get_node_light(pos, d.server().time_of_day());
  if (!light || *light < 13) {
    map.get_node_timer(pos).start(300);
    return;
  }
  d.server().log().action("A large cactus seedling grows into a large cactus at " +
                          engine::pos_to_string(pos));
  d.grow_large_cactus(pos);  // through the table, at call time
}

void register_cactus_seedling(Default& d) {
  NodeDef def = plant(d.get_translator("Large Cactus Seedling"), "default_large_cactus_seedling.png");
  def.selection_box = floor_box(5 / 16., 0.5);
  def.groups = {{"choppy", 3}, {"dig_immediate", 3}, {"attached_node", 1}};
  def.sounds = Default::node_sound_wood_defaults();
  def.on_place = [&d](ItemStack stack, ObjectRef placer,
                      const PointedThing& pointed) -> std::optional<ItemStack> {
    return d.sapling_on_place(stack, placer, pointed, "default:large_cactus_seedling",
                              {-2, -1, -2}, {2, 5, 2}, 4);
  };
  // 2789 s on average: as long as cactus farming takes for the 14 nodes of a large cactus.
  def.on_construct = [&d](Pos pos) {
    d.server().map().get_node_timer(pos).start(double(d.server().random().next(1859, 3719)));
  };
  def.on_timer = [&d](Pos pos, double) {
    grow_cactus_seedling(d, pos);
    return false;
  };
  d.server().content().register_node("default:large_cactus_seedling", std::move(def));
}

// ---- papyrus and the dry shrub ----

void register_papyrus(Default& d) {
  NodeDef def = plant(d.get_translator("Papyrus"), "default_papyrus.png");
  def.selection_box = floor_box(6 / 16., 0.5);
  def.groups = {{"snappy", 3}, {"flammable", 2}};
  def.sounds = Default::node_sound_leaves_defaults();
  // Digging one digs the column above it for the same digger.
  def.after_dig_node = [&d](Pos pos, const engine::Node& node, const engine::NodeMetaSnapshot&,
                            ObjectRef digger) { d.dig_up(pos, node, digger); };
  d.server().content().register_node("default:papyrus", std::move(def));
}

void register_dry_shrub(Default& d) {
  NodeDef def = plant(d.get_translator("Dry Shrub"), "default_dry_shrub.png");
  def.paramtype2 = "meshoptions";
  def.place_param2 = 4;
  def.waving = 1;
  def.buildable_to = true;
  def.selection_box = floor_box(6 / 16., 4 / 16.);
  def.groups = {{"snappy", 3}, {"flammable", 3}, {"attached_node", 1}};
  def.sounds = Default::node_sound_leaves_defaults();
  d.server().content().register_node("default:dry_shrub", std::move(def));
}

// ---- grass-like plants ----

NodeDef grass_like(Default& d, const std::string& name, const char* description, Groups groups,
                   double top) {
  NodeDef def = plant(d.get_translator(description), texture_of_plant(name));
  def.waving = 1;
  def.buildable_to = true;
  def.groups = std::move(groups);
  def.sounds = Default::node_sound_leaves_defaults();
  def.selection_box = floor_box(6 / 16., top);
  return def;
}

void register_junglegrass(Default& d) {
  NodeDef def = grass_like(d, "default:junglegrass", "Jungle Grass",
                           {{"snappy", 3},
                            {"flora", 1},
                            {"attached_node", 1},
                            {"grass", 1},
                            {"junglegrass", 1},
                            {"flammable", 1}},
                           0.5);
  def.visual_scale = 1.69;
  d.server().content().register_node("default:junglegrass", std::move(def));
}

// A kind of grass-like plant in sizes 1 to `variants`.
struct GrassKind {
  const char* base;  // "default:grass_" and so on, followed by the size
  const char* description;
  Groups groups;
  int variants;
  double first_top, higher_top;
  double higher_scale;  // visual scale of the higher sizes
};

std::vector<GrassKind> grass_kinds() {
  return {
      {"default:grass_", "Grass",
       {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"grass", 1}, {"normal_grass", 1},
        {"flammable", 1}},
       5, -5 / 16., -3 / 16., 1.0},
      {"default:dry_grass_", "Savanna Grass",
       {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"attached_node", 1}, {"grass", 1},
        {"dry_grass", 1}},
       5, -3 / 16., -1 / 16., 1.0},
      {"default:fern_", "Fern",
       {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"grass", 1}, {"fern", 1},
        {"attached_node", 1}},
       3, -0.25, -0.25, 2.0},
      {"default:marram_grass_", "Marram Grass",
       {{"snappy", 3}, {"flammable", 3}, {"flora", 1}, {"grass", 1}, {"marram_grass", 1},
        {"attached_node", 1}},
       3, -0.25, -0.25, 1.0},
  };
}

// The first size is the one players hold and place (as a random size); the higher sizes
// drop it.
void register_grass_kind(Default& d, const GrassKind& k) {
  engine::ContentRegistry& content = d.server().content();
  const std::string first = std::string(k.base) + "1";
  NodeDef def = grass_like(d, first, k.description, k.groups, k.first_top);
  // The held grasses show their middle size.
  if (k.variants == 5)
    def.inventory_image = def.wield_image = texture_of_plant(k.base + std::string("3"));
  def.on_place = [&d, base = std::string(k.base), variants = k.variants, first](
                     ItemStack stack, ObjectRef placer,
                     const PointedThing& pointed) -> std::optional<ItemStack> {
    const int n = int(d.server().random().next(1, variants));
    engine::PlaceResult r = d.server().core().item_place(ItemStack(base + std::to_string(n)),
                                                         placer, pointed, std::nullopt);
    ItemStack kept = stack;
    kept.set_name(first);
    if (r.stack.empty()) kept.set_count(stack.count() - 1);
    return kept;
  };
  content.register_node(first, std::move(def));

  for (int v = 2; v <= k.variants; ++v) {
    const std::string name = std::string(k.base) + std::to_string(v);
    Groups groups = k.groups;
    groups["not_in_creative_inventory"] = 1;
    NodeDef higher = grass_like(d, name, k.description, std::move(groups), k.higher_top);
    higher.visual_scale = k.higher_scale;
    higher.drop = NodeDrop::of_text(first);
    content.register_node(name, std::move(higher));
  }
}

}  // namespace

void Default::register_plant_nodes() {
  register_cactus(*this);
  register_cactus_seedling(*this);
  register_papyrus(*this);
  register_dry_shrub(*this);
  register_junglegrass(*this);
  for (const GrassKind& k : grass_kinds()) register_grass_kind(*this, k);
}

}  // namespace default_
