// The `functions` unit and the shared helpers every unit installs: naming and registration,
// the seat operations, the run switch, dye recolouring, the storage pattern, the state
// switch, and the sound handles that media pieces and the smoke detector keep in their node
// metadata.

#include <array>

#include "engine/core/text.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;
using engine::Vec3;

// ---- naming and registration ----

std::string HollinFurniture::node_name(std::string_view own) {
  return "hollin_furniture:" + std::string(own);
}

// Takes the definition by value and moves it into the registry, so the returned reference, not the
// argument, is the one to edit afterwards.
NodeDef& HollinFurniture::register_furniture_node(std::string_view own, NodeDef def) {
  const std::string full = node_name(own);
  engine::ContentRegistry& content = server().content();
  // Only the node of exactly this name is replaced (an alias of the name is not a node).
  const NodeDef* existing = content.find_node(full);
  // find_node can answer for an alias with the definition it points to, whose name then differs
  // from full. Comparing the names sends that case on to a fresh registration.
  if (existing && existing->name == full) return content.reregister_node(full, std::move(def));
  // The leading colon lets a caller outside this package's load register under its prefix.
  return content.register_node(":" + full, std::move(def));
}

// The code is appended unchecked: "wool_dark_green.png" with "green:225" gives
// "wool_dark_green.png^[colorize:green:225".
std::string HollinFurniture::tint(std::string_view image, std::string_view code) {
  return std::string(image) + "^[colorize:" + std::string(code);
}

engine::NodeSounds HollinFurniture::sound_table(const std::optional<engine::NodeSounds>& entry) {
  return entry.value_or(engine::NodeSounds{});
}

// A linear search for an exact, case-sensitive match. The pointer aims into the const member
// table, so it holds as long as the package does; callers must test it for nullptr.
const ColourRow* HollinFurniture::find_colour(std::string_view key) const {
  for (const ColourRow& row : colours)
    if (row.key == key) return &row;
  return nullptr;
}

// Fills only the common fields. Handlers, sounds and drops are left at their defaults for the
// caller or the install_* helpers to set on the returned value.
NodeDef HollinFurniture::box_node(std::string description, std::vector<engine::TileDef> tiles,
                                  std::vector<engine::Aabb> boxes, engine::Groups groups,
                                  bool facing) {
  NodeDef d;
  d.description = std::move(description);
  d.tiles = std::move(tiles);
  d.drawtype = "nodebox";
  d.node_box = engine::NodeBox::of_fixed(std::move(boxes));
  d.paramtype = "light";
  // Without facing, paramtype2 keeps its default, so param2 is not declared as a rotation.
  if (facing) d.paramtype2 = "facedir";
  d.groups = std::move(groups);
  return d;
}

NodeDef HollinFurniture::mesh_node(std::string description, std::string mesh,
                                   std::vector<engine::TileDef> tiles, engine::Groups groups,
                                   bool facing) {
  NodeDef d;
  d.description = std::move(description);
  d.drawtype = "mesh";
  d.mesh = std::move(mesh);
  d.tiles = std::move(tiles);
  d.paramtype = "light";
  if (facing) d.paramtype2 = "facedir";
  d.groups = std::move(groups);
  return d;
}

// Adds one group to those already in def, so it must run after the groups are assigned: a later
// assignment to def.groups would lose the entry. Any earlier drop is replaced.
void HollinFurniture::make_sibling(NodeDef& def, const std::string& drop_item) {
  def.groups["not_in_creative_inventory"] = 1;
  def.drop = engine::NodeDrop::of_text(drop_item);
}

// ---- seats ----

bool HollinFurniture::is_attached(const std::string& player_name) const {
  // This query tolerates a missing base package or attachment table, and it uses find rather than
  // operator[], so asking about a player never adds an entry.
  const auto* base = server().find_package<default_::Default>();
  if (!base || !base->player_attached) return false;
  auto it = base->player_attached->find(player_name);
  return it != base->player_attached->end() && it->second;
}

// One handler both seats and raises the player, choosing by the attachment flag. The flag lives in
// the base package's table, keyed by player name, and sit_dig_impl reads the same entry.
void HollinFurniture::sit_impl(Vec3 pos, const Node& node, ObjectRef clicker,
                               const PointedThing& pointed) {
  if (!clicker.valid() || !clicker.is_player()) return;
  // Only a click on the seat's top face counts.
  if (!pointed.is_node() || pointed.above.y <= pointed.under.y) return;
  // Seated players are placed exactly at pos, so a radius of 0.1 finds the occupant and not
  // someone standing beside the seat. The clicker is skipped, or nobody could stand up from their
  // own seat.
  for (const ObjectRef& other : server().objects().get_objects_inside_radius(pos, 0.1))
    if (other.is_player() && !(other == clicker)) return;  // the seat is taken

  auto& base = server().package<default_::Default>();
  const std::string name = clicker.get_player_name();
  auto set_attached = [&](bool on) {
    if (base.player_attached) (*base.player_attached)[name] = on;
  };
  auto animate = [&](const char* animation) {
    if (base.player_set_animation) base.player_set_animation(clicker, animation, 30.0);
  };

  // This branch comes before the sneak, velocity and facing tests, so none of them can keep a
  // seated player from getting up.
  if (is_attached(name)) {
    // Standing up: onto the floor of the clicked seat's node, whichever seat it is.
    pos.y -= 0.5;
    // A node reaches half a unit each way from its centre: a seat clicked at y 10 puts the player
    // at 9.5, its bottom face.
    clicker.set_pos(pos);
    clicker.set_eye_offset({0, 0, 0}, {0, 0, 0});
    // The current override is read, changed and written back, so fields other than these three
    // keep their values.
    engine::PhysicsOverride po = clicker.get_physics_override();
    po.speed = 1;
    po.jump = 1;
    po.gravity = 1;
    clicker.set_physics_override(po);
    set_attached(false);
    animate("stand");
    return;
  }

  const Vec3 v = clicker.get_velocity();
  // Only facings 0 to 3 are accepted, which also keeps the index into the four-entry yaw table
  // below in range. Velocity must be exactly zero on each axis, so a walking or falling player
  // isn't seated.
  if (node.param2 > 3 || clicker.get_player_control().sneak || v.x != 0 || v.y != 0 ||
      v.z != 0)
    return;
  clicker.set_eye_offset({0, -7, 2}, {0, 0, 0});
  engine::PhysicsOverride po = clicker.get_physics_override();
  // Nothing ties the player to the seat object-wise; zero speed, jump and gravity are what hold
  // them in place, and the standing branch sets all three back to 1.
  po.speed = 0;
  po.jump = 0;
  po.gravity = 0;
  clicker.set_physics_override(po);
  clicker.set_pos(pos);
  // From here on the next accepted click takes the standing branch, and digging the seat is
  // refused.
  set_attached(true);
  animate("sit");
  // Look angles in radians, indexed by facing. Facing 0 gives 3.15, about half a turn; facing 1
  // gives 7.9, which is a full turn of 6.28 plus 1.62, about a quarter turn.
  static constexpr std::array<double, 4> yaw_of_facing{3.15, 7.9, 6.28, 4.75};
  clicker.set_look_horizontal(yaw_of_facing[node.param2]);
}

// The digger is ignored, so players can't dig the seat they sit on either. Someone who merely
// stands within the radius, without the attachment flag, doesn't block digging.
bool HollinFurniture::sit_dig_impl(Pos pos, ObjectRef /*digger*/) {
  for (const ObjectRef& o : server().objects().get_objects_inside_radius(Vec3(pos), 0.1))
    if (o.is_player() && is_attached(o.get_player_name())) return false;
  return true;
}

// The lambdas look up sit and sit_dig when they run, so seats may be registered before
// load_functions fills those members, and a later replacement reaches every seat. While a member
// is empty, a right-click does nothing and digging is allowed.
void HollinFurniture::install_seat(NodeDef& def, bool dig_check) {
  def.on_rightclick = [this](Pos pos, const Node& node, ObjectRef clicker, ItemStack itemstack,
                             const PointedThing& pointed) {
    if (sit) sit(Vec3(pos), node, clicker, pointed);
    return itemstack;
  };
  if (dig_check)
    def.can_dig = [this](Pos pos, ObjectRef digger) { return !sit_dig || sit_dig(pos, digger); };
}

// ---- the run switch ----

bool HollinFurniture::holds_items(Pos pos) const {
  // Every list is examined, whatever its name, unlike the digging check of install_storage, which
  // looks at "storage" alone.
  const engine::NodeMeta* meta = server().map().find_meta(pos);
  if (!meta) return false;
  for (const engine::InventoryList& list : meta->inventory().lists())
    if (!list.is_empty()) return true;
  return false;
}

void HollinFurniture::window_operate_impl(Pos pos, const std::string& old_state,
                                          const std::string& new_state) {
  engine::Map& map = server().map();
  bool stop_down = false, stop_up = false;
  // Distances grow from 1 to 3, alternating down and up, so each direction meets its nearest node
  // first. If the nodes at +1 and +3 match but +2 doesn't, +1 is changed, +2 sets stop_up and +3
  // is skipped.
  for (int dy : {-1, 1, -2, 2, -3, 3}) {
    bool& stop = dy < 0 ? stop_down : stop_up;
    if (stop) continue;
    const Pos p = pos + Pos{0, dy, 0};
    // A position the map can't answer for yields no node and ends the run in that direction, just
    // as a different node does.
    const std::optional<Node> n = map.get_node_or_nil(p);
    // Setting a node clears its metadata: a node of the run that stores items ends the run
    // and keeps them.
    if (n && n->name == old_state && !holds_items(p))
      map.set_node(p, Node(new_state, 0, n->param2));
    else
      stop = true;
  }
}

// ---- dye recolouring ----

bool HollinFurniture::recolour(Pos pos, const Node& node, ObjectRef puncher,
                               std::string_view family_prefix) {
  if (!puncher.valid() || !puncher.is_player()) return false;
  // Only the punching player's own hand counts.
  const std::string wielded = puncher.get_wielded_item().name();
  static constexpr std::string_view dye_prefix = "dye:";
  // The length test turns away a bare "dye:", so the key below has at least one character.
  if (wielded.size() <= dye_prefix.size() || wielded.compare(0, dye_prefix.size(), dye_prefix) != 0)
    return false;
  const std::string key = wielded.substr(dye_prefix.size());
  if (!find_colour(key)) return false;
  // With the prefix "hollin_furniture:sofa_l_", wielding "dye:dark_green" gives the target
  // "hollin_furniture:sofa_l_dark_green".
  const std::string target = std::string(family_prefix) + key;
  const NodeDef* def = server().content().find_node(target);
  if (!def || def->name != target) return false;  // the family lacks this colour
  // swap_node rather than set_node: the latter would clear the metadata, and with it anything the
  // node stores.
  return server().map().swap_node(pos, Node(target, node.param1, node.param2));
}

void HollinFurniture::install_dye_recolouring(NodeDef& def, std::string family_prefix) {
  def.on_punch = [this, prefix = std::move(family_prefix)](Pos pos, const Node& node,
                                                           ObjectRef puncher,
                                                           const PointedThing&) {
    recolour(pos, node, puncher, prefix);
  };
}

// ---- the storage pattern ----

void HollinFurniture::install_storage(NodeDef& def, StorageSpec spec) {
  // The form is built once, at registration, and copied into each node's metadata on construction.
  // A node already placed keeps the text it was built with, even if the spec changes later.
  const std::string form = storage_formspec(spec);
  const int slots = spec.slots;
  def.on_construct = [this, form, slots](Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    engine::Inventory& inv = meta.inventory();
    inv.set_size("main", 24);
    inv.set_size("storage", slots);
    meta.set_string("formspec", form);
  };
  // A node without metadata has nothing stored and may be dug.
  def.can_dig = [this](Pos pos, ObjectRef) {
    const engine::NodeMeta* meta = server().map().find_meta(pos);
    return !meta || meta->inventory().is_empty("storage");
  };
  // An explosion would otherwise write air over the node and leave its items unreachable:
  // they come out with the node's own drop.
  def.on_blast = [this](Pos pos, double) {
    // The node and its inventory must be read before remove_node, which discards both. Stored
    // items come first in the result, then the node's own drops if that hook is set.
    std::vector<ItemStack> drops;
    const Node node = server().map().get_node(pos);
    server().package<default_::Default>().get_inventory_drops(pos, "storage", drops);
    if (server().core().get_node_drops)
      for (const ItemStack& item : server().core().get_node_drops(node, ""))
        drops.push_back(item);
    server().map().remove_node(pos);
    return drops;
  };
}

// ---- the state switch ----

void HollinFurniture::switch_state(Pos pos, const Node& node, const std::string& target) {
  server().map().set_node(pos, Node(target, node.param1, node.param2));
}

// Two nodes that name each other as target form a toggle. The target is not checked here, so it
// must be a registered full name.
void HollinFurniture::install_state_switch(NodeDef& def, std::string target) {
  def.on_rightclick = [this, target = std::move(target)](Pos pos, const Node& node, ObjectRef,
                                                         ItemStack itemstack,
                                                         const PointedThing&) {
    switch_state(pos, node, target);
    return itemstack;
  };
}

// ---- sound handles kept in node metadata ----

int64_t HollinFurniture::play_sound_at(Pos pos, const std::string& sound, double gain,
                                       double max_hear_distance, bool loop) {
  // The handle is only returned, not stored. A caller that wants to end the sound later, above all
  // a looping one, must write it to the node's metadata under the key it will pass to
  // stop_stored_sound.
  engine::SoundParams params;
  params.pos = engine::Vec3(pos);
  params.gain = gain;
  params.max_hear_distance = max_hear_distance;
  params.loop = loop;
  return server().feedback().sound_play(engine::SimpleSound{sound}, params);
}

void HollinFurniture::stop_stored_sound(Pos pos, std::string_view key) {
  engine::NodeMetaRef meta = server().map().get_meta(pos);
  if (!meta.get() || !meta.contains(key)) return;
  // The text may have come from elsewhere (an edited or pasted region): only a number is a
  // handle. Handles are unique for the world, so one kept from an earlier run stops nothing.
  if (std::optional<int64_t> handle = engine::parse_int(meta.get_string(key)))
    server().feedback().sound_stop(*handle);
  // The entry goes even when its text was no number: "42" stops sound 42 and is removed, "abc" is
  // just removed. A second call then finds nothing to do.
  meta.remove(key);
}

void HollinFurniture::install_blast_through_destruct(NodeDef& def) {
  def.on_blast = [this](Pos pos, double) {
    engine::Map& map = server().map();
    const Node node = map.get_node(pos);
    const NodeDef* d = server().content().find_node(node.name);
    const NodeDef* flame = server().content().find_node("fire:basic_flame");
    // The flame needs both a flammable rating of at least 1 and a registered fire node. In that
    // case no drops are returned, as the node burns; otherwise the drops are worked out before the
    // node is removed.
    if (d && engine::group_rating(d->groups, "flammable") >= 1 && flame) {
      map.set_node(pos, Node(flame->name));
      return std::vector<engine::ItemStack>{};
    }
    std::vector<engine::ItemStack> drops;
    if (server().core().get_node_drops) drops = server().core().get_node_drops(node, "");
    map.remove_node(pos);
    return drops;
  };
}

// ---- the unit ----

void HollinFurniture::load_functions() {
  // Each member forwards to a private implementation. They need to be set before a node is used,
  // not before it is registered, and assigning here overwrites whatever the member held.
  sit = [this](Vec3 pos, const Node& node, ObjectRef clicker, const PointedThing& pointed) {
    sit_impl(pos, node, clicker, pointed);
  };
  sit_dig = [this](Pos pos, ObjectRef digger) { return sit_dig_impl(pos, digger); };
  window_operate = [this](Pos pos, const std::string& old_state, const std::string& new_state) {
    window_operate_impl(pos, old_state, new_state);
  };
  check_table = [this](Pos pos, const std::string& material, bool check_this, bool check_others) {
    check_table_impl(pos, material, check_this, check_others);
  };
}

}  // namespace hollin_furniture
