// TNT blocks and their burning forms, the centre marker, gunpowder fuses, the TNT stick, the
// recipes and the ignition beside flames and lava.

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/tnt/tnt.h"

namespace tnt {

namespace {

using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

// Registers the explosives and wires their callbacks so that different triggers end in the same
// few steps. A torch punch, burning, or a call to burn() swaps a TNT block to its burning form;
// that form's construction starts a timer, and the timer calls boom with the record captured at
// registration. A blast takes a shorter way, scheduling boom without the burning form. Gunpowder
// is set to its own burning form, whose timer passes the fire on through burn(), so a fuse lights
// more powder and TNT blocks alike through their on_ignite callbacks.
engine::TileDef animated(std::string name) {
  engine::TileDef t(std::move(name));
  t.animation = "vertical_frames:16:16:1";
  return t;
}

// A flat slab from the node's bottom up 1/16 of a node.
engine::NodeBox fuse_selection_box() {
  return engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5)});
}

// The validity test comes first because a punch can arrive without a usable puncher; the wielded
// item is then not asked for.
bool wields_torch(ObjectRef puncher) {
  return puncher.valid() && puncher.get_wielded_item().name() == "default:torch";
}

engine::CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> rows) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(rows);
  return r;
}

}  // namespace

// A passed name is used as it is, with no look at the map. The caller must therefore pass the name
// of the node that stands at `pos`, or another node's on_ignite would run there.
void Tnt::burn(Pos pos, std::optional<std::string> nodename) {
  const std::string name = nodename ? *nodename : server().map().get_node(pos).name;
  const NodeDef* def = server().content().find_node(name);
  if (!def || !def->on_ignite) return;
  def->on_ignite(pos, ObjectRef());
}

// The swap leaves the metadata in place, so an owner stored at placing stays with the burning
// block. Construction is then run by hand, because that callback is what starts the fuse; without
// it the block would burn and never go off.
void Tnt::light_block(Pos pos, const std::string& node_name) {
  const std::string burning = node_name + "_burning";
  server().map().swap_node(pos, Node(burning));
  if (const NodeDef* def = server().content().find_node(burning); def && def->on_construct)
    def->on_construct(pos);
}

// Inside the body the named parameter is an lvalue, so this call picks the other overload instead
// of recursing. The short name and damage radius are written into the caller's expiring record.
void Tnt::register_tnt(TntDef&& def) { register_tnt(def); }

// Keeps two names apart: the full node name for registration and the short one for default
// textures. "tnt:tnt" gives the node name "tnt:tnt" and the short name "tnt"; a bare "tnt" gives
// the same pair. The short name replaces `def.name`, so a caller that needs the full name
// afterwards must keep its own copy.
void Tnt::register_tnt(TntDef& def) {
  // Checked before anything is written, so a refused record comes back unchanged.
  if (!def.radius && !def.damage_radius)
    throw engine::RegistrationError("TNT " + def.name +
                                    " has neither a radius nor a damage radius");

  std::string node_name;
  if (def.name.find(':') == std::string::npos) {
    node_name = "tnt:" + def.name;
  } else {
    node_name = def.name;
    // The short name: the run of letters, digits and underscores after the colon.
    const size_t start = def.name.find(':') + 1;
    size_t end = start;
    // The run stops at the first other character: "foo:bar-baz" keeps its full node name but takes
    // the short name "bar", and so the default texture "bar_top.png".
    while (end < def.name.size() &&
           (std::isalnum(static_cast<unsigned char>(def.name[end])) || def.name[end] == '_'))
      ++end;
    def.name = def.name.substr(start, end - start);
  }
  const std::string& short_name = def.name;
  // The check above guarantees a radius whenever the damage radius is unset, so the dereference
  // has a value; a radius of 3 gives 6. A record with just a damage radius passes through with its
  // blast radius still unset, for boom to fill in.
  if (!def.damage_radius) def.damage_radius = *def.radius * 2;

  const std::string top = def.tiles.top.empty() ? short_name + "_top.png" : def.tiles.top;
  const std::string bottom =
      def.tiles.bottom.empty() ? short_name + "_bottom.png" : def.tiles.bottom;
  const std::string side = def.tiles.side.empty() ? short_name + "_side.png" : def.tiles.side;
  const std::string burning_top =
      def.tiles.burning.empty() ? short_name + "_top_burning_animated.png" : def.tiles.burning;

  // The block's callbacks hand this very record to boom.
  auto record = std::make_shared<TntDef>(def);
  engine::ContentRegistry& content = server().content();

  // With explosives disabled the block itself is left out, while the burning form below is still
  // registered.
  if (tnt_enabled_) {
    NodeDef block;
    block.description = def.description;
    block.tiles = {top, bottom, side};
    block.is_ground_content = false;
    block.groups = {{"dig_immediate", 2}, {"tnt", 1}, {"flammable", 5}};
    block.sounds = default_::Default::node_sound_wood_defaults();
    // Placement by anything other than a player stores no owner.
    block.after_place_node = [this](Pos pos, ObjectRef placer, ItemStack&, const PointedThing&) {
      if (placer.valid() && placer.is_player())
        server().map().get_meta(pos).set_string("owner", placer.get_player_name());
      return false;
    };
    block.on_punch = [this, node_name](Pos pos, const Node& node, ObjectRef puncher,
                                       const PointedThing&) {
      if (!wields_torch(puncher)) return;
      light_block(pos, node_name);
      server().package<default_::Default>().log_player_action(puncher,
                                                              {"ignites", node.name, "at", pos});
    };
    // The explosion is put off by 0.1 instead of being started inside the callback, so a row of
    // blocks goes off one after another and not as nested calls of boom. The captured pointer
    // keeps the record alive until then.
    block.on_blast = [this, record](Pos pos, double) {
      server().after(0.1, [this, record, pos] { boom(engine::Vec3(pos), *record); });
      return std::vector<ItemStack>{};
    };
    block.on_burn = [this, node_name](Pos pos) { light_block(pos, node_name); };
    block.on_ignite = [this, node_name](Pos pos, ObjectRef) { light_block(pos, node_name); };
    // The leading colon lets a node be registered under another package's prefix, which a name
    // such as "foo:bar" needs.
    content.register_node(":" + node_name, std::move(block));
  }

  NodeDef burning;
  burning.tiles = {animated(burning_top), bottom, side};
  burning.light_source = 5;
  burning.drop = engine::NodeDrop::nothing();
  burning.sounds = default_::Default::node_sound_wood_defaults();
  // Neither the tnt group nor an on_ignite callback is set here, so the periodic ignition and
  // burn() both pass over a block that is already burning and its fuse is not restarted.
  burning.groups = {{"falling_node", 1}, {"not_in_creative_inventory", 1}};
  // Does nothing and drops nothing, so this callback neither stops the running fuse nor starts a
  // second explosion.
  burning.on_blast = [](Pos, double) { return std::vector<ItemStack>{}; };
  burning.on_construct = [this](Pos pos) {
    engine::SoundParams at;
    at.pos = engine::Vec3(pos);
    server().feedback().sound_play(engine::SimpleSound{"tnt_ignite"}, at, true);
    // The fuse runs for 4, against 1 for a piece of burning gunpowder.
    server().map().get_node_timer(pos).start(4);
    // The burning form is in the falling_node group, and the swap that put it here may have left
    // it without support, so the check is asked for explicitly.
    server().objects().check_for_falling(pos);
  };
  // Returning false keeps the timer from running again, so one fuse gives one explosion.
  burning.on_timer = [this, record](Pos pos, double) {
    boom(engine::Vec3(pos), *record);
    return false;
  };
  content.register_node(":" + node_name + "_burning", std::move(burning));
}

// An unseen, walk-through node that gives off the brightest light. Digging it yields nothing, and
// its blast callback leaves it alone.
void Tnt::register_boom_marker() {
  NodeDef d;
  d.drawtype = "airlike";
  d.inventory_image = "tnt_boom.png";
  d.wield_image = "tnt_boom.png";
  d.light_source = default_::Default::LIGHT_MAX;
  d.walkable = false;
  d.drop = engine::NodeDrop::nothing();
  d.groups = {{"dig_immediate", 3}, {"not_in_creative_inventory", 1}};
  d.on_blast = [](Pos, double) { return std::vector<ItemStack>{}; };
  server().content().register_node("tnt:boom", std::move(d));
}

void Tnt::register_gunpowder() {
  engine::ContentRegistry& content = server().content();
  // Both forms get this same group value, so burning and unburnt pieces still join up as one line.
  const int connect = content.raillike_group("gunpowder");
  auto fuse_base = [&] {
    NodeDef d;
    d.drawtype = "raillike";
    d.paramtype = "light";
    d.is_ground_content = false;
    d.sunlight_propagates = true;
    d.walkable = false;
    d.selection_box = fuse_selection_box();
    d.sounds = default_::Default::node_sound_leaves_defaults();
    return d;
  };
  // Uses set_node, not the swap of light_block, so construction is left to the map and is not
  // called by hand. The lambda holds just `this`, which lets the callbacks below keep copies after
  // this method returns.
  auto start_burning = [this](Pos pos) {
    server().map().set_node(pos, Node("tnt:gunpowder_burning"));
  };

  NodeDef powder = fuse_base();
  powder.description = S_("Gun Powder");
  powder.tiles = {"tnt_gunpowder_straight.png", "tnt_gunpowder_curved.png",
                  "tnt_gunpowder_t_junction.png", "tnt_gunpowder_crossing.png"};
  powder.inventory_image = "tnt_gunpowder_inventory.png";
  powder.wield_image = "tnt_gunpowder_inventory.png";
  powder.groups = {{"dig_immediate", 2},
                   {"attached_node", 1},
                   {"flammable", 5},
                   {"connect_to_raillike", connect}};
  powder.on_punch = [this, start_burning](Pos pos, const Node&, ObjectRef puncher,
                                          const PointedThing&) {
    if (!wields_torch(puncher)) return;
    start_burning(pos);
    server().package<default_::Default>().log_player_action(puncher,
                                                            {"ignites tnt:gunpowder at", pos});
  };
  // A blast lights the powder instead of yielding it as an item, so an explosion can set off a
  // fuse that leads away from it.
  powder.on_blast = [start_burning](Pos pos, double) {
    start_burning(pos);
    return std::vector<ItemStack>{};
  };
  powder.on_burn = [start_burning](Pos pos) { start_burning(pos); };
  powder.on_ignite = [start_burning](Pos pos, ObjectRef) { start_burning(pos); };
  content.register_node("tnt:gunpowder", std::move(powder));

  NodeDef burning = fuse_base();
  burning.tiles = {animated("tnt_gunpowder_burning_straight_animated.png"),
                   animated("tnt_gunpowder_burning_curved_animated.png"),
                   animated("tnt_gunpowder_burning_t_junction_animated.png"),
                   animated("tnt_gunpowder_burning_crossing_animated.png")};
  burning.light_source = 5;
  burning.drop = engine::NodeDrop::nothing();
  burning.groups = {{"dig_immediate", 2},
                    {"attached_node", 1},
                    {"not_in_creative_inventory", 1},
                    {"connect_to_raillike", connect}};
  burning.on_blast = [](Pos, double) { return std::vector<ItemStack>{}; };
  burning.on_construct = [this](Pos pos) {
    engine::SoundParams at;
    at.pos = engine::Vec3(pos);
    at.gain = 1.0;
    server().feedback().sound_play(engine::SimpleSound{"tnt_gunpowder_burning"}, at, true);
    server().map().get_node_timer(pos).start(1);
  };
  // The fuse step: light the four horizontal neighbours, each also one below and one above,
  // then burn out.
  burning.on_timer = [this](Pos pos, double) {
    // Of the nine pairs, those with |dx| + |dz| = 1 pass: (1, 0) is taken, (1, 1) and (0, 0) are
    // not. Four directions at three heights make 12 calls of burn(). Powder already burning has no
    // on_ignite, so the fire does not relight it.
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dz = -1; dz <= 1; ++dz) {
        if (std::abs(dx) + std::abs(dz) != 1) continue;
        for (int32_t dy = -1; dy <= 1; ++dy) burn(pos + Pos{dx, dy, dz});
      }
    server().map().remove_node(pos);
    return false;
  };
  content.register_node("tnt:gunpowder_burning", std::move(burning));
}

void Tnt::register_craft_items() {
  engine::ContentRegistry& content = server().content();
  engine::CraftRegistry& crafts = content.crafts();

  engine::CraftRecipe powder;
  powder.type = engine::CraftRecipe::Type::Shapeless;
  powder.output = "tnt:gunpowder 5";
  powder.items = {"default:coal_lump", "default:gravel"};
  crafts.register_craft(std::move(powder));

  engine::ItemDef stick;
  stick.description = S_("TNT Stick");
  stick.inventory_image = "tnt_tnt_stick.png";
  stick.groups = {{"flammable", 5}};
  content.register_craftitem("tnt:tnt_stick", std::move(stick));

  // The TNT block exists only when explosives are enabled, so its recipe is held back with it. One
  // block takes 9 sticks; at 2 sticks a craft that means 5 crafts, or 30 gunpowder and 5 paper,
  // with one stick left over.
  if (tnt_enabled_) {
    const std::string G = "tnt:gunpowder", T = "tnt:tnt_stick";
    crafts.register_craft(
        shaped("tnt:tnt_stick 2", {{G, "", G}, {G, "default:paper", G}, {G, "", G}}));
    crafts.register_craft(shaped("tnt:tnt", {{T, T, T}, {T, T, T}, {T, T, T}}));
  }
}

void Tnt::register_ignition() {
  engine::AbmDef abm;
  abm.label = "TNT ignition";
  abm.nodenames = {"group:tnt", "tnt:gunpowder"};
  abm.neighbors = {"fire:basic_flame", "default:lava_source", "default:lava_flowing"};
  abm.interval = 4;
  abm.chance = 1;
  // The name found by the scan is handed on, which spares burn() a second look at the map.
  abm.action = [this](Pos pos, const Node& node, int, int) { burn(pos, node.name); };
  server().content().register_abm(std::move(abm));
}

}  // namespace tnt
