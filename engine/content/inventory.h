#pragma once
// Inventories: named, fixed-size lists of item stacks, kept on players, in node metadata and
// in detached inventories.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"

namespace engine {

class ContentRegistry;

class InventoryList {
 public:
  InventoryList() = default;
  InventoryList(std::string name, int size);

  const std::string& name() const { return name_; }
  int size() const { return int(items_.size()); }
  void set_size(int size);  // keeps the first stacks, drops the rest
  int width() const { return width_; }
  void set_width(int width) { width_ = width; }

  // Slots are 0-based here; the console protocol shows them 1-based.
  const ItemStack& get_stack(int index) const;
  void set_stack(int index, ItemStack stack);  // out-of-range indices are ignored
  const std::vector<ItemStack>& items() const { return items_; }
  void set_items(std::vector<ItemStack> items);  // resized to the list's size

  bool is_empty() const;
  // Tops up matching stacks first, then fills the first empty slots; returns the leftover.
  ItemStack add_item(const ItemStack& item, const ContentRegistry& reg);
  bool room_for_item(const ItemStack& item, const ContentRegistry& reg) const;
  // Removes up to item.count() items of the item's name (with equal metadata when
  // `match_meta`), taking from the last slots first; returns what was removed.
  ItemStack remove_item(const ItemStack& item, const ContentRegistry& reg, bool match_meta = false);
  // True when the list holds at least item.count() of the item (metadata equal when asked).
  bool contains_item(const ItemStack& item, bool match_meta = false) const;

  bool operator==(const InventoryList&) const = default;

 private:
  std::string name_;
  int width_ = 0;
  std::vector<ItemStack> items_;
};

class Inventory {
 public:
  // Creates, resizes, or (size 0) deletes a list.
  void set_size(std::string_view listname, int size);
  int get_size(std::string_view listname) const;  // 0 for a missing list
  void set_width(std::string_view listname, int width);
  int get_width(std::string_view listname) const;

  InventoryList* get_list(std::string_view listname);
  const InventoryList* get_list(std::string_view listname) const;
  // Replaces a list's contents, creating it with the given items' size if missing.
  void set_list(std::string_view listname, std::vector<ItemStack> items);
  std::vector<std::string> list_names() const;  // in creation order
  const std::vector<InventoryList>& lists() const { return lists_; }

  ItemStack get_stack(std::string_view listname, int index) const;
  void set_stack(std::string_view listname, int index, ItemStack stack);

  bool is_empty(std::string_view listname) const;  // a missing list is empty
  bool room_for_item(std::string_view listname, const ItemStack& item,
                     const ContentRegistry& reg) const;
  ItemStack add_item(std::string_view listname, const ItemStack& item, const ContentRegistry& reg);
  ItemStack remove_item(std::string_view listname, const ItemStack& item,
                        const ContentRegistry& reg, bool match_meta = false);
  bool contains_item(std::string_view listname, const ItemStack& item,
                     bool match_meta = false) const;

  void clear() { lists_.clear(); }
  bool operator==(const Inventory&) const = default;

 private:
  std::vector<InventoryList> lists_;
};

// Where an inventory lives: "player:NAME", "nodemeta:X,Y,Z", "detached:NAME", and in forms
// "current_player" and "context".
struct InventoryLocation {
  enum class Type { Undefined, CurrentPlayer, Context, Player, NodeMeta, Detached };
  Type type = Type::Undefined;
  std::string name;  // player or detached inventory name
  Pos pos;           // NodeMeta

  static std::optional<InventoryLocation> parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const InventoryLocation&) const = default;
};

}  // namespace engine
