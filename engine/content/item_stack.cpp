/*
 * Turns item stacks and their metadata into one-line text and back, and does the arithmetic on
 * counts and wear. ItemStack::parse() reads name, count and wear word by word and hands the rest
 * to ItemMeta::deserialize(); to_string() writes the same parts in the same order. Limits that
 * depend on the kind of item are looked up in the registry passed to the call, since a stack
 * stores only the item's name. A stack that runs out is reset as a whole, so no wear or metadata
 * outlives its items.
 */
#include "engine/content/item_stack.h"

#include <algorithm>
#include <cstdio>

#include "engine/content/registry.h"
#include "engine/core/data_text.h"

namespace engine {

namespace {

constexpr int MAX_COUNT = 65535;
constexpr int64_t WEAR_LIFE = 65535;  // a tool breaks when its wear reaches this
// Item strings longer than this are refused (written books are the largest: a few KiB).
constexpr size_t MAX_ITEM_STRING = 1 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':';
}

// A whole number of decimal digits only, within [lo, hi].
bool parse_bounded(std::string_view s, int lo, int hi, int& out) {
  // Twelve digits at most keep the sum far inside 64 bits, so the range check below sees the true
  // value. Leading zeros are accepted and count toward the length.
  if (s.empty() || s.size() > 12) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// Reads a quoted string at text[pos]; advances pos past the closing quote.
bool read_quoted(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c < 0x20 || c == 0x7f) return false;  // control bytes are always escaped
    if (c != '\\') {
      out += char(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) return false;
    char e = text[pos + 1];
    // Steps past the backslash and the letter, so the 'x' case finds its two digits at pos and pos
    // + 1.
    pos += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (pos + 2 > text.size()) return false;
        int hi = hex_digit_value(text[pos]), lo = hex_digit_value(text[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example \x1f gives 1 * 16 + 15 = 31.
        out += char(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: return false;
    }
  }
  return false;  // unterminated
}

}  // namespace

// ---- ItemMeta ----

std::string ItemMeta::serialize() const {
  // to_string() relies on "" here, not "{}", to tell that there is no metadata to write.
  if (fields_.empty()) return "";
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : fields_) {
    if (!first) out += ',';
    first = false;
    append_quoted(out, k, ControlEscape::Hex);
    out += ':';
    append_quoted(out, v, ControlEscape::Hex);
  }
  out += '}';
  return out;
}

bool ItemMeta::deserialize(std::string_view text) {
  // Fields gather in a local map that replaces fields_ only after the last byte was accepted,
  // which is what keeps the old fields on failure.
  std::map<std::string, std::string, std::less<>> fields;
  size_t pos = 0;
  if (text.empty()) {  // what serialize() writes for no fields
    fields_.clear();
    return true;
  }
  if (text[0] != '{') return false;
  ++pos;
  if (pos < text.size() && text[pos] == '}') {
    if (pos + 1 != text.size()) return false;
    fields_.clear();
    return true;
  }
  while (true) {
    std::string key, value;
    if (!read_quoted(text, pos, key)) return false;
    if (pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    if (!read_quoted(text, pos, value)) return false;
    if (fields.count(key)) return false;  // a key twice is not something we write
    // An absent field already reads as "", so an empty value is not stored: {"a":""} parses to no
    // fields.
    if (!value.empty()) fields.emplace(std::move(key), std::move(value));
    if (pos >= text.size()) return false;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    // The brace must be the last byte. After a comma the loop demands another key, so a trailing
    // comma fails in read_quoted().
    if (text[pos] == '}' && pos + 1 == text.size()) break;
    return false;
  }
  fields_ = std::move(fields);
  return true;
}

// ---- ItemStack ----

ItemStack::ItemStack(std::string name, int count, uint16_t wear)
    : name_(std::move(name)), count_(std::clamp(count, 0, MAX_COUNT)), wear_(wear) {
  // Resetting everything also drops the wear, so empty stacks built here compare equal under the
  // memberwise operator==. A negative count was clamped to 0 and ends here too.
  if (name_.empty() || count_ == 0) *this = ItemStack();
}

std::optional<ItemStack> ItemStack::parse(std::string_view text) {
  if (text.size() > MAX_ITEM_STRING) return std::nullopt;
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
  };
  auto next_word = [&]() -> std::string_view {
    size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos])) ++pos;
    return text.substr(start, pos - start);
  };
  skip_blanks();
  if (pos == text.size()) return ItemStack();  // the empty text is the empty stack
  std::string_view name = next_word();
  if (!std::all_of(name.begin(), name.end(), name_char)) return std::nullopt;
  ItemStack stack;
  stack.name_ = std::string(name);
  stack.count_ = 1;
  skip_blanks();
  if (pos == text.size()) return stack;
  int count = 0;
  // A written count of 0 is refused, not read as the empty stack.
  if (!parse_bounded(next_word(), 1, MAX_COUNT, count)) return std::nullopt;
  stack.count_ = count;
  skip_blanks();
  if (pos == text.size()) return stack;
  int wear = 0;
  if (!parse_bounded(next_word(), 0, 65535, wear)) return std::nullopt;
  stack.wear_ = uint16_t(wear);
  skip_blanks();
  if (pos == text.size()) return stack;
  // The metadata runs to the end of the text (it may hold blanks inside its strings).
  std::string_view meta = text.substr(pos);
  while (!meta.empty() && is_blank(meta.back())) meta.remove_suffix(1);
  if (!stack.meta_.deserialize(meta)) return std::nullopt;
  return stack;
}

std::optional<ItemStack> ItemStack::parse(std::string_view text, const ContentRegistry& reg) {
  auto stack = parse(text);
  // Only the name changes; a name that is neither an item nor an alias comes back as it was, so
  // unknown items survive parsing.
  if (stack && !stack->empty()) stack->name_ = reg.resolve_alias(stack->name_);
  return stack;
}

std::string ItemStack::to_string() const {
  if (empty()) return "";
  std::string out = name_;
  std::string meta = meta_.serialize();
  // The parts are told apart by position, so a later part forces out the ones before it: one
  // unworn item with metadata is written as name, 1, 0, metadata.
  if (count_ != 1 || wear_ != 0 || !meta.empty()) out += " " + std::to_string(count_);
  if (wear_ != 0 || !meta.empty()) out += " " + std::to_string(wear_);
  if (!meta.empty()) out += " " + meta;
  return out;
}

// Naming an empty stack makes it one item, while an empty name clears the count, wear and metadata
// as well.
void ItemStack::set_name(std::string name) {
  name_ = std::move(name);
  if (name_.empty()) clear();
  else if (count_ == 0) count_ = 1;
}

void ItemStack::set_count(int count) {
  if (count <= 0 || name_.empty()) {
    clear();
    return;
  }
  // Only the storage limit applies here; the item's own stack maximum is enforced in add_item().
  count_ = std::min(count, MAX_COUNT);
}

bool ItemStack::is_known(const ContentRegistry& reg) const { return reg.is_known_item(name_); }

int ItemStack::get_stack_max(const ContentRegistry& reg) const {
  if (empty()) return 99;
  const ItemDef* def = reg.find_item(name_);
  if (!def) return 99;
  if (def->type == ItemType::Tool) return 1;
  // A definition with a maximum of 0 or less still stacks to 1.
  return std::clamp(def->stack_max, 1, MAX_COUNT);
}

int ItemStack::get_free_space(const ContentRegistry& reg) const {
  // A stack may already exceed its maximum, for example 200 parsed where 99 is allowed; it then
  // has no room instead of negative room.
  return std::max(0, get_stack_max(reg) - count_);
}

std::string ItemStack::get_description(const ContentRegistry& reg) const {
  const std::string& own = meta_.get_string("description");
  if (!own.empty()) return own;
  const ItemDef* def = reg.find_item(name_);
  return def ? def->description : "Unknown Item";
}

ItemStack ItemStack::take_item(int n) {
  if (n <= 0 || empty()) return ItemStack();
  ItemStack taken = *this;
  // Asking for more than there is takes everything: 8 from a stack of 5 returns 5 and clears this
  // one.
  int k = std::min(n, count_);
  taken.count_ = k;
  count_ -= k;
  if (count_ == 0) clear();
  return taken;
}

ItemStack ItemStack::peek_item(int n) const {
  ItemStack copy = *this;
  return copy.take_item(n);
}

bool ItemStack::can_merge(const ItemStack& other) const {
  return name_ == other.name_ && wear_ == other.wear_ && meta_ == other.meta_;
}

ItemStack ItemStack::add_item(const ItemStack& item, const ContentRegistry& reg) {
  if (item.empty()) return ItemStack();
  if (empty()) {
    *this = item;
    // An empty stack takes on the item's name, wear and metadata, but only as many items as its
    // maximum allows.
    int fit = std::min(item.count_, item.get_stack_max(reg));
    count_ = fit;
    ItemStack leftover = item;
    leftover.set_count(item.count_ - fit);
    return leftover;
  }
  // A stack of another kind is handed back whole, so the caller still holds every item.
  if (!can_merge(item)) return item;
  // With a maximum of 99, adding 20 to 90 fits 9 and returns 11. When all fit, set_count(0) turns
  // the leftover into the empty stack.
  int fit = std::min(item.count_, get_free_space(reg));
  count_ += fit;
  ItemStack leftover = item;
  leftover.set_count(item.count_ - fit);
  return leftover;
}

bool ItemStack::item_fits(const ItemStack& item, const ContentRegistry& reg) const {
  ItemStack copy = *this;
  return copy.add_item(item, reg).empty();
}

bool ItemStack::add_wear(int amount, const ContentRegistry& reg) {
  if (empty()) return true;
  const ItemDef* def = reg.find_item(name_);
  // True means "did not break", so empty stacks, unknown items and items other than tools report
  // it too.
  if (!def || def->type != ItemType::Tool || amount == 0) return true;
  if (amount > 0 && int64_t(wear_) + amount >= WEAR_LIFE) {
    clear();
    return false;
  }
  // A negative amount repairs, down to 0 at the lowest. A surviving tool stays at 65534 or below.
  wear_ = uint16_t(std::clamp<int64_t>(int64_t(wear_) + amount, 0, WEAR_LIFE - 1));
  return true;
}

int ItemStack::wear_for_uses(int uses, uint16_t initial_wear) {
  if (uses <= 0) return 0;
  // With no more steps than wear states, each step raises the wear by at least 1.
  const int64_t n = std::min<int64_t>(uses, WEAR_LIFE);
  const int64_t w = initial_wear;
  if (w >= WEAR_LIFE) return 1;  // already spent: any wear breaks it
  // The wear after the k-th use of a new tool.
  auto after = [&](int64_t k) { return k * WEAR_LIFE / n; };
  // The uses the current wear stands for: the last k whose wear is not above it. A tool
  // worn by other means moves on to the next step of the schedule.
  int64_t k = w * n / WEAR_LIFE;
  while (k > 0 && after(k) > w) --k;
  while (k + 1 < n && after(k + 1) <= w) ++k;
  // For 4 uses the schedule is 16383, 32767, 49151, 65535. At wear 16383 the division gives k = 0,
  // the second loop corrects it to 1, and the result is 32767 - 16383 = 16384. The next step lies
  // above w, so the result is at least 1.
  return int(after(k + 1) - w);
}

bool ItemStack::add_wear_by_uses(int uses, const ContentRegistry& reg) {
  if (uses <= 0) return true;
  return add_wear(wear_for_uses(uses, wear_), reg);
}

}  // namespace engine
