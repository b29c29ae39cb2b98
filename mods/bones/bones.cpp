// The bones node with its access rules, emptying and sharing timer, and the death hook that
// keeps, drops or stores a dead player's items.

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/bones/bones.h"
#include "mods/default/default.h"

namespace bones {

namespace {

// A death enters through the death hook, which leaves the items with the player, throws them out
// or moves them into a node. From then on the node's metadata carries the state: "owner" decides
// who has access, "time" counts towards sharing, a filled "infotext" marks bones made by a death,
// and the list "main" holds the items. The timer clears the owner once the time is up, which opens
// the bones to everyone. Emptying them by punch or through the form ends the same way, with a
// bones item for the player and the node removed.
const std::string BONES = "bones:bones";

// A node without metadata counts as empty, which lets bones placed from the item be dug.
bool main_is_empty(const engine::Map& map, engine::Pos pos) {
  const engine::NodeMeta* meta = map.find_meta(pos);
  return !meta || meta->inventory().is_empty("main");
}

}  // namespace

// An empty owner grants access to anyone: sharing relies on this, as the timer just clears the
// field. Otherwise the name must match or hold the bypass privilege.
bool Bones::may_get(engine::Pos pos, const std::string& player_name) const {
  const engine::NodeMeta* meta = server().map().find_meta(pos);
  const std::string owner = meta ? meta->get_string("owner") : std::string();
  return owner.empty() || owner == player_name ||
         server().privileges().has_priv(player_name, "protection_bypass");
}

// The order of the checks matters. Air is accepted before protection is looked at, so bones may
// stand in protected air, while liquids and plants there are refused. Unloaded or unknown nodes
// are refused outright.
bool Bones::may_replace(engine::Pos pos, engine::ObjectRef player) const {
  engine::Map& map = server().map();
  const std::optional<engine::Node> node = map.get_node_or_nil(pos);
  if (!node || node->name == "ignore") return false;
  const engine::NodeDef* def = server().content().find_node(node->name);
  if (!def) return false;
  if (node->name == "air") return true;
  if (server().is_protected(pos, player.get_player_name())) return false;
  if (def->liquidtype != "none") return true;
  // A node that may be dug still has to be `buildable_to`, so a solid block isn't overwritten by
  // bones.
  if (def->can_dig && !def->can_dig(pos, player)) return false;
  return def->buildable_to;
}

void Bones::drop_stack(engine::Vec3 pos, const engine::ItemStack& stack) {
  if (stack.empty()) return;
  engine::ObjectRef obj = server().core().add_item(pos, stack);
  if (!obj.valid()) return;
  engine::Random& random = server().random();
  const double a = double(random.next(-10, 10));
  const double b = double(random.next(-10, 10));
  // Throws the item upwards at 5 with a sideways speed of at most 10 / 9, about 1.1, on each axis,
  // so that several stacks scatter.
  obj.set_velocity({a / 9, 5, b / 9});
}

void Bones::give_bones_item(engine::ObjectRef player, engine::Pos pos) {
  const engine::ItemStack item(BONES);
  engine::Inventory* inv = player.get_inventory();
  if (inv && inv->room_for_item("main", item, server().content()))
    inv->add_item("main", item, server().content());
  else
    server().core().add_item(engine::Vec3(pos), item);
}

// Returning true keeps the timer going and false ends it. Starting from 0 with 10 s between runs,
// the default 1200 s is reached on the 120th run.
bool Bones::on_timer(engine::Pos pos, double elapsed) {
  engine::NodeMetaRef meta = server().map().get_meta(pos);
  const double time = double(meta.get_int("time")) + elapsed;
  if (time >= share_time_) {
    // The label needs the owner's name, so it is written before the owner is cleared.
    meta.set_string("infotext", S("@1's old bones", meta.get_string("owner")));
    meta.set_string("owner", "");
    return false;
  }
  meta.set_int("time", int64_t(time));
  return true;
}

void Bones::on_punch(engine::Pos pos, engine::ObjectRef puncher) {
  if (!puncher.valid() || !puncher.is_player()) return;
  if (!may_get(pos, puncher.get_player_name())) return;
  engine::Map& map = server().map();
  engine::NodeMetaRef meta = map.get_meta(pos);
  if (meta.get_string("infotext").empty()) return;  // placed from the item: nothing inside

  engine::Inventory* player_inv = puncher.get_inventory();
  if (!player_inv) return;
  engine::ContentRegistry& content = server().content();
  engine::Inventory& inv = meta.inventory();
  const int size = inv.get_size("main");
  for (int i = 0; i < size; ++i) {
    const engine::ItemStack stack = inv.get_stack("main", i);
    // Stops at the first stack that doesn't fit. That stack and those after it stay in the bones
    // for a later punch.
    if (!player_inv->room_for_item("main", stack, content)) break;
    player_inv->add_item("main", stack, content);
    inv.set_stack("main", i, engine::ItemStack());
  }
  // Bones with something left in them keep their node, and no bones item is handed out yet.
  if (!inv.is_empty("main")) return;
  give_bones_item(puncher, pos);
  // Comes last, because the inventory used above belongs to this node's metadata.
  map.remove_node(pos);
}

void Bones::register_node() {
  engine::NodeDef def;
  def.description = S("Bones");
  def.tiles = {"bones_top.png^[transform2", "bones_bottom.png", "bones_side.png",
               "bones_side.png", "bones_rear.png", "bones_front.png"};
  def.paramtype2 = "facedir";
  def.groups = {{"dig_immediate", 2}};
  def.sounds = default_::Default::node_sound_gravel_defaults();
  // Explosions leave the bones and everything in them alone.
  def.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };

  // Access alone is not enough: bones that still hold items can't be dug, so digging doesn't
  // destroy them.
  def.can_dig = [this](engine::Pos pos, engine::ObjectRef player) {
    const std::string name = player.valid() ? player.get_player_name() : std::string();
    return may_get(pos, name) && main_is_empty(server().map(), pos);
  };
  def.allow_metadata_inventory_move = [this](engine::Pos pos, const std::string&, int,
                                             const std::string&, int, int count,
                                             engine::ObjectRef player) {
    return may_get(pos, player.get_player_name()) ? count : 0;
  };
  // Returns 0 for everyone, the owner included, so players can't use bones as storage.
  def.allow_metadata_inventory_put = [](engine::Pos, const std::string&, int,
                                        const engine::ItemStack&, engine::ObjectRef) { return 0; };
  def.allow_metadata_inventory_take = [this](engine::Pos pos, const std::string&, int,
                                             const engine::ItemStack& stack,
                                             engine::ObjectRef player) {
    return may_get(pos, player.get_player_name()) ? stack.count() : 0;
  };
  // Runs after each take through the form and acts when that take was the last one.
  def.on_metadata_inventory_take = [this](engine::Pos pos, const std::string&, int,
                                          const engine::ItemStack&, engine::ObjectRef player) {
    if (!main_is_empty(server().map(), pos)) return;
    give_bones_item(player, pos);
    server().map().remove_node(pos);
  };
  def.on_punch = [this](engine::Pos pos, const engine::Node&, engine::ObjectRef puncher,
                        const engine::PointedThing&) { on_punch(pos, puncher); };
  def.on_timer = [this](engine::Pos pos, double elapsed) { return on_timer(pos, elapsed); };
  server().content().register_node(BONES, std::move(def));
}

void Bones::on_death(engine::ObjectRef player) {
  engine::Settings& settings = server().settings();
  std::string mode = settings.get_string("bones_mode", "bones");
  // An unknown mode falls back to bones, so a typing error in the setting doesn't lose items.
  if (mode != "bones" && mode != "drop" && mode != "keep") mode = "bones";
  const bool position_message = settings.get_bool("bones_position_message", false);

  const std::string name = player.get_player_name();
  // Rounds before the conversion, which by itself would cut towards zero: -0.6 belongs to node -1,
  // not 0.
  const engine::Vec3 rounded = engine::round_vec(player.get_pos());
  const engine::Pos pos(int32_t(rounded.x), int32_t(rounded.y), int32_t(rounded.z));
  const std::string pos_string = engine::pos_to_string(pos);
  engine::Feedback& feedback = server().feedback();
  // The log and the message always name the place of death, wherever the bones go.
  auto tell = [&](const std::string& log_end, const std::string& message) {
    server().log().action(name + " dies at " + pos_string + ". " + log_end);
    if (position_message) feedback.chat_send_player(name, message);
  };

  engine::Inventory* inv = player.get_inventory();
  bool all_empty = true;
  if (inv)
    for (const std::string& list : player_inventory_lists) all_empty = all_empty && inv->is_empty(list);
  // Without an inventory `all_empty` stays true and the function returns here, so the code below
  // can use `inv` without checking it.
  if (mode == "keep" || server().is_creative_enabled(name) || all_empty) {
    tell("No bones placed", S("@1 died at @2.", name, pos_string));
    return;
  }

  engine::Map& map = server().map();
  engine::Pos bones_pos = pos;
  if (mode == "bones" && !may_replace(pos, player)) {
    // Tries a neighbouring air node when the place of death can't be used. Here protection counts
    // even for air, unlike at the place itself; if this fails too, the items are dropped.
    std::optional<engine::Pos> air = map.find_node_near(pos, 1, {"air"});
    if (air && !server().is_protected(*air, name))
      bones_pos = *air;
    else
      mode = "drop";
  }

  if (mode == "drop") {
    for (const std::string& list : player_inventory_lists) {
      const int size = inv->get_size(list);
      for (int i = 0; i < size; ++i) drop_stack(engine::Vec3(pos), inv->get_stack(list, i));
      // Emptied after its stacks are thrown out, so the player doesn't keep a second copy.
      inv->set_list(list, {});
    }
    drop_stack(engine::Vec3(pos), engine::ItemStack(BONES));
    tell("Inventory dropped", S("@1 died at @2, and dropped their inventory.", name, pos_string));
    return;
  }

  const int facing = engine::dir_to_facedir(player.get_look_dir());
  // Must come before the metadata is filled, since setting a node discards the metadata at that
  // position. The facing goes in as the node's `facedir` value.
  map.set_node(bones_pos, engine::Node(BONES, 0, uint8_t(facing)));
  tell("Bones placed", S("@1 died at @2, and bones were placed.", name, pos_string));

  engine::NodeMetaRef meta = map.get_meta(bones_pos);
  engine::Inventory& bones_inv = meta.inventory();
  // The list needs its 32 slots before anything is added, as a list without slots has no room.
  // Player lists are moved in order, so earlier ones get the space first and whatever no longer
  // fits is dropped beside the bones.
  bones_inv.set_size("main", 8 * 4);
  bones_inv.set_width("main", 8);
  engine::ContentRegistry& content = server().content();
  for (const std::string& list : player_inventory_lists) {
    const int size = inv->get_size(list);
    for (int i = 0; i < size; ++i) {
      const engine::ItemStack stack = inv->get_stack(list, i);
      if (stack.empty()) continue;
      if (bones_inv.room_for_item("main", stack, content))
        bones_inv.add_item("main", stack, content);
      else
        drop_stack(engine::Vec3(bones_pos), stack);
    }
    inv->set_list(list, {});
  }

  meta.set_string("formspec", formspec_);
  meta.set_string("owner", name);
  // A share time of 0 turns sharing off: no timer starts, and the bones keep their owner.
  if (share_time_ != 0) {
    meta.set_string("infotext", S("@1's fresh bones", name));
    const bool protected_ground = server().is_protected(bones_pos, name);
    // A head start makes sharing come sooner on ground protected against the dead player. With the
    // defaults the count begins at 1200 - 300 = 900, leaving 300 s; elsewhere, or with an early
    // time of 0, it begins at 0.
    meta.set_int("time", share_time_early_ == 0 || !protected_ground
                             ? 0
                             : int64_t(share_time_ - share_time_early_));
    map.get_node_timer(bones_pos).start(10);
  } else {
    meta.set_string("infotext", S("@1's bones", name));
  }
}

}  // namespace bones
