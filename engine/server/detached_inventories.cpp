/*
 * Keeps inventories in a map by name, each with its callbacks, its audience and its owner. Every
 * other method works on the entries that create() makes, and an unknown name gives false or
 * nullptr. Pointers and references handed out stay good until remove() erases the entry.
 */
#include "engine/server/detached_inventories.h"

namespace engine {

Inventory& DetachedInventories::create(std::string_view name, DetachedInventoryCallbacks callbacks,
                                       std::string_view player, std::string owner) {
  auto& slot = inventories_[std::string(name)];
  if (!slot) {
    slot = std::make_unique<DetachedInventory>();
    slot->name = std::string(name);
  }
  // Runs for new and existing entries alike, so a second create() with default arguments clears
  // the callbacks and opens the inventory to every player.
  slot->callbacks = std::move(callbacks);
  slot->player = std::string(player);
  slot->owner = std::move(owner);
  return slot->inventory;
}

bool DetachedInventories::remove(std::string_view name) {
  auto it = inventories_.find(name);
  if (it == inventories_.end()) return false;
  inventories_.erase(it);
  return true;
}

DetachedInventory* DetachedInventories::find(std::string_view name) {
  auto it = inventories_.find(name);
  return it == inventories_.end() ? nullptr : it->second.get();
}

Inventory* DetachedInventories::get(std::string_view name) {
  DetachedInventory* d = find(name);
  return d ? &d->inventory : nullptr;
}

bool DetachedInventories::visible_to(std::string_view name, std::string_view player) const {
  auto it = inventories_.find(name);
  if (it == inventories_.end()) return false;
  return it->second->player.empty() || it->second->player == player;
}

std::vector<std::string> DetachedInventories::names() const {
  std::vector<std::string> out;
  for (const auto& [n, d] : inventories_) out.push_back(n);
  return out;
}

}  // namespace engine
