// The flames, flint and steel, the coal block's permanent flame and, when fire is enabled,
// the spreading and burning steps.

#include <optional>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/fire/fire.h"

namespace fire {

namespace {

using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

constexpr Pos UP{0, 1, 0};

// What both flames share.
NodeDef flame_base() {
  // Returned by value, so each flame adds its own description, groups and callbacks without
  // changing the other.
  NodeDef d;
  d.drawtype = "firelike";
  engine::TileDef tile("fire_basic_flame_animated.png");
  tile.animation = "vertical_frames:16:16:1";
  d.tiles = {tile};
  d.inventory_image = "fire_basic_flame.png";
  d.paramtype = "light";
  d.light_source = 13;
  d.walkable = false;
  d.buildable_to = true;
  d.sunlight_propagates = true;
  d.floodable = true;
  d.damage_per_second = 4;
  // The "igniter" group is what the spreading step looks for beside flammable nodes, so both
  // flames can set their surroundings alight.
  d.groups = {{"igniter", 2}, {"dig_immediate", 3}, {"fire", 1}};
  d.drop = engine::NodeDrop::nothing();
  return d;
}

// Fire is on by "enable_fire"; unset, by "disable_fire" being false; both unset, in
// single-player only.
bool read_fire_setting(engine::Server& server) {
  // The optional tells "unset" from "false": with enable_fire = false the answer is no at once,
  // and disable_fire is not read at all.
  if (std::optional<bool> on = server.settings().get_bool("enable_fire")) return *on;
  if (std::optional<bool> off = server.settings().get_bool("disable_fire")) return !*off;
  return server.is_singleplayer();
}

}  // namespace

void Fire::load() {
  // Read first, because the choice below depends on it. With fire disabled the flames, the tool
  // and the coal block still work; only the two spreading steps are left out.
  fire_enabled_ = read_fire_setting(server());
  register_flames();
  register_flint_and_steel();
  extend_coal_block();
  if (fire_enabled_) register_spreading();
  register_flame_sound();
}

void Fire::register_flames() {
  engine::ContentRegistry& content = server().content();
  // One callback copied into both flames. It stays silent when the incoming node is itself an
  // igniter, since the hiss belongs to a flame being put out.
  auto on_flood = [this](Pos pos, const Node&, const Node& newnode) {
    if (server().content().get_item_group(newnode.name, "igniter") == 0) {
      engine::SoundParams at;
      at.pos = engine::Vec3(pos);
      at.max_hear_distance = 16;
      at.gain = 0.15;
      server().feedback().sound_play(engine::SimpleSound{"fire_extinguish_flame"}, at, true);
    }
    return false;  // the flame gives way
  };

  NodeDef basic = flame_base();
  basic.description = S_("Fire");
  basic.groups["not_in_creative_inventory"] = 1;
  basic.on_flood = on_flood;
  // Each new flame draws its own interval of 30 to 60 s, so flames lit together don't all check
  // for fuel at the same moment.
  basic.on_construct = [this](Pos pos) {
    server().map().get_node_timer(pos).start(double(server().random().next(30, 60)));
  };
  // A flame with a flammable node next to it stays for another round; without one it removes
  // itself, and the false return ends the timer.
  basic.on_timer = [this](Pos pos, double) {
    if (!server().map().find_node_near(pos, 1, {"group:flammable"})) {
      server().map().remove_node(pos);
      return false;
    }
    return true;  // again after the same interval
  };
  content.register_node("fire:basic_flame", std::move(basic));

  // Has neither on_construct nor on_timer, so unlike the basic flame it never burns out by itself.
  NodeDef permanent = flame_base();
  permanent.description = S_("Permanent Fire");
  permanent.on_flood = on_flood;
  content.register_node("fire:permanent_flame", std::move(permanent));
}

void Fire::register_flint_and_steel() {
  engine::ItemDef tool;
  tool.description = S_("Flint and Steel");
  tool.inventory_image = "fire_flint_steel.png";
  tool.sound.breaks = engine::SimpleSound{"default_tool_breaks"};
  tool.on_use = [this](ItemStack itemstack, ObjectRef user, const PointedThing& pointed) {
    return strike(std::move(itemstack), user, pointed);
  };
  server().content().register_tool("fire:flint_and_steel", std::move(tool));

  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = "fire:flint_and_steel";
  // A single row of two cells: the flint has to lie to the left of the steel ingot.
  r.recipe = {{"default:flint", "default:steel_ingot"}};
  server().content().crafts().register_craft(std::move(r));
}

std::optional<ItemStack> Fire::strike(ItemStack itemstack, ObjectRef user,
                                      const PointedThing& pointed) {
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  // The same spot serves the strike and the breaking sound: in front of the pointed face, or at
  // the user when no node is pointed at.
  const engine::Vec3 sound_pos = pointed.is_node() ? engine::Vec3(pointed.above) : user.get_pos();
  engine::SoundParams at;
  at.pos = sound_pos;
  at.gain = 0.2;
  at.max_hear_distance = 8;
  server().feedback().sound_play(engine::SimpleSound{"fire_flint_and_steel"}, at, true);

  const std::string name = user.valid() ? user.get_player_name() : "";
  if (pointed.is_node()) {
    const Node node = map.get_node(pointed.under);
    const NodeDef* def = content.find_node(node.name);
    if (!def) return std::nullopt;
    // Checked ahead of both ways of lighting, so on_ignite is not called for a node the user may
    // not change.
    if (server().is_protected(pointed.under, name)) {
      server().feedback().chat_send_player(name, "This area is protected");
      return std::nullopt;
    }
    // The callback takes precedence over the "flammable" group. That is how the coal block gets
    // its permanent flame instead of a basic one.
    if (def->on_ignite) {
      def->on_ignite(pointed.under, user);
    } else if (engine::group_rating(def->groups, "flammable") >= 1 &&
               map.get_node(pointed.above).name == "air") {
      // The flame goes in front of the pointed face, which may lie in someone else's area.
      if (server().is_protected(pointed.above, name)) {
        server().feedback().chat_send_player(name, "This area is protected");
        return std::nullopt;
      }
      map.set_node(pointed.above, Node("fire:basic_flame"));
    }
  }

  // Strikes that light nothing, such as those at stone or into the air, also get here and cost
  // wear; an unknown node or a protected place has returned earlier.
  if (server().is_creative_enabled(name)) return std::nullopt;
  // Looked up before wear is added, because the stack may be empty once the tool breaks and its
  // name would be gone. The break sound is then still known.
  const engine::ItemDef* tool = content.find_item(itemstack.name());
  if (!itemstack.add_wear_by_uses(66, content) && tool && tool->sound.breaks &&
      !tool->sound.breaks->name.empty()) {
    engine::SoundParams breaks;
    breaks.pos = sound_pos;
    breaks.gain = 0.5;
    server().feedback().sound_play(*tool->sound.breaks, breaks, true);
  }
  return itemstack;
}

void Fire::extend_coal_block() {
  server().content().override_node("default:coalblock", [this](NodeDef& d) {
    d.on_ignite = [this](Pos pos, ObjectRef) {
      engine::Map& map = server().map();
      if (map.get_node(pos + UP).name == "air")
        map.set_node(pos + UP, Node("fire:permanent_flame"));
    };
    // The callback already on the node is kept and run first, so this override adds to the coal
    // block's behaviour instead of replacing it.
    auto previous = d.after_destruct;
    d.after_destruct = [this, previous](Pos pos, const Node& oldnode) {
      if (previous) previous(pos, oldnode);
      engine::Map& map = server().map();
      // Only the permanent flame is cleared, as it would otherwise burn on above the gap. Any
      // other node there is left alone.
      if (map.get_node(pos + UP).name == "fire:permanent_flame") map.remove_node(pos + UP);
    };
  });
}

void Fire::register_spreading() {
  engine::ContentRegistry& content = server().content();

  engine::AbmDef ignite;
  ignite.label = "Ignite flame";
  ignite.nodenames = {"group:flammable"};
  ignite.neighbors = {"group:igniter"};
  // Every 7 s each flammable node beside an igniter has a chance of 1 in 12, so it sets a flame
  // after about 84 s on average.
  ignite.interval = 7;
  ignite.chance = 12;
  ignite.catch_up = false;
  ignite.action = [this](Pos pos, const Node&, int, int) {
    // The flame goes into a free space next to the flammable node, not in its place; a node with
    // no air around it can't spread the fire.
    if (std::optional<Pos> air = server().map().find_node_near(pos, 1, {"air"}))
      server().map().set_node(*air, Node("fire:basic_flame"));
  };
  content.register_abm(std::move(ignite));

  engine::AbmDef burn;
  burn.label = "Remove flammable nodes";
  burn.nodenames = {"fire:basic_flame"};
  burn.neighbors = {"group:flammable"};
  // With a chance of 1 in 18 every 5 s, a flame burns something after about 90 s on average.
  burn.interval = 5;
  burn.chance = 18;
  burn.catch_up = false;
  burn.action = [this](Pos pos, const Node&, int, int) {
    engine::Map& map = server().map();
    // The step runs on the flame, so the node to burn has to be searched for; the neighbour that
    // triggered the step is not passed in.
    std::optional<Pos> p = map.find_node_near(pos, 1, {"group:flammable"});
    if (!p) return;
    const NodeDef& def = map.get_node_def(*p);
    // A node with on_burn decides for itself what burning does, so neither the removal nor the
    // falling check below is applied to it.
    if (def.on_burn) {
      def.on_burn(*p);
      return;
    }
    map.remove_node(*p);
    // Has to follow the removal: only then has whatever rested on the burnt node lost its support
    // and can start to fall.
    server().objects().check_for_falling(*p);
  };
  content.register_abm(std::move(burn));
}

}  // namespace fire
