// Crafted building nodes: the bookshelf, signs, ladders, fences and fence rails, mese post
// lights, glass, obsidian glass, brick, the mese lamp and the cloud, with the registration
// helpers of fences, rails and mese posts.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

using engine::Aabb;
using engine::NodeBox;

constexpr int BOOKSHELF_SLOTS = 16;
constexpr size_t SIGN_TEXT_MAX = 512;  // bytes

// How far fence-like collision boxes reach above their cell: 3/8 with "enable_fence_tall".
double fence_collision_extra(engine::Server& s) {
  return s.settings().get_bool("enable_fence_tall", false) ? 3.0 / 8 : 0.0;
}

// The collision boxes of fences and rails: a post and a wall toward each connected side.
NodeBox fence_collision_box(double extra) {
  const double top = 0.5 + extra;
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  box.fixed = {Aabb(-1.0 / 8, -0.5, -1.0 / 8, 1.0 / 8, top, 1.0 / 8)};
  box.connect_front = {Aabb(-1.0 / 8, -0.5, -0.5, 1.0 / 8, top, -1.0 / 8)};
  box.connect_left = {Aabb(-0.5, -0.5, -1.0 / 8, -1.0 / 8, top, 1.0 / 8)};
  box.connect_back = {Aabb(-1.0 / 8, -0.5, 1.0 / 8, 1.0 / 8, top, 0.5)};
  box.connect_right = {Aabb(1.0 / 8, -0.5, -1.0 / 8, 0.5, top, 1.0 / 8)};
  return box;
}

// Two bars toward each connected side, starting `from` the centre.
NodeBox bars_box(double from) {
  const double hi0 = 3.0 / 16, hi1 = 5.0 / 16, lo0 = -5.0 / 16, lo1 = -3.0 / 16, w = 1.0 / 16;
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  box.connect_front = {Aabb(-w, hi0, -0.5, w, hi1, -from), Aabb(-w, lo0, -0.5, w, lo1, -from)};
  box.connect_left = {Aabb(-0.5, hi0, -w, -from, hi1, w), Aabb(-0.5, lo0, -w, -from, lo1, w)};
  box.connect_back = {Aabb(-w, hi0, from, w, hi1, 0.5), Aabb(-w, lo0, from, w, lo1, 0.5)};
  box.connect_right = {Aabb(from, hi0, -w, 0.5, hi1, w), Aabb(from, lo0, -w, 0.5, lo1, w)};
  return box;
}

// Fills what a fence or rail record left at the node definition's own defaults.
void fill_fence_defaults(engine::NodeDef& def, const std::string& texture, const NodeBox& drawn,
                         const std::vector<std::string>& connects_to, const std::string& overlay,
                         double extra) {
  const engine::NodeDef blank;
  if (def.paramtype.empty()) def.paramtype = "light";
  if (def.drawtype == blank.drawtype) def.drawtype = "nodebox";
  if (def.node_box.type == NodeBox::Type::Regular) def.node_box = drawn;
  if (!def.collision_box) def.collision_box = fence_collision_box(extra);
  if (def.connects_to.empty()) def.connects_to = connects_to;
  const std::string image = overlay + "^" + texture + "^" + overlay + "^[makealpha:255,126,126";
  if (def.inventory_image.empty()) def.inventory_image = image;
  if (def.wield_image.empty()) def.wield_image = image;
  if (def.tiles.empty()) def.tiles = {texture};
  def.sunlight_propagates = true;  // false is the definition's own default: not given
  if (def.is_ground_content == blank.is_ground_content) def.is_ground_content = false;
}

// The wood kinds of fences, rails and mese posts.
struct Wood {
  const char* suffix;  // after "default:fence_", "default:fence_rail_", "default:mese_post_light"
  const char* fence, *rail, *post;  // descriptions
  const char* fence_texture;
  const char* rail_texture;
  const char* planks;  // the material item
  const char* plank_texture;
  int fence_choppy, fence_flammable, rail_choppy, rail_flammable;
};

constexpr Wood WOODS[] = {
    {"wood", "Apple Wood Fence", "Apple Wood Fence Rail", "Apple Wood Mese Post Light",
     "default_fence_wood.png", "default_fence_rail_wood.png", "default:wood", "default_wood.png",
     2, 2, 2, 2},
    {"acacia_wood", "Acacia Wood Fence", "Acacia Wood Fence Rail", "Acacia Wood Mese Post Light",
     "default_fence_acacia_wood.png", "default_fence_rail_acacia_wood.png", "default:acacia_wood",
     "default_acacia_wood.png", 2, 2, 2, 2},
    {"junglewood", "Jungle Wood Fence", "Jungle Wood Fence Rail", "Jungle Wood Mese Post Light",
     "default_fence_junglewood.png", "default_fence_rail_junglewood.png", "default:junglewood",
     "default_junglewood.png", 2, 2, 2, 2},
    {"pine_wood", "Pine Wood Fence", "Pine Wood Fence Rail", "Pine Wood Mese Post Light",
     "default_fence_pine_wood.png", "default_fence_rail_pine_wood.png", "default:pine_wood",
     "default_pine_wood.png", 3, 3, 3, 3},
    // The aspen rail burns like the other rails, not like the aspen fence.
    {"aspen_wood", "Aspen Wood Fence", "Aspen Wood Fence Rail", "Aspen Wood Mese Post Light",
     "default_fence_aspen_wood.png", "default_fence_rail_aspen_wood.png", "default:aspen_wood",
     "default_aspen_wood.png", 3, 3, 3, 2},
};

}  // namespace

// ---- registration helpers ----

void Default::register_fence(const std::string& name, FenceDef def) {
  const std::string stick = "group:stick";
  const std::string m = def.material;
  server().content().crafts().register_craft(
      recipes::shaped(name + " 4", {{m, stick, m}, {m, stick, m}}));

  NodeBox post = bars_box(1.0 / 8);
  post.fixed = {Aabb(-1.0 / 8, -0.5, -1.0 / 8, 1.0 / 8, 0.5, 1.0 / 8)};
  engine::NodeDef node = def;
  fill_fence_defaults(node, def.texture, post,
                      {"group:fence", "group:wood", "group:tree", "group:wall"},
                      "default_fence_overlay.png", fence_collision_extra(server()));
  node.groups["fence"] = 1;
  server().content().register_node(name, std::move(node));
}

void Default::register_fence_rail(const std::string& name, FenceDef def) {
  const std::string m = def.material;
  server().content().crafts().register_craft(
      recipes::shaped(name + " 16", {{m, m}, {"", ""}, {m, m}}));

  NodeBox rails = bars_box(1.0 / 16);
  rails.fixed = {Aabb(-1.0 / 16, 3.0 / 16, -1.0 / 16, 1.0 / 16, 5.0 / 16, 1.0 / 16),
                 Aabb(-1.0 / 16, -5.0 / 16, -1.0 / 16, 1.0 / 16, -3.0 / 16, 1.0 / 16)};
  engine::NodeDef node = def;
  fill_fence_defaults(node, def.texture, rails, {"group:fence", "group:wall"},
                      "default_fence_rail_overlay.png", fence_collision_extra(server()));
  node.groups["fence"] = 1;
  server().content().register_node(name, std::move(node));
}

void Default::register_mesepost(const std::string& name, MesepostDef def) {
  const std::string mese = "default:mese_crystal";
  server().content().crafts().register_craft(recipes::shaped(
      name + " 4", {{"", "default:glass", ""}, {mese, mese, mese}, {"", def.material, ""}}));

  const std::string lit = def.texture + "^default_mese_post_light_side.png^[makealpha:0,0,0";
  const std::string dark =
      def.texture + "^default_mese_post_light_side_dark.png^[makealpha:0,0,0";
  const engine::NodeDef blank;
  engine::NodeDef node = def;
  if (node.wield_image.empty()) node.wield_image = lit;
  if (node.drawtype == blank.drawtype) node.drawtype = "nodebox";
  if (node.node_box.type == NodeBox::Type::Regular)
    node.node_box = NodeBox::of_fixed({Aabb(-2.0 / 16, -0.5, -2.0 / 16, 2.0 / 16, 0.5, 2.0 / 16)});
  if (node.paramtype.empty()) node.paramtype = "light";
  if (node.light_source == blank.light_source) node.light_source = LIGHT_MAX;
  node.sunlight_propagates = true;  // false is the definition's own default: not given
  if (node.is_ground_content == blank.is_ground_content) node.is_ground_content = false;
  if (node.use_texture_alpha.empty()) node.use_texture_alpha = "opaque";
  // Top, bottom, +x, -x, +z, -z.
  if (node.tiles.empty()) node.tiles = {def.texture, def.texture, dark, dark, lit, lit};
  if (node.groups.empty())
    node.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  if (node.sounds == engine::NodeSounds{}) node.sounds = node_sound_wood_defaults();
  server().content().register_node(name, std::move(node));
}

// ---- the nodes ----

void Default::register_building_nodes() {
  engine::Server& s = server();
  engine::ContentRegistry& content = s.content();
  const engine::Translator& S = get_translator;

  // Bookshelf: a form over its 16 book slots, with an image in each empty one.
  auto update_bookshelf = [this](engine::Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    const engine::InventoryList* books = meta.inventory().get_list("books");
    std::string form =
        "size[8,7;]"
        "list[context;books;0,0.3;8,3;]"
        "list[current_player;main;0,2.85;8,1;]"
        "list[current_player;main;0,4.08;8,3;8]"
        "listring[context;books]"
        "listring[current_player;main]" +
        get_hotbar_bg(0, 2.85);
    int written = 0, empty = 0;
    for (int i = 0; i < BOOKSHELF_SLOTS; ++i) {
      const engine::ItemStack stack = books ? books->get_stack(i) : engine::ItemStack();
      if (stack.empty()) {
        form += "image[" + engine::format_number(i % 8) + "," +
                engine::format_number(i < 8 ? 0.3 : 1.3) + ";1,1;default_bookshelf_slot.png]";
      } else if (stack.meta().contains("text")) {
        written += stack.count();
      } else {
        empty += stack.count();
      }
    }
    meta.set_string("formspec", form);
    meta.set_string("infotext",
                    written == 0 && empty == 0
                        ? get_translator("Empty Bookshelf")
                        : get_translator("Bookshelf (@1 written, @2 empty books)", written, empty));
  };
  {
    engine::NodeDef d;
    d.description = S("Bookshelf");
    d.tiles = {"default_wood.png", "default_wood.png",      "default_wood.png",
               "default_wood.png", "default_bookshelf.png", "default_bookshelf.png"};
    d.paramtype2 = "facedir";
    d.is_ground_content = false;
    d.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
    d.sounds = node_sound_wood_defaults();
    d.on_construct = [this, update_bookshelf](engine::Pos pos) {
      server().map().get_meta(pos).inventory().set_size("books", BOOKSHELF_SLOTS);
      update_bookshelf(pos);
    };
    d.can_dig = [this](engine::Pos pos, engine::ObjectRef) {
      return server().map().get_meta(pos).inventory().is_empty("books");
    };
    d.allow_metadata_inventory_put = [this](engine::Pos, const std::string&, int,
                                            const engine::ItemStack& stack, engine::ObjectRef) {
      return server().content().get_item_group(stack.name(), "book") != 0 ? stack.count() : 0;
    };
    // Every change is logged, then the form and hover text follow the contents.
    engine::NodeDef loggers;
    set_inventory_action_loggers(loggers, "bookshelf");
    d.on_metadata_inventory_move = [log = loggers.on_metadata_inventory_move, update_bookshelf](
                                       engine::Pos pos, const std::string& from_list,
                                       int from_index, const std::string& to_list, int to_index,
                                       int count, engine::ObjectRef player) {
      log(pos, from_list, from_index, to_list, to_index, count, player);
      update_bookshelf(pos);
    };
    d.on_metadata_inventory_put = [log = loggers.on_metadata_inventory_put, update_bookshelf](
                                      engine::Pos pos, const std::string& listname, int index,
                                      const engine::ItemStack& stack, engine::ObjectRef player) {
      log(pos, listname, index, stack, player);
      update_bookshelf(pos);
    };
    d.on_metadata_inventory_take = [log = loggers.on_metadata_inventory_take, update_bookshelf](
                                       engine::Pos pos, const std::string& listname, int index,
                                       const engine::ItemStack& stack, engine::ObjectRef player) {
      log(pos, listname, index, stack, player);
      update_bookshelf(pos);
    };
    d.on_blast = [this](engine::Pos pos, double) {
      std::vector<engine::ItemStack> drops;
      get_inventory_drops(pos, "books", drops);
      drops.emplace_back("default:bookshelf");
      server().map().remove_node(pos);
      return drops;
    };
    content.register_node("default:bookshelf", std::move(d));
  }

  // Signs: a thin board on the face it is placed against, showing the text written on it.
  auto register_sign = [&](const std::string& material, const std::string& description,
                           engine::Groups groups, engine::NodeSounds sounds) {
    engine::NodeDef d;
    d.description = description;
    d.drawtype = "nodebox";
    d.tiles = {"default_sign_wall_" + material + ".png"};
    d.inventory_image = "default_sign_" + material + ".png";
    d.wield_image = "default_sign_" + material + ".png";
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.walkable = false;
    d.use_texture_alpha = "opaque";
    d.node_box.type = NodeBox::Type::Wallmounted;
    d.node_box.wall_top = {Aabb(-0.4375, 0.4375, -0.3125, 0.4375, 0.5, 0.3125)};
    d.node_box.wall_bottom = {Aabb(-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.3125)};
    d.node_box.wall_side = {Aabb(-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375)};
    d.groups = std::move(groups);
    d.legacy_wallmounted = true;
    d.sounds = std::move(sounds);
    d.on_construct = [this](engine::Pos pos) {
      server().map().get_meta(pos).set_string("formspec", "field[text;;${text}]");
    };
    d.on_receive_fields = [this](engine::Pos pos, const std::string&,
                                 const engine::FormFields& fields, engine::ObjectRef sender) {
      engine::Server& srv = server();
      const std::string name = sender.get_player_name();
      if (srv.is_protected(pos, name)) {
        srv.record_protection_violation(pos, name);
        return;
      }
      auto field = fields.find("text");
      if (field == fields.end()) return;
      const std::string& text = field->second;
      if (text.size() > SIGN_TEXT_MAX) {
        srv.feedback().chat_send_player(name, get_translator("Text too long"));
        return;
      }
      // Player text reaches the log with its control characters made visible.
      log_player_action(sender, {"wrote \"" + engine::escape_control_chars(text) +
                                     "\" to the sign at",
                                 pos});
      engine::NodeMetaRef meta = srv.map().get_meta(pos);
      meta.set_string("text", text);
      meta.set_string("infotext", text.empty() ? std::string() : get_translator("\"@1\"", text));
    };
    content.register_node("default:sign_wall_" + material, std::move(d));
  };
  register_sign("wood", S("Wooden Sign"),
                {{"choppy", 2}, {"attached_node", 1}, {"flammable", 2},
                 {"oddly_breakable_by_hand", 3}},
                node_sound_wood_defaults());
  register_sign("steel", S("Steel Sign"), {{"cracky", 2}, {"attached_node", 1}},
                node_sound_metal_defaults());

  // Ladders, drawn flat against the face they are placed on.
  auto register_ladder = [&](const std::string& name, const std::string& description,
                             const std::string& texture, engine::Groups groups,
                             engine::NodeSounds sounds, bool legacy_wallmounted) {
    engine::NodeDef d;
    d.description = description;
    d.drawtype = "signlike";
    d.tiles = {texture};
    d.inventory_image = texture;
    d.wield_image = texture;
    d.paramtype = "light";
    d.paramtype2 = "wallmounted";
    d.sunlight_propagates = true;
    d.walkable = false;
    d.climbable = true;
    d.is_ground_content = false;
    d.selection_box = NodeBox{};
    d.selection_box->type = NodeBox::Type::Wallmounted;  // the engine's default boxes
    d.groups = std::move(groups);
    d.legacy_wallmounted = legacy_wallmounted;
    d.sounds = std::move(sounds);
    content.register_node(name, std::move(d));
  };
  register_ladder("default:ladder_wood", S("Wooden Ladder"), "default_ladder_wood.png",
                  {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}},
                  node_sound_wood_defaults(), true);
  register_ladder("default:ladder_steel", S("Steel Ladder"), "default_ladder_steel.png",
                  {{"cracky", 2}}, node_sound_metal_defaults(), false);

  // Fences, fence rails and mese post lights in the five woods.
  for (const Wood& w : WOODS) {
    FenceDef fence;
    fence.description = S(w.fence);
    fence.texture = w.fence_texture;
    fence.inventory_image = std::string("default_fence_overlay.png^") + w.plank_texture +
                            "^default_fence_overlay.png^[makealpha:255,126,126";
    fence.wield_image = fence.inventory_image;
    fence.material = w.planks;
    fence.groups = {{"choppy", w.fence_choppy},
                    {"oddly_breakable_by_hand", 2},
                    {"flammable", w.fence_flammable}};
    fence.sounds = node_sound_wood_defaults();
    register_fence(std::string("default:fence_") + w.suffix, std::move(fence));

    FenceDef rail;
    rail.description = S(w.rail);
    rail.texture = w.rail_texture;
    rail.inventory_image = std::string("default_fence_rail_overlay.png^") + w.plank_texture +
                           "^default_fence_rail_overlay.png^[makealpha:255,126,126";
    rail.wield_image = rail.inventory_image;
    rail.material = w.planks;
    rail.groups = {{"choppy", w.rail_choppy},
                   {"oddly_breakable_by_hand", 2},
                   {"flammable", w.rail_flammable}};
    rail.sounds = node_sound_wood_defaults();
    register_fence_rail(std::string("default:fence_rail_") + w.suffix, std::move(rail));
  }
  for (const Wood& w : WOODS) {
    MesepostDef post;
    post.description = S(w.post);
    post.texture = w.fence_texture;
    post.material = w.planks;
    const std::string suffix = w.suffix;
    register_mesepost("default:mese_post_light" + (suffix == "wood" ? "" : "_" + suffix),
                      std::move(post));
  }

  // Glass, brick, the mese lamp and the cloud.
  auto glass = [&](const char* name, const std::string& description, const char* texture,
                   const char* detail, engine::Groups groups) {
    engine::NodeDef d;
    d.description = description;
    d.drawtype = "glasslike_framed_optional";
    d.tiles = {texture, detail};
    d.use_texture_alpha = "clip";
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.groups = std::move(groups);
    d.sounds = node_sound_glass_defaults();
    content.register_node(name, std::move(d));
  };
  glass("default:glass", S("Glass"), "default_glass.png", "default_glass_detail.png",
        {{"cracky", 3}, {"oddly_breakable_by_hand", 3}});
  glass("default:obsidian_glass", S("Obsidian Glass"), "default_obsidian_glass.png",
        "default_obsidian_glass_detail.png", {{"cracky", 3}});
  {
    engine::NodeDef d;
    d.description = S("Brick Block");
    d.paramtype2 = "facedir";
    d.place_param2 = 0;
    d.tiles = {"default_brick.png^[transformFX", "default_brick.png"};
    d.is_ground_content = false;
    d.groups = {{"cracky", 3}};
    d.sounds = node_sound_stone_defaults();
    content.register_node("default:brick", std::move(d));
  }
  {
    engine::NodeDef d;
    d.description = S("Mese Lamp");
    d.drawtype = "glasslike";
    d.tiles = {"default_meselamp.png"};
    d.paramtype = "light";
    d.sunlight_propagates = true;
    d.is_ground_content = false;
    d.light_source = LIGHT_MAX;
    d.groups = {{"cracky", 3}, {"oddly_breakable_by_hand", 3}};
    d.sounds = node_sound_glass_defaults();
    content.register_node("default:meselamp", std::move(d));
  }
  {
    engine::NodeDef d;
    d.description = S("Cloud");
    d.tiles = {"default_cloud.png"};
    d.is_ground_content = false;
    d.sounds = node_sound_defaults();
    d.groups = {{"not_in_creative_inventory", 1}};
    content.register_node("default:cloud", std::move(d));
  }
}

}  // namespace default_
