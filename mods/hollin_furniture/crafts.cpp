// The `crafts` unit, run last: the fan blade and the furniture recipes. Most are generated
// from the rows of the colour and wood tables; no two share a grid or an ingredient set, so
// their order does not matter. Every ingredient is used up (buckets and the hammer too).

#include <string>
#include <vector>

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using Grid = std::vector<std::vector<std::string>>;

// Ingredients.
const std::string E;  // an empty cell
const std::string STONE = "default:stone";
const std::string STONE_BLOCK = "default:stone_block";
const std::string STEEL = "default:steel_ingot";
const std::string STEEL_BLOCK = "default:steelblock";
const std::string COPPER = "default:copper_ingot";
const std::string COPPER_LUMP = "default:copper_lump";
const std::string GLASS = "default:glass";
const std::string PAPER = "default:paper";
const std::string STICK = "default:stick";
const std::string TREE = "default:tree";
const std::string ACACIA_TREE = "default:acacia_tree";
const std::string PLANKS = "default:wood";
// A `group:` cell accepts whichever item belongs to that group, so the painted and cloth families
// can be built from mixed boards. PLANKS above names one item, which the barrel and the cutting
// board insist on.
const std::string ANY_PLANKS = "group:wood";
const std::string BRICK = "default:brick";
const std::string CHEST = "default:chest";
const std::string FURNACE = "default:furnace";
const std::string MESE = "default:mese_crystal";
const std::string MESE_FRAGMENT = "default:mese_crystal_fragment";
const std::string MESE_LAMP = "default:meselamp";
const std::string COAL_BLOCK = "default:coalblock";
const std::string CORAL = "default:coral_skeleton";
const std::string TORCH = "default:torch";
const std::string WATER = "bucket:bucket_water";
const std::string LAVA = "bucket:bucket_lava";
const std::string BUCKET = "bucket:bucket_empty";
const std::string STRING = "farming:string";
const std::string WOOD_SLAB = "stairs:slab_wood";
const std::string WHITE_DYE = "dye:white";
const std::string BLACK_DYE = "dye:black";
const std::string RED_DYE = "dye:red";
const std::string BLUE_DYE = "dye:blue";
const std::string WHITE_WOOL = "wool:white";
const std::string BLACK_WOOL = "wool:black";

}  // namespace

// Works through two local helpers, `shaped` and `shapeless`, which fill a CraftRecipe and hand it
// to the registry. Outputs and ingredients are plain strings built from the row keys, so a node
// renamed in another unit has to be renamed here too.
void HollinFurniture::load_crafts() {
  engine::ContentRegistry& content = server().content();

  engine::ItemDef blade;
  blade.description = "Fan Blade";
  blade.inventory_image = "hf_blade.png";
  // The blade is an item that cannot be placed as a node, so no furniture unit registers it. Its
  // name has to match FAN_BLADE below, which the air conditioner and the fan use as an ingredient.
  content.register_craftitem(node_name("fan_blade"), std::move(blade));

  // Ingredients must be full names, because the helpers add the package prefix to the output only.
  const std::string FAN_BLADE = node_name("fan_blade");
  const std::string HAMMER = node_name("hammer");
  const std::string BARREL = node_name("barrel");
  const std::string BATHROOM_SINK = node_name("br_sink");
  const std::string WHITE_FRIDGE = node_name("fridge_white");

  // `own` names the output under the package prefix.
  auto shaped = [&](const std::string& own, Grid grid, int count = 1) {
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shaped;
    // A count above one is appended to the item string: `shaped("doorbell", ..., 4)` gives the
    // doorbell's full name followed by " 4", while the default of 1 leaves the bare name.
    r.output = node_name(own) + (count > 1 ? " " + std::to_string(count) : "");
    r.recipe = std::move(grid);
    r.owner = "hollin_furniture";
    content.crafts().register_craft(std::move(r));
  };
  // Takes a flat list, as position does not matter here, and yields a single item. An ingredient
  // listed twice has to be supplied twice.
  auto shapeless = [&](const std::string& own, std::vector<std::string> items) {
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = node_name(own);
    r.items = std::move(items);
    r.owner = "hollin_furniture";
    content.crafts().register_craft(std::move(r));
  };

  // ---- one by one ----
  shaped("br_tile",
         {{BLACK_DYE, WHITE_DYE, BLACK_DYE}, {E, STONE_BLOCK, E}, {BLACK_DYE, E, BLACK_DYE}});
  shaped("bath_faucet", {{STEEL, STEEL, STEEL}, {STEEL, E, WATER}, {STEEL, E, E}});
  shaped("toilet_paper_roll_dispenser",
         {{STONE, STONE, STONE}, {PAPER, WATER, PAPER}, {E, PAPER, E}});
  shaped("toilet_close", {{E, E, STEEL}, {STEEL, WOOD_SLAB, STEEL}, {STEEL, WATER, STEEL}});
  // Also the BATHROOM_SINK ingredient of every `sink_` recipe in the wood and colour loops.
  shaped("br_sink", {{STEEL, E, STEEL}, {E, STEEL, E}, {E, STEEL, E}});
  shaped("mirror_closed", {{STEEL, STEEL, STEEL}, {GLASS, GLASS, GLASS}, {STEEL, STEEL, STEEL}});
  shaped("shower_base", {{STEEL, BUCKET, STEEL}});
  shaped("shower_top", {{E, STEEL, E}, {STEEL, WATER, STEEL}, {STEEL, E, STEEL}});
  shaped("barrel", {{PLANKS, PLANKS, PLANKS}, {PLANKS, STEEL, PLANKS}, {PLANKS, PLANKS, PLANKS}});
  shaped("dw", {{STEEL, STEEL, STEEL}, {STEEL, WATER, STEEL}, {STEEL, MESE, STEEL}});
  shaped("oven", {{STEEL, STEEL, STEEL}, {STEEL, FURNACE, STEEL}, {STEEL, STEEL, STEEL}});
  shaped("oven_overhead", {{STEEL, MESE_FRAGMENT, STEEL}});
  shaped("microwave", {{STEEL, STEEL, STEEL}, {STEEL, FURNACE, STEEL}});
  shaped("coffee_maker", {{STEEL, STEEL, STEEL}, {STEEL, COPPER, STEEL}, {E, GLASS, E}});
  shaped("coffee_cup", {{GLASS, BLUE_DYE, GLASS}, {GLASS, BLUE_DYE, GLASS}, {GLASS, GLASS, GLASS}});
  // The microwave's grid with its two rows swapped. Only the row order tells the two apart, so it
  // must be kept.
  shaped("toaster", {{STEEL, FURNACE, STEEL}, {STEEL, STEEL, STEEL}});
  shaped("trash_can", {{STEEL, STEEL, STEEL}, {STEEL, LAVA, STEEL}, {STEEL, STEEL, STEEL}});
  // Differs from `bath_faucet` in one cell: steel instead of the water bucket at the right of the
  // middle row.
  shaped("faucet_kitchen", {{STEEL, STEEL, STEEL}, {STEEL, E, STEEL}, {STEEL, E, E}});
  shaped("cutting_board", {{PLANKS, PLANKS}});
  shaped("tile_kitchen", {{STONE_BLOCK, WHITE_DYE, STONE_BLOCK},
                          {BLACK_DYE, STONE_BLOCK, BLACK_DYE},
                          {STONE_BLOCK, WHITE_DYE, STONE_BLOCK}});
  shaped("tile_floor_kitchen", {{STONE_BLOCK, HAMMER}});
  shaped("knife", {{STEEL, E, E}, {E, STEEL, E}, {E, E, STICK}});
  shaped("smoke_detector",
         {{STONE, WHITE_DYE, STONE}, {STONE, COPPER, STONE}, {STONE, RED_DYE, STONE}});
  shaped("ceiling_lamp", {{E, STONE, E}, {STONE, MESE_LAMP, STONE}, {STONE, MESE_LAMP, STONE}});
  shaped("outdoor_lamp", {{STONE, STONE, STONE}, {STONE, MESE_LAMP, STONE}});
  shaped("fireplace", {{BRICK, BRICK, BRICK}, {BRICK, FURNACE, BRICK}, {BRICK, BRICK, BRICK}});
  shaped("vcr_off", {{COAL_BLOCK, COAL_BLOCK, COAL_BLOCK}, {COAL_BLOCK, MESE, COAL_BLOCK}});
  shaped("blinds", {{STICK, STICK, STICK}, {STICK, WHITE_DYE, STICK}, {STICK, STICK, STICK}});
  shaped("stereo", {{STEEL, STEEL, STEEL}, {STEEL, CHEST, STEEL}, {STICK, E, STICK}});
  shaped("tv_off", {{TREE, TREE, TREE}, {TREE, BLACK_WOOL, TREE}, {TREE, TREE, TREE}});
  shaped("computer", {{STONE, STONE, STONE}, {GLASS, MESE, STONE}, {STONE, COPPER_LUMP, STONE}});
  shaped("ac", {{CORAL, CORAL, CORAL}, {CORAL, FAN_BLADE, CORAL}, {CORAL, MESE, CORAL}});
  // The `ac` grid with coral instead of the mese crystal in the bottom middle cell.
  shaped("fan_off", {{CORAL, CORAL, CORAL}, {CORAL, FAN_BLADE, CORAL}, {CORAL, CORAL, CORAL}});
  shaped("fan_blade", {{CORAL, E, CORAL}, {E, CORAL, E}, {CORAL, E, CORAL}});
  shaped("trampoline", {{STRING, STRING, STRING}, {STEEL, STEEL, STEEL}, {STEEL, E, STEEL}});
  shaped("birdbath", {{STONE, WATER, STONE}, {E, STONE, E}, {STONE, STONE, STONE}});
  // Two rows of one cell: a column with the stone above the crystal.
  shaped("doorbell", {{STONE}, {MESE}}, 4);
  shaped("stone_path_1", {{STONE, STONE}}, 5);
  shaped("hammer", {{E, STEEL, E}, {E, STICK, STEEL}, {STICK, E, E}});
  shaped("shears", {{E, STEEL, E}, {STICK, E, STEEL}, {E, STICK, E}});
  // The one fridge built from raw materials; the loop at the end dyes it into the other colours.
  shaped("fridge_white", {{STEEL_BLOCK, STEEL_BLOCK, STEEL_BLOCK},
                          {STEEL_BLOCK, CHEST, STEEL_BLOCK},
                          {STEEL_BLOCK, FURNACE, STEEL_BLOCK}});

  // ---- wooden families ----
  for (const WoodRow& row : woods) {
    const std::string m = row.item(), slab = row.slab();
    shaped("chair_" + row.key, {{m, E, E}, {m, m, m}, {m, E, m}});
    shaped("c_" + row.key, {{m, m, m}, {m, E, m}});
    // Yields the plain table only. The corner and centre forms need no recipe, since check_table
    // swaps them in when tables are placed next to each other.
    shaped("table_" + row.key, {{slab, slab, slab}, {E, STICK, E}, {E, STICK, E}});
  }
  // The same table from which load_bedroom registers the nightstands, so each nightstand recipe
  // has a node to produce.
  for (const WoodRow& row : five_woods) {
    const std::string m = row.item(), k = row.key;
    shaped("nightstand_" + k, {{m, m, m}, {m, CHEST, m}, {m, m, m}});
    // The nightstand grid without its bottom middle board; `upcabinet_` below is this grid upside
    // down.
    shaped("e_u_" + k, {{m, m, m}, {m, CHEST, m}, {m, E, m}});
    shaped("counter2_" + k, {{m, m, m}, {m, BARREL, m}, {m, m, m}});
    // The counters form a one-way chain: `counter2_` plus a barrel gives `counter3_`, which turns
    // into `counter_`, while `counter2_` alone turns into `counter1_`. A `counter_` has thus used
    // eight boards and two barrels, a `counter1_` eight boards and one.
    shapeless("counter3_" + k, {node_name("counter2_" + k), BARREL});
    shapeless("counter_" + k, {node_name("counter3_" + k)});
    shapeless("counter1_" + k, {node_name("counter2_" + k)});
    shaped("upcabinet_" + k, {{m, E, m}, {m, CHEST, m}, {m, m, m}});
    // The output carries no row key: each wood adds another way to make the same corner cabinet,
    // and the board `m` keeps the grids distinct.
    shaped("upcabinet_corner", {{m, m, m}, {m, m, CHEST}, {m, E, E}});
    shaped("sink_" + k, {{BATHROOM_SINK, node_name("counter_" + k)}});
  }

  // ---- kitchen colours ----
  for (const ColourRow& row : thirteen_colours) {
    const std::string& a = ANY_PLANKS;
    const std::string dye = row.dye(), k = row.key;
    // The boards are the same for every colour, so the dye in the middle is what selects the
    // output.
    shaped("counter2_" + k, {{a, a, a}, {a, dye, a}, {a, a, a}});
    // Takes a chest where the wooden chain takes a second barrel.
    shapeless("counter3_" + k, {node_name("counter2_" + k), CHEST});
    shapeless("counter_" + k, {node_name("counter3_" + k)});
    shapeless("counter1_" + k, {node_name("counter2_" + k)});
    shaped("upcabinet_" + k, {{a, dye, a}, {a, CHEST, a}, {a, a, a}});
    // Again one shared output for all rows. The dye fills a cell that the wooden version leaves
    // empty.
    shaped("upcabinet_corner", {{a, a, a}, {a, a, CHEST}, {a, dye, E}});
    shaped("sink_" + k, {{BATHROOM_SINK, node_name("counter_" + k)}});
  }

  // ---- cloth families ----
  for (const ColourRow& row : colours) {
    const std::string& a = ANY_PLANKS;
    const std::string w = row.wool(), k = row.key;
    // Six wool over two boards. The footstool is the lower two rows of this grid and the sofa the
    // upper two, so the three differ only in their extent.
    shaped("chair2_" + k, {{w, w, w}, {w, w, w}, {a, E, a}});
    shaped("fs_" + k, {{w, w, w}, {a, E, a}});
    shaped("sofa_" + k, {{w, w, w}, {w, w, w}});
    // Only the bottom row takes the row's wool and sets the colour; the shade is white wool for
    // every lamp.
    shaped("lamp_off_" + k,
           {{WHITE_WOOL, WHITE_WOOL, WHITE_WOOL}, {WHITE_WOOL, TORCH, WHITE_WOOL}, {w, w, w}});
    shaped("curtains_" + k, {{ACACIA_TREE, ACACIA_TREE, ACACIA_TREE}, {w, E, w}, {w, E, w}});
    shapeless("curtains_2_tall_" + k, {node_name("curtains_" + k), node_name("curtains_" + k)});
    // White would be dyed into itself. This also ends the pass for white, so a recipe meant for
    // every colour has to stand above this line.
    if (k == "white") continue;
    // Dyeing the white piece reaches every colour.
    for (const char* family : {"chair2_", "fs_", "sofa_"})
      shaped(family + k, {{node_name(std::string(family) + "white"), row.dye()}});
  }
  // Re-dyeing a coloured bouncy chair or footstool: any colour but white as the source, any
  // colour but dark green as the target.
  for (const ColourRow& source : colours) {
    // The loop above has already registered white as a source, so including it here would repeat
    // those recipes.
    if (source.key == "white") continue;
    for (const ColourRow& target : colours) {
      if (target.key == "dark_green") continue;
      // The sofa is left out, so a coloured sofa has no dyeing recipe. `family` is a C string:
      // joining it to a key works because the key is a std::string, whereas joining it to the
      // literal "white" above needed an explicit conversion.
      for (const char* family : {"chair2_", "fs_"})
        shaped(family + target.key, {{node_name(family + source.key), target.dye()}});
    }
  }

  // ---- fridges ----
  for (const char* key : {"black", "blue", "green", "orange", "red", "yellow", "pink"})
    shapeless(std::string("fridge_") + key, {WHITE_FRIDGE, "dye:" + std::string(key)});
}

}  // namespace hollin_furniture
