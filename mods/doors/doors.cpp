// Doors: the variant nodes and their hidden upper segment, toggling, placing, removing,
// the key lock of locked doors, the conversion of doors stored in the older layout, and the
// door object shared with the trapdoors.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/package_helpers.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/doors/doors.h"

namespace doors {

namespace {

// Doors are two-cell nodes whose lower node carries everything: its name gives the variant, param2
// the facing and metadata the state and, when locked, the owner and key secret. The upper cell
// holds only a filler node that follows the lower one through placing and removal. Placing a door
// item writes both cells and state 0 or 2; each toggle then flips the open bit, picks the matching
// variant from a table and swaps the lower node in place. Registration builds the item, the four
// variants and a converter for older nodes from one definition, and nearly all callbacks lead back
// into the toggle, ownership and cleanup helpers here.
constexpr const char* HIDDEN = "doors:hidden";

// Variant suffix and the param2 turn of each door state (bit 0 open, bit 1 hinge right).
struct StateRule {
  const char* suffix;
  int turn;  // added to param2, mod 4
};
// Indexed by the state being entered, not the one being left. A left-hinged door at param2 0 opens
// into state 1: "_c" at (0 + 1) % 4 = 1; closing enters state 0: "_a" at (1 + 3) % 4 = 0. The
// turns of each hinge side (3 and 1, 1 and 3) add up to 4, so a full cycle restores the facing.
constexpr StateRule TRANSFORM[4] = {{"_a", 3}, {"_c", 1}, {"_b", 1}, {"_d", 3}};

// The neighbour to the placer's left, by horizontal facing.
constexpr engine::Pos LEFT_OF[4] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}};

// The length test comes first because substr would throw if the start position wrapped around for
// a string shorter than the tail.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The door's state from its metadata; a door written without metadata counts as closed,
// hinged as its variant's mesh shows.
int64_t read_state(engine::NodeMetaRef& meta, const std::string& node_name) {
  // Only "_b" falls back to 2, closed with the hinge on the right; the other suffixes fall back to
  // 0, so the first toggle of such a door opens it.
  if (meta.get_string("state").empty()) return ends_with(node_name, "_b") ? 2 : 0;
  return meta.get_int("state");
}

}  // namespace

// ---- the door object ----

bool DoorObject::state() const {
  // Nothing is cached in the object: each call reads the map again, so a door toggled by someone
  // else in the meantime is still reported correctly.
  engine::Map& map = doors_->server().map();
  // A trapdoor keeps its state in its node name alone, so no metadata is consulted.
  if (kind_ == Kind::Trapdoor) return ends_with(map.get_node(pos).name, "_open");
  const std::string& text = map.get_meta(pos).get_string("state");
  if (text.empty()) return false;
  // Bit 0 is the open flag whichever side the hinge is on: states 1 and 3 are open, 0 and 2
  // closed.
  return map.get_meta(pos).get_int("state") % 2 != 0;
}

// The state test makes this one-directional, since toggle alone would close a door that is already
// open. A false result therefore covers both "nothing to do" and "refused".
bool DoorObject::open(std::optional<engine::ObjectRef> player) const {
  if (state()) return false;
  return toggle(player);
}

bool DoorObject::close(std::optional<engine::ObjectRef> player) const {
  if (!state()) return false;
  return toggle(player);
}

bool DoorObject::toggle(std::optional<engine::ObjectRef> player) const {
  // The node is passed as nullopt so that the toggle reads it fresh from the map; the object
  // remembers only a position and a kind.
  if (kind_ == Kind::Trapdoor) return doors_->trapdoor_toggle(pos, std::nullopt, player);
  return doors_->door_toggle(pos, std::nullopt, player);
}

std::optional<DoorObject> Doors::get(engine::Pos pos) {
  const std::string name = server().map().get_node(pos).name;
  // The lookup goes by exact variant name, so the hidden upper segment yields nothing: callers
  // must pass the position of the lower node.
  if (registered_doors.count(name)) return DoorObject(*this, pos, DoorObject::Kind::Door);
  if (registered_trapdoors.count(name)) return DoorObject(*this, pos, DoorObject::Kind::Trapdoor);
  return std::nullopt;
}

// ---- shared helpers ----

void Doors::play(const std::string& sound, double gain, engine::Pos pos, double range) {
  engine::SoundParams params;
  params.pos = engine::Vec3(pos);
  params.gain = gain;
  params.max_hear_distance = range;
  server().feedback().sound_play(engine::SimpleSound{sound}, params, true);
}

// Safe to repeat: the old key is emptied after the move, so later calls return early. While the
// old key is filled it wins over an existing "owner".
void Doors::replace_old_owner_information(engine::Pos pos) {
  engine::NodeMetaRef meta = server().map().get_meta(pos);
  const std::string old_owner = meta.get_string("doors_owner");
  if (old_owner.empty()) return;
  meta.set_string("owner", old_owner);
  meta.set_string("doors_owner", "");
}

bool Doors::can_dig_door(engine::Pos pos, engine::ObjectRef digger) {
  // The move comes first so that the access test finds the owner under the current key.
  replace_old_owner_information(pos);
  return server().package<default_::Default>().can_interact_with_node(digger, pos);
}

// Gives out the secret that a key for this lock must carry. Only the exact owner gets it; unlike
// digging or toggling, this does not go through the general access test, so other players are
// refused and the attempt is recorded.
std::optional<engine::KeyLockGrant> Doors::bind_key(engine::Pos pos, engine::ObjectRef player,
                                                    const std::string& newsecret,
                                                    const std::string& refusal,
                                                    const std::string& lock_description) {
  replace_old_owner_information(pos);
  engine::NodeMetaRef meta = server().map().get_meta(pos);
  const std::string owner = meta.get_string("owner");
  const std::string name = player.get_player_name();
  if (owner != name) {
    server().record_protection_violation(pos, name);
    server().feedback().chat_send_player(name, refusal);
    return std::nullopt;
  }
  // The first key fixes the secret and later calls return the stored one, ignoring `newsecret`.
  // Replacing it would make the keys already handed out stop matching.
  std::string secret = meta.get_string("key_lock_secret");
  if (secret.empty()) {
    secret = newsecret;
    // The secret opens the lock: it is never sent to clients.
    meta.mark_as_private("key_lock_secret");
    // The field is marked private before the value is written, so the secret is never present in a
    // public field.
    meta.set_string("key_lock_secret", secret);
  }
  return engine::KeyLockGrant{secret, lock_description, owner};
}

// Reached from digging, blasts and node destruction, sometimes more than once for the same door.
// The name test makes a repeated call do nothing.
void Doors::remove_hidden_above(engine::Pos pos) {
  const engine::Pos above = pos + engine::Pos{0, 1, 0};
  engine::Map& map = server().map();
  // Only the door's own segment goes: a door written into the world by other means may
  // have anything above it, and that stays.
  if (map.get_node(above).name == HIDDEN) map.remove_node(above);
}

// ---- toggling ----

bool Doors::door_toggle(engine::Pos pos, std::optional<engine::Node> node,
                        std::optional<engine::ObjectRef> clicker) {
  engine::Map& map = server().map();
  // Right-click handlers pass the node they were given; other callers leave it out and the map is
  // read.
  const engine::Node n = node ? *node : map.get_node(pos);
  const engine::NodeDef* def = server().content().find_node(n.name);
  const DoorField* door = def ? def->ext.get<DoorField>() : nullptr;
  if (!door) return false;  // no door (any more) at this position

  engine::NodeMetaRef meta = map.get_meta(pos);
  // Stored and so outside input: checked against the state table below before any use.
  int64_t state = read_state(meta, n.name);
  // Must precede the access test, which would otherwise run while an older door still has its
  // owner under the old key.
  replace_old_owner_information(pos);
  if (clicker &&
      !server().package<default_::Default>().can_interact_with_node(*clicker, pos))
    return false;

  // Flipping bit 0 changes open to closed and keeps the hinge bit: 0 and 1 swap, 2 and 3 swap.
  // Values inside 0..3 stay inside and values outside stay outside, so the range test can follow
  // the flip.
  state ^= 1;
  const int p = n.param2;
  // A door turned or rewritten by other means no longer matches the state table.
  if (state < 0 || state > 3 || p > 3) return false;

  // `state` is already the new one here, so an even value means the door is closing and takes
  // index 0 of the sound pair.
  if (state % 2 == 0)
    play(door->sounds[0], door->gains[0], pos, 10);
  else
    play(door->sounds[1], door->gains[1], pos, 10);

  const StateRule& rule = TRANSFORM[size_t(state)];
  // The metadata has to survive this swap, as owner and key secret live there. The upper segment
  // is left alone because the hinge corner it marks is the same for the open and the closed door.
  map.swap_node(pos, engine::Node(door->name + rule.suffix, n.param1, uint8_t((p + rule.turn) % 4)));
  meta.set_int("state", state);
  return true;
}

// ---- placing ----

std::optional<engine::Pos> Doors::door_cell(const engine::PointedThing& pointed) {
  engine::Map& map = server().map();
  const engine::ContentRegistry& content = server().content();
  engine::Pos pos = pointed.under;
  const engine::NodeDef* under_def = content.find_node(map.get_node(pos).name);
  // An unregistered node has no definition and counts as solid: the search moves on to the cell in
  // front, and gives up if that one is unknown too.
  if (!under_def || !under_def->buildable_to) {
    pos = pointed.above;
    const engine::NodeDef* def = content.find_node(map.get_node(pos).name);
    if (!def || !def->buildable_to) return std::nullopt;
  }
  // The upper segment needs a loaded cell that can be built into.
  const std::optional<engine::Node> top_node = map.get_node_or_nil(pos + engine::Pos{0, 1, 0});
  // Both an absent node and "ignore" mean the cell above is not loaded; placing there could
  // overwrite something that cannot be seen yet.
  if (!top_node || top_node->name == "ignore") return std::nullopt;
  const engine::NodeDef* top_def = content.find_node(top_node->name);
  if (!top_def || !top_def->buildable_to) return std::nullopt;
  return pos;
}

// `dir` must lie in 0..3, since it indexes LEFT_OF and is stored as param2. Both cells are
// overwritten unconditionally, so door_cell has to have approved them.
int Doors::set_door_nodes(const std::string& item_name, engine::Pos pos, int dir) {
  engine::Map& map = server().map();
  const engine::Pos top = pos + engine::Pos{0, 1, 0};
  // Beside a door on the placer's left the new one hinges on the other side: a double door.
  const engine::NodeDef* left_def =
      server().content().find_node(map.get_node(pos + LEFT_OF[dir]).name);
  // Every variant gets door = 1 at registration, so an open neighbour counts as well as a closed
  // one. Its own facing is not compared.
  if (left_def && engine::group_rating(left_def->groups, "door") == 1) {
    map.set_node(pos, engine::Node(item_name + "_b", 0, uint8_t(dir)));
    // Three quarter turns move the segment's corner box to the other end of the door, where the
    // right-hand hinge is. With dir 0 it gets param2 3 and the box moves from the -x, -z corner to
    // +x, -z.
    map.set_node(top, engine::Node(HIDDEN, 0, uint8_t((dir + 3) % 4)));
    return 2;
  }
  map.set_node(pos, engine::Node(item_name + "_a", 0, uint8_t(dir)));
  map.set_node(top, engine::Node(HIDDEN, 0, uint8_t(dir)));
  return 0;
}

// Everything that can refuse runs before the first write, so each early return after the
// pointed-node test leaves the world and the item count untouched by this method.
std::optional<engine::ItemStack> Doors::place_door(const std::string& item_name, bool locked,
                                                   const engine::ItemStack& item,
                                                   engine::ObjectRef placer,
                                                   const engine::PointedThing& pointed) {
  engine::ItemStack itemstack = item;
  if (!pointed.is_node()) return itemstack;
  engine::Server& s = server();
  engine::Map& map = s.map();
  // The pointed node gets the first say: when it handles the click, its result is returned and no
  // door is placed.
  if (auto handled = engine::rightclick_pointed_node(s, placer, itemstack, pointed)) return handled;

  const std::optional<engine::Pos> cell = door_cell(pointed);
  if (!cell) return itemstack;
  const engine::Pos pos = *cell;
  const std::string pn = placer.valid() ? placer.get_player_name() : "";
  // The door fills two cells, which may fall under different protection, so both must be free to
  // this player. Without a valid placer the test runs with an empty name.
  if (s.is_protected(pos, pn) || s.is_protected(pos + engine::Pos{0, 1, 0}, pn)) return itemstack;

  const int dir = placer.valid() ? engine::dir_to_facedir(placer.get_look_dir()) : 0;
  // Read before the cell is overwritten, because the place hooks further down receive the replaced
  // node.
  const engine::Node old_node = map.get_node(pos);
  const int state = set_door_nodes(item_name, pos, dir);

  engine::NodeMetaRef meta = map.get_meta(pos);
  // Stored even when it is 0, so that later toggles read an explicit state instead of guessing
  // from the suffix.
  meta.set_int("state", state);
  const engine::NodeDef* door_def = s.content().find_node(map.get_node(pos).name);
  if (locked) {
    meta.set_string("owner", pn);
    meta.set_string("infotext", (door_def ? door_def->description : item_name) + "\n" +
                                    get_translator("Owned by @1", pn));
    // Marked at placement, before a secret exists. bind_key marks it again when it writes one,
    // which also covers doors that did not come through here.
    meta.mark_as_private("key_lock_secret");
  }

  // The item is taken only now that the door stands, and before the hooks run, so they see the
  // reduced stack.
  if (!s.is_creative_enabled(pn)) itemstack.take_item(1);

  if (door_def && door_def->sounds.place && !door_def->sounds.place->name.empty()) {
    engine::SoundParams params;
    params.pos = engine::Vec3(pos);
    s.feedback().sound_play(*door_def->sounds.place, params, true);
  }

  // The place hooks see this placement like any other (the panes reshape around it).
  const engine::Node new_node = map.get_node(pos);
  const engine::PointedThing pointed_copy = pointed;
  s.run_hooks(s.hooks().placenode, "a place hook", pos, new_node, placer, old_node, itemstack,
              pointed_copy);
  return itemstack;
}

// ---- conversion of the older layout ----

void Doors::convert_old_door(const std::string& item_name, engine::Pos pos,
                             const engine::Node& node) {
  engine::Map& map = server().map();
  engine::NodeMetaRef meta = map.get_meta(pos);
  const bool right = meta.get_int("right") == 1;
  // Together with "right" this gives four cases: "_b_1" becomes state 0, or 3 with "right" set;
  // "_b_2" becomes state 1, or 2 with "right" set.
  const bool second = ends_with(node.name, "_b_2");
  // The older lower halves: "_b_1" closed, "_b_2" open, "right" the hinge side.
  const char* variant = second ? "_b" : "_a";
  const int state = second ? (right ? 2 : 1) : (right ? 3 : 0);
  const int p = node.param2;
  // Name and state may disagree after this: state 1 sits on "_b" and state 3 on "_a". It still
  // looks right, because "_b" shares its mesh with "_c" and "_a" with "_d", and the next toggle
  // writes the regular suffix. State 1 at param2 1, for example, closes to "_a" at (1 + 3) % 4 =
  // 0.
  map.swap_node(pos, engine::Node(item_name + variant, node.param1, node.param2));
  meta.set_int("state", state);
  // The segment must mark the hinge corner, not the current facing. An open left-hinged door at
  // param2 1 gives (1 + 3) % 4 = 0, the same value a door placed with dir 0 gets.
  const int hidden_param2 = second ? (p + 3) % 4 : p;
  map.set_node(pos + engine::Pos{0, 1, 0}, engine::Node(HIDDEN, 0, uint8_t(hidden_param2)));
}

// ---- registration ----

void Doors::register_hidden_segment() {
  engine::NodeDef d;
  d.description = get_translator("Hidden Door Segment");
  d.inventory_image = "doors_hidden_segment.png^default_invisible_node_overlay.png";
  d.wield_image = d.inventory_image;
  d.drawtype = "airlike";
  d.paramtype = "light";
  d.paramtype2 = "facedir";
  d.sunlight_propagates = true;
  // Walkable, so that falling nodes come to rest on it.
  d.walkable = true;
  // Players cannot point at or dig this cell; they reach the door through the lower node, whose
  // boxes extend up to 1.5 and so cover it.
  d.pointable = false;
  d.diggable = false;
  d.buildable_to = false;
  d.floodable = false;
  d.drop = engine::NodeDrop::nothing();
  d.groups = {{"not_in_creative_inventory", 1}};
  d.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };
  // A small box in one corner at the top of the cell: the door's hinge.
  d.collision_box = engine::NodeBox::of_fixed(
      {engine::Aabb(-15.0 / 32, 13.0 / 32, -15.0 / 32, -13.0 / 32, 0.5, -13.0 / 32)});
  server().content().register_node(HIDDEN, std::move(d));
}

void Doors::register_old_door_conversion(const std::string& name) {
  // Doors stored in the older layout are converted once, when their block loads.
  std::string lbm_name = name;
  // The door name becomes part of another name, so its own colon has to go: "doors:door_wood"
  // gives ":doors:replace_doors_door_wood".
  for (char& c : lbm_name)
    if (c == ':') c = '_';
  engine::LbmDef lbm;
  lbm.name = ":doors:replace_" + lbm_name;
  lbm.label = "convert older doors of " + name;
  lbm.nodenames = {name + "_b_1", name + "_b_2"};
  lbm.run_at_every_load = false;
  lbm.action = [this, name](engine::Pos pos, const engine::Node& node, double) {
    convert_old_door(name, pos, node);
  };
  server().content().register_lbm(std::move(lbm));
}

// Takes the item's share out of `def` before the variants are built from it. The groups are copied
// here, before register_ adds "not_in_creative_inventory", so the item does not inherit that flag
// from there.
void Doors::register_door_item(const std::string& name, DoorDef& def) {
  engine::ContentRegistry& content = server().content();
  const bool locked = def.protected_;
  engine::ItemDef item;
  item.description = def.description;
  item.inventory_image = def.inventory_image;
  item.groups = def.groups;
  // The handler keeps its own copies of the name and the lock flag because `def` is gone by the
  // time a door is placed. It also holds `this`, so the package must outlive the registered
  // definitions.
  item.on_place = [this, name, locked](engine::ItemStack itemstack, engine::ObjectRef placer,
                                       const engine::PointedThing& pointed) {
    return place_door(name, locked, itemstack, placer, pointed);
  };
  content.register_craftitem(":" + name, std::move(item));
  // Cleared so that the item's image is not copied into the four variant nodes.
  def.inventory_image.clear();

  if (!def.recipe.empty()) {
    engine::CraftRecipe recipe;
    recipe.type = engine::CraftRecipe::Type::Shaped;
    recipe.output = name;
    recipe.recipe = std::move(def.recipe);
    content.crafts().register_craft(std::move(recipe));
    def.recipe.clear();
  }
}

void Doors::set_door_behaviour(const std::string& name, DoorDef& def) {
  // A handler supplied by the caller replaces the default entirely, so it has to call the toggle
  // itself if the door is to open on a click.
  if (!def.on_rightclick) {
    def.on_rightclick = [this](engine::Pos pos, const engine::Node& node,
                               engine::ObjectRef clicker, engine::ItemStack itemstack,
                               const engine::PointedThing&) {
      door_toggle(pos, node, clicker);
      return itemstack;
    };
  }
  // The segment is removed before the falling check because it is walkable: while it is there,
  // whatever lies on top still has support.
  def.after_dig_node = [this](engine::Pos pos, const engine::Node&,
                              const engine::NodeMetaSnapshot&, engine::ObjectRef) {
    remove_hidden_above(pos);
    // Sand or gravel resting on the door falls now.
    server().objects().check_for_falling(pos + engine::Pos{0, 1, 0});
  };
  // The state table relies on the door's facing: the screwdriver never turns a door.
  def.on_rotate.kind = engine::RotateRule::Kind::Custom;
  def.on_rotate.fn = [](engine::Pos, const engine::Node&, engine::ObjectRef, int, int) {
    return engine::RotateRule::Outcome::Refuse;
  };

  if (def.protected_) {
    def.can_dig = [this](engine::Pos pos, engine::ObjectRef digger) {
      return can_dig_door(pos, digger);
    };
    // For a locked door the blast removes nothing and yields no drops, so the door stays standing.
    def.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };
    def.on_key_use = [this](engine::Pos pos, engine::ObjectRef player) {
      // Using a key takes the ordinary toggle with the player passed along, so the access test
      // still decides.
      if (std::optional<DoorObject> door = get(pos)) door->toggle(player);
    };
    def.on_skeleton_key_use = [this](engine::Pos pos, engine::ObjectRef player,
                                     const std::string& newsecret) {
      return bind_key(pos, player, newsecret,
                      get_translator("You do not own this locked door."),
                      get_translator("a locked door"));
    };
    def.node_dig_prediction = "";
  } else {
    // A blast takes both halves and yields exactly one door item, not the variant node that was
    // hit.
    def.on_blast = [this, name](engine::Pos pos, double) {
      server().map().remove_node(pos);
      remove_hidden_above(pos);
      return std::vector<engine::ItemStack>{engine::ItemStack(name)};
    };
  }
  // Set for locked and plain doors alike, so that a door destroyed in some other way does not
  // leave an invisible, undiggable node behind.
  def.on_destruct = [this](engine::Pos pos) { remove_hidden_above(pos); };
}

void Doors::register_(std::string name, DoorDef def) {
  if (name.find(':') == std::string::npos) name = "doors:" + name;
  if (def.groups.empty())
    throw engine::RegistrationError("door " + name + " has no groups");

  // The order matters from here on: the item takes its image, recipe and unflagged groups first,
  // then `def` is completed as the shared template, and the variants are copied from it last.
  register_old_door_conversion(name);
  register_door_item(name, def);

  if (def.sounds == engine::NodeSounds{}) def.sounds = default_::Default::node_sound_wood_defaults();
  DoorField field;
  field.name = name;
  // Close comes before open, matching the even and odd states that door_toggle tests.
  field.sounds = {def.sound_close.empty() ? "doors_door_close" : def.sound_close,
                  def.sound_open.empty() ? "doors_door_open" : def.sound_open};
  // Only an absent gain gets the default; an explicit 0 is kept.
  field.gains = {def.gain_close.value_or(0.3), def.gain_open.value_or(0.3)};
  def.ext.set(field);

  def.groups["not_in_creative_inventory"] = 1;
  def.groups["door"] = 1;
  def.drop = engine::NodeDrop::of_text(name);
  set_door_behaviour(name, def);

  def.drawtype = "mesh";
  def.paramtype = "light";
  def.paramtype2 = "facedir";
  def.sunlight_propagates = true;
  def.walkable = true;
  def.buildable_to = false;
  def.is_ground_content = false;
  if (def.use_texture_alpha.empty()) def.use_texture_alpha = "clip";
  // The lower node's box is two cells high, from -0.5 to 1.5, and 1/8 thick. It turns with param2,
  // so a door at dir 0 blocks the -z side when closed and, when open, the side of its hinge.
  const engine::NodeBox box = engine::NodeBox::of_fixed(
      {engine::Aabb(-0.5, -0.5, -0.5, 0.5, 1.5, -6.0 / 16)});
  def.selection_box = box;
  def.collision_box = box;

  struct Variant {
    const char* suffix;
    const char* mesh;
  };
  // These suffixes must match those in TRANSFORM. A door changes mesh when it opens ("_a" to "_c",
  // "_b" to "_d"), which together with the quarter turn keeps the hinge in place.
  constexpr Variant VARIANTS[] = {
      {"_a", "door_a.b3d"}, {"_b", "door_b.b3d"}, {"_c", "door_b.b3d"}, {"_d", "door_a.b3d"}};
  for (const Variant& v : VARIANTS) {
    engine::NodeDef node = def;  // each variant from its own copy
    node.mesh = v.mesh;
    server().content().register_node(":" + name + v.suffix, std::move(node));
    registered_doors.insert(name + v.suffix);
  }
}

void Doors::register_door(const std::string& name, DoorDef def) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos)
    throw engine::RegistrationError("door " + name + " needs a package prefix and a colon");
  // Resolved before the tiles, because the fallback texture depends on the lock flag. A value of
  // false does not unlock a door that already has `protected_` set.
  if (def.only_placer_can_open) {
    if (*def.only_placer_can_open) def.protected_ = true;
    def.only_placer_can_open.reset();
  }
  if (def.tiles.empty()) {
    engine::TileDef fallback(def.protected_ ? "doors_door_steel.png" : "doors_door_wood.png");
    fallback.backface_culling = true;
    def.tiles = {fallback};
    server().log().warning(name.substr(0, colon) + " registered door \"" + name +
                           "\" using deprecated API method \"doors.register_door()\" but did "
                           "not provide the \"tiles\" parameter. A fallback tiledef will be "
                           "used instead.");
  }
  register_(name, std::move(def));
}

// ---- the package's doors ----

void Doors::register_package_doors() {
  const engine::Translator& S = get_translator;
  using default_::Default;
  struct Kind {
    const char* name;
    const char* description;
    const char* image;
    const char* texture;
    bool culled;
    bool locked;
    engine::Groups groups;
    engine::NodeSounds sounds;
    const char* sound_open;
    const char* sound_close;
    double gain_open, gain_close;
    const char* material;
  };
  // Empty sound names make the wooden door use the default door sounds, while its gains still
  // apply. Of the four, only the steel door is locked.
  const Kind kinds[] = {
      {"door_wood", "Wooden Door", "doors_item_wood.png", "doors_door_wood.png", true, false,
       {{"node", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}},
       Default::node_sound_wood_defaults(), "", "", 0.06, 0.13, "group:wood"},
      {"door_steel", "Steel Door", "doors_item_steel.png", "doors_door_steel.png", true, true,
       {{"node", 1}, {"cracky", 1}, {"level", 2}}, Default::node_sound_metal_defaults(),
       "doors_steel_door_open", "doors_steel_door_close", 0.2, 0.2, "default:steel_ingot"},
      {"door_glass", "Glass Door", "doors_item_glass.png", "doors_door_glass.png", false, false,
       {{"node", 1}, {"cracky", 3}, {"oddly_breakable_by_hand", 3}},
       Default::node_sound_glass_defaults(), "doors_glass_door_open", "doors_glass_door_close",
       0.3, 0.25, "default:glass"},
      {"door_obsidian_glass", "Obsidian Glass Door", "doors_item_obsidian_glass.png",
       "doors_door_obsidian_glass.png", false, false, {{"node", 1}, {"cracky", 3}},
       Default::node_sound_glass_defaults(), "doors_glass_door_open", "doors_glass_door_close",
       0.3, 0.25, "default:obsidian_glass"},
  };
  for (const Kind& k : kinds) {
    DoorDef d;
    d.description = S(k.description);
    d.inventory_image = k.image;
    engine::TileDef tile(k.texture);
    if (k.culled) tile.backface_culling = true;
    d.tiles = {tile};
    d.protected_ = k.locked;
    d.groups = k.groups;
    d.sounds = k.sounds;
    d.sound_open = k.sound_open;
    d.sound_close = k.sound_close;
    d.gain_open = k.gain_open;
    d.gain_close = k.gain_close;
    // Three rows of two, so six pieces of the material make one door.
    d.recipe = {{k.material, k.material}, {k.material, k.material}, {k.material, k.material}};
    register_(std::string("doors:") + k.name, std::move(d));
  }

  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"doors:door_wood"};
  fuel.burntime = 14;
  server().content().crafts().register_craft(std::move(fuel));
}

}  // namespace doors
