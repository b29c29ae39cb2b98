#pragma once
// Detached inventories: inventories that belong to no player or node ("detached:NAME"),
// shown to every player or to one player only, with their own permission and change
// callbacks.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/objects/object_ref.h"

namespace engine {

// Permission callbacks answer the count allowed (0 refuses; -1 for a take that leaves the
// source slot unchanged). Empty callbacks allow everything.
struct DetachedInventoryCallbacks {
  std::function<int(Inventory& inv, const std::string& from_list, int from_index,
                    const std::string& to_list, int to_index, int count, ObjectRef player)>
      allow_move;
  std::function<int(Inventory& inv, const std::string& listname, int index,
                    const ItemStack& stack, ObjectRef player)>
      allow_put;
  std::function<int(Inventory& inv, const std::string& listname, int index,
                    const ItemStack& stack, ObjectRef player)>
      allow_take;
  std::function<void(Inventory& inv, const std::string& from_list, int from_index,
                     const std::string& to_list, int to_index, int count, ObjectRef player)>
      on_move;
  std::function<void(Inventory& inv, const std::string& listname, int index,
                     const ItemStack& stack, ObjectRef player)>
      on_put;
  std::function<void(Inventory& inv, const std::string& listname, int index,
                     const ItemStack& stack, ObjectRef player)>
      on_take;
};

struct DetachedInventory {
  std::string name;
  Inventory inventory;
  DetachedInventoryCallbacks callbacks;
  std::string player;  // "" = shown to every player
  std::string owner;   // the package that created it
};

class DetachedInventories {
 public:
  // Creates the inventory (or replaces the callbacks and audience of an existing one, keeping
  // its lists); answers it.
  Inventory& create(std::string_view name, DetachedInventoryCallbacks callbacks = {},
                    std::string_view player = "", std::string owner = "");
  bool remove(std::string_view name);
  DetachedInventory* find(std::string_view name);
  Inventory* get(std::string_view name);
  // True when `player` may see and use the inventory.
  bool visible_to(std::string_view name, std::string_view player) const;
  // Every name, sorted.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::unique_ptr<DetachedInventory>, std::less<>> inventories_;
};

}  // namespace engine
