// Trapdoors: a closed node lying flat and an open node standing against one side of the
// cell, swapped in place; locked trapdoors belong to their placer.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/doors/doors.h"

namespace doors {

namespace {

// The state of a trapdoor lives in its node name alone: registration appends this suffix and
// toggling adds or strips it.
constexpr std::string_view OPEN_SUFFIX = "_open";

// The length is tested first because a shorter name would make the unsigned subtraction wrap and
// substr throw. "doors:trapdoor_open" has 19 characters, so the part from 14 on is compared.
bool is_open_name(std::string_view name) {
  return name.size() >= OPEN_SUFFIX.size() &&
         name.substr(name.size() - OPEN_SUFFIX.size()) == OPEN_SUFFIX;
}

// A slab 2/16 thick on the floor of the cell, from -8/16 to -6/16.
engine::NodeBox closed_box() {
  return engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -6.0 / 16, 0.5)});
}

// The same thickness standing at the +z side, from 6/16 to 8/16; the facedir in param2 turns it to
// the other sides.
engine::NodeBox opened_box() {
  return engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, 6.0 / 16, 0.5, 0.5, 0.5)});
}

}  // namespace

// Swaps a trapdoor for its other state and returns whether it did. A missing node is read from the
// map. With no clicker the access check is skipped, so a call from code can also move a locked
// trapdoor.
bool Doors::trapdoor_toggle(engine::Pos pos, std::optional<engine::Node> node,
                            std::optional<engine::ObjectRef> clicker) {
  engine::Map& map = server().map();
  const engine::Node n = node ? *node : map.get_node(pos);
  // Only a trapdoor swaps: any other node would turn into a name that does not exist.
  if (!registered_trapdoors.count(n.name)) return false;

  // Runs ahead of the access check, and so also for a click that is then refused.
  replace_old_owner_information(pos);
  if (clicker &&
      !server().package<default_::Default>().can_interact_with_node(*clicker, pos))
    return false;

  const engine::NodeDef* def = server().content().find_node(n.name);
  const TrapdoorSounds* sounds = def ? def->ext.get<TrapdoorSounds>() : nullptr;
  // Serves a registered name whose definition carries no TrapdoorSounds. It is a local at function
  // level because the pointer may refer to it until the sound is played.
  const TrapdoorSounds fallback{"doors_door_open", "doors_door_close", 0.3, 0.3};
  if (!sounds) sounds = &fallback;

  if (is_open_name(n.name)) {
    play(sounds->sound_close, sounds->gain_close, pos, 10);
    // swap_node keeps the metadata, which holds the owner and the key secret; setting the node
    // would lose them. Passing param2 on keeps the facing.
    map.swap_node(pos, engine::Node(n.name.substr(0, n.name.size() - OPEN_SUFFIX.size()),
                                    n.param1, n.param2));
  } else {
    play(sounds->sound_open, sounds->gain_open, pos, 10);
    map.swap_node(pos, engine::Node(n.name + std::string(OPEN_SUFFIX), n.param1, n.param2));
  }
  return true;
}

// Turns one definition into two nodes. The shared handlers and fields are written into def first,
// then def is copied for each state, so anything both need must be set before the copies are made.
void Doors::register_trapdoor(std::string name, TrapdoorDef def) {
  engine::Server& s = server();
  // A bare name lands in this mod: "hatch" becomes "doors:hatch".
  if (name.find(':') == std::string::npos) name = "doors:" + name;
  if (def.tile_front.empty() || def.tile_side.empty())
    throw engine::RegistrationError("trapdoor " + name + " needs tile_front and tile_side");
  const std::string name_closed = name;
  const std::string name_opened = name + std::string(OPEN_SUFFIX);

  // Replaces any handler the caller supplied. The clicker's stack is returned as it came, since
  // toggling uses nothing up.
  def.on_rightclick = [this](engine::Pos pos, const engine::Node& node,
                             engine::ObjectRef clicker, engine::ItemStack itemstack,
                             const engine::PointedThing&) {
    trapdoor_toggle(pos, node, clicker);
    return itemstack;
  };

  def.drawtype = "nodebox";
  def.paramtype = "light";
  def.paramtype2 = "facedir";
  def.is_ground_content = false;
  if (def.use_texture_alpha.empty()) def.use_texture_alpha = "clip";

  if (def.protected_) {
    def.can_dig = [this](engine::Pos pos, engine::ObjectRef digger) {
      return can_dig_door(pos, digger);
    };
    // Copied so that the handler owns its text; def is gone by the time a player places the node.
    const std::string description = def.description;
    def.after_place_node = [this, description](engine::Pos pos, engine::ObjectRef placer,
                                               engine::ItemStack&, const engine::PointedThing&) {
      // A placer that is not valid has no name to ask for, so the owner is then left blank.
      const std::string pn = placer.valid() ? placer.get_player_name() : "";
      engine::NodeMetaRef meta = server().map().get_meta(pos);
      meta.set_string("owner", pn);
      meta.set_string("infotext", description + "\n" + get_translator("Owned by @1", pn));
      // Marked at placing, before a key has been bound, so the secret is private from the moment
      // it is written.
      meta.mark_as_private("key_lock_secret");
      // Creative players keep the item.
      return server().is_creative_enabled(pn);
    };
    // Returns no drops and leaves the map alone, which is what lets a locked trapdoor survive a
    // blast.
    def.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };
    def.on_key_use = [this](engine::Pos pos, engine::ObjectRef player) {
      if (std::optional<DoorObject> door = get(pos)) door->toggle(player);
    };
    def.on_skeleton_key_use = [this](engine::Pos pos, engine::ObjectRef player,
                                     const std::string& newsecret) {
      return bind_key(pos, player, newsecret, get_translator("You do not own this trapdoor."),
                      get_translator("a locked trapdoor"));
    };
    def.node_dig_prediction = "";
  } else {
    // The handler has to remove the node itself. It captures the closed name, so both states give
    // the same item.
    def.on_blast = [this, name_closed](engine::Pos pos, double) {
      server().map().remove_node(pos);
      // An open trapdoor drops a closed one.
      return std::vector<engine::ItemStack>{engine::ItemStack(name_closed)};
    };
  }

  if (def.sounds == engine::NodeSounds{}) def.sounds = default_::Default::node_sound_wood_defaults();
  TrapdoorSounds sounds;
  sounds.sound_open = def.sound_open.empty() ? "doors_door_open" : def.sound_open;
  sounds.sound_close = def.sound_close.empty() ? "doors_door_close" : def.sound_close;
  // value_or keeps an explicit gain of 0; only an unset one becomes 0.3.
  sounds.gain_open = def.gain_open.value_or(0.3);
  sounds.gain_close = def.gain_close.value_or(0.3);
  def.ext.set(sounds);

  // Replacement boxes count only as a pair.
  const bool own_boxes = def.nodebox_closed && def.nodebox_opened;
  // These references stay valid to the end because def is copied below and never moved from.
  const std::string& front = def.tile_front;
  const std::string& side = def.tile_side;

  engine::NodeDef closed = def;
  closed.node_box = own_boxes ? *def.nodebox_closed : closed_box();
  closed.selection_box = closed_box();
  // Tiles run top, bottom, then the four sides, so the front picture lies on the two large faces.
  // For the open node those are the last two, +z and -z.
  closed.tiles = {front, front + "^[transformFY", side, side, side, side};

  engine::NodeDef opened = def;
  opened.node_box = own_boxes ? *def.nodebox_opened : opened_box();
  opened.selection_box = opened_box();
  opened.tiles = {side,
                  side + "^[transform2",
                  side + "^[transform3",
                  side + "^[transform1",
                  front + "^[transform46",
                  front + "^[transform6"};
  opened.drop = engine::NodeDrop::of_text(name_closed);
  opened.groups["not_in_creative_inventory"] = 1;

  // The leading colon lets other mods register names outside their own prefix through this method;
  // it is not part of the node name, so the set below stores the names without it.
  s.content().register_node(":" + name_opened, std::move(opened));
  s.content().register_node(":" + name_closed, std::move(closed));
  // Both names are needed: trapdoor_toggle looks up the current node, which may be in either
  // state.
  registered_trapdoors.insert(name_opened);
  registered_trapdoors.insert(name_closed);
}

void Doors::register_package_trapdoors() {
  const engine::Translator& S = get_translator;
  engine::CraftRegistry& crafts = server().content().crafts();

  TrapdoorDef wood;
  wood.description = S("Wooden Trapdoor");
  wood.inventory_image = "doors_trapdoor.png";
  wood.wield_image = "doors_trapdoor.png";
  wood.tile_front = "doors_trapdoor.png";
  wood.tile_side = "doors_trapdoor_side.png";
  wood.gain_open = 0.06;
  wood.gain_close = 0.13;
  wood.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"door", 1}};
  register_trapdoor("doors:trapdoor", std::move(wood));

  TrapdoorDef steel;
  steel.description = S("Steel Trapdoor");
  steel.inventory_image = "doors_trapdoor_steel.png";
  steel.wield_image = "doors_trapdoor_steel.png";
  steel.tile_front = "doors_trapdoor_steel.png";
  steel.tile_side = "doors_trapdoor_steel_side.png";
  // Selects the locked branch in register_trapdoor, with owner, keys and blast resistance.
  steel.protected_ = true;
  steel.sounds = default_::Default::node_sound_metal_defaults();
  steel.sound_open = "doors_steel_door_open";
  steel.sound_close = "doors_steel_door_close";
  steel.gain_open = 0.2;
  steel.gain_close = 0.2;
  steel.groups = {{"cracky", 1}, {"level", 2}, {"door", 1}};
  register_trapdoor("doors:trapdoor_steel", std::move(steel));

  const std::string w = "group:wood", ingot = "default:steel_ingot";
  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = "doors:trapdoor 2";
  recipe.recipe = {{w, w, w}, {w, w, w}, {"", "", ""}};
  crafts.register_craft(recipe);
  // The record is reused, so the shaped type set above still holds; only output and grid change.
  recipe.output = "doors:trapdoor_steel";
  recipe.recipe = {{ingot, ingot}, {ingot, ingot}};
  crafts.register_craft(recipe);

  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"doors:trapdoor"};
  fuel.burntime = 7;
  crafts.register_craft(std::move(fuel));
}

}  // namespace doors
