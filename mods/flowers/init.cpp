// The flower, mushroom and waterlily nodes, the old names, the spreading callbacks and the
// choice of decorations by map generator.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/flowers/flowers.h"

namespace flowers {

namespace {

using engine::Aabb;
using engine::NodeBox;
using engine::NodeDef;

// A box given in sixteenths of a node.
Aabb sixteenths(double x1, double y1, double z1, double x2, double y2, double z2) {
  // The parameters are doubles, so nothing is cut off: -8 becomes -0.5, the bottom of the node,
  // and 5 becomes 0.3125.
  return Aabb(x1 / 16, y1 / 16, z1 / 16, x2 / 16, y2 / 16, z2 / 16);
}

// Gives each flower only its colour and flammable groups; add_simple_flower adds those they share.
// The order here is the order of registration.
std::vector<FlowerData> flower_list(const engine::Translator& S) {
  return {
      {"rose", S("Red Rose"), sixteenths(-2, -8, -2, 2, 5, 2), {{"color_red", 1}, {"flammable", 1}}},
      {"tulip", S("Orange Tulip"), sixteenths(-2, -8, -2, 2, 3, 2),
       {{"color_orange", 1}, {"flammable", 1}}},
      {"dandelion_yellow", S("Yellow Dandelion"), sixteenths(-4, -8, -4, 4, -2, 4),
       {{"color_yellow", 1}, {"flammable", 1}}},
      {"chrysanthemum_green", S("Green Chrysanthemum"), sixteenths(-4, -8, -4, 4, -1, 4),
       {{"color_green", 1}, {"flammable", 1}}},
      {"geranium", S("Blue Geranium"), sixteenths(-2, -8, -2, 2, 2, 2),
       {{"color_blue", 1}, {"flammable", 1}}},
      {"viola", S("Viola"), sixteenths(-5, -8, -5, 5, -1, 5), {{"color_violet", 1}, {"flammable", 1}}},
      {"dandelion_white", S("White Dandelion"), sixteenths(-5, -8, -5, 5, -2, 5),
       {{"color_white", 1}, {"flammable", 1}}},
      {"tulip_black", S("Black Tulip"), sixteenths(-2, -8, -2, 2, 3, 2),
       {{"color_black", 1}, {"flammable", 1}}},
  };
}

// A small plant: crossed planes lit by their own position, light passing, walked through and
// built over.
NodeDef small_plant(std::string description, const std::string& texture, const Aabb& box) {
  // Covers what flowers and mushrooms have in common. Groups are left empty, so each caller must
  // set them before registering the node, along with extras such as waving or eating.
  NodeDef def;
  def.description = std::move(description);
  def.drawtype = "plantlike";
  def.tiles = {texture};
  def.inventory_image = def.wield_image = texture;
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.walkable = false;
  def.buildable_to = true;
  def.selection_box = NodeBox::of_fixed({box});
  def.sounds = default_::Default::node_sound_leaves_defaults();
  return def;
}

}  // namespace

// The two members start out as wrappers around the private default steps. They capture this, so a
// copy of the object would still call into the original, which has to live as long as the
// callbacks can run.
Flowers::Flowers(engine::Server& server) : Package(server), datas(flower_list(S_)) {
  flower_spread = [this](engine::Pos pos, const engine::Node& node) { spread_flower(pos, node); };
  mushroom_spread = [this](engine::Pos pos, const engine::Node& node) {
    spread_mushroom(pos, node);
  };
}

// Takes the entry by reference and changes it, so that the matching element of datas ends up with
// the full set of groups.
void Flowers::add_simple_flower(FlowerData& flower) {
  flower.groups["snappy"] = 3;
  flower.groups["flower"] = 1;
  flower.groups["flora"] = 1;
  flower.groups["attached_node"] = 1;
  NodeDef def = small_plant(flower.description, "flowers_" + flower.name + ".png",
                            flower.selection_box);
  def.waving = 1;
  // Copied only after the four shared groups are in; a group added to the flower later would not
  // reach the node.
  def.groups = flower.groups;
  server().content().register_node("flowers:" + flower.name, std::move(def));
}

// Mushrooms carry the "mushroom" group and not "flora", so only the mushroom callback set up in
// load picks them up, never the flower one.
void Flowers::register_mushrooms() {
  struct Mushroom {
    const char* name;
    const char* description;
    engine::Groups groups;
    // Passed to item_eat: the red mushroom's -5 takes health away, the brown one's 1 restores a
    // little.
    int hp_change;
    Aabb box;
  };
  const Mushroom mushrooms[] = {
      {"mushroom_red", "Red Mushroom",
       {{"mushroom", 1}, {"snappy", 3}, {"attached_node", 1}, {"flammable", 1}}, -5,
       sixteenths(-4, -8, -4, 4, -1, 4)},
      {"mushroom_brown", "Brown Mushroom",
       {{"mushroom", 1}, {"food_mushroom", 1}, {"snappy", 3}, {"attached_node", 1},
        {"flammable", 1}},
       1, sixteenths(-3, -8, -3, 3, -2, 3)},
  };
  for (const Mushroom& m : mushrooms) {
    const std::string name = m.name;
    NodeDef def = small_plant(S_(m.description), "flowers_" + name + ".png", m.box);
    def.groups = m.groups;
    def.on_use = engine::item_eat(server(), m.hp_change);
    server().content().register_node("flowers:" + name, std::move(def));
  }
}

// Builds one definition and registers it twice, still and waving. The waving node is a variant of
// the same item: it stays out of the creative inventory and drops the plain lily.
void Flowers::register_waterlilies() {
  NodeDef def;
  def.description = S_("Waterlily");
  def.drawtype = "nodebox";
  def.paramtype = "light";
  def.paramtype2 = "facedir";
  def.tiles = {"flowers_waterlily.png", "flowers_waterlily_bottom.png"};
  def.inventory_image = def.wield_image = "flowers_waterlily.png";
  def.use_texture_alpha = "clip";
  // Lets the player point at the water surface itself; otherwise the pointing would go through to
  // whatever lies beneath.
  def.liquids_pointable = true;
  def.walkable = false;
  def.buildable_to = true;
  def.floodable = true;
  // Has "flower" but not "flora", so the flower spread callback does not apply to lilies.
  def.groups = {{"snappy", 3}, {"flower", 1}, {"flammable", 1}};
  def.sounds = default_::Default::node_sound_leaves_defaults();
  // The lily is shown only once the server has placed it: it goes in front of the water,
  // not where a client would predict.
  def.node_placement_prediction = "";
  // A sheet 1/64 thick, from -0.484375 to -0.46875, raised 1/64 above the bottom of the node so
  // that it does not coincide with the surface there. The selection box is a little narrower but
  // reaches down to -0.5.
  def.node_box = NodeBox::of_fixed({Aabb(-0.5, -31.0 / 64, -0.5, 0.5, -15.0 / 32, 0.5)});
  def.selection_box =
      NodeBox::of_fixed({Aabb(-7.0 / 16, -0.5, -7.0 / 16, 7.0 / 16, -15.0 / 32, 7.0 / 16)});
  // The handler holds this, so the package object must outlive the registered nodes.
  def.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                        const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    return place_waterlily(std::move(stack), placer, pointed);
  };

  // Copied once the definition is complete, so both nodes share the boxes and the placement
  // handler. It must also stay ahead of the registration below, which moves def away.
  NodeDef waving = def;
  waving.waving = 3;
  waving.drop = engine::NodeDrop::of_text("flowers:waterlily");
  waving.groups["not_in_creative_inventory"] = 1;

  server().content().register_node("flowers:waterlily", std::move(def));
  server().content().register_node("flowers:waterlily_waving", std::move(waving));
}

// Keeps old node names usable by pointing them at the present ones. Six of the eight flowers have
// such a name; chrysanthemum_green and tulip_black have none.
void Flowers::register_aliases() {
  engine::ContentRegistry& content = server().content();
  for (const char* name :
       {"rose", "tulip", "dandelion_yellow", "geranium", "viola", "dandelion_white"})
    content.register_alias(std::string("flowers:flower_") + name, std::string("flowers:") + name);
  // Each colour has three old names; for brown, "flowers:mushroom_spores_brown",
  // "flowers:mushroom_fertile_brown" and "mushroom:brown_natural" all lead to
  // "flowers:mushroom_brown".
  for (const char* colour : {"brown", "red"}) {
    const std::string target = std::string("flowers:mushroom_") + colour;
    content.register_alias(std::string("flowers:mushroom_spores_") + colour, target);
    content.register_alias(std::string("flowers:mushroom_fertile_") + colour, target);
    content.register_alias(std::string("mushroom:") + colour + "_natural", target);
  }
}

void Flowers::load() {
  // The loop variable is a non-const reference because registration writes the shared groups back
  // into datas; a copy would lose them.
  for (FlowerData& flower : datas) add_simple_flower(flower);
  register_mushrooms();
  register_waterlilies();
  register_aliases();

  engine::ContentRegistry& content = server().content();
  {
    engine::AbmDef abm;
    abm.label = "Flower spread";
    // Chosen by group, so plants of other packages that carry "flora" spread as well, not just the
    // eight flowers.
    abm.nodenames = {"group:flora"};
    abm.interval = 13;
    // One chance in 300 at every 13 second run: a single plant gets its turn about once in 3900
    // seconds on average.
    abm.chance = 300;
    abm.action = [this](engine::Pos pos, const engine::Node& node, int, int) {
      flower_spread(pos, node);  // through the member: a replacement made later counts
    };
    content.register_abm(std::move(abm));
  }
  {
    engine::AbmDef abm;
    abm.label = "Mushroom spread";
    abm.nodenames = {"group:mushroom"};
    abm.interval = 11;
    // With 11 seconds and one chance in 150, a mushroom's turn comes about every 1650 seconds,
    // more than twice as often as a flower's. As above, the action calls through the member, so a
    // replaced step takes effect.
    abm.chance = 150;
    abm.action = [this](engine::Pos pos, const engine::Node& node, int, int) {
      mushroom_spread(pos, node);
    };
    content.register_abm(std::move(abm));
  }

  // A missing setting reads as an empty string and so gets the biome decorations, like every
  // generator name other than exactly "v6".
  if (server().mapgen().get_mapgen_setting("mg_name").value_or("") == "v6")
    register_mgv6_decorations();
  else
    register_decorations();
}

}  // namespace flowers
