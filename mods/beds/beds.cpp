// The fancy bed and the simple bed, their fuel times and the aliases of older bed names.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/beds/beds.h"

namespace beds {

void Beds::load_beds() {
  const auto& S = get_translator;

  BedDef fancy;
  fancy.description = S("Fancy Bed");
  fancy.inventory_image = "beds_bed_fancy.png";
  fancy.wield_image = "beds_bed_fancy.png";
  fancy.tiles.bottom = {"beds_bed_top1.png",  "beds_bed_under.png",
                        "beds_bed_side1.png", "beds_bed_side1.png^[transformFX",
                        "beds_bed_foot.png",  "beds_bed_foot.png"};
  fancy.tiles.top = {"beds_bed_top2.png",  "beds_bed_under.png",
                     "beds_bed_side2.png", "beds_bed_side2.png^[transformFX",
                     "beds_bed_head.png",  "beds_bed_head.png"};
  // The legs end at -0.065, a little below the frame's top.
  fancy.nodebox.bottom = {
      {-0.5, -0.5, -0.5, -0.375, -0.065, -0.4375},   {0.375, -0.5, -0.5, 0.5, -0.065, -0.4375},
      {-0.5, -0.375, -0.5, 0.5, -0.125, -0.4375},    {-0.5, -0.375, -0.5, -0.4375, -0.125, 0.5},
      {0.4375, -0.375, -0.5, 0.5, -0.125, 0.5},      {-0.4375, -0.3125, -0.4375, 0.4375, -0.0625, 0.5},
  };
  fancy.nodebox.top = {
      {-0.5, -0.5, 0.4375, -0.375, 0.1875, 0.5},     {0.375, -0.5, 0.4375, 0.5, 0.1875, 0.5},
      {-0.5, 0, 0.4375, 0.5, 0.125, 0.5},            {-0.5, -0.375, 0.4375, 0.5, -0.125, 0.5},
      {-0.5, -0.375, -0.5, -0.4375, -0.125, 0.5},    {0.4375, -0.375, -0.5, 0.5, -0.125, 0.5},
      {-0.4375, -0.3125, -0.5, 0.4375, -0.0625, 0.4375},
  };
  fancy.selectionbox = {-0.5, -0.5, -0.5, 0.5, 0.06, 1.5};
  fancy.recipe = {{"", "", "group:stick"},
                  {"wool:white", "wool:white", "wool:white"},
                  {"group:wood", "group:wood", "group:wood"}};
  register_bed("beds:fancy_bed", fancy);

  BedDef simple;
  simple.description = S("Simple Bed");
  simple.inventory_image = "beds_bed.png";
  simple.wield_image = "beds_bed.png";
  simple.tiles.bottom = {"beds_bed_top_bottom.png^[transformR90", "beds_bed_under.png",
                         "beds_bed_side_bottom_r.png", "beds_bed_side_bottom_r.png^[transformfx",
                         "beds_transparent.png", "beds_bed_side_bottom.png"};
  simple.tiles.top = {"beds_bed_top_top.png^[transformR90", "beds_bed_under.png",
                      "beds_bed_side_top_r.png", "beds_bed_side_top_r.png^[transformfx",
                      "beds_bed_side_top.png", "beds_transparent.png"};
  simple.nodebox.bottom = {{-0.5, -0.5, -0.5, 0.5, 0.0625, 0.5}};
  simple.nodebox.top = {{-0.5, -0.5, -0.5, 0.5, 0.0625, 0.5}};
  simple.selectionbox = {-0.5, -0.5, -0.5, 0.5, 0.0625, 1.5};
  simple.recipe = {{"wool:white", "wool:white", "wool:white"},
                   {"group:wood", "group:wood", "group:wood"}};
  register_bed("beds:bed", simple);

  engine::ContentRegistry& content = server().content();
  content.register_alias("beds:bed_bottom_red", "beds:bed_bottom");
  content.register_alias("beds:bed_top_red", "beds:bed_top");

  for (const auto& [item, seconds] : {std::pair{"beds:fancy_bed_bottom", 13.0},
                                      std::pair{"beds:bed_bottom", 12.0}}) {
    engine::CraftRecipe fuel;
    fuel.type = engine::CraftRecipe::Type::Fuel;
    fuel.items = {item};
    fuel.burntime = seconds;
    content.crafts().register_craft(std::move(fuel));
  }
}

}  // namespace beds
