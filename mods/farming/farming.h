#pragma once
// Farming: hoes till soil into farmland, seeds sown on farmland grow through stages on node
// timers, and farmland gets wet near water and dries out or reverts without it. Offers the
// hoe and plant registration to every package and keeps the registry of plants; registers
// wheat, cotton, straw and their products.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace farming {

// The soil record of a tillable node and of farmland: the untilled node, the dry and the
// wet farmland of its family. Attached to node definitions (`def.ext.get<farming::Soil>()`).
struct Soil {
  std::string base;
  std::string dry;
  std::string wet;
};

// What the framework puts into the definitions of seeds and growth stages and reads back.
// The stage's `place_param2` is the node definition's own field.
struct PlantNode {
  std::optional<std::string> next_plant;  // absent on the last (ripe) stage
  // Seeds only: a seed germinates on soil holding any of these groups.
  std::optional<std::vector<std::string>> fertility;
  int minlight = 1;
  int maxlight = 14;
};

// A plant as given to register_plant; registration fills the defaults (all but `groups`).
struct PlantDef {
  std::optional<std::string> description;          // of the seed
  std::optional<std::string> harvest_description;  // of the harvest item
  std::optional<std::string> inventory_image;      // of the seed, also its node texture
  std::optional<int> steps;                        // growth stages (required)
  std::optional<int> minlight, maxlight;           // light range of growth, inclusive
  std::optional<std::vector<std::string>> fertility;
  std::optional<engine::Groups> groups;  // of the harvest item
  std::string paramtype2;                // facing mode of the stages ("" none)
  std::optional<int> place_param2;       // second parameter of a grown stage
};

// The names register_plant made.
struct PlantNames {
  std::string seed;
  std::string harvest;
};

// A hoe as given to register_hoe.
struct HoeDef {
  std::optional<std::string> description;
  std::optional<std::string> inventory_image;
  std::optional<int> max_uses;
  engine::Groups groups;
  // A shaped recipe (rows of cells, "" empty), or a material for the standard hoe shape.
  std::optional<std::vector<std::vector<std::string>>> recipe;
  std::optional<std::string> material;
};

class Farming final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "farming"; }
  void load() override;

  // The package's data folder and its translator.
  std::filesystem::path path;
  engine::Translator get_translator{"farming"};

  // Every registered plant by its short name ("wheat"), with the defaults filled in.
  std::map<std::string, PlantDef, std::less<>> registered_plants;

  // Registers the hoe `name` (a leading ":" is added when it has none) and its recipe.
  void register_hoe(std::string name, HoeDef def);
  // Tills the pointed soil into dry farmland and wears the hoe by one of `uses` uses;
  // nothing when nothing happened.
  std::optional<engine::ItemStack> hoe_on_use(engine::ItemStack itemstack, engine::ObjectRef user,
                                              const engine::PointedThing& pointed, int uses);
  // Sows the seed node `plantname` on the pointed farmland; nothing after a protection
  // violation, else the stack left.
  std::optional<engine::ItemStack> place_seed(engine::ItemStack itemstack, engine::ObjectRef placer,
                                              const engine::PointedThing& pointed,
                                              const std::string& plantname);
  // The timer handler of every seed and stage: grows the plant at `pos` by at most one
  // stage (`elapsed` is not used) and starts the next timer itself.
  void grow_plant(engine::Pos pos, double elapsed);
  // Registers the seed, the harvest item, the stages and the timer restart of the plant
  // `name` ("package:short"); nothing when `steps` is missing.
  std::optional<PlantNames> register_plant(const std::string& name, PlantDef def);

 private:
  // Growth and retry intervals, random whole seconds.
  double growth_interval();
  double retry_interval();
  void tick(engine::Pos pos);
  void tick_again(engine::Pos pos);

  // The content of this game, in load order (nodes.cpp, hoes.cpp, plants.cpp, crafting.cpp).
  void register_soils();
  void register_farmland();
  void register_soil_wetness();
  void register_straw();
  void override_grass_drops();
  void register_hoes();
  void register_crops();
  void register_products();
  void register_wild_cotton();
  void register_recipes();
  void register_fuels();
  // The step of the soil callback at one farmland position.
  void update_soil(engine::Pos pos, const engine::Node& node);
};

}  // namespace farming
