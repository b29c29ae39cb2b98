/*
 * Keeps private marks in a set apart from the fields, so marking never touches a value and
 * public_fields filters by key when it copies. Whole-table transfer carries fields, inventory and
 * marks together.
 */
#include "engine/world/node_meta.h"

#include <string>

namespace engine {

void NodeMeta::mark_as_private(std::string_view key, bool is_private) {
  if (is_private) {
    private_.emplace(key);
  } else {
    // Unmarking a key that was never marked does nothing.
    auto it = private_.find(key);
    if (it != private_.end()) private_.erase(it);
  }
}

bool NodeMeta::is_private(std::string_view key) const { return private_.find(key) != private_.end(); }

MetaFields NodeMeta::public_fields() const {
  MetaFields out;
  for (const auto& [k, v] : fields_)
    if (!is_private(k)) out.emplace(k, v);
  return out;
}

NodeMetaTable NodeMeta::to_table() const { return {fields_, inventory_, private_}; }

// The table is taken by value so that its parts can be moved in rather than copied.
void NodeMeta::from_table(NodeMetaTable table) {
  fields_ = std::move(table.fields);
  // Empty values are never kept as fields.
  for (auto it = fields_.begin(); it != fields_.end();) it = it->second.empty() ? fields_.erase(it) : std::next(it);
  inventory_ = std::move(table.inventory);
  private_ = std::move(table.private_fields);
}

void NodeMeta::clear() {
  fields_.clear();
  private_.clear();
  inventory_.clear();
}

}  // namespace engine
