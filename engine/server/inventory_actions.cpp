/*
 * Carries out a player's inventory requests: moving stacks between slots, crafting, and keeping
 * the craft preview current. A move turns each requested location into an Endpoint, copies both
 * slots, works out how many items fit, asks the permission callbacks, checks that the slots still
 * hold what was copied, writes them and only then reports. Slot reads and writes look the
 * inventory up anew, because callbacks run between the steps and may replace or remove it. Taking
 * from the preview shares its recipe step with player_craft, so both consume the grid and run the
 * craft hooks in the same way.
 */
#include "engine/server/inventory_actions.h"

#include <algorithm>
#include <optional>

#include "engine/content/registry.h"
#include "engine/server/detached_inventories.h"
#include "engine/server/hooks.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace engine {

namespace {

// Means that the source keeps its items. clamp_answer lets it through for a take only; from a put
// or a move it counts as a refusal, like other negative answers.
constexpr int kInfinite = -1;

// One side of a move: whose inventory it is, found again at every use (callbacks may change
// the world in between).
struct Endpoint {
  // Decides which one of the fields below counts; the other two keep their defaults and are not
  // read.
  enum class Kind { Player, Node, Detached };
  Kind kind = Kind::Player;
  ObjectRef player;  // Kind::Player: the owner
  Pos pos;           // Kind::Node
  std::string name;  // Kind::Detached

  // do_move uses the answer to choose between one move callback and a take plus a put. Two
  // endpoints for the acting player compare equal however the request spelled them, because
  // resolve stores the actor's own reference in both.
  bool same_inventory(const Endpoint& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::Player:
        return player == o.player;
      case Kind::Node:
        return pos == o.pos;
      case Kind::Detached:
        return name == o.name;
    }
    return false;
  }
};

// Returns a borrowed pointer, null when the player reference is no longer valid or the node has no
// metadata. Fetch it, use it and let it go before the next callback runs: a callback may remove
// the object it points into.
Inventory* inventory_of(Server& server, const Endpoint& ep) {
  switch (ep.kind) {
    case Endpoint::Kind::Player:
      return ep.player.valid() ? ep.player.get_inventory() : nullptr;
    case Endpoint::Kind::Node: {
      // Looks before asking for write access, so that a node without metadata ends here and
      // meta_for_write is reached only for one that has some.
      if (!server.map().find_meta(ep.pos)) return nullptr;
      NodeMeta* meta = server.map().meta_for_write(ep.pos);
      return meta ? &meta->inventory() : nullptr;
    }
    case Endpoint::Kind::Detached:
      return server.detached_inventories().get(ep.name);
  }
  return nullptr;
}

// Goes by the name of the node standing there now, so when one callback swaps the node, the next
// one is taken from the new definition. Callers treat a null result as a node without callbacks.
const NodeDef* node_def_at(Server& server, Pos pos) {
  return server.content().find_node(server.map().get_node(pos).name);
}

// The detached inventory's callbacks with the inventory they act on.
struct Detached {
  DetachedInventoryCallbacks callbacks;
  // Points into the registered inventory, while the callbacks and the owner are copies; it is
  // valid no longer than that inventory is.
  Inventory* inventory = nullptr;
  std::string owner;
};
// Asked again for each callback, so callbacks replaced during one call take effect from the next.
// Gives nothing when the name is not registered.
std::optional<Detached> detached_of(Server& server, const Endpoint& ep) {
  DetachedInventory* d = server.detached_inventories().find(ep.name);
  if (!d) return std::nullopt;
  // A copy: a callback may replace the inventory's callbacks while it runs.
  return Detached{d->callbacks, &d->inventory, d->owner};
}

// Runs a node's or a detached inventory's inventory callback at the dispatch boundary: an
// exception escaping it is logged at "error" naming the owning package; false then.
template <class F>
bool run_node_callback(Server& server, const NodeDef& def, const char* callback, F&& fn) {
  return server.guard(def.owner, std::forward<F>(fn), std::string(callback) + " of " + def.name);
}
// The false after an exception matters to the allow functions, which turn it into a refusal. The
// report functions ignore it, since the items have already moved by then.
template <class F>
bool run_detached_callback(Server& server, const Detached& d, const Endpoint& ep,
                           const char* callback, F&& fn) {
  return server.guard(d.owner, std::forward<F>(fn),
                      std::string(callback) + " of the detached inventory " + ep.name);
}

// Where the location points for this player, when the player may reach it.
std::optional<Endpoint> resolve(Server& server, const ObjectRef& actor,
                                const InventoryLocation& loc) {
  // Privilege, distance and visibility are judged here and nowhere later: inventory_of tests only
  // that the inventory can be found. A location from a request must therefore pass through here
  // before it is used as an Endpoint.
  Endpoint ep;
  switch (loc.type) {
    case InventoryLocation::Type::CurrentPlayer:
      ep.kind = Endpoint::Kind::Player;
      ep.player = actor;
      return ep;
    case InventoryLocation::Type::Player: {
      ep.kind = Endpoint::Kind::Player;
      // The player's own name needs no privilege, and storing the actor itself makes this endpoint
      // equal to a CurrentPlayer one in same_inventory.
      if (loc.name == actor.get_player_name()) {
        ep.player = actor;
        return ep;
      }
      // The privilege is asked before the name is looked up, so without it the answer is the same
      // whether or not that player is present.
      if (!server.privileges().has_priv(actor.get_player_name(), "server")) return std::nullopt;
      ep.player = server.get_player_by_name(loc.name);
      if (!ep.player.valid()) return std::nullopt;
      return ep;
    }
    case InventoryLocation::Type::NodeMeta: {
      auto node = server.map().get_node_or_nil(loc.pos);
      // A position with no node, or with "ignore" in it, counts as not loaded; nothing is loaded
      // on behalf of an inventory request.
      if (!node || node->name == "ignore") return std::nullopt;
      // Measured to the node's centre, unlike within_reach, which measures to the nearest point of
      // the node's box. Five nodes from the centre along one axis is 5 here and 4.5 there.
      double d = eye_position(actor).distance(Vec3(loc.pos));
      if (d > server.interaction_range(actor)) {
        server.log().info(actor.get_player_name() + " tried to reach the inventory at " +
                          loc.to_string() + " from too far away");
        return std::nullopt;
      }
      if (!server.map().find_meta(loc.pos)) return std::nullopt;
      ep.kind = Endpoint::Kind::Node;
      ep.pos = loc.pos;
      return ep;
    }
    case InventoryLocation::Type::Detached:
      if (!server.detached_inventories().find(loc.name)) return std::nullopt;
      // An inventory hidden from the player is refused in the same way as one that does not exist.
      if (!server.detached_inventories().visible_to(loc.name, actor.get_player_name()))
        return std::nullopt;
      ep.kind = Endpoint::Kind::Detached;
      ep.name = loc.name;
      return ep;
    default:
      return std::nullopt;
  }
}

// A permission answer clamped to the count asked: 0 refuses, -1 is an infinite take.
int clamp_answer(int answer, int count, bool is_take) {
  // This test has to come first, as -1 would otherwise fall under the refusals below. With 10
  // asked, 25 becomes 10, 4 stays 4 and -3 becomes 0; -1 stays -1 for a take and becomes 0 for a
  // put or a move.
  if (is_take && answer == kInfinite) return kInfinite;
  if (answer <= 0) return 0;
  return std::min(answer, count);
}

// The player inventory hooks: the first answer that differs from the count decides.
int player_hooks_allow(Server& server, const ObjectRef& actor, const InventoryActionInfo& info) {
  // Hooks after the deciding one are not asked: with a count of 10 and answers 10, 4, 0 the result
  // is 4 and the third hook does not run. An answer above the count also ends the loop, and
  // clamp_answer cuts it back afterwards.
  for (const auto& entry : server.hooks().allow_player_inventory_action.in_run_order()) {
    int r = info.count;
    // A permission that fails refuses.
    if (!server.guard(
            entry.owner, [&] { r = entry.fn(actor, info); }, "an inventory permission hook"))
      return 0;
    if (r != info.count) return r;
  }
  return info.count;
}

void player_hooks_report(Server& server, const ObjectRef& actor, const InventoryActionInfo& info) {
  server.run_hooks(server.hooks().player_inventory_action, "an inventory action hook", actor, info);
}

// Takes the count from the stack, so that the two cannot disagree. The from and to fields belong
// to moves and keep their defaults.
InventoryActionInfo put_take_info(const char* action, const std::string& list, int index,
                                  const ItemStack& stack) {
  InventoryActionInfo info;
  info.action = action;
  info.listname = list;
  info.index = index;
  info.count = stack.count();
  info.stack = stack;
  return info;
}

// The count is passed separately because m.count is only what was asked: it may be 0 for the whole
// stack, or larger than what fits or is allowed.
InventoryActionInfo move_info(const InventoryMove& m, int count) {
  InventoryActionInfo info;
  info.action = "move";
  info.from_list = m.from_list;
  info.to_list = m.to_list;
  info.from_index = m.from_index;
  info.to_index = m.to_index;
  info.count = count;
  return info;
}

// A put into a slot and a take from one differ only in the action's name, the callbacks they
// reach and whether -1 (an infinite take) stands.
struct PutOrTake {
  const char* action;
  // Passed on to clamp_answer, which keeps -1 when this is set.
  bool is_take;
  // The callbacks' names, for the log: the node's, then the detached inventory's.
  const char* node_allow_name;
  const char* node_report_name;
  const char* allow_name;
  const char* report_name;
  // Pointers to members let one function serve both directions. The types come from the put side
  // and TAKE fills them with take members, so put and take callbacks must keep the same signature.
  decltype(NodeDef::allow_metadata_inventory_put) NodeDef::*node_allow;
  decltype(NodeDef::on_metadata_inventory_put) NodeDef::*node_report;
  decltype(DetachedInventoryCallbacks::allow_put) DetachedInventoryCallbacks::*detached_allow;
  decltype(DetachedInventoryCallbacks::on_put) DetachedInventoryCallbacks::*detached_report;
};

// Filled by position, in the field order of PutOrTake. The names are plain strings, so two of them
// exchanged would still compile and show only in the log.
constexpr PutOrTake PUT{"put",
                        false,
                        "allow_metadata_inventory_put",
                        "on_metadata_inventory_put",
                        "allow_put",
                        "on_put",
                        &NodeDef::allow_metadata_inventory_put,
                        &NodeDef::on_metadata_inventory_put,
                        &DetachedInventoryCallbacks::allow_put,
                        &DetachedInventoryCallbacks::on_put};
constexpr PutOrTake TAKE{"take",
                         true,
                         "allow_metadata_inventory_take",
                         "on_metadata_inventory_take",
                         "allow_take",
                         "on_take",
                         &NodeDef::allow_metadata_inventory_take,
                         &NodeDef::on_metadata_inventory_take,
                         &DetachedInventoryCallbacks::allow_take,
                         &DetachedInventoryCallbacks::on_take};

// Answers how many items of the stack may pass: 0 up to its count, or -1 for an infinite take. The
// answer starts at the full count, so an inventory without a callback for this action allows
// everything.
int allow_put_or_take(const PutOrTake& side, Server& server, const Endpoint& ep,
                      const std::string& list, int index, const ItemStack& stack,
                      const ObjectRef& actor) {
  int count = stack.count();
  int answer = count;
  switch (ep.kind) {
    case Endpoint::Kind::Player:
      answer = player_hooks_allow(server, actor, put_take_info(side.action, list, index, stack));
      break;
    // A permission that fails refuses.
    case Endpoint::Kind::Node:
      if (const NodeDef* def = node_def_at(server, ep.pos); def && def->*side.node_allow)
        if (!run_node_callback(server, *def, side.node_allow_name, [&] {
              // Assigned only if the callback returns. After an exception the full count would
              // still stand here, which is why the failure branch sets 0.
              answer = (def->*side.node_allow)(ep.pos, list, index, stack, actor);
            }))
          answer = 0;
      break;
    case Endpoint::Kind::Detached:
      if (auto d = detached_of(server, ep); d && d->callbacks.*side.detached_allow)
        if (!run_detached_callback(server, *d, ep, side.allow_name, [&] {
              answer =
                  (d->callbacks.*side.detached_allow)(*d->inventory, list, index, stack, actor);
            }))
          answer = 0;
      break;
  }
  return clamp_answer(answer, count, side.is_take);
}

int allow_take(Server& server, const Endpoint& ep, const std::string& list, int index,
               const ItemStack& stack, const ObjectRef& actor) {
  return allow_put_or_take(TAKE, server, ep, list, index, stack, actor);
}

int allow_put(Server& server, const Endpoint& ep, const std::string& list, int index,
              const ItemStack& stack, const ObjectRef& actor) {
  return allow_put_or_take(PUT, server, ep, list, index, stack, actor);
}

// Asked in place of a take and a put when both slots lie in one inventory. An infinite answer has
// no meaning here, so -1 is clamped to 0 and refuses.
int allow_move(Server& server, const Endpoint& ep, const InventoryMove& m, int count,
               const ObjectRef& actor) {
  int answer = count;
  switch (ep.kind) {
    case Endpoint::Kind::Player:
      answer = player_hooks_allow(server, actor, move_info(m, count));
      break;
    case Endpoint::Kind::Node:
      if (const NodeDef* def = node_def_at(server, ep.pos);
          def && def->allow_metadata_inventory_move)
        if (!run_node_callback(server, *def, "allow_metadata_inventory_move", [&] {
              answer = def->allow_metadata_inventory_move(ep.pos, m.from_list, m.from_index,
                                                          m.to_list, m.to_index, count, actor);
            }))
          answer = 0;
      break;
    case Endpoint::Kind::Detached:
      if (auto d = detached_of(server, ep); d && d->callbacks.allow_move)
        if (!run_detached_callback(server, *d, ep, "allow_move", [&] {
              answer = d->callbacks.allow_move(*d->inventory, m.from_list, m.from_index, m.to_list,
                                               m.to_index, count, actor);
            }))
          answer = 0;
      break;
  }
  return clamp_answer(answer, count, false);
}

// Runs after the slots are written, so it has no answer to give and an exception in a callback
// does not undo the move.
void report_put_or_take(const PutOrTake& side, Server& server, const Endpoint& ep,
                        const std::string& list, int index, const ItemStack& stack,
                        const ObjectRef& actor) {
  switch (ep.kind) {
    case Endpoint::Kind::Player:
      player_hooks_report(server, actor, put_take_info(side.action, list, index, stack));
      break;
    case Endpoint::Kind::Node:
      // The definition is looked up once more, so if an earlier report replaced the node, the new
      // node's callback receives this one.
      if (const NodeDef* def = node_def_at(server, ep.pos); def && def->*side.node_report)
        run_node_callback(server, *def, side.node_report_name,
                          [&] { (def->*side.node_report)(ep.pos, list, index, stack, actor); });
      break;
    case Endpoint::Kind::Detached:
      if (auto d = detached_of(server, ep); d && d->callbacks.*side.detached_report)
        run_detached_callback(server, *d, ep, side.report_name, [&] {
          (d->callbacks.*side.detached_report)(*d->inventory, list, index, stack, actor);
        });
      break;
  }
}

void report_take(Server& server, const Endpoint& ep, const std::string& list, int index,
                 const ItemStack& stack, const ObjectRef& actor) {
  report_put_or_take(TAKE, server, ep, list, index, stack, actor);
}

void report_put(Server& server, const Endpoint& ep, const std::string& list, int index,
                const ItemStack& stack, const ObjectRef& actor) {
  report_put_or_take(PUT, server, ep, list, index, stack, actor);
}

void report_move(Server& server, const Endpoint& ep, const InventoryMove& m, int count,
                 const ObjectRef& actor) {
  switch (ep.kind) {
    case Endpoint::Kind::Player:
      player_hooks_report(server, actor, move_info(m, count));
      break;
    case Endpoint::Kind::Node:
      if (const NodeDef* def = node_def_at(server, ep.pos); def && def->on_metadata_inventory_move)
        run_node_callback(server, *def, "on_metadata_inventory_move", [&] {
          def->on_metadata_inventory_move(ep.pos, m.from_list, m.from_index, m.to_list, m.to_index,
                                          count, actor);
        });
      break;
    case Endpoint::Kind::Detached:
      if (auto d = detached_of(server, ep); d && d->callbacks.on_move)
        run_detached_callback(server, *d, ep, "on_move", [&] {
          d->callbacks.on_move(*d->inventory, m.from_list, m.from_index, m.to_list, m.to_index,
                               count, actor);
        });
      break;
  }
}

// The stack in a slot, or nothing when the list or the slot does not exist.
std::optional<ItemStack> slot_stack(Server& server, const Endpoint& ep, const std::string& list,
                                    int index) {
  // An existing but empty slot yields an empty stack, which differs from the nothing returned for
  // a missing slot. The result is a copy, so do_move can compare it with the slot later.
  Inventory* inv = inventory_of(server, ep);
  if (!inv) return std::nullopt;
  const InventoryList* l = inv->get_list(list);
  if (!l || index < 0 || index >= l->size()) return std::nullopt;
  return l->get_stack(index);
}

// Repeats the checks of slot_stack, because a callback may have removed or shrunk the list since
// it was read. Writes nothing and returns false then.
bool set_slot(Server& server, const Endpoint& ep, const std::string& list, int index,
              ItemStack stack) {
  Inventory* inv = inventory_of(server, ep);
  if (!inv) return false;
  InventoryList* l = inv->get_list(list);
  if (!l || index < 0 || index >= l->size()) return false;
  l->set_stack(index, std::move(stack));
  return true;
}

// How many of `count` items of `src` the slot holding `dst` takes (0 for a different item).
int fitting(const ItemStack& src, const ItemStack& dst, int count, const ContentRegistry& reg) {
  // For example, 40 items go into an empty slot whole if the stack limit is 99; a slot of the same
  // item with 19 free takes 19.
  if (dst.empty()) return std::min(count, src.get_stack_max(reg));
  if (!dst.can_merge(src)) return 0;
  return std::min(count, dst.get_free_space(reg));
}

void give_or_drop(Server& server, const ObjectRef& player, const ItemStack& item) {
  if (item.empty()) return;
  ItemStack left = item;
  // add_item answers the part that found no room. Without an inventory the whole stack stays in
  // `left` and goes to the ground.
  if (Inventory* inv = player.get_inventory()) left = inv->add_item("main", left, server.content());
  if (left.empty()) return;
  Vec3 p = player.get_pos();
  p.y += 1.0;
  // Goes through the core function, so a server's own add_item handles these drops too.
  if (auto& add = server.core().add_item) add(p, left);
}

// Returns a copy of the grid, empty when there is no "craft" list, in which case `width` stays
// untouched. A list without a width of its own counts as 3 wide.
std::vector<ItemStack> craft_grid(const Inventory& inv, int& width) {
  const InventoryList* list = inv.get_list("craft");
  if (!list) return {};
  width = list->width() > 0 ? list->width() : 3;
  return list->items();
}

// One craft: consumes the grid and answers the (hook-changed) result, or nothing when no
// recipe matches or `fits` refuses the unchanged result.
std::optional<ItemStack> craft_once(Server& server, const ObjectRef& player,
                                    const std::function<bool(const ItemStack&)>& fits) {
  Inventory* inv = player.get_inventory();
  if (!inv) return std::nullopt;
  int width = 3;
  std::vector<ItemStack> grid = craft_grid(*inv, width);
  if (grid.empty()) return std::nullopt;
  std::vector<ItemStack> decremented;
  // `decremented` receives the grid as it will look after the craft; the player's inventory is not
  // touched by the query.
  CraftResult result = server.content().crafts().get_craft_result(CraftMethod::Normal, width, grid,
                                                                  server.content(), &decremented);
  // Nothing has been written up to here, so refusing leaves the grid as it was. `fits` judges the
  // recipe's own result, before the hooks can exchange it.
  if (result.item.empty() || !fits(result.item)) return std::nullopt;

  // The grid is consumed first, so that a craft hook may put something back into it.
  inv->set_list("craft", decremented);
  ItemStack crafted = result.item;
  for (const auto& entry : server.hooks().craft.in_run_order())
    server.guard(
        entry.owner,
        [&] {
          // Each hook receives the result as the hooks before it left it, together with the grid
          // from before the craft. No answer, or an exception, keeps the current result.
          if (auto r = entry.fn(crafted, player, grid)) crafted = *r;
        },
        "a craft hook");
  // Handed out after the hooks have run, since a hook may have filled the slots that these stacks
  // would go to.
  for (const ItemStack& r : result.replacements) give_or_drop(server, player, r);
  return crafted;
}

}  // namespace

// Makes the same recipe query as craft_once but asks for no decremented grid, so nothing is used
// up. When no recipe matches, the preview starts out empty and a hook may still fill it. A player
// without a "craft" list keeps the preview list as it is.
void update_craft_preview(Server& server, ObjectRef player) {
  if (!player.valid()) return;
  Inventory* inv = player.get_inventory();
  if (!inv || !inv->get_list("craft")) return;
  int width = 3;
  std::vector<ItemStack> grid = craft_grid(*inv, width);
  CraftResult result = server.content().crafts().get_craft_result(CraftMethod::Normal, width, grid,
                                                                  server.content());
  ItemStack preview = result.item;
  for (const auto& entry : server.hooks().craft_predict.in_run_order())
    server.guard(
        entry.owner,
        [&] {
          if (auto r = entry.fn(preview, player, grid)) preview = *r;
        },
        "a craft prediction hook");
  // The list may be absent or have no slots yet; slot 0 has to exist before it is written.
  if (inv->get_size("craftpreview") < 1) inv->set_size("craftpreview", 1);
  inv->set_stack("craftpreview", 0, preview);
}

// With five items in the grid and a recipe using one, asking for 10 makes 5: the sixth round finds
// no match and ends the loop. Zero or fewer times crafts nothing but still refreshes the preview.
int player_craft(Server& server, ObjectRef player, int times) {
  if (!may_interact(server, player, "craft")) return 0;
  int made = 0;
  while (made < times) {
    Inventory* inv = player.get_inventory();
    if (!inv || !inv->get_list("craft")) break;
    // A copy, because craft_once rewrites the list and the comparison below needs its earlier
    // state.
    const std::vector<ItemStack> before = inv->get_list("craft")->items();
    auto crafted = craft_once(server, player, [&](const ItemStack& item) {
      return inv->room_for_item("main", item, server.content());
    });
    if (!crafted) break;
    ++made;
    // The room was tested for the unchanged result. A hook may have made it larger or different,
    // so the part that does not fit has to go to the ground.
    give_or_drop(server, player, *crafted);
    // A recipe that uses nothing up (everything replaced by itself) would craft forever.
    inv = player.get_inventory();
    // The inventory and list are fetched again, since craft hooks have run since the start of the
    // round.
    if (!inv || !inv->get_list("craft") || inv->get_list("craft")->items() == before) break;
  }
  update_craft_preview(server, player);
  return made;
}

namespace {

// Moving out of the craft preview crafts once into the target slot.
int craft_into(Server& server, const ObjectRef& actor, const InventoryMove& m) {
  // The requested count plays no part: one craft is made and its whole result goes to the target.
  auto to = resolve(server, actor, m.to);
  if (!to) return 0;
  auto dst = slot_stack(server, *to, m.to_list, m.to_index);
  if (!dst) return 0;
  const ContentRegistry& reg = server.content();
  auto crafted = craft_once(server, actor, [&](const ItemStack& item) {
    // All or nothing: a result of 4 aimed at a slot with room for 3 crafts nothing, and so does a
    // permission for fewer than 4. The room is tested first, so the permission callback is not
    // asked about a result that cannot fit.
    return fitting(item, *dst, item.count(), reg) == item.count() &&
           allow_put(server, *to, m.to_list, m.to_index, item, actor) == item.count();
  });
  if (!crafted) return 0;
  // Read again, because the craft has rewritten the grid and its hooks may have changed the target
  // slot.
  ItemStack now = slot_stack(server, *to, m.to_list, m.to_index).value_or(ItemStack());
  ItemStack left = now.add_item(*crafted, reg);
  set_slot(server, *to, m.to_list, m.to_index, now);
  give_or_drop(server, actor, left);
  report_put(server, *to, m.to_list, m.to_index, *crafted, actor);
  update_craft_preview(server, actor);
  // Counts what landed in the target slot: with 4 crafted and 1 left over for the player, the
  // answer is 3.
  return crafted->count() - left.count();
}

// For a plain move nothing is written before the slots are compared again near the end, so each
// earlier return of 0 leaves both slots as the callbacks left them.
int do_move(Server& server, const ObjectRef& actor, const InventoryMove& m) {
  // The preview is derived from the grid and rewritten by update_craft_preview, so an item put
  // there would be lost.
  if (m.to_list == "craftpreview") return 0;
  bool from_own =
      m.from.type == InventoryLocation::Type::CurrentPlayer ||
      (m.from.type == InventoryLocation::Type::Player && m.from.name == actor.get_player_name());
  if (from_own && m.from_list == "craftpreview") return craft_into(server, actor, m);

  auto from = resolve(server, actor, m.from);
  auto to = resolve(server, actor, m.to);
  if (!from || !to) return 0;
  const ContentRegistry& reg = server.content();
  auto src = slot_stack(server, *from, m.from_list, m.from_index);
  auto dst = slot_stack(server, *to, m.to_list, m.to_index);
  if (!src || !dst || src->empty()) return 0;
  bool same_inv = from->same_inventory(*to);
  // The writes below treat source and target as two separate slots, so a slot moved onto itself
  // has to stop here.
  if (same_inv && m.from_list == m.to_list && m.from_index == m.to_index) return 0;

  // From a slot of 30: 0 or a negative count asks for 30, 50 is cut to 30 and 10 stays 10.
  int asked = m.count <= 0 ? src->count() : std::min(m.count, src->count());
  int count = fitting(*src, *dst, asked, reg);
  // A different item in the target slot changes places with the whole source stack.
  bool swap = count == 0 && !dst->empty() && !dst->can_merge(*src) && asked == src->count() &&
              dst->count() <= src->get_stack_max(reg) && src->count() <= dst->get_stack_max(reg);
  // fitting answered 0 for the different item; the permission callbacks have to be asked about the
  // whole stack instead.
  if (swap) count = asked;
  if (count == 0) return 0;

  bool infinite = false;
  if (same_inv) {
    count = allow_move(server, *from, m, count, actor);
  } else {
    // Both sides are asked about the same copied part of the source, whatever the other answers;
    // the source slot is not touched yet.
    int take = allow_take(server, *from, m.from_list, m.from_index, src->peek_item(count), actor);
    int put = allow_put(server, *to, m.to_list, m.to_index, src->peek_item(count), actor);
    if (take == kInfinite) {
      infinite = true;
      count = put;
    } else {
      // The stricter side decides: a take of 8 and a put of 5 move 5.
      count = std::min(take, put);
    }
    // The stack coming back must be allowed out of the target and into the source whole.
    if (swap && count == asked && !infinite) {
      // The same questions with the roles exchanged. Only the exact count passes, so an infinite
      // answer of -1 refuses the swap as well.
      int back_take = allow_take(server, *to, m.to_list, m.to_index, *dst, actor);
      int back_put = allow_put(server, *from, m.from_list, m.from_index, *dst, actor);
      if (back_take != dst->count() || back_put != dst->count()) count = 0;
    }
  }
  if (count <= 0) return 0;
  // A swap happens whole or not at all; an infinite source never swaps.
  if (swap && (count != asked || infinite)) return 0;

  // The permission callbacks may have changed the inventories: the slots must be as seen.
  auto src_now = slot_stack(server, *from, m.from_list, m.from_index);
  auto dst_now = slot_stack(server, *to, m.to_list, m.to_index);
  if (!src_now || !dst_now || !(*src_now == *src) || !(*dst_now == *dst)) return 0;

  ItemStack moved = src->peek_item(count);
  if (swap) {
    // Both writes use the copies taken at the start, so the first does not disturb the second.
    set_slot(server, *to, m.to_list, m.to_index, *src);
    set_slot(server, *from, m.from_list, m.from_index, *dst);
  } else {
    // add_item fills `target` and answers what stayed out, and `moved` is cut to the rest. If 10
    // were to move and 2 stayed out, a source of 30 gives up 8 and keeps 22.
    ItemStack target = *dst;
    ItemStack left = target.add_item(moved, reg);
    moved.set_count(moved.count() - left.count());
    ItemStack source = *src;
    if (!infinite) source.take_item(moved.count());
    set_slot(server, *from, m.from_list, m.from_index, source);
    set_slot(server, *to, m.to_list, m.to_index, target);
  }

  // Reports come after both slots are written, so a callback that looks at the inventories sees
  // the finished move.
  if (same_inv) {
    report_move(server, *from, m, moved.count(), actor);
  } else {
    report_put(server, *to, m.to_list, m.to_index, moved, actor);
    report_take(server, *from, m.from_list, m.from_index, moved, actor);
    // A swap is two transfers, so the stack coming back is reported too, with source and target
    // exchanged.
    if (swap) {
      report_put(server, *from, m.from_list, m.from_index, *dst, actor);
      report_take(server, *to, m.to_list, m.to_index, *dst, actor);
    }
  }
  // For a swap this counts the stack that went to the target, not the one that came back.
  return moved.count();
}

}  // namespace

int player_inventory_move(Server& server, ObjectRef player, const InventoryMove& move) {
  if (!may_interact(server, player, "move items")) return 0;
  int moved = do_move(server, player, move);
  // Either end of the move may have been a slot of the grid, so the preview is recomputed after
  // each move that did something.
  if (moved > 0) update_craft_preview(server, player);
  return moved;
}

}  // namespace engine
