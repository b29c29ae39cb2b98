// The entry: the package table, the colour and wood tables, and the units in their fixed
// load order. Two names are registered by two units (the toaster by `toaster` and then
// `kitchen`, the microwave by `kitchen` and then `microwave`); the later definition is the
// one in force.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

// The key becomes part of node names and the name part of the description: the Dark Green row
// yields "chair2_dark_green", shown as "Dark Green Chair". Changing a key therefore renames its
// nodes.
std::vector<ColourRow> colour_table() {
  return {
      {"Black", "black", "black:225", "black:200", "black:225"},
      {"Blue", "blue", "blue:225", "blue:125", "blue:150"},
      {"Brown", "brown", "brown:225", "brown:75", "brown:100"},
      {"Cyan", "cyan", "cyan:200", "cyan:125", "cyan:150"},
      {"Dark Green", "dark_green", "green:225", "green:190", "green:200"},
      {"Dark Grey", "dark_grey", "black:200", "", ""},
      {"Green", "green", "#32cd32:150", "#32cd32:125", "#32cd32:150"},
      {"Grey", "grey", "black:100", "", ""},
      {"Magenta", "magenta", "magenta:200", "magenta:190", "magenta:200"},
      {"Orange", "orange", "orange:225", "orange:125", "orange:150"},
      {"Pink", "pink", "pink:225", "pink:190", "pink:150"},
      {"Red", "red", "red:225", "red:125", "red:150"},
      {"Violet", "violet", "violet:225", "violet:125", "violet:150"},
      {"White", "white", "white:1", "white:125", "white:150"},
      {"Yellow", "yellow", "yellow:225", "yellow:125", "yellow:150"},
  };
}

// The colour table without Dark Grey and Grey.
std::vector<ColourRow> thirteen_of(const std::vector<ColourRow>& all) {
  std::vector<ColourRow> out;
  // Rows are matched by key, so the table's order doesn't matter and is kept; a colour added to it
  // passes through here too.
  for (const ColourRow& row : all)
    if (row.key != "dark_grey" && row.key != "grey") out.push_back(row);
  return out;
}

// The key alone decides the texture: "cobble" gives "default_cobble.png".
WoodRow wood_row(std::string words, std::string key) {
  // Built first, because the return below moves the key away.
  std::string image = "default_" + key + ".png";
  return {std::move(words), std::move(key), std::move(image)};
}

// Stone counts as a wood here, so the coffee and end tables come in six materials.
std::vector<WoodRow> wood_table() {
  return {
      wood_row("Stone", "cobble"),          wood_row("Wood", "wood"),
      wood_row("Acacia Wood", "acacia_wood"), wood_row("Aspen Wood", "aspen_wood"),
      wood_row("Pine Wood", "pine_wood"),   wood_row("Jungle Wood", "junglewood"),
  };
}

std::vector<WoodRow> without_cobble(const std::vector<WoodRow>& all) {
  std::vector<WoodRow> out;
  for (const WoodRow& row : all)
    if (row.key != "cobble") out.push_back(row);
  return out;
}

// The same keys as the five woods, but worded to precede a cabinet ending: "Wooden" plus "
// Counter".
std::vector<WoodRow> kitchen_wood_table() {
  return {
      wood_row("Wooden", "wood"),     wood_row("Acacia", "acacia_wood"),
      wood_row("Jungle", "junglewood"), wood_row("Pine", "pine_wood"),
      wood_row("Aspen", "aspen_wood"),
  };
}

}  // namespace

// Members initialise in their declaration order, whatever this list says, so colours must be
// declared before thirteen_colours and woods before five_woods.
HollinFurniture::HollinFurniture(engine::Server& server)
    : Package(server),
      colours(colour_table()),
      thirteen_colours(thirteen_of(colours)),
      woods(wood_table()),
      five_woods(without_cobble(woods)),
      kitchen_woods(kitchen_wood_table()) {}

void HollinFurniture::load() {
  // Assigned before any unit loads; translator_ is read at each call, and the captured pointer
  // ties S to this object's lifetime.
  S = [this](std::string_view text) { return translator_(text); };

  load_toaster();
  load_abm();
  load_bathroom();
  load_bedroom();
  // If this ran after load_microwave, the plain microwave would win, with no slot, form or timer.
  load_kitchen();
  load_living_room();
  load_microwave();
  load_dining_room();
  load_outside();
  load_misc();
  load_oven();
  load_joyb();
  load_stereo();
  load_sofa();
  load_tv();
  load_toys();
  load_tools();
  load_functions();
  load_formspecs();
  load_fridge();
  load_crafts();
}

}  // namespace hollin_furniture
