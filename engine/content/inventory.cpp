/*
 * Stores item stacks in named lists and converts inventory locations to and from text. Inventory
 * finds a list by a linear search on its name and hands the work to InventoryList, which does the
 * slot arithmetic; when the list is missing, it answers as an empty list without slots would.
 * Adding and removing pass stacks by value: the caller gets back the leftover or the removed items
 * and must deal with them, or they are lost. InventoryLocation is independent of the containers
 * and only names where one lives.
 */
#include "engine/content/inventory.h"

#include <algorithm>
#include <charconv>

#include "engine/content/registry.h"

namespace engine {

namespace {

// get_stack returns a reference, so an index out of range needs an object that outlives the call;
// all such calls share this one.
const ItemStack& empty_stack() {
  static const ItemStack empty;
  return empty;
}

// Lists are sized by packages and by stored data; a bound keeps a bad size from eating memory.
constexpr int MAX_LIST_SIZE = 65536;

}  // namespace

// ---- InventoryList ----

InventoryList::InventoryList(std::string name, int size) : name_(std::move(name)) {
  set_size(size);
}

// Negative sizes become 0 and sizes above MAX_LIST_SIZE are cut to it, so size() can differ from
// what was asked for.
void InventoryList::set_size(int size) { items_.resize(size_t(std::clamp(size, 0, MAX_LIST_SIZE))); }

const ItemStack& InventoryList::get_stack(int index) const {
  return index >= 0 && index < size() ? items_[size_t(index)] : empty_stack();
}

void InventoryList::set_stack(int index, ItemStack stack) {
  if (index >= 0 && index < size()) items_[size_t(index)] = std::move(stack);
}

// The new vector is resized before it replaces the old one, which keeps the slot count: 3 stacks
// put into a list of 8 leave 5 empty slots, and 10 stacks lose the last 2.
void InventoryList::set_items(std::vector<ItemStack> items) {
  items.resize(items_.size());
  items_ = std::move(items);
}

bool InventoryList::is_empty() const {
  return std::all_of(items_.begin(), items_.end(), [](const ItemStack& s) { return s.empty(); });
}

ItemStack InventoryList::add_item(const ItemStack& item, const ContentRegistry& reg) {
  ItemStack rest = item;
  if (rest.empty()) return rest;
  // Top up stacks of the same item first, then fill empty slots in order.
  for (ItemStack& slot : items_) {
    if (rest.empty()) return rest;
    // Empty slots are skipped in this pass; otherwise an early empty slot would take items that
    // still fit on a matching stack further on.
    if (!slot.empty() && slot.can_merge(rest)) rest = slot.add_item(rest, reg);
  }
  for (ItemStack& slot : items_) {
    if (rest.empty()) return rest;
    if (slot.empty()) rest = slot.add_item(rest, reg);
  }
  return rest;
}

// Runs the real add_item on a copy, so the answer follows the same stacking rules, at the cost of
// copying the whole list per call.
bool InventoryList::room_for_item(const ItemStack& item, const ContentRegistry& reg) const {
  InventoryList copy = *this;
  return copy.add_item(item, reg).empty();
}

ItemStack InventoryList::remove_item(const ItemStack& item, const ContentRegistry& /*reg*/,
                                     bool match_meta) {
  ItemStack removed;
  if (item.empty()) return removed;
  int wanted = item.count();
  // The decrement sits in the condition because i is unsigned: the body sees size-1 down to 0 and
  // the loop ends without wrapping. Wanting 5 with 4 in slot 0 and 3 in slot 2 takes 3 from slot
  // 2, then 2 from slot 0.
  for (size_t i = items_.size(); i-- > 0 && wanted > 0;) {
    ItemStack& slot = items_[i];
    if (slot.empty() || slot.name() != item.name()) continue;
    if (match_meta && !(slot.meta() == item.meta())) continue;
    ItemStack taken = slot.take_item(wanted);
    wanted -= taken.count();
    // The first stack taken supplies the result's metadata; later ones only raise its count, even
    // if their metadata differs when match_meta is off.
    if (removed.empty())
      removed = taken;
    else
      removed.set_count(removed.count() + taken.count());
  }
  return removed;
}

bool InventoryList::contains_item(const ItemStack& item, bool match_meta) const {
  if (item.empty()) return true;
  // The sum is 64 bits wide so that many large stacks can't overflow it.
  int64_t have = 0;
  for (const ItemStack& slot : items_) {
    if (slot.empty() || slot.name() != item.name()) continue;
    if (match_meta && !(slot.meta() == item.meta())) continue;
    have += slot.count();
    if (have >= item.count()) return true;
  }
  return false;
}

// ---- Inventory ----

void Inventory::set_size(std::string_view listname, int size) {
  auto it = std::find_if(lists_.begin(), lists_.end(),
                         [&](const InventoryList& l) { return l.name() == listname; });
  if (size <= 0) {
    // Erasing a list, like appending one below, can invalidate pointers previously obtained from
    // get_list.
    if (it != lists_.end()) lists_.erase(it);
    return;
  }
  if (it == lists_.end())
    lists_.emplace_back(std::string(listname), size);
  else
    it->set_size(size);
}

int Inventory::get_size(std::string_view listname) const {
  const InventoryList* l = get_list(listname);
  return l ? l->size() : 0;
}

void Inventory::set_width(std::string_view listname, int width) {
  if (InventoryList* l = get_list(listname)) l->set_width(std::max(0, width));
}

int Inventory::get_width(std::string_view listname) const {
  const InventoryList* l = get_list(listname);
  return l ? l->width() : 0;
}

InventoryList* Inventory::get_list(std::string_view listname) {
  for (InventoryList& l : lists_)
    if (l.name() == listname) return &l;
  return nullptr;
}

const InventoryList* Inventory::get_list(std::string_view listname) const {
  for (const InventoryList& l : lists_)
    if (l.name() == listname) return &l;
  return nullptr;
}

void Inventory::set_list(std::string_view listname, std::vector<ItemStack> items) {
  InventoryList* l = get_list(listname);
  if (!l) {
    // Lists of size 0 aren't created here, matching set_size, which deletes them. An existing list
    // given no items stays, with all its slots emptied.
    if (items.empty()) return;
    lists_.emplace_back(std::string(listname), int(items.size()));
    l = &lists_.back();
  }
  l->set_items(std::move(items));
}

std::vector<std::string> Inventory::list_names() const {
  std::vector<std::string> names;
  for (const InventoryList& l : lists_) names.push_back(l.name());
  return names;
}

ItemStack Inventory::get_stack(std::string_view listname, int index) const {
  const InventoryList* l = get_list(listname);
  return l ? l->get_stack(index) : ItemStack();
}

void Inventory::set_stack(std::string_view listname, int index, ItemStack stack) {
  if (InventoryList* l = get_list(listname)) l->set_stack(index, std::move(stack));
}

bool Inventory::is_empty(std::string_view listname) const {
  const InventoryList* l = get_list(listname);
  return !l || l->is_empty();
}

bool Inventory::room_for_item(std::string_view listname, const ItemStack& item,
                              const ContentRegistry& reg) const {
  const InventoryList* l = get_list(listname);
  return l ? l->room_for_item(item, reg) : item.empty();
}

ItemStack Inventory::add_item(std::string_view listname, const ItemStack& item,
                              const ContentRegistry& reg) {
  InventoryList* l = get_list(listname);
  // Without a list nothing can be stored, so the whole item comes back as leftover.
  return l ? l->add_item(item, reg) : item;
}

ItemStack Inventory::remove_item(std::string_view listname, const ItemStack& item,
                                 const ContentRegistry& reg, bool match_meta) {
  InventoryList* l = get_list(listname);
  return l ? l->remove_item(item, reg, match_meta) : ItemStack();
}

bool Inventory::contains_item(std::string_view listname, const ItemStack& item,
                              bool match_meta) const {
  const InventoryList* l = get_list(listname);
  return l ? l->contains_item(item, match_meta) : item.empty();
}

// ---- InventoryLocation ----

namespace {

bool parse_int32(std::string_view s, int32_t& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto res = std::from_chars(s.data(), end, out);
  // Requiring the parse to reach the end rejects trailing text such as "12a"; values outside 32
  // bits fail through the error code.
  return res.ec == std::errc() && res.ptr == end;
}

// A player or detached-inventory name: non-empty, no blanks or control bytes.
bool plain_name(std::string_view s) {
  if (s.empty()) return false;
  return std::none_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

}  // namespace

std::optional<InventoryLocation> InventoryLocation::parse(std::string_view text) {
  InventoryLocation loc;
  if (text == "current_player") {
    loc.type = Type::CurrentPlayer;
    return loc;
  }
  if (text == "context") {
    loc.type = Type::Context;
    return loc;
  }
  // "undefined" is valid text and gives a default location, unlike unknown text, which gives
  // nullopt.
  if (text == "undefined") return loc;
  auto starts = [&](std::string_view p) { return text.substr(0, p.size()) == p; };
  if (starts("player:")) {
    std::string_view name = text.substr(7);
    if (!plain_name(name)) return std::nullopt;
    loc.type = Type::Player;
    loc.name = std::string(name);
    return loc;
  }
  if (starts("detached:")) {
    std::string_view name = text.substr(9);
    if (!plain_name(name)) return std::nullopt;
    loc.type = Type::Detached;
    loc.name = std::string(name);
    return loc;
  }
  if (starts("nodemeta:")) {
    std::string_view rest = text.substr(9);
    size_t c1 = rest.find(',');
    if (c1 == std::string_view::npos) return std::nullopt;
    size_t c2 = rest.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return std::nullopt;
    Pos p;
    // For "nodemeta:1,-2,3" the commas are at 1 and 4 of the rest, so y is the 2 characters from
    // position 2, "-2". A third comma would end up in the z part and fail there.
    if (!parse_int32(rest.substr(0, c1), p.x) || !parse_int32(rest.substr(c1 + 1, c2 - c1 - 1), p.y) ||
        !parse_int32(rest.substr(c2 + 1), p.z))
      return std::nullopt;
    loc.type = Type::NodeMeta;
    loc.pos = p;
    return loc;
  }
  return std::nullopt;
}

// Writes the forms that parse reads, so a location survives the round trip as long as its name
// passes plain_name.
std::string InventoryLocation::to_string() const {
  switch (type) {
    case Type::CurrentPlayer: return "current_player";
    case Type::Context: return "context";
    case Type::Player: return "player:" + name;
    case Type::Detached: return "detached:" + name;
    case Type::NodeMeta:
      return "nodemeta:" + std::to_string(pos.x) + "," + std::to_string(pos.y) + "," +
             std::to_string(pos.z);
    case Type::Undefined: break;
  }
  return "undefined";
}

}  // namespace engine
