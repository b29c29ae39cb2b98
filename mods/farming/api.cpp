// The farming framework: hoes, sowing, growth on node timers and plant registration.

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/farming/farming.h"

namespace farming {

namespace {

using engine::DropEntry;
using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

// Registers hoes and plants whose callbacks lead back into Farming, so one set of methods serves
// every kind. A hoe turns soil of rating 1 into dry farmland, place_seed puts a seed on soil of
// rating 2 or more and starts its timer, and grow_plant then swaps the node for the next stage
// each time the timer fires. What follows a node is read from the PlantNode in its definition,
// written by register_plant. Growth goes on only while each step starts another timer, either tick
// after success or tick_again after unmet conditions.
constexpr Pos UP{0, 1, 0};

// The selection box of seeds and stages: a slab 3/16 of a node high on the node's bottom.
engine::NodeBox low_slab() {
  return engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -5.0 / 16, 0.5)});
}

// An invalid reference gives an empty name, so the protection and creative checks also work
// without a user.
std::string player_name(const ObjectRef& o) { return o.valid() ? o.get_player_name() : ""; }

// "wheat" -> "Wheat".
std::string capitalised(std::string s) {
  // toupper is undefined for negative values, hence the cast to unsigned char; an empty string has
  // no first letter to change.
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

// Drawn anew for each start, so plants sown at the same moment don't all advance together.
double Farming::growth_interval() { return double(server().random().next(166, 286)); }
double Farming::retry_interval() { return double(server().random().next(40, 80)); }
void Farming::tick(Pos pos) { server().map().get_node_timer(pos).start(growth_interval()); }
// The wait after unmet conditions is shorter, about 40 to 80 seconds instead of 166 to 286, so a
// plant resumes soon after they improve.
void Farming::tick_again(Pos pos) { server().map().get_node_timer(pos).start(retry_interval()); }

// ---- hoes ----

void Farming::register_hoe(std::string name, HoeDef def) {
  // The colon is guaranteed from here on; the recipe's output below relies on that when it cuts
  // off the first character.
  if (name.empty() || name.front() != ':') name.insert(name.begin(), ':');
  const engine::Translator& S = get_translator;
  const int uses = def.max_uses.value_or(30);

  engine::ItemDef tool;
  tool.description = def.description.value_or(S("Hoe"));
  tool.inventory_image = def.inventory_image.value_or("unknown_item.png");
  tool.groups = def.groups;
  tool.sound.breaks = engine::SimpleSound{"default_tool_breaks"};
  // The use count is captured by value because the callback outlives this call and its `def`.
  tool.on_use = [this, uses](ItemStack itemstack, ObjectRef user, const PointedThing& pointed) {
    return hoe_on_use(std::move(itemstack), user, pointed, uses);
  };
  server().content().register_tool(name, std::move(tool));

  const std::string item = name.substr(1);
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = item;
  if (def.recipe) {
    r.recipe = *def.recipe;
  } else if (def.material) {
    // The standard shape is two of the material on top and a stick handle down the right column.
    // An explicit recipe takes precedence over it.
    r.recipe = {{*def.material, *def.material}, {"", "group:stick"}, {"", "group:stick"}};
  } else {
    // With neither recipe nor material the hoe is still registered, but can't be crafted.
    return;
  }
  server().content().crafts().register_craft(std::move(r));
}

std::optional<ItemStack> Farming::hoe_on_use(ItemStack itemstack, ObjectRef user,
                                             const PointedThing& pointed, int uses) {
  if (!pointed.is_node()) return std::nullopt;
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();

  // The node under the pointer and the one directly above it (not the pointed face's side).
  const Pos pos = pointed.under;
  const Node under = map.get_node(pos);
  const Node above = map.get_node(pos + UP);
  const NodeDef* under_def = content.find_node(under.name);
  if (!under_def || !content.find_node(above.name)) return std::nullopt;
  // Only air may lie above: even a plant that could be built over prevents tilling.
  if (above.name != "air") return std::nullopt;

  const Soil* soil = under_def->ext.get<Soil>();
  // The rating must be exactly 1, so soil of rating 2 or more, which place_seed accepts, isn't
  // tilled again. Both farmland names must be known, though only the dry one is used here.
  if (engine::group_rating(under_def->groups, "soil") != 1 || !soil || soil->wet.empty() ||
      soil->dry.empty())
    return std::nullopt;

  const std::string name = player_name(user);
  // Both positions of the pointed face must be free of protection, although only the lower node
  // changes; the first violation is recorded and ends the use.
  for (Pos p : {pointed.under, pointed.above}) {
    if (server().is_protected(p, name)) {
      server().record_protection_violation(p, name);
      return std::nullopt;
    }
  }

  map.set_node(pos, Node(soil->dry));
  engine::SoundParams at;
  at.pos = engine::Vec3(pos);
  at.gain = 0.3;
  server().feedback().sound_play(engine::SimpleSound{"default_dig_crumbly"}, at, true);

  if (!server().is_creative_enabled(name)) {
    // Looked up before the wear is added, while the stack still names the hoe whose break sound
    // may be needed.
    const engine::ItemDef* tool = content.find_item(itemstack.name());
    if (!itemstack.add_wear_by_uses(uses, content) && tool && tool->sound.breaks &&
        !tool->sound.breaks->name.empty()) {
      engine::SoundParams breaks;
      breaks.pos = engine::Vec3(pointed.above);
      breaks.gain = 0.5;
      server().feedback().sound_play(*tool->sound.breaks, breaks, true);
    }
  }
  return itemstack;
}

// ---- sowing and growth ----

std::optional<ItemStack> Farming::place_seed(ItemStack itemstack, ObjectRef placer,
                                             const PointedThing& pointed,
                                             const std::string& plantname) {
  // Failed conditions hand the stack back unchanged; only a protection violation returns nothing.
  if (!pointed.is_node()) return itemstack;
  const std::string name = player_name(placer);
  for (Pos p : {pointed.under, pointed.above}) {
    if (server().is_protected(p, name)) {
      server().record_protection_violation(p, name);
      return std::nullopt;
    }
  }

  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const NodeDef* under = content.find_node(map.get_node(pointed.under).name);
  const NodeDef* above = content.find_node(map.get_node(pointed.above).name);
  if (!under || !above) return itemstack;
  if (pointed.above != pointed.under + UP) return itemstack;  // only the top face
  if (!above->buildable_to) return itemstack;
  // Dry farmland is enough for sowing and germination, but later stages need a rating of 3 in
  // grow_plant.
  if (engine::group_rating(under->groups, "soil") < 2) return itemstack;

  server().package<default_::Default>().log_player_action(
      default_::LogActor(placer), {"places node", plantname, "at", pointed.above});
  map.add_node(pointed.above, Node(plantname, 0, 1));  // lying on the floor
  // The seed needs this first start, since grow_plant can renew a timer only after one has fired.
  tick(pointed.above);
  if (!server().is_creative_enabled(name)) itemstack.take_item(1);
  return itemstack;
}

// Handles seeds and stages in two branches, told apart by whether `fertility` is present. A seed
// needs a fertile group below, a stage needs wet soil and suitable light. Each call ends in one of
// three ways: a swap to the next stage, a short retry, or no further timer.
void Farming::grow_plant(Pos pos, double /*elapsed*/) {
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const Node node = map.get_node(pos);
  const NodeDef* def = content.find_node(node.name);
  const PlantNode* plant = def ? def->ext.get<PlantNode>() : nullptr;
  if (!plant || !plant->next_plant) return;  // ripe

  // The second parameter of the node grown from `from`: its definition's place_param2, or 0.
  auto grown = [&](const NodeDef& from) {
    // A definition without a value holds -1, which the cast to uint8_t would turn into 255. The
    // value comes from the node being replaced, not from the next stage.
    const int p2 = from.place_param2 >= 0 ? from.place_param2 : 0;
    return Node(*plant->next_plant, 0, uint8_t(p2));
  };
  // Asks whether the stage just reached can itself grow, so the ripe one is left without a timer.
  auto has_next = [&](const std::string& name) {
    const NodeDef* d = content.find_node(name);
    const PlantNode* p = d ? d->ext.get<PlantNode>() : nullptr;
    return p && p->next_plant;
  };

  // An empty list still marks a seed, but one that matches no soil and so never germinates.
  if (plant->fertility) {
    // A seed germinates in any light and on dry soil too, but only on a fertile kind.
    const std::optional<Node> below = map.get_node_or_nil(pos - UP);
    // The node below can't be read at the moment, which says nothing about the soil, so the seed
    // tries again later.
    if (!below) {
      tick_again(pos);
      return;
    }
    for (const std::string& group : *plant->fertility) {
      if (content.get_item_group(below->name, group) == 0) continue;
      const std::string next = *plant->next_plant;
      map.swap_node(pos, grown(*def));
      if (has_next(next)) tick(pos);
      return;
    }
    return;  // stays a seed, without a timer
  }

  if (content.get_item_group(map.get_node(pos - UP).name, "soil") < 3) {
    tick_again(pos);
    return;
  }
  const std::optional<int> light = map.get_node_light(pos, server().time_of_day());
  // Both limits are inclusive: with the defaults 1 and 14, light 1 and 14 grow while 0 and 15
  // wait. Unknown light waits too.
  if (!light || *light < plant->minlight || *light > plant->maxlight) {
    tick_again(pos);
    return;
  }
  const std::string next = *plant->next_plant;
  map.swap_node(pos, grown(*def));
  if (has_next(next)) tick(pos);
}

// ---- plant registration ----

std::optional<PlantNames> Farming::register_plant(const std::string& name, PlantDef def) {
  const engine::Translator& S = get_translator;
  // ":farming:wheat" becomes "farming:wheat", then mname "farming" and pname "wheat". The names
  // built from them are "farming:seed_wheat", "farming:wheat" and "farming:wheat_1" onwards.
  const std::string bare = !name.empty() && name.front() == ':' ? name.substr(1) : name;
  const size_t colon = bare.find(':');
  const std::string mname = colon == std::string::npos ? "" : bare.substr(0, colon);
  const std::string pname = colon == std::string::npos ? bare : bare.substr(colon + 1);

  if (!def.description) def.description = S("Seed");
  if (!def.harvest_description) def.harvest_description = capitalised(pname);
  if (!def.inventory_image) def.inventory_image = "unknown_item.png";
  // Returns before the plant is recorded or any node is registered, so a missing count leaves
  // nothing half done.
  if (!def.steps) return std::nullopt;
  if (!def.minlight) def.minlight = 1;
  if (!def.maxlight) def.maxlight = 14;
  if (!def.fertility) def.fertility = std::vector<std::string>{};
  // The key has no package part, so a later plant with the same short name replaces this entry.
  registered_plants[pname] = def;

  const int steps = *def.steps;
  const std::string seed = mname + ":seed_" + pname;
  const std::string harvest = mname + ":" + pname;
  const std::string stage_prefix = mname + ":" + pname + "_";
  engine::ContentRegistry& content = server().content();

  // The seed node.
  {
    NodeDef seed_def;
    seed_def.description = *def.description;
    seed_def.tiles = {*def.inventory_image};
    seed_def.inventory_image = seed_def.wield_image = *def.inventory_image;
    seed_def.drawtype = "signlike";
    seed_def.paramtype = "light";
    seed_def.paramtype2 = "wallmounted";
    seed_def.walkable = false;
    seed_def.sunlight_propagates = true;
    seed_def.selection_box = low_slab();
    seed_def.groups = {{"seed", 1}, {"snappy", 3}, {"attached_node", 1}, {"flammable", 2}};
    // The seed carries its fertility groups as its own groups too, besides the list grow_plant
    // reads.
    for (const std::string& g : *def.fertility) seed_def.groups[g] = 1;
    engine::NodeSounds sounds;
    sounds.dig = engine::SimpleSound{"", 0};
    sounds.dug = engine::SimpleSound{"default_grass_footstep", 0.2};
    sounds.place = engine::SimpleSound{"default_place_node", 0.25};
    seed_def.sounds = default_::Default::node_sound_dirt_defaults(sounds);
    seed_def.place_param2 = def.place_param2.value_or(-1);
    seed_def.ext.set(PlantNode{stage_prefix + "1", *def.fertility, *def.minlight, *def.maxlight});
    seed_def.on_timer = [this](Pos pos, double elapsed) {
      grow_plant(pos, elapsed);
      // The same result for every plant: grow_plant has already started the next timer if one is
      // due.
      return false;
    };
    seed_def.on_place = [this, seed](ItemStack itemstack, ObjectRef placer,
                                     const PointedThing& pointed) -> std::optional<ItemStack> {
      // The pointed node's own right-click action comes first; if it handles the click, nothing is
      // sown.
      if (auto handled = engine::rightclick_pointed_node(server(), placer, itemstack, pointed))
        return handled;
      return place_seed(std::move(itemstack), placer, pointed, seed);
    };
    content.register_node(":" + seed, std::move(seed_def));
  }

  // The harvest item.
  {
    engine::ItemDef item;
    item.description = *def.harvest_description;
    item.inventory_image = mname + "_" + pname + ".png";
    item.groups = def.groups.value_or(engine::Groups{{"flammable", 2}});
    content.register_craftitem(":" + harvest, std::move(item));
  }

  // The growth stages, each dropping harvest and seed more often the riper it is.
  for (int i = 1; i <= steps; ++i) {
    // Rarity falls evenly from 8 to 1: four stages give 8, 5.67, 3.33 and 1, rounded to 8, 5, 3
    // and 1. A single stage is handled apart because the formula would divide by zero.
    const double r = steps == 1 ? 1.0 : 8.0 - (i - 1) * 7.0 / (steps - 1);
    // The drop rarity is a whole number: rarities between whole numbers round down.
    const int rarity = std::max(1, int(r));
    NodeDef stage;
    stage.drawtype = "plantlike";
    stage.waving = 1;
    stage.tiles = {mname + "_" + pname + "_" + std::to_string(i) + ".png"};
    stage.paramtype = "light";
    stage.paramtype2 = def.paramtype2;
    stage.place_param2 = def.place_param2.value_or(-1);
    stage.walkable = false;
    stage.buildable_to = true;
    // Harvest and seed each have two entries, the second half as likely. At the ripe stage's
    // rarity of 1, one of each is certain and a second has a chance of one in two.
    stage.drop = engine::NodeDrop::of_list(0, {DropEntry::of(harvest, rarity),
                                               DropEntry::of(harvest, 2 * rarity),
                                               DropEntry::of(seed, rarity),
                                               DropEntry::of(seed, 2 * rarity)});
    stage.selection_box = low_slab();
    // The group named after the plant holds the stage number, so other code can read how far it
    // has grown.
    stage.groups = {{"snappy", 3},        {"flammable", 2},
                    {"plant", 1},         {"not_in_creative_inventory", 1},
                    {"attached_node", 1}, {pname, i}};
    stage.sounds = default_::Default::node_sound_leaves_defaults();
    PlantNode info;
    // The last stage keeps next_plant unset, which is how grow_plant recognises a ripe plant.
    if (i < steps) info.next_plant = stage_prefix + std::to_string(i + 1);
    info.minlight = *def.minlight;
    info.maxlight = *def.maxlight;
    stage.ext.set(info);
    stage.on_timer = [this](Pos pos, double elapsed) {
      grow_plant(pos, elapsed);
      return false;
    };
    content.register_node(":" + stage_prefix + std::to_string(i), std::move(stage));
  }

  // Seeds and unripe stages stored without a timer get one when their block next loads.
  engine::LbmDef lbm;
  lbm.name = ":" + mname + ":start_nodetimer_" + pname;
  lbm.nodenames = {seed};
  // The ripe stage is left out because it needs no timer: with 8 steps the list holds the seed and
  // stages 1 to 7.
  for (int i = 1; i < steps; ++i) lbm.nodenames.push_back(stage_prefix + std::to_string(i));
  lbm.run_at_every_load = false;
  lbm.action = [this](Pos pos, const Node&, double) { tick_again(pos); };
  content.register_lbm(std::move(lbm));

  return PlantNames{seed, harvest};
}

}  // namespace farming
