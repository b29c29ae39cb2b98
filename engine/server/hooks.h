#pragma once
// Event hooks: ordered lists of callbacks the server runs when something happens. Each list
// keeps registration order and the owning package of every entry; a list's type says in which
// order it runs and whether an answer stops the chain. The server runs them through its
// dispatch functions, which catch exceptions escaping a callback, log them at "error" with the
// owner, and go on.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/tool_capabilities.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"

namespace engine {

enum class HookOrder { Registration, NewestFirst };

template <class Sig, HookOrder Order = HookOrder::Registration>
class HookList {
 public:
  using Fn = std::function<Sig>;
  struct Entry {
    Fn fn;
    std::string owner;  // the package that registered it ("" = the engine)
  };
  static constexpr HookOrder order = Order;

  void add(Fn fn, std::string owner = "") { entries_.push_back({std::move(fn), std::move(owner)}); }
  // Copies of the entries in the order they run: a callback may register further hooks
  // while the list is being walked (they run from the next dispatch on).
  std::vector<Entry> in_run_order() const {
    std::vector<Entry> out(entries_.begin(), entries_.end());
    if constexpr (Order == HookOrder::NewestFirst) std::reverse(out.begin(), out.end());
    return out;
  }
  const std::vector<Entry>& entries() const { return entries_; }  // registration order
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

// Why a player died or lost health (kept simple: the type and the object or node involved).
struct DeathReason {
  std::string type;  // "punch", "fall", "node_damage", "drown", "set_hp", ...
  ObjectId object;
  std::string node;
};

// Where an inventory action happened, for the player inventory hooks.
struct InventoryActionInfo {
  std::string action;  // "move", "put", "take"
  std::string from_list, to_list, listname;
  int from_index = 0, to_index = 0, index = 0, count = 0;
  ItemStack stack;
};

// All hook lists of the server. Where the game needs "true stops the chain" the server's
// dispatcher stops at the first true answer.
struct Hooks {
  // Every join, rejoins included (player, last login in wall seconds or nullopt for new).
  HookList<void(ObjectRef player, std::optional<int64_t> last_login)> joinplayer;
  HookList<void(ObjectRef player)> newplayer;
  HookList<void(ObjectRef player, bool timed_out)> leaveplayer;
  // Registration order.
  HookList<void(ObjectRef player, const DeathReason& reason)> dieplayer;
  // Registration order; the first true has placed the player (the rest do not run).
  HookList<bool(ObjectRef player)> respawnplayer;
  // True keeps the item in the placer's stack (every hook runs).
  HookList<bool(Pos pos, const Node& newnode, ObjectRef placer, const Node& oldnode,
                const ItemStack& itemstack, const PointedThing& pointed)>
      placenode;
  HookList<void(Pos pos, const Node& oldnode, ObjectRef digger)> dignode;
  // Cannot stop the punch.
  HookList<void(Pos pos, const Node& node, ObjectRef puncher, const PointedThing& pointed)>
      punchnode;
  // True: the engine applies no damage.
  HookList<bool(ObjectRef player, ObjectRef hitter, double time_from_last_punch,
                const ToolCapabilities& caps, Vec3 dir, int damage)>
      punchplayer;
  // May change the result (a returned stack replaces it); `old_grid` is the grid before the
  // craft; `craft_inv` the player's inventory location.
  HookList<std::optional<ItemStack>(const ItemStack& itemstack, ObjectRef player,
                                    const std::vector<ItemStack>& old_grid)>
      craft;
  HookList<std::optional<ItemStack>(const ItemStack& itemstack, ObjectRef player,
                                    const std::vector<ItemStack>& old_grid)>
      craft_predict;
  // Newest registered first; true stops the chain. The inventory form has the empty name.
  HookList<bool(ObjectRef player, const std::string& formname, const FormFields& fields),
           HookOrder::NewestFirst>
      player_receive_fields;
  // True: handled (not sent to others).
  HookList<bool(const std::string& name, const std::string& message)> chat_message;
  HookList<void(const std::string& name, const std::string& granter, const std::string& priv)>
      priv_grant;
  HookList<void(const std::string& name, const std::string& revoker, const std::string& priv)>
      priv_revoke;
  HookList<void()> mods_loaded;
  HookList<void()> shutdown;
  // A map chunk was generated (minp, maxp, block seed).
  HookList<void(Pos minp, Pos maxp, uint64_t blockseed)> generated;
  HookList<void(double dtime)> globalstep;
  // Eating: a returned stack replaces the result of the engine's eating.
  HookList<std::optional<ItemStack>(int hp_change, const std::string& replace_with_item,
                                    const ItemStack& itemstack, ObjectRef user,
                                    const PointedThing& pointed)>
      item_eat;
  HookList<void(Pos pos, const std::string& name)> protection_violation;
  // Player inventory actions inside "player:NAME" lists (not node or detached inventories).
  HookList<int(ObjectRef player, const InventoryActionInfo& info)> allow_player_inventory_action;
  HookList<void(ObjectRef player, const InventoryActionInfo& info)> player_inventory_action;
  HookList<void(ObjectRef player, int hp_change, const DeathReason& reason)> player_hpchange;
};

}  // namespace engine
