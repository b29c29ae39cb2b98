// Underwater nodes: kelp and the corals. Kelp and the three rooted corals are one node each
// that looks like its base block with the plant drawn above it; they are planted onto an
// existing base block under water and turn back into it when removed.

#include <optional>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::Aabb;
using engine::ItemStack;
using engine::NodeBox;
using engine::NodeDef;
using engine::NodeDrop;
using engine::NodeSounds;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;
using engine::SimpleSound;

namespace {

bool sneaking(const ObjectRef& player) {
  return player.valid() && player.is_player() && player.get_player_control().sneak;
}

// The base block's cube with a column of half-width `half` above it up to `top`.
NodeBox rooted_box(double half, double top) {
  return NodeBox::of_fixed(
      {Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5), Aabb(-half, 0.5, -half, half, top, half)});
}

NodeSounds snappy_dig() {
  NodeSounds s;
  s.dig = SimpleSound{"default_dig_snappy", 0.2};
  s.dug = SimpleSound{"default_grass_footstep", 0.25};
  return s;
}

// A plant drawn above a full cube of its base block, swaying in the water.
NodeDef rooted_plant(std::string description, const char* base_texture, const char* plant_texture,
                     const char* base_node) {
  NodeDef def;
  def.description = std::move(description);
  def.drawtype = "plantlike_rooted";
  def.waving = 1;
  def.paramtype = "light";
  def.tiles = {base_texture};
  engine::TileDef plant(plant_texture);
  plant.tileable_vertical = true;
  def.special_tiles = {plant};
  def.inventory_image = def.wield_image = plant_texture;
  def.node_dig_prediction = base_node;
  def.node_placement_prediction = "";
  def.groups = {{"snappy", 3}};
  return def;
}

}  // namespace

ItemStack Default::coral_on_place(ItemStack itemstack, ObjectRef placer,
                                  const PointedThing& pointed) {
  if (!pointed.is_node() || !placer.valid()) return itemstack;
  engine::Map& map = server().map();
  const Pos root = pointed.under;
  const engine::Node node = map.get_node(root);
  const NodeDef* def = server().content().find_node(node.name);
  if (def && def->on_rightclick && !sneaking(placer))
    return def->on_rightclick(root, node, placer, itemstack, pointed);

  // The water place is where a normal placement would go: in front of the pointed face.
  const Pos water = pointed.above;
  if (node.name != "default:coral_skeleton" || map.get_node(water).name != "default:water_source")
    return itemstack;

  const std::string name = placer.get_player_name();
  engine::CoreFunctions& core = server().core();
  if (core.is_protected(root, name) || core.is_protected(water, name)) {
    log_player_action(placer, {"tried to place", itemstack.name(), "at protected position", root});
    core.record_protection_violation(root, name);
    return itemstack;
  }
  map.set_node(root, engine::Node(itemstack.name(), node.param1, node.param2));
  if (!server().is_creative_enabled(name)) itemstack.take_item(1);
  return itemstack;
}

void Default::register_coral_nodes() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  // ---- kelp ----
  {
    NodeDef def = rooted_plant(S("Kelp"), "default_sand.png", "default_kelp.png", "default:sand");
    // The second parameter is the plant's height in sixteenths of a node.
    def.paramtype2 = "leveled";
    def.selection_box = rooted_box(2 / 16., 3.5);
    def.sounds = node_sound_sand_defaults(snappy_dig());
    def.on_place = [this](ItemStack stack, ObjectRef placer,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
      // Planting needs a player: without one nothing changes, as for the corals.
      if (!pointed.is_node() || !placer.valid()) return stack;
      engine::Map& map = server().map();
      const Pos root = pointed.under;
      const engine::Node node = map.get_node(root);
      const NodeDef* ndef = server().content().find_node(node.name);
      if (ndef && ndef->on_rightclick && !sneaking(placer))
        return ndef->on_rightclick(root, node, placer, stack, pointed);

      if (node.name != "default:sand") return stack;
      // The plant reaches H nodes up; its tip must be in standing water.
      const int height = int(server().random().next(4, 6));
      const Pos tip = root + Pos{0, height, 0};
      const NodeDef* tip_def = server().content().find_node(map.get_node(tip).name);
      if (!tip_def || tip_def->liquidtype != "source" ||
          engine::group_rating(tip_def->groups, "water") == 0)
        return stack;

      const std::string name = placer.get_player_name();
      engine::CoreFunctions& core = server().core();
      if (core.is_protected(root, name) || core.is_protected(tip, name)) {
        server().feedback().chat_send_player(name, "Node is protected");
        core.record_protection_violation(root, name);
        return stack;
      }
      map.set_node(root, engine::Node("default:sand_with_kelp", 0, uint8_t(height * 16)));
      if (!server().is_creative_enabled(name)) stack.take_item(1);
      return stack;
    };
    def.after_destruct = [this](Pos pos, const engine::Node&) {
      server().map().set_node(pos, engine::Node("default:sand"));
    };
    content.register_node("default:sand_with_kelp", std::move(def));
  }

  // ---- rooted corals ----
  const std::pair<const char*, const char*> rooted[] = {
      {"default:coral_green", "Green Coral"},
      {"default:coral_pink", "Pink Coral"},
      {"default:coral_cyan", "Cyan Coral"},
  };
  for (const auto& [name, description] : rooted) {
    const std::string texture = "default_" + std::string(name).substr(8) + ".png";
    NodeDef def = rooted_plant(S(description), "default_coral_skeleton.png", texture.c_str(),
                               "default:coral_skeleton");
    def.selection_box = rooted_box(4 / 16., 1.5);
    def.sounds = node_sound_stone_defaults(snappy_dig());
    def.on_place = [this](ItemStack stack, ObjectRef placer,
                          const PointedThing& pointed) -> std::optional<ItemStack> {
      return coral_on_place(std::move(stack), placer, pointed);
    };
    def.after_destruct = [this](Pos pos, const engine::Node&) {
      server().map().set_node(pos, engine::Node("default:coral_skeleton"));
    };
    content.register_node(name, std::move(def));
  }

  // ---- coral blocks ----
  const std::pair<const char*, const char*> blocks[] = {
      {"default:coral_brown", "Brown Coral"},
      {"default:coral_orange", "Orange Coral"},
      {"default:coral_skeleton", "Coral Skeleton"},
  };
  for (const auto& [name, description] : blocks) {
    NodeDef def;
    def.description = S(description);
    def.tiles = {"default_" + std::string(name).substr(8) + ".png"};
    def.groups = {{"cracky", 3}};
    if (std::string(name) != "default:coral_skeleton")
      def.drop = NodeDrop::of_text("default:coral_skeleton");
    def.sounds = node_sound_stone_defaults();
    content.register_node(name, std::move(def));
  }
}

}  // namespace default_
