// Chests and locked chests: a closed and an open sibling swapped in place, a 24-slot "main"
// list, the lid that opens for its viewers, and the key lock of the locked kind.

#include <algorithm>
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

// Keeps a chest's lid in step with the players looking inside, and registers each kind of chest as
// a pair of nodes. A right-click runs open, which swaps in the "_open" sibling, schedules the form
// and records the viewer in open_chests. A "quit" from that form, or the player leaving, runs
// chest_lid_close, which drops the record and swaps the node back once no other record names that
// position. The callbacks built in register_chest hold the ChestTable pointer, so the table must
// outlive them. load_chests installs the two hooks, then registers both chests and their recipes.
constexpr int MAIN_SIZE = 24;  // 8 by 3
constexpr const char* OLD_LIST = "default:chest";

engine::SoundParams chest_sound_at(engine::Pos pos) {
  engine::SoundParams p;
  p.pos = engine::Vec3(pos);
  p.gain = 0.3;
  p.max_hear_distance = 10;
  return p;
}

// Moves an older chest's list into "main", keeping every stack: stacks beyond the slots the
// form shows go into free slots it shows where there are any, and "main" grows to hold the
// rest.
void upgrade_chest_inventory(engine::Inventory& inv) {
  // The old list must exist, since the pointer isn't tested here; the load action checks for it
  // before calling. The stacks are worked on in a separate vector and written back at the end.
  std::vector<engine::ItemStack> items = inv.get_list(OLD_LIST)->items();
  // Padding to 24 makes the begin() + MAIN_SIZE range below valid even for a shorter old list, and
  // puts stacks taken from "main" after the slots the form shows.
  if (items.size() < size_t(MAIN_SIZE)) items.resize(size_t(MAIN_SIZE));
  if (const engine::InventoryList* main = inv.get_list("main"))
    for (const engine::ItemStack& stack : main->items())
      if (!stack.empty()) items.push_back(stack);
  // With an old list of 32 slots, 22 of the first 24 filled and stacks in slots 29 to 32, the
  // first two of those four fill the gaps. The other two stay in slots 31 and 32, so "main" ends
  // up 32 long.
  for (size_t i = MAIN_SIZE; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    auto free = std::find_if(items.begin(), items.begin() + MAIN_SIZE,
                             [](const engine::ItemStack& s) { return s.empty(); });
    // No free slot among the first 24 now means none for later stacks either, so the rest stay
    // where they are.
    if (free == items.begin() + MAIN_SIZE) break;
    *free = std::move(items[i]);
    // A moved-from stack has no promised content. Clearing it makes the slot count as empty when
    // the tail is trimmed below.
    items[i].clear();
  }
  while (items.size() > size_t(MAIN_SIZE) && items.back().empty()) items.pop_back();
  // The size is set before the contents, so "main" already has a slot for each stack that set_list
  // brings.
  inv.set_size("main", int(items.size()));
  inv.set_list("main", std::move(items));
  inv.set_size(OLD_LIST, 0);
}

}  // namespace

// ---- the chest table ----

std::string Default::ChestTable::get_chest_formspec(engine::Pos pos) const {
  const std::string spos = engine::pos_text(pos);
  // A chest upgraded from an older, larger list keeps every stack in a longer "main": the
  // form then shows as many rows as it holds, so each stack can still be taken out.
  int rows = 3;
  // find_meta may give null for a position without metadata; the form then keeps its three rows.
  if (const engine::NodeMeta* meta = base_.server().map().find_meta(pos))
    if (const engine::InventoryList* main = meta->inventory().get_list("main"))
      rows = std::max(rows, (main->size() + 7) / 8);
  // Each row beyond three moves the player's slots down by 1.25 and makes the form as much taller.
  // A "main" of 32 slots gives (32 + 7) / 8 = 4 rows, a shift of 1.25 and a height of 10.25.
  const double shift = (rows - 3) * 1.25;
  auto num = [](double v) { return engine::format_number(v); };
  // The player's list is drawn in two parts: the first eight slots as one row, then three rows
  // starting at index 8. The listring entries let a shift-click send stacks between chest and
  // player.
  return "size[8," + num(9 + shift) +
         "]"
         "list[nodemeta:" +
         spos + ";main;0,0.3;8," + std::to_string(rows) +
         ";]"
         "list[current_player;main;0," +
         num(4.85 + shift) +
         ";8,1;]"
         "list[current_player;main;0," +
         num(6.08 + shift) +
         ";8,3;8]"
         "listring[nodemeta:" +
         spos +
         ";main]"
         "listring[current_player;main]" +
         Default::get_hotbar_bg(0, 4.85 + shift);
}

// Decides from the drawtype of the node directly above whether the lid has room to rise. Air,
// signs and torches leave room, as does a wall-mounted nodebox; an unregistered node counts as an
// obstacle.
bool Default::ChestTable::chest_lid_obstructed(engine::Pos pos) const {
  engine::Server& s = base_.server();
  const engine::Node above = s.map().get_node(pos + engine::Pos{0, 1, 0});
  const engine::NodeDef* def = s.content().find_node(above.name);
  if (!def) return true;
  const std::string& drawtype = def->drawtype;
  if (drawtype == "airlike" || drawtype == "signlike" || drawtype == "torchlike") return false;
  if (drawtype == "nodebox" && def->paramtype2 == "wallmounted") return false;
  return true;
}

// Shows the form 0.2 seconds after the lid moves, while the viewer is recorded at once, so a close
// arriving in between finds the record. plain_name must be the closed sibling's name without
// "_open", because both siblings' names are built from it.
void Default::ChestTable::open(engine::Pos pos, const engine::Node& node,
                               engine::ObjectRef clicker, const std::string& sound_open,
                               const std::string& sound_close, const std::string& plain_name) {
  engine::Server& s = base_.server();
  const std::string name = clicker.get_player_name();
  s.feedback().sound_play({sound_open}, chest_sound_at(pos), true);
  if (!chest_lid_obstructed(pos))
    s.map().swap_node(pos, engine::Node(plain_name + "_open", node.param1, node.param2));
  // Name and position are captured by value because the call's own arguments are gone when the
  // timer fires.
  s.after(0.2, [this, name, pos] {
    base_.server().show_formspec(name, "default:chest", get_chest_formspec(pos));
  });
  // Recorded even when the lid stayed shut, so that closing always plays its part.
  open_chests[name] = OpenChest{pos, sound_close, plain_name};
}

// Does nothing for a player without a record. Otherwise the sound plays at once and the lid
// follows 0.2 seconds later, but only if this was the last viewer.
void Default::ChestTable::chest_lid_close(const std::string& player_name) {
  auto it = open_chests.find(player_name);
  if (it == open_chests.end()) return;
  // The record is taken out before the erase, which destroys the map entry, and the erase comes
  // before the search for viewers, or the leaving player would count as one and the lid would stay
  // up.
  const OpenChest record = std::move(it->second);
  open_chests.erase(it);
  // Compares positions across all records and reads open_chests afresh on each call, so the copy
  // held by the timer sees viewers who came during the delay.
  auto still_open = [this](engine::Pos pos) {
    return std::any_of(open_chests.begin(), open_chests.end(),
                       [&](const auto& entry) { return entry.second.pos == pos; });
  };
  if (still_open(record.pos)) return;  // another viewer keeps the lid up

  engine::Server& s = base_.server();
  const uint8_t param2 = s.map().get_node(record.pos).param2;
  s.after(0.2, [this, record, param2, still_open] {
    engine::Map& map = base_.server().map();
    // The node is read again because the map may have changed during the delay. A chest whose lid
    // never rose still has its closed name, and swapping it for itself does no harm.
    const engine::Node now = map.get_node(record.pos);
    // Only this chest's own siblings are swapped back: the chest may have been dug and
    // something else put there meanwhile, or somebody opened it again.
    if (now.name != record.swap && now.name != record.swap + "_open") return;
    if (still_open(record.pos)) return;
    map.swap_node(record.pos, engine::Node(record.swap, now.param1, param2));
  });
  s.feedback().sound_play({record.sound}, chest_sound_at(record.pos), true);
}

// Builds one shared definition, adds the callbacks of the locked or plain kind, then derives both
// siblings from it. A leading ':' lets a mod register a name outside its own prefix; it is kept
// for registration but stripped from the name used for swaps, drops and messages.
void Default::ChestTable::register_chest(const std::string& prefixed_name, const ChestDef& def) {
  engine::Server& s = base_.server();
  const std::string name =
      !prefixed_name.empty() && prefixed_name[0] == ':' ? prefixed_name.substr(1) : prefixed_name;
  // The tiles are indexed directly further down, so a short list is refused before anything is
  // registered.
  if (def.tiles.size() < 6)
    throw engine::RegistrationError("chest " + name + " needs six tiles (top, bottom, side, side, "
                                    "front, inside)");

  engine::NodeDef d = def;  // the node part of the caller's record, copied
  d.drawtype = "mesh";
  d.paramtype = "light";
  d.paramtype2 = "facedir";
  d.legacy_facedir_simple = true;
  d.is_ground_content = false;

  const std::string sound_open = def.sound_open, sound_close = def.sound_close;
  // The settings are copied into the handler because def belongs to the caller. Both siblings
  // share this handler, and name is the closed one, so clicking a chest that is already open adds
  // another viewer without producing "_open_open".
  d.on_rightclick = [this, def_protected = def.protected_, sound_open, sound_close, name](
                        engine::Pos pos, const engine::Node& node, engine::ObjectRef clicker,
                        engine::ItemStack itemstack, const engine::PointedThing&) {
    if (def_protected && !base_.can_interact_with_node(clicker, pos)) return itemstack;
    open(pos, node, clicker, sound_open, sound_close, name);
    return itemstack;
  };

  if (def.protected_) {
    // Runs before a placer is known, so the owner starts out empty and after_place_node fills it
    // in.
    d.on_construct = [this](engine::Pos pos) {
      engine::NodeMetaRef meta = base_.server().map().get_meta(pos);
      meta.set_string("infotext", base_.get_translator("Locked Chest"));
      meta.set_string("owner", "");
      // The secret of the chest's keys never leaves the server.
      meta.mark_as_private("key_lock_secret");
      meta.inventory().set_size("main", MAIN_SIZE);
    };
    d.after_place_node = [this](engine::Pos pos, engine::ObjectRef placer, engine::ItemStack&,
                                const engine::PointedThing&) {
      engine::NodeMetaRef meta = base_.server().map().get_meta(pos);
      const std::string owner = placer.get_player_name();
      meta.set_string("owner", owner);
      meta.set_string("infotext", base_.get_translator("Locked Chest (owned by @1)", owner));
      return false;
    };
    // Digging needs both an empty "main" and the right to interact, so stacks are not lost with
    // the node.
    d.can_dig = [this](engine::Pos pos, engine::ObjectRef player) {
      return base_.server().map().get_meta(pos).inventory().is_empty("main") &&
             base_.can_interact_with_node(player, pos);
    };
    // The allow callbacks answer with the number of items that may move: the full count for a
    // permitted player, 0 to refuse.
    d.allow_metadata_inventory_move = [this](engine::Pos pos, const std::string&, int,
                                             const std::string&, int, int count,
                                             engine::ObjectRef player) {
      return base_.can_interact_with_node(player, pos) ? count : 0;
    };
    auto allow_stack = [this](engine::Pos pos, const std::string&, int,
                              const engine::ItemStack& stack, engine::ObjectRef player) {
      return base_.can_interact_with_node(player, pos) ? stack.count() : 0;
    };
    d.allow_metadata_inventory_put = allow_stack;
    d.allow_metadata_inventory_take = allow_stack;
    // Returns no drops and leaves the node in place, so a blast neither removes the locked chest
    // nor spills its contents.
    d.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };
    d.on_key_use = [this](engine::Pos pos, engine::ObjectRef player) {
      engine::Server& srv = base_.server();
      const std::string lock = srv.map().get_meta(pos).get_string("key_lock_secret");
      const std::string secret = key_secret(player.get_wielded_item());
      // A chest that has had no key made holds an empty secret, as may the wielded item. Without
      // the first test those two would match.
      if (secret.empty() || secret != lock) return;
      // The form name differs from "default:chest", so the quit hook ignores it. That fits, as
      // this path neither raises the lid nor records a viewer.
      srv.show_formspec(player.get_player_name(), "default:chest_locked",
                        get_chest_formspec(pos));
    };
    // Gives the owner the secret for a new key. The first use stores newsecret in the chest; later
    // uses hand back the stored one, so keys made earlier keep fitting. Anyone else gets a
    // message, a recorded violation and no grant.
    d.on_skeleton_key_use = [this](engine::Pos pos, engine::ObjectRef player,
                                   const std::string& newsecret)
        -> std::optional<engine::KeyLockGrant> {
      engine::Server& srv = base_.server();
      engine::NodeMetaRef meta = srv.map().get_meta(pos);
      const std::string owner = meta.get_string("owner");
      const std::string pn = player.get_player_name();
      if (owner != pn) {
        srv.record_protection_violation(pos, pn);
        srv.feedback().chat_send_player(pn, base_.get_translator("You do not own this chest."));
        return std::nullopt;
      }
      std::string secret = meta.get_string("key_lock_secret");
      if (secret.empty()) {
        secret = newsecret;
        meta.mark_as_private("key_lock_secret");
        meta.set_string("key_lock_secret", secret);
      }
      return engine::KeyLockGrant{secret, base_.get_translator("a locked chest"), owner};
    };
  } else {
    d.on_construct = [this](engine::Pos pos) {
      engine::NodeMetaRef meta = base_.server().map().get_meta(pos);
      meta.set_string("infotext", base_.get_translator("Chest"));
      meta.inventory().set_size("main", MAIN_SIZE);
    };
    d.can_dig = [this](engine::Pos pos, engine::ObjectRef) {
      return base_.server().map().get_meta(pos).inventory().is_empty("main");
    };
    // The contents are collected before remove_node, which takes the metadata and its inventory
    // away. The chest itself is added to the drops under its closed name.
    d.on_blast = [this, name](engine::Pos pos, double) {
      std::vector<engine::ItemStack> drops;
      base_.get_inventory_drops(pos, "main", drops);
      drops.emplace_back(name);
      base_.server().map().remove_node(pos);
      return drops;
    };
  }
  // Set before the definition is copied, so both siblings carry the loggers.
  base_.set_inventory_action_loggers(d, "chest");

  engine::NodeDef opened = d;
  opened.mesh = "chest_open.obj";
  for (engine::TileDef& tile : opened.tiles)
    if (!tile.backface_culling) tile.backface_culling = true;
  // The open sibling stands in the world only while in use, so what it drops is the closed chest's
  // item.
  opened.drop = engine::NodeDrop::of_text(name);
  opened.groups["not_in_creative_inventory"] = 1;
  // The box ends at 3/16, which makes it 11/16 high and leaves the space of the raised lid out of
  // the selection.
  opened.selection_box =
      engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, 3.0 / 16, 0.5)});
  // An open chest can't be dug and survives blasts, whichever kind it is, so its inventory doesn't
  // vanish under a viewer.
  opened.can_dig = [](engine::Pos, engine::ObjectRef) { return false; };
  opened.on_blast = [](engine::Pos, double) { return std::vector<engine::ItemStack>{}; };

  // The closed sibling is an ordinary cube, so the mesh settings are undone and the tiles
  // reordered to the cube's faces: top, bottom, right, left, back, front. The front picture moves
  // from index 4 to 5, and the inside picture isn't needed.
  engine::NodeDef closed = d;
  closed.mesh.clear();
  closed.drawtype = "normal";
  engine::TileDef mirrored = d.tiles[2];
  mirrored.name += "^[transformFX";
  closed.tiles = {d.tiles[0], d.tiles[1], mirrored, d.tiles[3], d.tiles[2], d.tiles[4]};

  s.content().register_node(prefixed_name, std::move(closed));
  s.content().register_node(prefixed_name + "_open", std::move(opened));

  // Just the package's two chests get a load action, named "default:upgrade_chest_v2" and
  // "default:upgrade_chest_locked_v2".
  if (name == "default:chest" || name == "default:chest_locked") {
    engine::LbmDef lbm;
    lbm.name = "default:upgrade_" + name.substr(name.find(':') + 1) + "_v2";
    lbm.label = "update chests to opening chests";
    lbm.nodenames = {name};
    lbm.run_at_every_load = false;
    const bool locked = def.protected_;
    lbm.action = [this, locked](engine::Pos pos, const engine::Node&, double) {
      engine::NodeMetaRef meta = base_.server().map().get_meta(pos);
      if (!meta.get()) return;
      // A form stored in the metadata would be shown by the client in place of on_rightclick, and
      // the lid would never move.
      meta.remove("formspec");
      // on_construct doesn't run again for chests already standing, so their secret is marked
      // private here.
      if (locked) meta.mark_as_private("key_lock_secret");
      if (meta.get()->inventory().get_list(OLD_LIST)) upgrade_chest_inventory(meta.inventory());
    };
    s.content().register_lbm(std::move(lbm));
  }
}

// ---- the package's chests ----

void Default::register_chest(const std::string& prefixed_name, const ChestDef& def) {
  chest.register_chest(prefixed_name, def);
}

void Default::load_chests() {
  const engine::Translator& S = get_translator;
  engine::Server& s = server();

  // A closed chest's form is closed: the lid follows once nobody else looks into it.
  s.hooks().player_receive_fields.add(
      [this](engine::ObjectRef player, const std::string& formname,
             const engine::FormFields& fields) {
        // Returning false passes the submission on to other handlers; true is kept for a close
        // that matched a recorded viewer.
        if (formname != "default:chest" || !fields.count("quit")) return false;
        const std::string name = player.get_player_name();
        if (!chest.open_chests.count(name)) return false;
        chest.chest_lid_close(name);
        return true;
      },
      "default");
  // A player who disconnects may send no "quit". Without this the record would remain and hold the
  // lid up for good.
  s.hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) {
        const std::string name = player.get_player_name();
        if (chest.open_chests.count(name)) chest.chest_lid_close(name);
      },
      "default");

  ChestDef plain;
  plain.description = S("Chest");
  plain.tiles = {"default_chest_top.png",  "default_chest_top.png",
                 "default_chest_side.png", "default_chest_side.png",
                 "default_chest_front.png", "default_chest_inside.png"};
  plain.sounds = node_sound_wood_defaults();
  plain.sound_open = "default_chest_open";
  plain.sound_close = "default_chest_close";
  plain.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
  chest.register_chest("default:chest", plain);

  // Starts as a copy of the plain chest, so it shares sounds, groups and tiles except the front,
  // index 4.
  ChestDef locked = plain;
  locked.description = S("Locked Chest");
  locked.tiles[4] = "default_chest_lock.png";
  locked.protected_ = true;
  chest.register_chest("default:chest_locked", locked);

  engine::CraftRegistry& crafts = s.content().crafts();
  const std::string w = "group:wood";
  const std::string steel = "default:steel_ingot";
  crafts.register_craft(recipes::shaped("default:chest", {{w, w, w}, {w, "", w}, {w, w, w}}));
  crafts.register_craft(
      recipes::shaped("default:chest_locked", {{w, w, w}, {w, steel, w}, {w, w, w}}));
  // Turns a finished chest into a locked one for a single ingot, beside the full recipe with the
  // ingot in the middle.
  crafts.register_craft(recipes::shapeless("default:chest_locked", {"default:chest", steel}));
  crafts.register_craft(recipes::fuel("default:chest", 30));
  crafts.register_craft(recipes::fuel("default:chest_locked", 30));
}

}  // namespace default_
