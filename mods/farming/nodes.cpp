// The soils of this game: soil records on the base package's dirt and sand, the six farmland
// nodes and how they get wet, dry out and revert; straw and its stair shapes; the grasses'
// seed drops; wild cotton and where it grows.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/farming/farming.h"
#include "mods/stairs/stairs.h"

namespace farming {

namespace {

using default_::Default;
using engine::DropEntry;
using engine::Groups;
using engine::Node;
using engine::NodeDef;
using engine::Pos;

constexpr Pos UP{0, 1, 0};

// The three names stand in the order base, dry, wet. Wet farmland without water steps back through
// them one at a time: farming:soil_wet becomes farming:soil, and farming:soil, if nothing is
// planted on it, becomes default:dirt.
const Soil DIRT_FAMILY{"default:dirt", "farming:soil", "farming:soil_wet"};
const Soil SAVANNA_FAMILY{"default:dry_dirt", "farming:dry_soil", "farming:dry_soil_wet"};
const Soil DESERT_FAMILY{"default:desert_sand", "farming:desert_sand_soil",
                         "farming:desert_sand_soil_wet"};

// One row for each farmland node. register_farmland turns a row into a node definition, so a new
// kind of farmland needs a dry and a wet row that share a family, and both names must match that
// family's dry and wet entries, because update_soil places nodes by those names.
struct Farmland {
  const char* name;
  const char* description;
  // Points at one of the constants above, which live as long as the program. The dry and the wet
  // row of a pair share it.
  const Soil* family;
  // Becomes the rating of the "soil" group. The value 3 also makes register_farmland add the "wet"
  // group, which update_soil reads.
  int soil;               // 2 dry, 3 wet
  const char* fertility;  // the fertility group it offers
  bool sand;              // the desert family: falls and counts as sand
  const char* top;
  const char* sides;
};

const Farmland FARMLANDS[] = {
    {"farming:soil", "Soil", &DIRT_FAMILY, 2, "grassland", false,
     "default_dirt.png^farming_soil.png", "default_dirt.png"},
    {"farming:soil_wet", "Wet Soil", &DIRT_FAMILY, 3, "grassland", false,
     "default_dirt.png^farming_soil_wet.png", "default_dirt.png^farming_soil_wet_side.png"},
    {"farming:dry_soil", "Savanna Soil", &SAVANNA_FAMILY, 2, "grassland", false,
     "default_dry_dirt.png^farming_soil.png", "default_dry_dirt.png"},
    {"farming:dry_soil_wet", "Wet Savanna Soil", &SAVANNA_FAMILY, 3, "grassland", false,
     "default_dry_dirt.png^farming_soil_wet.png", "default_dry_dirt.png^farming_soil_wet_side.png"},
    {"farming:desert_sand_soil", "Desert Sand Soil", &DESERT_FAMILY, 2, "desert", true,
     "farming_desert_sand_soil.png", "default_desert_sand.png"},
    {"farming:desert_sand_soil_wet", "Wet Desert Sand Soil", &DESERT_FAMILY, 3, "desert", true,
     "farming_desert_sand_soil_wet.png", "farming_desert_sand_soil_wet_side.png"},
};

}  // namespace

void Farming::register_soils() {
  engine::ContentRegistry& content = server().content();
  for (const char* name :
       {"default:dirt", "default:dirt_with_grass", "default:dirt_with_dry_grass",
        "default:dirt_with_rainforest_litter", "default:dirt_with_coniferous_litter"})
    content.override_node(name, [name](NodeDef& d) {
      // The base is the node's own name, so default:dirt_with_grass records itself. The farmland
      // it turns into carries DIRT_FAMILY instead, whose base is default:dirt, and so tilled grass
      // comes back as plain dirt.
      d.ext.set(Soil{name, DIRT_FAMILY.dry, DIRT_FAMILY.wet});
    });
  for (const char* name : {"default:dry_dirt", "default:dry_dirt_with_dry_grass"})
    content.override_node(name, [name](NodeDef& d) {
      d.ext.set(Soil{name, SAVANNA_FAMILY.dry, SAVANNA_FAMILY.wet});
    });
  content.override_node("default:desert_sand", [](NodeDef& d) {
    // This assignment replaces the whole group table, so a group that is not listed here is gone
    // from desert sand. The other soils keep their groups and only gain a record.
    d.groups = {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}, {"soil", 1}};
    d.ext.set(DESERT_FAMILY);
  });
}

void Farming::register_farmland() {
  const engine::Translator& S = get_translator;
  for (const Farmland& f : FARMLANDS) {
    NodeDef d;
    d.description = S(f.description);
    d.tiles = {f.top, f.sides};
    // Digging gives the family's base, never the farmland: both farming:dry_soil and
    // farming:dry_soil_wet drop default:dry_dirt.
    d.drop = engine::NodeDrop::of_text(f.family->base);
    // The "field" group is what the periodic callback selects nodes by. Farmland without it would
    // neither get wet nor dry out.
    d.groups = {{"crumbly", 3},
                {"not_in_creative_inventory", 1},
                {"field", 1},
                {"soil", f.soil},
                {f.fertility, 1}};
    if (f.soil == 3) d.groups["wet"] = 1;
    if (f.sand) {
      d.groups["falling_node"] = 1;
      d.groups["sand"] = 1;
    }
    d.sounds = f.sand ? Default::node_sound_sand_defaults() : Default::node_sound_dirt_defaults();
    // Without this record update_soil returns at once and the node would stay as it is.
    d.ext.set(*f.family);
    server().content().register_node(f.name, std::move(d));
  }
}

void Farming::register_soil_wetness() {
  engine::AbmDef abm;
  abm.label = "Farming soil";
  abm.nodenames = {"group:field"};
  abm.interval = 15;
  abm.chance = 4;
  // The callback holds this object's pointer, so the object must live as long as the callback can
  // run. The last two arguments are not used.
  abm.action = [this](Pos pos, const Node& node, int, int) { update_soil(pos, node); };
  server().content().register_abm(std::move(abm));
}

// Makes at most one change per call, and the order of the checks decides which: a smothering node
// first, then water, then unloaded surroundings, then drying, then reverting. Bare wet soil
// without water therefore needs two calls to become dirt.
void Farming::update_soil(Pos pos, const Node& node) {
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const NodeDef* def = content.find_node(node.name);
  const Soil* soil = def ? def->ext.get<Soil>() : nullptr;
  // A node without a complete record is left alone, since an empty name could not be placed.
  if (!soil || soil->base.empty() || soil->dry.empty() || soil->wet.empty()) return;

  const std::optional<Node> above = map.get_node_or_nil(pos + UP);
  // The node above is not loaded, so it cannot be told whether a crop stands there. Nothing
  // changes until it can be read.
  if (!above) return;
  const NodeDef* above_def = content.find_node(above->name);
  // A solid node on top smothers the farmland, water or not.
  if (above_def && above_def->walkable && engine::group_rating(above_def->groups, "plant") == 0) {
    map.set_node(pos, Node(soil->base));
    return;
  }

  const bool wet = engine::group_rating(def->groups, "wet") > 0;
  // Water is looked for before unloaded blocks, so water that can be seen wets the soil even when
  // part of the surroundings is missing.
  if (map.find_node_near(pos, 3, {"group:water"})) {
    if (!wet) map.set_node(pos, Node(soil->wet));
    return;
  }
  // Water may lie in a block that is not loaded: then nothing dries.
  if (map.find_node_near(pos, 3, {"ignore"})) return;
  // Drying does not ask for a plant. Planted wet soil still turns dry, and the plant only keeps it
  // from the next step back to the base.
  if (wet) {
    map.set_node(pos, Node(soil->dry));
    return;
  }
  // A seed counts as well as a growing plant. An unknown node above has no definition and counts
  // as not planted.
  const bool planted = above_def && (engine::group_rating(above_def->groups, "plant") > 0 ||
                                     engine::group_rating(above_def->groups, "seed") > 0);
  if (!planted) map.set_node(pos, Node(soil->base));
}

void Farming::register_straw() {
  const engine::Translator& S = get_translator;
  const Groups groups{{"snappy", 3}, {"flammable", 4}};
  NodeDef d;
  d.description = S("Straw");
  d.tiles = {"farming_straw.png"};
  d.is_ground_content = false;
  d.groups = groups;
  // Set on the node's own copy of the groups. The shapes below are given the shared table, which
  // does not hold this entry.
  d.groups["fall_damage_add_percent"] = -30;
  d.sounds = Default::node_sound_leaves_defaults();
  server().content().register_node("farming:straw", std::move(d));

  // The straw's fuel comes first, so that its shapes burn too.
  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"farming:straw"};
  fuel.burntime = 3;
  server().content().crafts().register_craft(std::move(fuel));

  stairs::Stairs& st = server().package<stairs::Stairs>();
  const std::vector<engine::TileDef> images{"farming_straw.png"};
  const engine::NodeSounds sounds = Default::node_sound_leaves_defaults();
  const std::string item = "farming:straw";
  st.register_stair("straw", item, groups, images, S("Straw Stair"), sounds, true);
  st.register_stair_inner("straw", item, groups, images, "", sounds, true, S("Inner Straw Stair"));
  st.register_stair_outer("straw", item, groups, images, "", sounds, true, S("Outer Straw Stair"));
  st.register_slab("straw", item, groups, images, S("Straw Slab"), sounds, true);
}

void Farming::override_grass_drops() {
  engine::ContentRegistry& content = server().content();
  for (int i = 1; i <= 5; ++i)
    content.override_node("default:grass_" + std::to_string(i), [](NodeDef& d) {
      // At most one item drops, so the seed stands before the grass, which has no rarity and would
      // otherwise take the only place. Every height gives default:grass_1, so grass_3 does not
      // drop itself.
      d.drop = engine::NodeDrop::of_list(
          1, {DropEntry::of("farming:seed_wheat", 5), DropEntry::of("default:grass_1")});
    });
  content.override_node("default:junglegrass", [](NodeDef& d) {
    d.drop = engine::NodeDrop::of_list(
        1, {DropEntry::of("farming:seed_cotton", 8), DropEntry::of("default:junglegrass")});
  });
}

void Farming::register_wild_cotton() {
  const engine::Translator& S = get_translator;
  NodeDef d;
  d.description = S("Wild Cotton");
  d.drawtype = "plantlike";
  d.waving = 1;
  d.tiles = {"farming_cotton_wild.png"};
  d.inventory_image = d.wield_image = "farming_cotton_wild.png";
  d.paramtype = "light";
  d.sunlight_propagates = true;
  // As it is not walkable and has no "plant" group, wild cotton above farmland neither smothers it
  // nor keeps it from reverting.
  d.walkable = false;
  d.buildable_to = true;
  d.groups = {{"snappy", 3}, {"attached_node", 1}, {"flammable", 4}};
  d.drop = engine::NodeDrop::of_text("farming:seed_cotton");
  d.sounds = Default::node_sound_leaves_defaults();
  // The box spans 12/16 of a node in width and depth, and rises 13/16 from the node's floor, from
  // -8/16 to 5/16.
  d.selection_box = engine::NodeBox::of_fixed(
      {engine::Aabb(-6.0 / 16, -8.0 / 16, -6.0 / 16, 6.0 / 16, 5.0 / 16, 6.0 / 16)});
  server().content().register_node("farming:cotton_wild", std::move(d));

  engine::DecorationDef deco;
  deco.name = "farming:cotton_wild";
  deco.deco_type = engine::DecorationType::Simple;
  deco.place_on = {"default:dry_dirt_with_dry_grass"};
  deco.sidelen = 16;
  deco.noise_params = engine::NoiseParams(-0.1, 0.1, {50, 50, 50}, 4242, 3, 0.7);
  deco.biomes = {"savanna"};
  deco.y_min = 1;
  deco.y_max = 31000;
  deco.decoration = {"farming:cotton_wild"};
  server().mapgen().register_decoration(std::move(deco));
}

}  // namespace farming
