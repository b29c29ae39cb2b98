#pragma once
// Item stacks: an item name with a count, a wear value and item metadata.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/text_fields.h"

namespace engine {

class ContentRegistry;

// Per-stack metadata: text fields with int and float views. Absent fields read as "" or 0.
// The field "description", when set, is shown in place of the definition's description.
class ItemMeta : public TextFields {
 public:
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

  // The old single-text metadata form lives on as the field with the empty key.
  const std::string& legacy_text() const { return get_string(""); }

  // The metadata's text form inside an item string ("" when empty): {"key":"value",...} with
  // '"', '\\' and control bytes escaped (\" \\ \n \r \t \xHH); any bytes round-trip.
  std::string serialize() const;
  // Parses serialize()'s output ("" included); false (and unchanged) on malformed text.
  bool deserialize(std::string_view text);

  bool operator==(const ItemMeta&) const = default;
};

class ItemStack {
 public:
  ItemStack() = default;
  // A stack of `count` items of `name` (an empty name or a count of 0 is the empty stack).
  ItemStack(std::string name, int count = 1, uint16_t wear = 0);

  // Parses the one-text form "name [count [wear [metadata]]]": count 1..65535, wear
  // 0..65535, metadata as ItemMeta::serialize() writes it. nullopt on malformed text.
  static std::optional<ItemStack> parse(std::string_view text);
  // Parses, resolving aliases of `reg` in the name.
  static std::optional<ItemStack> parse(std::string_view text, const ContentRegistry& reg);
  // The one-text form; counts of 1 and wear 0 are left out ("default:stone", "default:dirt 5",
  // "default:pick_wood 1 6554").
  std::string to_string() const;

  const std::string& name() const { return name_; }
  int count() const { return count_; }
  uint16_t wear() const { return wear_; }
  ItemMeta& meta() { return meta_; }
  const ItemMeta& meta() const { return meta_; }

  void set_name(std::string name);
  void set_count(int count);  // 0 or less makes the stack empty
  void set_wear(uint16_t wear) { wear_ = wear; }
  void clear() { *this = ItemStack(); }

  bool empty() const { return count_ == 0 || name_.empty(); }
  // Registered as an item (or the hand) in `reg`.
  bool is_known(const ContentRegistry& reg) const;
  // The definition's stack_max (1 for tools, 99 by default); 99 for unknown items.
  int get_stack_max(const ContentRegistry& reg) const;
  int get_free_space(const ContentRegistry& reg) const;
  // The item's description: metadata "description" when set, else the definition's.
  std::string get_description(const ContentRegistry& reg) const;

  // Removes up to n items and returns them as a stack (same name, wear and metadata).
  ItemStack take_item(int n = 1);
  // A copy of up to n items without changing this stack.
  ItemStack peek_item(int n = 1) const;
  // Adds as much of `item` as fits; returns the leftover (empty when all fitted).
  ItemStack add_item(const ItemStack& item, const ContentRegistry& reg);
  // True when all of `item` would fit.
  bool item_fits(const ItemStack& item, const ContentRegistry& reg) const;
  // Same name, wear and metadata: the stacks could merge.
  bool can_merge(const ItemStack& other) const;

  // Adds wear to tools (other items take none); a tool whose wear would reach 65535 breaks
  // and the stack becomes empty. Returns false when the item broke.
  bool add_wear(int amount, const ContentRegistry& reg);
  // Wear such that a new tool breaks exactly on its `uses`-th use (uses 0: no wear). A tool
  // has 65535 wear states, so uses above 65535 count as 65535.
  bool add_wear_by_uses(int uses, const ContentRegistry& reg);
  // The wear one use adds to a tool at `initial_wear` when it lasts `uses` uses: the k-th use
  // from new brings the wear to floor(k * 65535 / uses), so the uses-th one breaks it.
  static int wear_for_uses(int uses, uint16_t initial_wear = 0);

  bool operator==(const ItemStack&) const = default;

 private:
  std::string name_;
  int count_ = 0;
  uint16_t wear_ = 0;
  ItemMeta meta_;
};

}  // namespace engine
