// The registration functions of the four shapes: node definitions, recipes, fuel entries,
// the overwrite warning and the old worlds' upside-down nodes.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/stairs/stairs.h"

namespace stairs {

namespace {

using engine::Aabb;
using engine::CraftRecipe;
using engine::TileDef;

// Boxes are given as the lowest x, y, z and then the highest, in a node that reaches from -0.5 to
// 0.5 around its centre. The lower half is part of all four shapes.
constexpr Aabb LOWER_HALF(-0.5, -0.5, -0.5, 0.5, 0, 0.5);
constexpr Aabb UPPER_BACK_HALF(-0.5, 0, 0, 0.5, 0.5, 0.5);
// This fills the quarter in front of the left half of UPPER_BACK_HALF. The two together leave only
// the front right quarter of the upper half open, which makes the inner corner.
constexpr Aabb UPPER_FRONT_LEFT(-0.5, 0, -0.5, 0, 0.5, 0);
constexpr Aabb UPPER_BACK_LEFT(-0.5, 0, 0, 0, 0.5, 0.5);

// Burn-time fractions of one recipe item.
constexpr double STAIR_FUEL = 0.75;
// The four fractions equal the part of the node that the boxes of the shape fill: 0.5 for the
// slab, 0.5 + 0.25 for the stair, 0.5 + 0.25 + 0.125 for the inner and 0.5 + 0.125 for the outer
// corner. A change to a shape's boxes calls for a new fraction.
constexpr double SLAB_FUEL = 0.5;
constexpr double INNER_FUEL = 0.875;
constexpr double OUTER_FUEL = 0.625;

// The output is an item name with an optional count behind a space, such as "stairs:slab_wood 6".
// The grid is a list of rows, and an empty string is an empty cell.
CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> grid) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(grid);
  return r;
}

// The stair shapes' tiles: back faces culled unless the tile says otherwise.
std::vector<TileDef> stair_tiles(const std::vector<TileDef>& images, bool worldaligntex) {
  // The change is made on a copy, because the same image list is handed to several shapes.
  std::vector<TileDef> out = images;
  for (TileDef& t : out) {
    if (!t.backface_culling) t.backface_culling = true;
    // Only an empty style is filled in, so a tile that names its own alignment keeps it even when
    // world alignment is asked for.
    if (worldaligntex && t.align_style.empty()) t.align_style = "world";
  }
  return out;
}

// The slab's tiles: culling left as given.
std::vector<TileDef> slab_tiles(const std::vector<TileDef>& images, bool worldaligntex) {
  std::vector<TileDef> out = images;
  for (TileDef& t : out)
    if (worldaligntex && t.align_style.empty()) t.align_style = "world";
  return out;
}

// The recipe item, or none for an absent or empty name.
const std::string* recipe_of(const std::optional<std::string>& recipeitem) {
  // The pointer leads into the caller's optional and is good only while that lives. The functions
  // below use it within the same call and do not store it.
  return recipeitem && !recipeitem->empty() ? &*recipeitem : nullptr;
}

}  // namespace

// Builds what the four shapes have in common. The caller still has to set node_box, and the slab
// also replaces on_place.
engine::NodeDef Stairs::shape_def(const std::optional<std::string>& recipeitem,
                                  const engine::Groups& groups, std::string_view shape_group,
                                  std::vector<TileDef> tiles, const std::string& description,
                                  const engine::NodeSounds& sounds) {
  engine::NodeDef def;
  def.description = description;
  def.drawtype = "nodebox";
  def.tiles = std::move(tiles);
  def.paramtype = "light";
  def.paramtype2 = "facedir";
  def.is_ground_content = false;
  def.groups = groups;
  // The shape's group is written after the material's groups are copied, so it is 1 even if the
  // material brought another value for it.
  def.groups[std::string(shape_group)] = 1;
  def.sounds = sounds;
  if (const std::string* item = recipe_of(recipeitem)) {
    // Light and transparency come from the material's node as it is registered at this moment. A
    // material registered later leaves the defaults in place, so materials have to come first.
    if (const engine::NodeDef* source = server().content().find_node(*item)) {
      def.light_source = source->light_source;
      def.use_texture_alpha = source->use_texture_alpha;
      def.sunlight_propagates = source->sunlight_propagates;
    }
  }
  // The handler keeps this object's address, so the Stairs package must live as long as the
  // definitions it registers.
  def.on_place = [this](engine::ItemStack itemstack, engine::ObjectRef placer,
                        const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    // Without a pointed node there is nowhere to place, and the stack goes back unchanged.
    if (!pointed.is_node()) return itemstack;
    return rotate_and_place(std::move(itemstack), placer, pointed);
  };
  return def;
}

void Stairs::register_shape(const std::string& name, engine::NodeDef def) {
  engine::ContentRegistry& content = server().content();
  // An alias of that name is no node of that name.
  const engine::NodeDef* existing = content.find_node(name);
  // find_node() can answer the target of an alias, whose own name then differs from the one asked
  // for. Such a case takes the normal registration below, without the warning.
  if (existing && existing->name == name) {
    server().log().warning("Overwriting stairs node: " + name);
    content.reregister_node(name, std::move(def));
    return;
  }
  // Only the first registration takes the leading colon; the lookup and the reregistration above
  // use the bare name.
  content.register_node(":" + name, std::move(def));
}

// Gives the shape a fuel recipe derived from the material's own. The material's fuel recipe must
// be registered before the shape, or the shape gets none.
void Stairs::register_shape_fuel(const std::string& name,
                                 const std::optional<std::string>& recipeitem, double fraction) {
  const std::string* item = recipe_of(recipeitem);
  if (!item) return;
  engine::ContentRegistry& content = server().content();
  const double burntime =
      content.crafts()
          .get_craft_result(engine::CraftMethod::Fuel, 1, {engine::ItemStack(*item)}, content)
          .time;
  // A material that does not burn gives no positive time, and then no recipe is made. Written this
  // way round, the test also turns away a value that is not a number.
  if (!(burntime > 0)) return;
  CraftRecipe r;
  r.type = CraftRecipe::Type::Fuel;
  r.items = {name};
  // The result is rounded down to whole units: a material burning for 7 gives 5 for the stair
  // (5.25), 3 for the slab (3.5), 6 for the inner (6.125) and 4 for the outer corner (4.375).
  r.burntime = std::floor(burntime * fraction);
  content.crafts().register_craft(std::move(r));
}

void Stairs::register_legacy_node(const std::string& legacy_name,
                                  const std::string& replace_name) {
  engine::NodeDef def;
  // Stairs and slabs share this one group in spite of its name. The replacement action set up in
  // load() finds the nodes by it and reads the new name from the LegacyReplacement, so both
  // entries are needed.
  def.groups = {{"slabs_replace", 1}};
  def.ext.set(LegacyReplacement{replace_name});
  engine::ContentRegistry& content = server().content();
  // A shape registered again brings its old-world node again.
  const engine::NodeDef* existing = content.find_node(legacy_name);
  if (existing && existing->name == legacy_name)
    content.reregister_node(legacy_name, std::move(def));
  else
    content.register_node(":" + legacy_name, std::move(def));
}

void Stairs::register_stair(const std::string& subname,
                            const std::optional<std::string>& recipeitem,
                            const engine::Groups& groups, const std::vector<TileDef>& images,
                            const std::string& description, const engine::NodeSounds& sounds,
                            bool worldaligntex) {
  const std::string name = "stairs:stair_" + subname;
  engine::NodeDef def = shape_def(recipeitem, groups, "stair",
                                  stair_tiles(images, worldaligntex), description, sounds);
  def.node_box = engine::NodeBox::of_fixed({LOWER_HALF, UPPER_BACK_HALF});
  register_shape(name, std::move(def));

  // The suffix is joined without a separator, as in "stairs:stair_woodupside_down". load() sets
  // the flag before it registers its sets, since a shape registered earlier would miss its old
  // node.
  if (replace_legacy_) register_legacy_node(name + "upside_down", name);

  if (const std::string* r = recipe_of(recipeitem)) {
    engine::CraftRegistry& crafts = server().content().crafts();
    // Six items make 8 stairs, and the recipe below turns 4 stairs back into 3 items. Going round,
    // 6 items become 8 stairs and then 6 items again, so nothing is gained or lost.
    crafts.register_craft(shaped(name + " 8", {{"", "", *r}, {"", *r, *r}, {*r, *r, *r}}));
    crafts.register_craft(shaped(*r + " 3", {{name, name}, {name, name}}));
  }
  register_shape_fuel(name, recipeitem, STAIR_FUEL);
}

void Stairs::register_slab(const std::string& subname,
                           const std::optional<std::string>& recipeitem,
                           const engine::Groups& groups, const std::vector<TileDef>& images,
                           const std::string& description, const engine::NodeSounds& sounds,
                           bool worldaligntex) {
  const std::string name = "stairs:slab_" + subname;
  engine::NodeDef def = shape_def(recipeitem, groups, "slab", slab_tiles(images, worldaligntex),
                                  description, sounds);
  def.node_box = engine::NodeBox::of_fixed({LOWER_HALF});
  // Replaces the handler that shape_def() put in, so slabs skip its check of the pointed thing and
  // leave the whole decision to slab_on_place().
  def.on_place = [this](engine::ItemStack itemstack, engine::ObjectRef placer,
                        const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    return slab_on_place(std::move(itemstack), placer, pointed);
  };
  register_shape(name, std::move(def));

  if (replace_legacy_) register_legacy_node(name + "upside_down", name);

  if (const std::string* r = recipe_of(recipeitem)) {
    engine::CraftRegistry& crafts = server().content().crafts();
    // Three items make 6 slabs and two slabs make one item again, so this round trip is even as
    // well.
    crafts.register_craft(shaped(name + " 6", {{*r, *r, *r}}));
    crafts.register_craft(shaped(*r, {{name}, {name}}));
  }
  register_shape_fuel(name, recipeitem, SLAB_FUEL);
}

void Stairs::register_stair_inner(const std::string& subname,
                                  const std::optional<std::string>& recipeitem,
                                  const engine::Groups& groups,
                                  const std::vector<TileDef>& images,
                                  const std::string& description,
                                  const engine::NodeSounds& sounds, bool worldaligntex,
                                  const std::optional<std::string>& full_description) {
  const std::string name = "stairs:stair_inner_" + subname;
  // A full description is taken as it stands; otherwise "Inner " is put before the plain one. The
  // corner shapes go into the "stair" group and have none of their own.
  engine::NodeDef def = shape_def(recipeitem, groups, "stair", stair_tiles(images, worldaligntex),
                                  full_description ? *full_description : "Inner " + description,
                                  sounds);
  def.node_box = engine::NodeBox::of_fixed({LOWER_HALF, UPPER_BACK_HALF, UPPER_FRONT_LEFT});
  register_shape(name, std::move(def));

  // Six items make 7 inner corners. Unlike the stair and the slab, the corner shapes have no
  // recipe back to the material and no upside-down node of old worlds.
  if (const std::string* r = recipe_of(recipeitem))
    server().content().crafts().register_craft(
        shaped(name + " 7", {{"", *r, ""}, {*r, "", *r}, {*r, *r, *r}}));
  register_shape_fuel(name, recipeitem, INNER_FUEL);
}

void Stairs::register_stair_outer(const std::string& subname,
                                  const std::optional<std::string>& recipeitem,
                                  const engine::Groups& groups,
                                  const std::vector<TileDef>& images,
                                  const std::string& description,
                                  const engine::NodeSounds& sounds, bool worldaligntex,
                                  const std::optional<std::string>& full_description) {
  const std::string name = "stairs:stair_outer_" + subname;
  engine::NodeDef def = shape_def(recipeitem, groups, "stair", stair_tiles(images, worldaligntex),
                                  full_description ? *full_description : "Outer " + description,
                                  sounds);
  def.node_box = engine::NodeBox::of_fixed({LOWER_HALF, UPPER_BACK_LEFT});
  register_shape(name, std::move(def));

  // Four items make 6 outer corners.
  if (const std::string* r = recipe_of(recipeitem))
    server().content().crafts().register_craft(
        shaped(name + " 6", {{"", *r, ""}, {*r, *r, *r}}));
  register_shape_fuel(name, recipeitem, OUTER_FUEL);
}

void Stairs::register_stair_and_slab(const std::string& subname,
                                     const std::optional<std::string>& recipeitem,
                                     const engine::Groups& groups,
                                     const std::vector<TileDef>& images,
                                     const std::string& desc_stair, const std::string& desc_slab,
                                     const engine::NodeSounds& sounds, bool worldaligntex,
                                     const std::optional<std::string>& desc_stair_inner,
                                     const std::optional<std::string>& desc_stair_outer) {
  register_stair(subname, recipeitem, groups, images, desc_stair, sounds, worldaligntex);
  // The corners get the stair's description too, but it is used only where no full text for the
  // corner is given.
  register_stair_inner(subname, recipeitem, groups, images, desc_stair, sounds, worldaligntex,
                       desc_stair_inner);
  register_stair_outer(subname, recipeitem, groups, images, desc_stair, sounds, worldaligntex,
                       desc_stair_outer);
  register_slab(subname, recipeitem, groups, images, desc_slab, sounds, worldaligntex);
}

}  // namespace stairs
