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

}  // namespace

void Default::register_plant_nodes() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  // ---- cactus ----
  {
    NodeDef def;
    def.description = S("Cactus");
    def.tiles = {"default_cactus_top.png", "default_cactus_top.png", "default_cactus_side.png"};
    def.paramtype2 = "facedir";
    def.groups = {{"choppy", 3}};
    def.sounds = node_sound_wood_defaults();
    def.on_place = [this](ItemStack stack, ObjectRef placer,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
      return engine::rotate_node(server(), stack, placer, pointed);
    };
    content.register_node("default:cactus", std::move(def));
  }
  {
    NodeDef def = plant(S("Large Cactus Seedling"), "default_large_cactus_seedling.png");
    def.selection_box = floor_box(5 / 16., 0.5);
    def.groups = {{"choppy", 3}, {"dig_immediate", 3}, {"attached_node", 1}};
    def.sounds = node_sound_wood_defaults();
    def.on_place = [this](ItemStack stack, ObjectRef placer,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
      return sapling_on_place(stack, placer, pointed, "default:large_cactus_seedling", {-2, -1, -2},
                              {2, 5, 2}, 4);
    };
    // 2789 s on average: as long as cactus farming takes for the 14 nodes of a large cactus.
    def.on_construct = [this](Pos pos) {
      server().map().get_node_timer(pos).start(double(server().random().next(1859, 3719)));
    };
    def.on_timer = [this](Pos pos, double) {
      engine::Map& map = server().map();
      std::optional<engine::Node> below = map.get_node_or_nil(pos - Pos{0, 1, 0});
      if (!below) {
        map.get_node_timer(pos).start(300);
        return false;
      }
      if (server().content().get_item_group(below->name, "sand") == 0) {
        map.remove_node(pos);  // dies without a drop
        return false;
      }
      std::optional<int> light = map.get_node_light(pos, server().time_of_day());
      if (!light || *light < 13) {
        map.get_node_timer(pos).start(300);
        return false;
      }
      server().log().action("A large cactus seedling grows into a large cactus at " +
                            engine::pos_to_string(pos));
      grow_large_cactus(pos);  // through the table, at call time
      return false;
    };
    content.register_node("default:large_cactus_seedling", std::move(def));
  }

  // ---- papyrus and the dry shrub ----
  {
    NodeDef def = plant(S("Papyrus"), "default_papyrus.png");
    def.selection_box = floor_box(6 / 16., 0.5);
    def.groups = {{"snappy", 3}, {"flammable", 2}};
    def.sounds = node_sound_leaves_defaults();
    // Digging one digs the column above it for the same digger.
    def.after_dig_node = [this](Pos pos, const engine::Node& node, const engine::NodeMetaSnapshot&,
                                ObjectRef digger) { dig_up(pos, node, digger); };
    content.register_node("default:papyrus", std::move(def));
  }
  {
    NodeDef def = plant(S("Dry Shrub"), "default_dry_shrub.png");
    def.paramtype2 = "meshoptions";
    def.place_param2 = 4;
    def.waving = 1;
    def.buildable_to = true;
    def.selection_box = floor_box(6 / 16., 4 / 16.);
    def.groups = {{"snappy", 3}, {"flammable", 3}, {"attached_node", 1}};
    def.sounds = node_sound_leaves_defaults();
    content.register_node("default:dry_shrub", std::move(def));
  }

  // ---- grass-like plants ----
  auto grass_like = [&](const std::string& name, const char* description, Groups groups,
                        double top) {
    NodeDef def = plant(S(description), texture_of_plant(name));
    def.waving = 1;
    def.buildable_to = true;
    def.groups = std::move(groups);
    def.sounds = node_sound_leaves_defaults();
    def.selection_box = floor_box(6 / 16., top);
    return def;
  };

  {
    NodeDef def = grass_like("default:junglegrass", "Jungle Grass",
                             {{"snappy", 3},
                              {"flora", 1},
                              {"attached_node", 1},
                              {"grass", 1},
                              {"junglegrass", 1},
                              {"flammable", 1}},
                             0.5);
    def.visual_scale = 1.69;
    content.register_node("default:junglegrass", std::move(def));
  }

  struct Kind {
    const char* base;  // "default:grass_" and so on, followed by the variant
    const char* description;
    Groups groups;
    int variants;
    double first_top, higher_top;
    double higher_scale;  // visual scale of the higher variants
  };
  const std::vector<Kind> kinds = {
      {"default:grass_",
       "Grass",
       {{"snappy", 3},
        {"flora", 1},
        {"attached_node", 1},
        {"grass", 1},
        {"normal_grass", 1},
        {"flammable", 1}},
       5,
       -5 / 16.,
       -3 / 16.,
       1.0},
      {"default:dry_grass_",
       "Savanna Grass",
       {{"snappy", 3},
        {"flammable", 3},
        {"flora", 1},
        {"attached_node", 1},
        {"grass", 1},
        {"dry_grass", 1}},
       5,
       -3 / 16.,
       -1 / 16.,
       1.0},
      {"default:fern_",
       "Fern",
       {{"snappy", 3},
        {"flammable", 3},
        {"flora", 1},
        {"grass", 1},
        {"fern", 1},
        {"attached_node", 1}},
       3,
       -0.25,
       -0.25,
       2.0},
      {"default:marram_grass_",
       "Marram Grass",
       {{"snappy", 3},
        {"flammable", 3},
        {"flora", 1},
        {"grass", 1},
        {"marram_grass", 1},
        {"attached_node", 1}},
       3,
       -0.25,
       -0.25,
       1.0},
  };
  for (const Kind& k : kinds) {
    const std::string first = std::string(k.base) + "1";
    {
      NodeDef def = grass_like(first, k.description, k.groups, k.first_top);
      // The held grasses show their middle size.
      if (k.variants == 5)
        def.inventory_image = def.wield_image = texture_of_plant(k.base + std::string("3"));
      // A random size is placed; the hand keeps holding the first variant.
      def.on_place = [this, base = std::string(k.base), variants = k.variants, first](
                         ItemStack stack, ObjectRef placer,
                         const PointedThing& pointed) -> std::optional<ItemStack> {
        const int n = int(server().random().next(1, variants));
        engine::PlaceResult r = server().core().item_place(ItemStack(base + std::to_string(n)),
                                                           placer, pointed, std::nullopt);
        ItemStack kept = stack;
        kept.set_name(first);
        if (r.stack.empty()) kept.set_count(stack.count() - 1);
        return kept;
      };
      content.register_node(first, std::move(def));
    }
    for (int v = 2; v <= k.variants; ++v) {
      const std::string name = std::string(k.base) + std::to_string(v);
      Groups groups = k.groups;
      groups["not_in_creative_inventory"] = 1;
      NodeDef def = grass_like(name, k.description, std::move(groups), k.higher_top);
      def.visual_scale = k.higher_scale;
      def.drop = NodeDrop::of_text(first);
      content.register_node(name, std::move(def));
    }
  }
}

}  // namespace default_
