/*
 * Provides the built-in placing, digging, dropping, eating and punching, and the player actions
 * that lead to them. install_default_item_actions puts the built-in versions into the server's
 * core functions; the player actions call through those, so it has to run before the first action,
 * and a replaced entry is used from then on. An action checks the "interact" privilege and, where
 * it has a target, the reach, loads the block of a node it is aimed at, and then lets the callback
 * of the item or node act in place of the built-in behaviour. Callbacks of definitions run
 * guarded, and the stack they answer is written back to the hand. Nested digs share one DigState,
 * which turns deep recursion into a queue.
 */
#include "engine/server/item_actions.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <tuple>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/node_drops.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/server/feedback.h"
#include "engine/server/hooks.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"

namespace engine {

namespace {

// ---- small helpers ----

std::string actor_name(const ObjectRef& obj) {
  // Empty for anything that is not a player. Callers rely on that to tell a player's act from
  // others, for instance before playing the place and dig sounds.
  if (!obj.valid()) return "";
  return obj.is_player() ? obj.get_player_name() : "";
}

// The log name of whoever acts: the player's name, else a description of the object.
std::string actor_log_name(const ObjectRef& obj) {
  if (!obj.valid()) return "(nothing)";
  if (obj.is_player()) return obj.get_player_name();
  return "(" + obj.get_entity_name() + ")";
}

// Compares whole strings, so a coloured kind has to be listed beside its plain one.
bool is_kind(const std::string& paramtype2, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds)
    if (paramtype2 == k) return true;
  return false;
}

// The item a player digs and hits with: the wielded stack, or the "hand" list's item when
// the wielded slot is empty (empty again for the registry's hand).
ItemStack tool_item(const ObjectRef& player) {
  ItemStack wielded = player.get_wielded_item();
  if (!wielded.empty()) return wielded;
  if (PlayerObject* p = player.player()) return p->hand_item();
  return wielded;
}

// How a player digs a node with `groups`: with the wielded tool, or, when that cannot dig it,
// with the hand (a pickaxe still digs dirt, at the hand's speed). `digging_item` receives the
// item whose capabilities decided.
DigParams player_dig_params(Server& server, const ObjectRef& player, const Groups& groups,
                            ItemStack* digging_item = nullptr) {
  const ContentRegistry& content = server.content();
  ItemStack tool = tool_item(player);
  DigParams dp = get_dig_params(groups, content.tool_capabilities_of(tool.name()), tool.wear());
  // The hand is tried only when the wielded slot holds something; for an empty slot tool_item has
  // already chosen the hand.
  if (!dp.diggable && !player.get_wielded_item().empty()) {
    ItemStack hand;
    if (PlayerObject* p = player.player()) hand = p->hand_item();
    // The hand is judged with a wear of 0, not with the wear of the tool it stands in for.
    DigParams by_hand = get_dig_params(groups, content.tool_capabilities_of(hand.name()), 0);
    if (by_hand.diggable) {
      dp = by_hand;
      tool = hand;
    }
  }
  // Names the hand when it stepped in, so the caller can look up drops for the right item and
  // spare the wielded tool.
  if (digging_item) *digging_item = tool;
  return dp;
}

bool is_sneaking(const ObjectRef& obj) {
  return obj.valid() && obj.is_player() && obj.get_player_control().sneak;
}

// With no function set, no position counts as protected.
bool is_protected(Server& server, Pos pos, const std::string& name) {
  auto& fn = server.core().is_protected;
  return fn ? fn(pos, name) : false;
}

void record_violation(Server& server, Pos pos, const std::string& name) {
  if (auto& fn = server.core().record_protection_violation) fn(pos, name);
}

// Falls back to the same setting that the installed default reads, so the answer agrees with it
// when the entry is empty.
bool is_creative(Server& server, const std::string& name) {
  auto& fn = server.core().is_creative_enabled;
  return fn ? fn(name) : server.settings().get_bool("creative_mode", false);
}

// The returned reference is invalid when no object came into being. Callers that have taken items
// from a stack test it to know whether to keep them.
ObjectRef spawn_item(Server& server, Vec3 pos, const ItemStack& item) {
  if (item.empty()) return {};
  auto& fn = server.core().add_item;
  return fn ? fn(pos, item) : server.objects().add_item(pos, item);
}

// An ephemeral positional sound; the feedback applies the sound's own gain, pitch and fade.
void play_sound(Server& server, const std::optional<SimpleSound>& sound, Vec3 pos,
                const std::string& exclude_player, double gain = 1.0) {
  if (!sound || sound->name.empty()) return;
  SoundParams params;
  params.pos = pos;
  params.exclude_player = exclude_player;
  params.gain = gain;
  server.feedback().sound_play(*sound, params, true);
}

// Runs a definition's callback at the dispatch boundary: an exception escaping it is logged
// at "error" naming the package that registered the definition; false then.
template <class F>
bool run_callback(Server& server, const ItemDef& def, const char* callback, F&& fn) {
  return server.guard(def.owner, std::forward<F>(fn), std::string(callback) + " of " + def.name);
}

// The colour part of param2 for coloured kinds: how many values one colour spans.
int color_divisor(const std::string& paramtype2) {
  // param2 holds the colour times this number plus the direction. For "colorfacedir" a param2 of
  // 70 is colour 2 (70 / 32) with direction 6 (70 % 32). Zero means that the kind has no colour
  // part, so test for it before dividing.
  if (paramtype2 == "color") return 1;
  if (paramtype2 == "colorwallmounted") return 8;
  if (paramtype2 == "colorfacedir" || paramtype2 == "colordegrotate") return 32;
  if (paramtype2 == "color4dir") return 4;
  return 0;
}

// ---- the defaults ----

// State of one server's digging: digs asked for from inside a dig's callbacks beyond a
// small depth wait here and run one after the other, so that a column of nodes whose
// after_dig_node digs the next one up does not grow the call stack with the column.
struct DigState {
  // How many default_node_dig calls are on the stack now. It goes back down on an exception too.
  int depth = 0;
  // Position, the node as it was when the dig was asked for, and the digger. Filled at the depth
  // limit and worked off by the outermost dig.
  std::deque<std::tuple<Pos, Node, ObjectRef>> pending;
};
// Sixteen digs nest directly and the seventeenth waits. In a column of 40 nodes the first 16 run
// nested, then the queued 17th with 15 nested in it, then the 33rd with the last 7.
constexpr int kDirectDigDepth = 16;

// Answers the stack that remains and the position built at; a refusal gives back the stack
// unchanged and no position. The node is written only after target, protection, param2 and support
// have been settled, and callbacks and hooks follow the write.
PlaceResult default_item_place_node(Server& server, const ItemStack& itemstack, ObjectRef placer,
                                    const PointedThing& pointed, std::optional<int> param2,
                                    bool prevent_after_place) {
  ContentRegistry& content = server.content();
  Map& map = server.map();
  ItemStack stack = itemstack;
  const NodeDef* def = content.find_node(stack.name());
  if (!def || def->type != ItemType::Node || !pointed.is_node()) return {stack, std::nullopt};

  const Pos under = pointed.under, above = pointed.above;
  const std::string name = actor_name(placer);
  const std::string who = actor_log_name(placer);
  // Both positions must be loaded, although only one of them will be replaced: which one it is
  // depends on the nodes found there.
  auto oldnode_under = map.get_node_or_nil(under);
  auto oldnode_above = map.get_node_or_nil(above);
  if (!oldnode_under || !oldnode_above || oldnode_under->name == "ignore" ||
      oldnode_above->name == "ignore") {
    server.log().info(who + " tried to place node in unloaded position " + pos_to_string(above));
    return {stack, std::nullopt};
  }
  const NodeDef* olddef_under = content.find_node(oldnode_under->name);
  const NodeDef* olddef_above = content.find_node(oldnode_above->name);
  // A node without a definition counts as one that cannot be built over.
  bool under_buildable = olddef_under && olddef_under->buildable_to;
  bool above_buildable = olddef_above && olddef_above->buildable_to;
  if (!under_buildable && !above_buildable) {
    server.log().info(who + " tried to place node in invalid position " + pos_to_string(above) +
                      ", replacing " + oldnode_above->name);
    return {stack, std::nullopt};
  }
  // A pointed node that can be built over (a snow layer, grass) is replaced itself.
  Pos place_to = under_buildable ? under : above;

  // Asks about the position that will change, which is the pointed node itself when that can be
  // built over.
  if (is_protected(server, place_to, name)) {
    server.log().action(who + " tried to place " + def->name + " at protected position " +
                        pos_to_string(place_to));
    record_violation(server, place_to, name);
    return {stack, std::nullopt};
  }

  // Kept for the place hooks, which run after the old node has been overwritten.
  Node oldnode = map.get_node(place_to);
  // The definition's place_param2 comes first, then the caller's param2, then a direction worked
  // out from the paramtype2, and 0 if none of these applies.
  Node newnode(def->name, 0, uint8_t(param2.value_or(0)));
  if (def->place_param2 >= 0) {
    newnode.param2 = uint8_t(def->place_param2);
  } else if (!param2 && is_kind(def->paramtype2, {"wallmounted", "colorwallmounted"})) {
    // The direction runs from the free position to the node it is fixed to. Pointing at the top of
    // a node puts `above` one higher than `under`, so the difference is (0, -1, 0), downwards.
    newnode.param2 = uint8_t(dir_to_wallmounted(Vec3(under - above)));
  } else if (!param2 &&
             is_kind(def->paramtype2, {"facedir", "colorfacedir", "4dir", "color4dir"})) {
    // The front (the -z side at facing 0) turns towards the placer.
    if (placer.valid()) {
      // Runs from the placer to the node: a placer on the -z side gives a direction towards +z,
      // which leaves the front facing them. Without a placer param2 stays as it is.
      Vec3 dir = Vec3(above) - placer.get_pos();
      newnode.param2 =
          uint8_t(is_kind(def->paramtype2, {"4dir", "color4dir"}) ? dir_to_fourdir(dir)
                                                                  : dir_to_facedir(dir));
    }
  }
  // A coloured item places its colour.
  if (def->place_param2 < 0 && stack.meta().contains("palette_index")) {
    if (int div = color_divisor(def->paramtype2)) {
      int64_t index = stack.meta().get_int("palette_index");
      // The index is in param2 units and is rounded down to a whole colour, keeping the direction.
      // For "colorfacedir", index 70 and direction 3 give (70 / 32) * 32 + 3 = 67. An index that
      // does not fit the byte is ignored.
      if (index >= 0 && index <= 255)
        newnode.param2 = uint8_t((index / div) * div + newnode.param2 % div);
    }
  }

  int attached = content.get_item_group(def->name, "attached_node");
  // Receives the finished param2, so it has to come after the direction and the colour have been
  // set.
  if (!has_attached_support(map, *def, place_to, newnode.param2, attached)) {
    server.log().action("attached node " + def->name + " cannot be placed at " +
                        pos_to_string(place_to));
    return {stack, std::nullopt};
  }

  server.log().action(who + " places node " + def->name + " at " + pos_to_string(place_to));
  // False means that the old node still stands, so the item is kept and no sound, callback or hook
  // follows.
  if (!set_node_guarded(server, place_to, newnode)) return {stack, std::nullopt};

  if (!name.empty()) play_sound(server, def->sounds.place, Vec3(place_to), name);

  bool take_item = true;
  if (def->after_place_node && !prevent_after_place) {
    PointedThing pointed_copy = pointed;
    // The callback works on this copy, which replaces the stack only if the callback returns.
    // Changes made before an exception are dropped.
    ItemStack seen = stack;
    bool keep = false;
    // A failing callback keeps nothing: the node stands, so the item is used up.
    if (run_callback(server, *def, "after_place_node",
                     [&] { keep = def->after_place_node(place_to, placer, seen, pointed_copy); }))
      stack = seen;
    if (keep) take_item = false;
  }
  // A hook answering true keeps the item just as after_place_node does. The hooks see the stack
  // before the placed item is taken off it.
  if (server.run_hooks_any_true(server.hooks().placenode, "a place hook", place_to, newnode, placer,
                                oldnode, stack, pointed))
    take_item = false;
  if (take_item) stack.take_item(1);
  return {stack, place_to};
}

// A pointed node with on_rightclick takes the click whole unless the placer sneaks: nothing is
// placed, even when its callback fails, and the stack then comes back unchanged. Otherwise a node
// item goes on to the core's item_place_node, so a replacement of that step is respected.
PlaceResult default_item_place(Server& server, const ItemStack& itemstack, ObjectRef placer,
                               const PointedThing& pointed, std::optional<int> param2) {
  if (pointed.is_node() && placer.valid() && !is_sneaking(placer)) {
    Node n = server.map().get_node(pointed.under);
    const NodeDef* ndef = server.content().find_node(n.name);
    if (ndef && ndef->on_rightclick) {
      ItemStack result = itemstack;
      run_callback(server, *ndef, "on_rightclick", [&] {
        result = ndef->on_rightclick(pointed.under, n, placer, itemstack, pointed);
      });
      return {result, std::nullopt};
    }
  }
  const ItemDef* def = server.content().find_item(itemstack.name());
  if (def && def->type == ItemType::Node)
    return server.core().item_place_node(itemstack, placer, pointed, param2, false);
  return {itemstack, std::nullopt};
}

ItemStack default_item_place_object(Server& server, const ItemStack& itemstack,
                                    ObjectRef /*placer*/, const PointedThing& pointed) {
  ItemStack stack = itemstack;
  if (!pointed.is_node() || stack.empty()) return stack;
  // The item is taken from a copy. If no object appears, the original stack is returned and the
  // item is not lost.
  ItemStack one = stack.take_item(1);
  if (!spawn_item(server, Vec3(pointed.above), one).valid()) return itemstack;
  return stack;
}

// Refusals come first, in the order can_dig, tool, protection. Drops, tool wear and metadata are
// then dealt with while the node still stands, and after_dig_node and the dig hooks run once it is
// gone. Returns false when the node was not removed.
bool dig_now(Server& server, Pos pos, const Node& node, ObjectRef digger) {
  ContentRegistry& content = server.content();
  Map& map = server.map();
  const NodeDef* def = content.find_node(node.name);
  const std::string name = actor_name(digger);
  const std::string who = actor_log_name(digger);

  // A node whose definition is unknown may be dug, so that it can still be cleared away.
  bool may_dig = def == nullptr || def->diggable;
  // A failing can_dig refuses.
  if (may_dig && def && def->can_dig &&
      !run_callback(server, *def, "can_dig", [&] { may_dig = def->can_dig(pos, digger); }))
    may_dig = false;
  if (!may_dig) {
    server.log().info(who + " tried to dig " + node.name + " which is not diggable " +
                      pos_to_string(pos));
    return false;
  }
  bool player_digger = digger.valid() && digger.is_player();
  ItemStack wielded;  // the wielded slot
  ItemStack tool;     // what digs: the wielded stack, or the hand's item when that is empty
  if (player_digger) {
    wielded = digger.get_wielded_item();
    tool = tool_item(digger);
  }
  // Only players need a capable tool; for another digger the default parameters are not tested.
  // This call also replaces `tool` by the hand's item when the hand did the digging.
  DigParams dp = player_digger ? player_dig_params(server, digger, def ? def->groups : Groups{}, &tool)
                               : DigParams{};
  if (player_digger && !dp.diggable) {
    server.log().info(who + " tried to dig " + node.name + " with " +
                      (tool.empty() ? std::string("the hand") : tool.name()) +
                      ", which cannot dig it");
    return false;
  }
  if (is_protected(server, pos, name)) {
    server.log().action(who + " tried to dig " + node.name + " at protected position " +
                        pos_to_string(pos));
    record_violation(server, pos, name);
    return false;
  }
  server.log().action(who + " digs " + node.name + " at " + pos_to_string(pos));

  // Decided by the item that did the digging and before that item wears, as a tool that breaks
  // below would no longer have its name.
  std::vector<ItemStack> drops = server.core().get_node_drops(node, tool.name());

  // The wielded tool wears (the hand does not).
  if (player_digger && !wielded.empty()) {
    const ItemDef* wdef = content.find_item(wielded.name());
    // An after_use callback takes the place of the built-in wear, also in creative mode. The stack
    // it answers goes into the hand; no answer, or an exception, keeps the stack as it was.
    if (wdef && wdef->after_use) {
      std::optional<ItemStack> r;
      run_callback(server, *wdef, "after_use",
                   [&] { r = wdef->after_use(wielded, digger, node, dp); });
      if (r) wielded = *r;
    } else if (!is_creative(server, name) && tool == wielded) {
      // Only a tool that did the digging wears; the hand stepping in for it does not.
      wielded.add_wear(dp.wear, content);
      if (wielded.empty() && wdef) play_sound(server, wdef->sound.breaks, Vec3(pos), "", 0.5);
    }
    // Written back before the drops are handed out: a drop may land in the slot that a broken tool
    // left empty, and a later write would wipe it out.
    digger.set_wielded_item(wielded);
  }

  if (def && def->preserve_metadata) {
    NodeMetaSnapshot oldmeta = map.meta_snapshot(pos);
    // The callback changes a copy, so one that fails halfway leaves the ordinary drops in force.
    std::vector<ItemStack> kept = drops;
    if (run_callback(server, *def, "preserve_metadata",
                     [&] { def->preserve_metadata(pos, node, oldmeta, kept); }))
      drops = std::move(kept);
  }
  server.core().handle_node_drops(pos, drops, digger);

  NodeMetaSnapshot oldmeta;
  // Taken while the node is still there, because after_dig_node runs when its metadata can no
  // longer be read from the map.
  if (def && def->after_dig_node) oldmeta = map.meta_snapshot(pos);
  // A failing on_destruct leaves the node: the dig did not happen.
  if (!remove_node_guarded(server, pos)) return false;

  if (!name.empty() && def) play_sound(server, def->sounds.dug, Vec3(pos), name);
  if (def && def->after_dig_node)
    run_callback(server, *def, "after_dig_node",
                 [&] { def->after_dig_node(pos, node, oldmeta, digger); });
  server.run_hooks(server.hooks().dignode, "a dig hook", pos, node, digger);
  return true;
}

bool default_node_dig(Server& server, DigState& state, Pos pos, const Node& node,
                      ObjectRef digger) {
  // A dig put into the queue answers true before its own checks have run, so true means accepted
  // here and the dig may still be refused later.
  if (state.depth >= kDirectDigDepth) {
    // Accepted: it runs as soon as the digs in progress have finished.
    state.pending.emplace_back(pos, node, digger);
    return true;
  }
  ++state.depth;
  bool dug = false;
  try {
    dug = dig_now(server, pos, node, digger);
    // The outermost dig works off what deeper digs left waiting.
    while (state.depth == 1 && !state.pending.empty()) {
      // dig_now is called without raising the depth, so each queued dig may again nest up to the
      // limit and put further digs at the end of this queue.
      auto [p, n, d] = state.pending.front();
      state.pending.pop_front();
      // The node may have changed meanwhile: dig what is there if it is still that node.
      Node now = server.map().get_node(p);
      // Only the name has to match. The present node is passed on, so a changed param2 is the one
      // that drops and callbacks see.
      if (now.name == n.name) dig_now(server, p, now, d);
    }
  } catch (...) {
    // Without this the count would stay too high, and later digs would reach the limit early or
    // never find an outermost dig to empty the queue. The waiting digs are dropped with the
    // outermost one, as they would otherwise run inside some later, unrelated dig.
    --state.depth;
    if (state.depth == 0) state.pending.clear();
    throw;
  }
  --state.depth;
  return dug;
}

void default_handle_node_drops(Server& server, Pos pos, const std::vector<ItemStack>& drops,
                               ObjectRef digger) {
  // A digger without an inventory, or none at all, leaves every drop on the ground.
  Inventory* inv = digger.valid() ? digger.get_inventory() : nullptr;
  for (const ItemStack& item : drops) {
    ItemStack left = inv ? inv->add_item("main", item, server.content()) : item;
    if (left.empty()) continue;
    Random& rnd = server.random();
    // For a random value from 0 to 1 each axis moves by -0.25 to 0.25, for example 0.8 gives 0.15.
    // The items lie apart but stay within the dug node's space.
    Vec3 p = Vec3(pos) + Vec3(rnd.next_double() / 2 - 0.25, rnd.next_double() / 2 - 0.25,
                              rnd.next_double() / 2 - 0.25);
    spawn_item(server, p, left);
  }
}

// punch_node calls this only for nodes without an on_punch of their own; a node that has one must
// call the core's node_punch itself if the punch hooks are to hear of it.
void default_node_punch(Server& server, Pos pos, const Node& node, ObjectRef puncher,
                        const PointedThing& pointed) {
  server.run_hooks(server.hooks().punchnode, "a punch hook", pos, node, puncher, pointed);
}

// Answers what was not dropped: an empty stack on success, the whole stack when no object could be
// made.
ItemStack default_item_drop(Server& server, const ItemStack& itemstack, ObjectRef dropper,
                            Vec3 pos) {
  bool from_player = dropper.valid() && dropper.is_player();
  Vec3 p = pos;
  if (from_player) p.y += 1.2;  // about the hands' height
  ObjectRef obj = spawn_item(server, p, itemstack);
  if (!obj.valid()) return itemstack;  // nothing was dropped
  if (from_player) {
    Vec3 dir = dropper.get_look_dir();
    // Thrown along the look direction with a lift of 2 added: looking level along +x gives (2.9,
    // 2, 0).
    obj.set_velocity({dir.x * 2.9, dir.y * 2.9 + 2, dir.z * 2.9});
  }
  return ItemStack();
}

// The first eat hook that answers a stack replaces the whole default, so no health changes and no
// item is used up here. Otherwise one item is eaten, and the remaining stack is returned for the
// caller to put into the hand.
std::optional<ItemStack> default_do_item_eat(Server& server, int hp_change,
                                             const std::string& replace_with_item,
                                             const ItemStack& itemstack, ObjectRef user,
                                             const PointedThing& pointed) {
  std::optional<ItemStack> replaced;
  for (const auto& entry : server.hooks().item_eat.in_run_order()) {
    server.guard(
        entry.owner,
        [&] { replaced = entry.fn(hp_change, replace_with_item, itemstack, user, pointed); },
        "an eat hook");
    if (replaced) return replaced;
  }
  // Tested after the hooks, since one of them may have removed the user. Nothing as an answer
  // leaves the hand as it is.
  if (!user.valid()) return std::nullopt;
  ContentRegistry& content = server.content();
  const ItemDef* def = content.find_item(itemstack.name());
  ItemStack stack = itemstack;
  // Stops before the health changes, so that eating from an empty stack has no effect.
  if (stack.take_item(1).empty()) return stack;
  user.set_hp(user.get_hp() + hp_change);
  if (def) play_sound(server, def->sound.eat, user.get_pos(), "");
  if (!replace_with_item.empty()) {
    auto replacement = ItemStack::parse(replace_with_item, content);
    if (replacement && !replacement->empty()) {
      Inventory* inv = user.get_inventory();
      // Eating the last item puts the replacement straight into the hand. Otherwise it goes to
      // "main", but only if it fits there whole, and else to the ground.
      if (stack.empty()) {
        stack = *replacement;
      } else if (inv && inv->room_for_item("main", *replacement, content)) {
        inv->add_item("main", *replacement, content);
      } else {
        Vec3 p = user.get_pos();
        // Rounds to the nearest node height: 7.6 becomes 8 and 7.4 becomes 7.
        p.y = std::floor(p.y + 0.5);
        spawn_item(server, p, *replacement);
      }
    }
  }
  return stack;
}

// ---- player action helpers ----

const ItemDef* wielded_def(Server& server, const ItemStack& stack) {
  // An empty slot uses the registry's hand, so the hand may have callbacks like any other item.
  // The result can be null for a stack whose item is not registered, hence the tests at the
  // callers.
  if (stack.empty()) return &server.content().hand();
  return server.content().find_item(stack.name());
}

bool usable_player(const ObjectRef& player) { return player.valid() && player.is_player(); }

}  // namespace

// The first group overwrites whatever the core functions hold, so a replacement for one of those
// has to be set after this call. The functions keep a plain pointer to the server and must not be
// called once it is gone.
void install_default_item_actions(Server& server) {
  Server* s = &server;
  CoreFunctions& core = server.core();
  // Held by shared pointer because a copied std::function copies its captures: all copies of
  // node_dig then count the same depth and fill the same queue.
  auto dig_state = std::make_shared<DigState>();

  core.item_place = [s](const ItemStack& stack, ObjectRef placer, const PointedThing& pointed,
                        std::optional<int> param2) {
    return default_item_place(*s, stack, placer, pointed, param2);
  };
  core.item_place_node = [s](const ItemStack& stack, ObjectRef placer, const PointedThing& pointed,
                             std::optional<int> param2, bool prevent_after_place) {
    return default_item_place_node(*s, stack, placer, pointed, param2, prevent_after_place);
  };
  core.item_place_object = [s](const ItemStack& stack, ObjectRef placer,
                               const PointedThing& pointed) {
    return default_item_place_object(*s, stack, placer, pointed);
  };
  core.node_dig = [s, dig_state](Pos pos, const Node& node, ObjectRef digger) {
    return default_node_dig(*s, *dig_state, pos, node, digger);
  };
  core.node_punch = [s](Pos pos, const Node& node, ObjectRef puncher, const PointedThing& pointed) {
    default_node_punch(*s, pos, node, puncher, pointed);
  };
  core.handle_node_drops = [s](Pos pos, const std::vector<ItemStack>& drops, ObjectRef digger) {
    default_handle_node_drops(*s, pos, drops, digger);
  };
  core.item_drop = [s](const ItemStack& stack, ObjectRef dropper, Vec3 pos) {
    return default_item_drop(*s, stack, dropper, pos);
  };
  // Does nothing by default; the missing answer tells player_secondary_use to leave the hand
  // alone.
  core.item_secondary_use = [](const ItemStack&, ObjectRef) -> std::optional<ItemStack> {
    return std::nullopt;
  };
  core.do_item_eat = [s](int hp_change, const std::string& replace_with_item,
                         const ItemStack& stack, ObjectRef user, const PointedThing& pointed) {
    return default_do_item_eat(*s, hp_change, replace_with_item, stack, user, pointed);
  };

  // The rest only where the server has not put its own.
  if (!core.get_node_drops)
    core.get_node_drops = [s](const Node& node, const std::string& toolname) {
      return get_node_drops(s->content(), node, toolname, s->random());
    };
  if (!core.is_protected) core.is_protected = [](Pos, const std::string&) { return false; };
  if (!core.record_protection_violation)
    core.record_protection_violation = [s](Pos pos, const std::string& name) {
      s->run_hooks(s->hooks().protection_violation, "a protection violation hook", pos, name);
    };
  if (!core.is_creative_enabled)
    core.is_creative_enabled = [s](const std::string&) {
      return s->settings().get_bool("creative_mode", false);
    };
  if (!core.add_item)
    core.add_item = [s](Vec3 pos, const ItemStack& item) -> ObjectRef {
      if (item.empty()) return {};
      return s->objects().add_item(pos, item);
    };
}

// ---- helpers for packages ----

ItemStack rotate_and_place(Server& server, const ItemStack& itemstack, ObjectRef placer,
                           const PointedThing& pointed, bool infinitestacks, OrientFlags flags,
                           bool prevent_after_place) {
  // Chooses a facing from the face pointed at, the look direction and the flags, then leaves all
  // checks and the placing to the core's item_place_node. In the default version of that, a
  // place_param2 in the definition still overrides the facing.
  if (!pointed.is_node()) return itemstack;
  auto unode = server.map().get_node_or_nil(pointed.under);
  if (!unode || unode->name == "ignore") return itemstack;
  const NodeDef* undef = server.content().find_node(unode->name);
  // The pointed node's right-click comes first here too, because this function can be called
  // directly from an item's on_place, which bypasses default_item_place.
  if (undef && undef->on_rightclick && !is_sneaking(placer)) {
    ItemStack result = itemstack;
    run_callback(server, *undef, "on_rightclick", [&] {
      result = undef->on_rightclick(pointed.under, *unode, placer, itemstack, pointed);
    });
    return result;
  }

  int fdir = placer.valid() ? dir_to_facedir(placer.get_look_dir()) : 0;
  const Pos above = pointed.above, under = pointed.under;
  // Equal heights mean that a side face was pointed at. For a node at height 5, `above` at 5 is a
  // wall, at 4 the ceiling and at 6 the floor.
  bool iswall = above.y == under.y;
  bool isceiling = !iswall && above.y < under.y;
  // Such a node is replaced itself, so there is no side of it to fasten the new one to.
  if (undef && undef->buildable_to) iswall = false;
  // The flags are tried in this order and the first one set wins, so force_floor overrides
  // force_wall and invert_wall.
  if (flags.force_floor) {
    iswall = false;
    isceiling = false;
  } else if (flags.force_ceiling) {
    iswall = false;
    isceiling = true;
  } else if (flags.force_wall) {
    iswall = true;
    isceiling = false;
  } else if (flags.invert_wall) {
    // A side face becomes floor placement, and a floor or ceiling becomes a wall. isceiling may
    // stay set then, which is harmless because the wall is tested first below.
    iswall = !iswall;
  }

  int param2 = fdir;
  // force_facedir makes floor and ceiling ignore the look direction; a wall still follows it. With
  // no flags, floor placement keeps the facing taken from the look direction.
  if (iswall)
    param2 = wall_facedir(fdir);
  else if (isceiling)
    param2 = flags.force_facedir ? 20 : ceiling_facedir(fdir);
  else if (flags.force_facedir)
    param2 = 0;

  PlaceResult r =
      server.core().item_place_node(itemstack, placer, pointed, param2, prevent_after_place);
  // With infinite stacks the stack the placement answers is discarded, so the item is not used up.
  return infinitestacks ? itemstack : r.stack;
}

ItemStack rotate_node(Server& server, const ItemStack& itemstack, ObjectRef placer,
                      const PointedThing& pointed) {
  OrientFlags flags;
  // Sneaking therefore does two things: it skips the pointed node's on_rightclick in
  // rotate_and_place and exchanges wall and floor placement.
  flags.invert_wall = is_sneaking(placer);
  return rotate_and_place(server, itemstack, placer, pointed,
                          is_creative(server, actor_name(placer)), flags, true);
}

std::function<std::optional<ItemStack>(ItemStack, ObjectRef, const PointedThing&)> item_eat(
    Server& server, int hp_change, std::string replace_with_item) {
  // The returned callback looks up do_item_eat when it runs, so a replacement installed after the
  // item was defined is still used. It holds a plain pointer and must not outlive the server.
  Server* s = &server;
  return [s, hp_change, replace = std::move(replace_with_item)](ItemStack stack, ObjectRef user,
                                                                const PointedThing& pointed) {
    return s->core().do_item_eat(hp_change, replace, stack, user, pointed);
  };
}

Vec3 eye_position(const ObjectRef& object) {
  Vec3 eye = object.get_pos();
  // The eye offset counts in tenths of a node: an eye height of 1.6 and an offset of 5 put the eye
  // 2.1 above the object's position. The sideways parts of the offset are left out.
  eye.y += object.get_properties().eye_height + object.get_eye_offset().first.y / 10.0;
  return eye;
}

Vec3 pointed_thing_to_face_pos(const ObjectRef& placer, const PointedThing& pointed) {
  return pointed_thing_to_face_pos(eye_position(placer), placer.get_look_dir(), pointed);
}

// Picks the face turned most towards the eyes, by the axis with the largest distance. Eyes at
// (0.4, 2.1, -1) from the centre give the top face, (0, 1, 0). On a tie x goes before z and z
// before y; without a valid player, or with the eyes exactly at the centre, it is the top face.
PointedThing pointed_node_facing(const ObjectRef& player, Pos pos) {
  Pos face{0, 1, 0};
  if (player.valid()) {
    Vec3 d = eye_position(player) - Vec3(pos);
    double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    if (ax >= ay && ax >= az && ax > 0)
      face = {d.x > 0 ? 1 : -1, 0, 0};
    else if (az >= ay && az > 0)
      face = {0, 0, d.z > 0 ? 1 : -1};
    else if (ay > 0)
      face = {0, d.y > 0 ? 1 : -1, 0};
  }
  return PointedThing::node(pos, pos + face);
}

// ---- player actions ----

bool may_interact(Server& server, const ObjectRef& player, std::string_view action) {
  // An object that is not a player is refused without a log line or a message. The inventory
  // actions use this check as well, so it comes first in every action a player can ask for.
  if (!usable_player(player)) return false;
  const std::string name = player.get_player_name();
  if (server.privileges().has_priv(name, "interact")) return true;
  server.log().action(name + " tried to " + std::string(action) +
                      " without the interact privilege; refused");
  server.feedback().chat_send_player(name, "You don't have permission to interact.");
  return false;
}

namespace {

// Allowance for the player moving between pointing and acting, in nodes.
constexpr double kReachSlack = 1.0;

// The distance from `p` to the nearest point of the box [lo, hi].
double distance_to_box(Vec3 p, Vec3 lo, Vec3 hi) {
  // On each axis this is the gap to the box, or 0 within its span: x = 3 against -0.5 to 0.5 gives
  // max(-3.5, 0, 2.5) = 2.5. A point inside the box is at distance 0.
  Vec3 d{std::max({lo.x - p.x, 0.0, p.x - hi.x}), std::max({lo.y - p.y, 0.0, p.y - hi.y}),
         std::max({lo.z - p.z, 0.0, p.z - hi.z})};
  return d.length();
}

// An unknown item and a definition with a negative range both read as having no range of their
// own.
double own_range(const ItemDef* def) { return def ? def->range : -1; }

}  // namespace

// Later sources override earlier ones: the registry's hand, then the "hand" list's item, then the
// wielded item. With 4 for the hand and 10 for the wielded item the range is 10, and with -1 for
// the wielded item it stays 4. A range of 0 counts as set.
double pointing_range(Server& server, const ObjectRef& player) {
  const ContentRegistry& content = server.content();
  double range = content.hand().range;
  if (PlayerObject* p = player.player()) {
    ItemStack hand = p->hand_item();
    // A range of at least 0 also shows that the item was found, which the next line needs before
    // it reads the definition.
    if (!hand.empty() && own_range(content.find_item(hand.name())) >= 0)
      range = content.find_item(hand.name())->range;
  }
  ItemStack wielded = player.get_wielded_item();
  if (!wielded.empty() && own_range(content.find_item(wielded.name())) >= 0)
    range = content.find_item(wielded.name())->range;
  return std::max(range, 0.0);
}

// Needs only the position, so it can be asked before the node's block is loaded. With a range of 4
// the limit is 5: eyes 5.4 from the centre along one axis are 4.9 from the box and reach it.
bool within_reach(Server& server, const ObjectRef& player, Pos pos) {
  if (!player.valid()) return false;
  const Vec3 centre(pos);
  const double d = distance_to_box(eye_position(player), centre - Vec3{0.5, 0.5, 0.5},
                                   centre + Vec3{0.5, 0.5, 0.5});
  return d <= pointing_range(server, player) + kReachSlack;
}

bool within_reach(Server& server, const ObjectRef& player, const ObjectRef& target) {
  if (!player.valid() || !target.valid()) return false;
  // distance_to_box needs the lower corner first on every axis, hence the repaired box.
  const Aabb box = target.get_properties().selectionbox.repaired();
  const Vec3 at = target.get_pos();
  const double d = distance_to_box(eye_position(player), at + box.min, at + box.max);
  return d <= pointing_range(server, player) + kReachSlack;
}

namespace {

// Refuses an action on something beyond the player's reach; the refusal is logged.
template <class Target>
bool reaches(Server& server, const ObjectRef& player, const Target& target, const char* action) {
  // Picks the node or the object form of within_reach by the target's type. An object that is gone
  // fails this test as well.
  if (within_reach(server, player, target)) return true;
  server.log().action(player.get_player_name() + " tried to " + action + " out of reach; refused");
  return false;
}

// The outermost boundary of a player action: whatever escapes the guarded callbacks inside
// (a replaced engine function, say) is logged and goes no further.
template <class F>
void as_player_action(Server& server, const ObjectRef& player, const char* action, F&& fn) {
  // Changes made before the exception stay. A result the action writes through a captured variable
  // keeps its last value, so a player_dig that is cut short by an exception in the core's node_dig
  // answers false.
  try {
    fn();
  } catch (const std::exception& e) {
    server.log().error(std::string("error in the action \"") + action + "\" of " +
                       actor_log_name(player) + ": " + e.what());
  } catch (...) {
    server.log().error(std::string("error in the action \"") + action + "\" of " +
                       actor_log_name(player) + ": unknown exception");
  }
}

void punch_node(Server& server, ObjectRef player, Pos pos) {
  auto node = server.map().get_node_or_nil(pos);
  if (!node || node->name == "ignore") return;
  PointedThing pointed = pointed_node_facing(player, pos);
  const NodeDef* def = server.content().find_node(node->name);
  // The definition's callback takes the place of the core punch and does not run in addition to
  // it.
  if (def && def->on_punch)
    run_callback(server, *def, "on_punch", [&] { def->on_punch(pos, *node, player, pointed); });
  else
    server.core().node_punch(pos, *node, player, pointed);
}

void punch_object(Server& server, ObjectRef player, ObjectRef target) {
  if (!target.valid() || target == player) return;
  // May be null for an item without capabilities; the punch then goes ahead with empty ones.
  const ToolCapabilities* caps = server.content().tool_capabilities_of(tool_item(player).name());
  ToolCapabilities none;
  Vec3 dir = (target.get_pos() - player.get_pos()).normalize();
  // The first hit counts as fully charged.
  double since = 1e6;
  if (PlayerObject* p = player.player()) {
    // A negative time marks a player who has not punched yet, so the large default above stays in
    // force.
    if (p->last_punch_time >= 0) since = server.game_time() - p->last_punch_time;
    // Stored before the punch is delivered, so a punch made from inside its callbacks is measured
    // from this one.
    p->last_punch_time = server.game_time();
  }
  target.punch(player, since, caps ? *caps : none, dir);
}

// The wielded item's on_use: the stack it answers goes into the hand; a failing callback
// leaves the hand as it was.
void use_item(Server& server, ObjectRef player, const ItemDef& idef, const ItemStack& wielded,
              const PointedThing& pointed) {
  std::optional<ItemStack> r;
  run_callback(server, idef, "on_use", [&] { r = idef.on_use(wielded, player, pointed); });
  if (r) player.set_wielded_item(*r);
}

}  // namespace

// True only if the node's on_dig or the core's node_dig says so. An on_use of the wielded item
// takes the action over and the answer is false then, even if that callback removed the node
// itself.
bool player_dig(Server& server, ObjectRef player, Pos pos) {
  if (!may_interact(server, player, "dig")) return false;
  if (!reaches(server, player, pos, "dig")) return false;
  bool dug = false;
  as_player_action(server, player, "dig", [&] {
    // Comes after the reach test, so a request for a distant position does not cause a block to be
    // loaded.
    server.load_block_for_action(player, pos);
    auto node = server.map().get_node_or_nil(pos);
    if (!node || node->name == "ignore") return;
    ItemStack wielded = player.get_wielded_item();
    const ItemDef* idef = wielded_def(server, wielded);
    if (idef && idef->on_use) {
      PointedThing pointed = pointed_node_facing(player, pos);
      pointed.intersection_point = pointed_thing_to_face_pos(player, pointed);
      use_item(server, player, *idef, wielded, pointed);
      return;
    }
    const NodeDef* def = server.content().find_node(node->name);
    // Tested here although dig_now tests it again, because an on_dig callback runs in place of
    // node_dig and need not check the tool itself.
    DigParams dp = player_dig_params(server, player, def ? def->groups : Groups{});
    if (!dp.diggable) {
      server.log().info(player.get_player_name() + " cannot dig " + node->name + " at " +
                        pos_to_string(pos) + " with what they hold");
      return;
    }
    // `dug` is still false if on_dig throws, so a failed callback counts as no dig.
    if (def && def->on_dig)
      run_callback(server, *def, "on_dig", [&] { dug = def->on_dig(pos, *node, player); });
    else
      dug = server.core().node_dig(pos, *node, player);
  });
  return dug;
}

void player_place(Server& server, ObjectRef player, Pos pos, Face face) {
  if (!may_interact(server, player, "place")) return;
  if (!reaches(server, player, pos, "place")) return;
  as_player_action(server, player, "place", [&] {
    // The neighbour on the pointed face may lie in another block. It is asked for only after the
    // first load succeeded.
    if (server.load_block_for_action(player, pos))
      server.load_block_for_action(player, pos + face_dir(face));
    PointedThing pointed = PointedThing::node(pos, pos + face_dir(face));
    pointed.intersection_point = pointed_thing_to_face_pos(player, pointed);
    ItemStack wielded = player.get_wielded_item();
    const ItemDef* idef = wielded_def(server, wielded);
    // The item's on_place replaces the core placement, including the pointed node's right-click
    // that the default does first. No answer leaves the hand as it is.
    if (idef && idef->on_place) {
      std::optional<ItemStack> r;
      run_callback(server, *idef, "on_place",
                   [&] { r = idef->on_place(wielded, player, pointed); });
      if (r) player.set_wielded_item(*r);
      return;
    }
    PlaceResult r = server.core().item_place(wielded, player, pointed, std::nullopt);
    // Overwrites the wielded slot with the answered stack, so a callback on this path has to
    // change the hand through its answer.
    player.set_wielded_item(r.stack);
  });
}

void player_use(Server& server, ObjectRef player, const PointedThing& pointed) {
  if (!may_interact(server, player, "use an item")) return;
  // The reach is tested for what is pointed at, a node or an object; pointing at nothing needs no
  // reach.
  if (pointed.is_node() && !reaches(server, player, pointed.under, "use an item")) return;
  if (pointed.is_object() &&
      !reaches(server, player, ObjectRef(player.store(), pointed.object), "use an item"))
    return;
  as_player_action(server, player, "use", [&] {
    if (pointed.is_node()) server.load_block_for_action(player, pointed.under);
    ItemStack wielded = player.get_wielded_item();
    const ItemDef* idef = wielded_def(server, wielded);
    if (idef && idef->on_use) {
      // The caller's pointed thing is constant, so the exact point on the face is added to a copy.
      PointedThing p = pointed;
      if (p.is_node()) p.intersection_point = pointed_thing_to_face_pos(player, p);
      use_item(server, player, *idef, wielded, p);
      return;
    }
    if (pointed.is_node())
      punch_node(server, player, pointed.under);
    else if (pointed.is_object())
      punch_object(server, player, ObjectRef(player.store(), pointed.object));
  });
}

// Goes straight to the punch, without the wielded item's on_use that player_use would try first.
void player_punch_node(Server& server, ObjectRef player, Pos pos) {
  if (!may_interact(server, player, "punch a node")) return;
  if (!reaches(server, player, pos, "punch a node")) return;
  as_player_action(server, player, "punch", [&] {
    server.load_block_for_action(player, pos);
    punch_node(server, player, pos);
  });
}

void player_punch_object(Server& server, ObjectRef player, ObjectRef target) {
  if (!may_interact(server, player, "punch an object")) return;
  if (!reaches(server, player, target, "punch an object")) return;
  as_player_action(server, player, "punch", [&] { punch_object(server, player, target); });
}

// Runs two steps, both when present: the wielded item's on_secondary_use, then the object's own
// right-click. The object is tested for validity again between them, because the item's callback
// may have removed it.
void player_rightclick_object(Server& server, ObjectRef player, ObjectRef target) {
  if (!may_interact(server, player, "right-click an object")) return;
  if (!target.valid() || target == player) return;
  if (!reaches(server, player, target, "right-click an object")) return;
  as_player_action(server, player, "rightclick", [&] {
    // A right click that is not on a node is the wielded item's secondary use, here with the
    // object pointed at; then the object's own right-click runs.
    ItemStack wielded = player.get_wielded_item();
    const ItemDef* idef = wielded_def(server, wielded);
    if (idef && idef->on_secondary_use) {
      std::optional<ItemStack> r;
      run_callback(server, *idef, "on_secondary_use", [&] {
        r = idef->on_secondary_use(wielded, player, PointedThing::of_object(target.id()));
      });
      if (r) player.set_wielded_item(*r);
    }
    // The entity's own callback is guarded by the object store, naming its package.
    if (target.valid()) target.right_click(player);
  });
}

void player_secondary_use(Server& server, ObjectRef player) {
  if (!may_interact(server, player, "use an item")) return;
  as_player_action(server, player, "secondary", [&] {
    ItemStack wielded = player.get_wielded_item();
    const ItemDef* idef = wielded_def(server, wielded);
    PointedThing nothing;
    std::optional<ItemStack> r;
    // The item's callback stands in for the core function. When it throws, the answer stays empty
    // and the hand keeps its stack.
    if (idef && idef->on_secondary_use)
      run_callback(server, *idef, "on_secondary_use",
                   [&] { r = idef->on_secondary_use(wielded, player, nothing); });
    else
      r = server.core().item_secondary_use(wielded, player);
    if (r) player.set_wielded_item(*r);
  });
}

// A count of 0 or less drops the whole stack. The items leave the slot, are offered to on_drop or
// the core's item_drop, and whatever these hand back is returned to the player.
void player_drop(Server& server, ObjectRef player, int count) {
  if (!may_interact(server, player, "drop an item")) return;
  as_player_action(server, player, "drop", [&] {
    Inventory* inv = player.get_inventory();
    if (!inv) return;
    // Remembered now, because the callback may change which slot is wielded; the rest has to
    // return to the slot it came from.
    const std::string list = player.get_wield_list();
    const int index = player.get_wield_index();
    ItemStack slot = inv->get_stack(list, index);
    if (slot.empty()) return;
    ItemStack taken = slot.take_item(count <= 0 ? slot.count() : count);
    // The slot gives up the items first, so that the drop callback sees the hand without them.
    inv->set_stack(list, index, slot);
    const ItemDef* idef = server.content().find_item(taken.name());
    std::optional<ItemStack> rest;
    if (idef && idef->on_drop) {
      // A failing callback dropped nothing: the items come back.
      if (!run_callback(server, *idef, "on_drop",
                        [&] { rest = idef->on_drop(taken, player, player.get_pos()); }))
        rest = taken;
    } else {
      rest = server.core().item_drop(taken, player, player.get_pos());
    }
    // No answer counts as nothing dropped, so the items come back whole. An empty stack as the
    // answer means that all were dropped.
    ItemStack left = rest ? *rest : taken;
    if (left.empty()) return;
    // What was not dropped goes back into the hand, else into "main", else onto the ground.
    inv = player.get_inventory();
    if (!inv) return;
    // Read again, as the callback may have put something there. If 5 of 20 were taken and 2 come
    // back, the slot goes from 15 to 17.
    ItemStack now = inv->get_stack(list, index);
    left = now.add_item(left, server.content());
    inv->set_stack(list, index, now);
    if (!left.empty()) left = inv->add_item("main", left, server.content());
    if (!left.empty()) spawn_item(server, player.get_pos(), left);
  });
}

// Returns whether the new node stands afterwards, not whether its callbacks succeeded: if one
// fails after the change, the error is reported and the answer is still true. Callers use it to
// decide whether an item is used up or a dig took place.
bool set_node_guarded(Server& server, Pos pos, const Node& node) {
  Map& map = server.map();
  const std::string before = map.get_node(pos).name;
  auto report = [&](const std::string& message) {
    // A failing on_destruct leaves the old node; a later failure (on_construct, or the old
    // node's after_destruct) comes after the change.
    const std::string now = map.get_node(pos).name;
    // If stone is to become air and stone is still there, stone's callbacks are named; if air is
    // there, the report names air. When old and new share a name, that name is used.
    const std::string culprit = now == before && now != node.name ? before : node.name;
    const NodeDef* def = server.content().find_node(culprit);
    server.report_callback_error(def ? def->owner : "",
                                 "the node callbacks of " + culprit + " at " + pos_to_string(pos),
                                 message);
    // The map is compared with the resolved name, because the node may have been given by an alias
    // and the map then holds the real name.
    return map.get_node(pos).name == server.content().resolve_alias(node.name);
  };
  try {
    return map.set_node(pos, node);
  } catch (const std::exception& e) {
    return report(e.what());
  } catch (...) {
    return report("unknown exception");
  }
}

// Digging is a change to "air", so it inherits the rule above: false means that the old node is
// still in place, and dig_now then stops.
bool remove_node_guarded(Server& server, Pos pos) {
  return set_node_guarded(server, pos, Node("air"));
}

}  // namespace engine
