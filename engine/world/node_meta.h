#pragma once
// Node metadata: per-node text fields (with int and float views), named inventory lists and
// private marks (fields that never leave the server).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/content/inventory.h"
#include "engine/core/text_fields.h"

namespace engine {

using MetaFields = TextFieldMap;

// The whole of a node's metadata as one value (world editing, region files). The private
// marks travel with the table so that copying a node's metadata keeps its secrets private.
struct NodeMetaTable {
  MetaFields fields;
  Inventory inventory;
  std::set<std::string, std::less<>> private_fields;
  bool operator==(const NodeMetaTable&) const = default;
};

// A node's metadata: text fields (absent ones read as "", 0 and 0.0; setting "" removes
// one), inventory lists and private marks.
class NodeMeta : public TextFields {
 public:
  // Private fields are kept and stored like others but never sent to players. The mark is
  // independent of the field's presence: it may be set before the field is written.
  void mark_as_private(std::string_view key, bool is_private = true);
  bool is_private(std::string_view key) const;
  const std::set<std::string, std::less<>>& private_fields() const { return private_; }
  // The fields a player may be shown: every field that is not private.
  MetaFields public_fields() const;

  Inventory& inventory() { return inventory_; }
  const Inventory& inventory() const { return inventory_; }

  NodeMetaTable to_table() const;
  // Replaces everything (fields, lists and marks) with the table's contents.
  void from_table(NodeMetaTable table);
  void clear();
  // No fields and no inventory lists: such metadata is not stored.
  bool empty() const { return fields_.empty() && inventory_.lists().empty(); }

  bool operator==(const NodeMeta&) const = default;

 private:
  std::set<std::string, std::less<>> private_;
  Inventory inventory_;
};

// A copy of a node's metadata taken before the node changed (handed to after_dig_node and
// preserve_metadata). Read it through the NodeMeta interface.
class NodeMetaSnapshot : public NodeMeta {
 public:
  NodeMetaSnapshot() = default;
  explicit NodeMetaSnapshot(NodeMeta meta) : NodeMeta(std::move(meta)) {}
};

}  // namespace engine
