// The butterfly nodes: a visible and a hidden one per colour, swapping by the light.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"
#include "mods/butterflies/butterflies.h"

namespace butterflies {

namespace {

// The text shown for each colour's visible node.
const char* description_of(std::string_view colour) {
  if (colour == "white") return "White Butterfly";
  if (colour == "red") return "Red Butterfly";
  return "Violet Butterfly";
}

}  // namespace

bool Butterflies::is_butterfly(std::string_view node) const {
  for (std::string_view colour : COLOURS) {
    const std::string c(colour);
    if (node == "butterflies:butterfly_" + c || node == "butterflies:hidden_butterfly_" + c)
      return true;
  }
  return false;
}

bool Butterflies::swap_by_light(engine::Pos pos) {
  engine::Map& map = server().map();
  const engine::Node node = map.get_node(pos);
  if (std::optional<int> light = map.get_node_light(pos, server().time_of_day())) {
    constexpr std::string_view visible = "butterflies:butterfly_";
    constexpr std::string_view hidden = "butterflies:hidden_butterfly_";
    const std::string_view name = node.name;
    if (name.substr(0, visible.size()) == visible && *light < SHOW_LIGHT)
      map.set_node(pos,
                   engine::Node(std::string(hidden) + std::string(name.substr(visible.size()))));
    else if (name.substr(0, hidden.size()) == hidden && *light >= SHOW_LIGHT)
      map.set_node(pos,
                   engine::Node(std::string(visible) + std::string(name.substr(hidden.size()))));
  }
  // Whether or not it swapped: the node keeps looking at the light while it exists.
  map.get_node_timer(pos).start(SWAP_INTERVAL);
  return false;
}

void Butterflies::register_butterfly(std::string_view colour_view) {
  const std::string colour(colour_view);
  const std::string visible = "butterflies:butterfly_" + colour;
  const std::string hidden = "butterflies:hidden_butterfly_" + colour;
  const std::string image = "butterflies_butterfly_" + colour + ".png";

  engine::NodeDef def;
  def.description = S_(description_of(colour));
  def.drawtype = "plantlike";
  engine::TileDef tile("butterflies_butterfly_" + colour + "_animated.png");
  tile.animation = "vertical_frames:16:16:3";
  def.tiles = {tile};
  def.inventory_image = def.wield_image = image;
  def.waving = 1;
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.buildable_to = true;
  def.walkable = false;
  def.groups = {{"catchable", 1}};
  def.selection_box = engine::NodeBox::of_fixed({engine::Aabb(-0.1, -0.1, -0.1, 0.1, 0.1, 0.1)});
  def.floodable = true;
  def.on_place = [this, visible](engine::ItemStack stack, engine::ObjectRef placer,
                                 const engine::PointedThing& pointed) {
    // The first look at the light comes a second later.
    return engine::place_in_air_with_timer(server(), visible, std::move(stack), placer, pointed, 1);
  };
  def.on_timer = [this](engine::Pos pos, double) { return swap_by_light(pos); };

  // The hidden twin cannot be seen, pointed at or dug, and it blocks building into its node.
  engine::NodeDef twin;
  twin.drawtype = "airlike";
  twin.inventory_image = twin.wield_image = image + "^default_invisible_node_overlay.png";
  twin.paramtype = "light";
  twin.sunlight_propagates = true;
  twin.walkable = false;
  twin.pointable = false;
  twin.diggable = false;
  twin.buildable_to = false;
  twin.drop = engine::NodeDrop::nothing();
  twin.groups = {{"not_in_creative_inventory", 1}};
  twin.floodable = true;
  twin.on_place = [this, hidden](engine::ItemStack stack, engine::ObjectRef placer,
                                 const engine::PointedThing& pointed) {
    // The first look at the light comes a second later.
    return engine::place_in_air_with_timer(server(), hidden, std::move(stack), placer, pointed, 1);
  };
  twin.on_timer = [this](engine::Pos pos, double) { return swap_by_light(pos); };

  server().content().register_node(visible, std::move(def));
  server().content().register_node(hidden, std::move(twin));
}

void Butterflies::load() {
  for (std::string_view colour : COLOURS) register_butterfly(colour);
  register_decoration();
}

}  // namespace butterflies
