// The three liquids, each a source node and a flowing node. The engine's liquid flow moves
// them; these definitions give it the values it works with.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

// An animated surface: a vertical strip of 16 by 16 frames looping in `length` seconds.
engine::TileDef animated(const std::string& texture, double length, bool backface_culling) {
  engine::TileDef tile(texture);
  tile.backface_culling = backface_culling;
  tile.animation = "vertical_frames:16:16:" + engine::format_number(length);
  return tile;
}

// One row makes two nodes, and the strings in it must be full node names and a texture stem
// without its extension, because the code below adds the suffixes itself.
struct Liquid {
  const char* source;
  const char* flowing;
  const char* source_description;
  const char* flowing_description;
  const char* texture;  // "default_water" -> default_water.png and its animated strips
  double source_loop, flowing_loop;
  int viscosity;
  bool renewable;
  int range;  // 0 = the engine's default
  int light;
  int damage;
  bool water;  // water kinds: translucent, water groups and sounds; lava otherwise
  int waving;
  engine::Color tint;
};

}  // namespace

// Each row is turned into a source and then a flowing node, so the three rows give six
// registrations. What the pair shares is set once after the branch on the form; only the drawing
// and the liquid type differ inside it.
void Default::register_liquid_nodes() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;
  // A definition left untouched, kept only to read the engine's own liquid range from it, so that
  // number is not repeated here.
  const engine::NodeDef engine_defaults;

  const Liquid liquids[] = {
      {"default:water_source", "default:water_flowing", "Water Source", "Flowing Water",
       "default_water", 2.0, 0.5, 1, true, 0, 0, 0, true, 3, engine::Color{103, 30, 60, 90}},
      {"default:river_water_source", "default:river_water_flowing", "River Water Source",
       "Flowing River Water", "default_river_water", 2.0, 0.5, 1, false, 2, 0, 0, true, 0,
       engine::Color{103, 30, 76, 90}},
      {"default:lava_source", "default:lava_flowing", "Lava Source", "Flowing Lava", "default_lava",
       3.0, 3.3, 7, false, 0, LIGHT_MAX - 1, 8, false, 0, engine::Color{191, 255, 64, 0}},
  };

  for (const Liquid& l : liquids) {
    for (bool flowing : {false, true}) {
      engine::NodeDef def;
      def.description = S(flowing ? l.flowing_description : l.source_description);
      // For lava this gives default_lava_source_animated.png or default_lava_flowing_animated.png,
      // so both strips must exist beside the plain texture.
      const std::string strip =
          std::string(l.texture) + (flowing ? "_flowing_animated.png" : "_source_animated.png");
      const double loop = flowing ? l.flowing_loop : l.source_loop;
      if (flowing) {
        def.drawtype = "flowingliquid";
        def.tiles = {engine::TileDef(std::string(l.texture) + ".png")};
        // The same strip twice, differing only in backface culling. A flowing liquid takes its
        // moving surfaces from the special tiles, while its ordinary tile is the still texture.
        def.special_tiles = {animated(strip, loop, false), animated(strip, loop, true)};
        def.paramtype2 = "flowingliquid";
        def.liquidtype = "flowing";
      } else {
        def.drawtype = "liquid";
        def.tiles = {animated(strip, loop, false), animated(strip, loop, true)};
        def.liquidtype = "source";
      }
      def.use_texture_alpha = l.water ? "blend" : "opaque";
      def.waving = l.waving;
      def.paramtype = "light";
      def.light_source = l.light;
      def.walkable = false;
      def.pointable = false;
      def.diggable = false;
      def.buildable_to = true;
      def.is_ground_content = false;
      def.drop = engine::NodeDrop::nothing();
      def.drowning = 1;
      // Both nodes carry both names, their own included, so the engine can get from either form to
      // the other. They must match the names registered at the end of the loop.
      def.liquid_alternative_flowing = l.flowing;
      def.liquid_alternative_source = l.source;
      def.liquid_viscosity = l.viscosity;
      def.liquid_renewable = l.renewable;
      // River water has range 2 and keeps it; water and lava have 0 and get the engine's value. A
      // literal range of 0 can therefore not be asked for in the table.
      def.liquid_range = l.range > 0 ? l.range : engine_defaults.liquid_range;
      def.damage_per_second = l.damage;
      def.post_effect_color = l.tint;
      if (l.water) {
        def.groups = {{"water", 3}, {"liquid", 3}, {"cools_lava", 1}};
        def.sounds = node_sound_water_defaults();
      } else {
        def.groups = {{"lava", 3}, {"liquid", 2}, {"igniter", 1}};
      }
      // Only the sources are offered in the creative inventory.
      if (flowing) def.groups["not_in_creative_inventory"] = 1;
      content.register_node(flowing ? l.flowing : l.source, std::move(def));
    }
  }
}

}  // namespace default_
