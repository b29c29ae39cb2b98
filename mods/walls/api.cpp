// The wall registration: a connected node box post with lower, narrower arms, and collision
// boxes of full post width that reach the raise of tall fences.

#include <string>
#include <utility>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/walls/walls.h"

namespace walls {

namespace {

using engine::Aabb;
using engine::NodeBox;

// The drawn shape: the post and, toward each connected side, an arm lower and narrower
// than the post.
NodeBox drawn_box() {
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  box.fixed = {Aabb(-1.0 / 4, -1.0 / 2, -1.0 / 4, 1.0 / 4, 1.0 / 2, 1.0 / 4)};
  box.connect_front = {Aabb(-3.0 / 16, -1.0 / 2, -1.0 / 2, 3.0 / 16, 3.0 / 8, -1.0 / 4)};
  box.connect_left = {Aabb(-1.0 / 2, -1.0 / 2, -3.0 / 16, -1.0 / 4, 3.0 / 8, 3.0 / 16)};
  box.connect_back = {Aabb(-3.0 / 16, -1.0 / 2, 1.0 / 4, 3.0 / 16, 3.0 / 8, 1.0 / 2)};
  box.connect_right = {Aabb(1.0 / 4, -1.0 / 2, -3.0 / 16, 1.0 / 2, 3.0 / 8, 3.0 / 16)};
  return box;
}

// The collision shape: post width everywhere, raised by `extra` above the cell.
NodeBox collision_box(double extra) {
  const double top = 1.0 / 2 + extra;
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  box.fixed = {Aabb(-1.0 / 4, -1.0 / 2, -1.0 / 4, 1.0 / 4, top, 1.0 / 4)};
  box.connect_front = {Aabb(-1.0 / 4, -1.0 / 2, -1.0 / 2, 1.0 / 4, top, -1.0 / 4)};
  box.connect_left = {Aabb(-1.0 / 2, -1.0 / 2, -1.0 / 4, -1.0 / 4, top, 1.0 / 4)};
  box.connect_back = {Aabb(-1.0 / 4, -1.0 / 2, 1.0 / 4, 1.0 / 4, top, 1.0 / 2)};
  box.connect_right = {Aabb(1.0 / 4, -1.0 / 2, -1.0 / 4, 1.0 / 2, top, 1.0 / 4)};
  return box;
}

}  // namespace

void Walls::register_(const std::string& wall_name, const std::string& wall_desc,
                      const WallTextures& wall_texture, const std::string& wall_mat,
                      const engine::NodeSounds& wall_sounds) {
  engine::NodeDef def;
  def.description = wall_desc;
  def.drawtype = "nodebox";
  def.node_box = drawn_box();
  def.collision_box = collision_box(collision_extra_);
  def.connects_to = {"group:wall", "group:stone", "group:fence"};
  def.paramtype = "light";
  def.is_ground_content = false;
  def.walkable = true;
  for (const std::string& t : wall_texture.names) def.tiles.emplace_back(t);
  def.groups = {{"cracky", 3}, {"wall", 1}, {"stone", 2}};
  def.sounds = wall_sounds;
  engine::ContentRegistry& content = server().content();
  content.register_node(wall_name, std::move(def));

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = wall_name + " 6";
  recipe.recipe = {{"", "", ""}, {wall_mat, wall_mat, wall_mat}, {wall_mat, wall_mat, wall_mat}};
  content.crafts().register_craft(std::move(recipe));
}

}  // namespace walls
