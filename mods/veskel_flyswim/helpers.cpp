// The model choice, the control test and the node tests around a player.

#include <cmath>
#include <numbers>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/veskel_flyswim/veskel_flyswim.h"

namespace veskel_flyswim {

namespace {

// The drawtype of the node at `p`; a node whose name is not registered counts as "normal".
std::string_view drawtype_at(engine::Server& server, engine::Pos p) {
  // The view returned below points into the registered definition, not into a copy, so it is meant
  // for immediate comparison and not for keeping.
  const engine::Node node = server.map().get_node(p);
  const engine::NodeDef* def = server.content().find_node(node.name);
  return def ? std::string_view(def->drawtype) : std::string_view("normal");
}

// Only "s" selects the liquids; any other type tests for "airlike".
bool in_set(std::string_view drawtype, std::string_view type) {
  if (type == "s") return drawtype == "liquid" || drawtype == "flowingliquid";
  return drawtype == "airlike";
}

}  // namespace

// A skin library wins over the rest: the two armour cases exclude it, and they differ only in
// add_capes. With neither is_veskel nor is_skin_library set, the default model stays.
PlayerModel ArmorFlySwim::get_player_model() const {
  PlayerModel chosen{"character_sf.b3d", {"character.png", "veskel_trans.png"}};
  const std::vector<std::string> armor_textures{armor_default_skin + ".png", "veskel_trans.png",
                                                "veskel_trans.png"};
  if (is_veskel && !add_capes && !is_skin_library)
    chosen = {"veskel_character_sf.b3d", armor_textures};
  if (is_veskel && add_capes && !is_skin_library)
    chosen = {"veskel_character_sfc.b3d", armor_textures};
  if (is_skin_library)
    chosen = {skin_library_model, {"blank.png", "blank.png", "blank.png", "blank.png"}};
  return chosen;
}

bool ArmorFlySwim::get_wasd_state(const engine::PlayerControls& controls) {
  return controls.up || controls.down || controls.left || controls.right;
}

bool node_fsable(engine::Server& server, engine::Vec3 pos, int num, std::string_view type) {
  engine::Pos p = engine::to_node_pos(pos);
  // Tests one node only, num - 1 below the position: 1 is the node at the position itself, 2 the
  // one under it.
  p.y -= num - 1;
  return in_set(drawtype_at(server, p), type);
}

// Unlike node_fsable, needs the whole column to match: from y 10 with num 3 the nodes at 10, 9 and
// 8 must all be of the type. A num of 0 checks nothing and gives true.
bool node_down_fsable(engine::Server& server, engine::Vec3 pos, int num, std::string_view type) {
  const engine::Pos top = engine::to_node_pos(pos);
  int count = 0;
  for (int i = 0; i < num; ++i)
    if (in_set(drawtype_at(server, {top.x, top.y - i, top.z}), type)) ++count;
  return count == num;
}

// Returns 1 when the node one up and one step ahead of the player is in the group "slab",
// otherwise 0.
int crouch_wa(engine::Server& server, engine::ObjectRef player, engine::Vec3 pos) {
  // Degrees in [0, 360): a look angle outside one turn names the same direction.
  double angle = std::fmod(player.get_look_horizontal() * 180.0 / std::numbers::pi, 360.0);
  // fmod keeps the sign of its input, so -90 stays negative and becomes 270 here, which selects
  // east below.
  if (angle < 0) angle += 360.0;

  engine::Pos p = engine::to_node_pos(pos);
  p.y += 1;
  // North spans the wrap at 0, so it needs "or" where the others use a range. The exact diagonals
  // go to north (45, 315) and south (135, 225).
  if (angle <= 45 || angle >= 315)
    p.z += 1;  // north
  else if (angle < 135)
    p.x -= 1;  // west
  else if (angle <= 225)
    p.z -= 1;  // south
  else
    p.x += 1;  // east

  const engine::Node node = server.map().get_node(p);
  const engine::NodeDef* def = server.content().find_node(node.name);
  // An unregistered node has no groups to look in and counts as no slab; so does a slab rating of
  // 0.
  if (!def) return 0;
  auto it = def->groups.find("slab");
  return it != def->groups.end() && it->second != 0 ? 1 : 0;
}

}  // namespace veskel_flyswim
