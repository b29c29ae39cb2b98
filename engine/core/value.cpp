/*
 * Implements a value that is nil, a boolean, a number, a string or a table, with the payload held
 * in storage shared between the types and picked by `type_`. A table keeps keys 1 to n in a list
 * and the other keys in a vector in insertion order, with hash indexes once that vector grows.
 * Writes turn a nil value into a table, then go to the list or to a keyed slot, and keyed entries
 * that come to follow the list move into it. Reads on the wrong type answer nil or a default,
 * while table writes on another type throw. Copies are deep; moves leave the source nil.
 */
#include "engine/core/value.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace engine {

namespace {

// Transparent hashing, with std::equal_to<>, lets the index look up a string_view without building
// a std::string.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// One static nil for failed lookups, so that the returned references stay valid.
const Value& nil_value() {
  static const Value kNil;
  return kNil;
}

// A number key in the form used for lookups (-0 and 0 are one key).
double norm_key(double k) { return k == 0 ? 0.0 : k; }

// The list index (1-based) a number key stands for, or 0 when it is not a positive integer.
size_t list_index(double k) {
  // The negated test also catches NaN. The upper bound stays below 2^53, up to which a double
  // holds every whole number exactly.
  if (!(k >= 1) || k != std::floor(k) || k > 9.0e15) return 0;
  return size_t(k);
}

}  // namespace

struct Value::TableData {
  // Small keyed parts are searched in place; larger ones get hash indexes.
  static constexpr size_t kIndexFrom = 12;

  // Key i sits at list[i - 1]. Nil holes may occur in the middle.
  std::vector<Value> list;
  // Entries in insertion order; a removed entry leaves a gap (nil key and value) until
  // compact() closes the gaps, once they make up half of the vector.
  std::vector<std::pair<Value, Value>> keyed;
  // Must equal the number of nil keys in `keyed`, since live_keyed() subtracts it from the
  // vector's size.
  size_t gaps = 0;
  struct Index {
    // Both maps lead from a key to its position in `keyed`, so whatever moves an entry has to
    // renumber them.
    std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> str;
    std::unordered_map<double, size_t> num;
  };
  std::unique_ptr<Index> index;  // built once the keyed part reaches kIndexFrom entries

  TableData() = default;
  // The copied vector keeps its gaps, so the positions in the copied index stay right.
  TableData(const TableData& o)
      : list(o.list), keyed(o.keyed), gaps(o.gaps), index(o.index ? new Index(*o.index) : nullptr) {}

  size_t live_keyed() const { return keyed.size() - gaps; }

  // Position of a key in `keyed`, or npos.
  size_t find_string_pos(std::string_view key) const {
    if (index) {
      auto it = index->str.find(key);
      return it == index->str.end() ? npos : it->second;
    }
    for (size_t i = 0; i < keyed.size(); ++i)
      if (keyed[i].first.is_string() && keyed[i].first.as_string() == key) return i;
    return npos;
  }
  size_t find_number_pos(double key) const {
    key = norm_key(key);
    if (index) {
      auto it = index->num.find(key);
      return it == index->num.end() ? npos : it->second;
    }
    for (size_t i = 0; i < keyed.size(); ++i)
      if (keyed[i].first.is_number() && keyed[i].first.as_number() == key) return i;
    return npos;
  }
  // The key must be a string or a number; callers rule out the other types first.
  size_t find_pos(const Value& key) const {
    return key.is_string() ? find_string_pos(key.as_string()) : find_number_pos(key.as_number());
  }
  const Value* find_keyed(const Value& key) const {
    size_t p = find_pos(key);
    return p == npos ? nullptr : &keyed[p].second;
  }
  const Value* find_string(std::string_view key) const {
    size_t p = find_string_pos(key);
    return p == npos ? nullptr : &keyed[p].second;
  }

  void index_entry(size_t pos) {
    const Value& k = keyed[pos].first;
    if (k.is_nil()) return;  // a gap
    if (k.is_string()) index->str.emplace(k.as_string(), pos);
    else index->num.emplace(k.as_number(), pos);
  }

  // Removes an entry in constant time, leaving a gap; the gaps are closed in one linear pass
  // once they are half of the vector, so a run of removals stays linear overall.
  void remove_keyed_at(size_t pos) {
    // The index entry goes first, while the key is still there to look it up by.
    if (index) {
      const Value& k = keyed[pos].first;
      if (k.is_string()) index->str.erase(k.as_string());
      else index->num.erase(k.as_number());
    }
    if (pos + 1 == keyed.size()) {
      keyed.pop_back();
    } else {
      keyed[pos].first = Value();
      keyed[pos].second = Value();
      ++gaps;
    }
    // Gaps uncovered at the end are dropped, so the last entry is a live one after each removal.
    while (!keyed.empty() && keyed.back().first.is_nil()) {
      keyed.pop_back();
      --gaps;
    }
    // With 20 entries removed from the front, the eleventh gap makes 22 > 20 and leaves 9 entries.
    // Positions and references into `keyed` are stale after this.
    if (gaps > 8 && gaps * 2 > keyed.size()) compact();
  }

  // Closes the gaps, keeping the order of the entries, and renumbers the index.
  void compact() {
    size_t to = 0;
    for (size_t from = 0; from < keyed.size(); ++from) {
      if (keyed[from].first.is_nil()) continue;
      if (to != from) keyed[to] = std::move(keyed[from]);
      ++to;
    }
    // Cuts off the tail, whose entries were gaps or have been moved forward.
    keyed.resize(to);
    gaps = 0;
    if (index) {
      index->str.clear();
      index->num.clear();
      for (size_t i = 0; i < keyed.size(); ++i) index_entry(i);
    }
  }

  // Entry slot for `key`, appended (as nil) when absent.
  Value& slot(const Value& key) {
    size_t p = find_pos(key);
    if (p != npos) return keyed[p].second;
    // Appending may reallocate the vector, so references to other slots do not survive it.
    keyed.emplace_back(key.is_string() ? key : Value(norm_key(key.as_number())), Value());
    if (index) {
      index_entry(keyed.size() - 1);
    } else if (keyed.size() >= kIndexFrom) {
      // The twelfth vector entry, gaps included, builds the index over all entries; it then stays
      // even if the table shrinks.
      index = std::make_unique<Index>();
      for (size_t i = 0; i < keyed.size(); ++i) index_entry(i);
    }
    return keyed.back().second;
  }

  // Moves keyed entries that continue the list into it.
  void absorb() {
    while (!keyed.empty()) {
      size_t pos = find_number_pos(double(list.size() + 1));
      if (pos == npos) return;
      // Taken out before the removal, which overwrites or drops the entry and may shift the rest.
      Value v = std::move(keyed[pos].second);
      remove_keyed_at(pos);
      list.push_back(std::move(v));
    }
  }

  void trim_list() {
    while (!list.empty() && list.back().is_nil()) list.pop_back();
  }

  static constexpr size_t npos = size_t(-1);
};

Value::Value(const Value& o) : type_(o.type_) {
  // The string is built with placement new because the shared storage holds no live string yet;
  // nil, booleans and numbers all use num_.
  switch (o.type_) {
    case Type::String: new (&str_) std::string(o.str_); break;
    case Type::Table: table_ = new TableData(*o.table_); break;
    default: num_ = o.num_;
  }
}

Value::Value(Value&& o) noexcept : num_(0) { steal(o); }

// Overwrites this value without freeing anything, so it must not own a string or table at this
// point.
void Value::steal(Value& o) noexcept {
  type_ = o.type_;
  switch (o.type_) {
    case Type::String:
      new (&str_) std::string(std::move(o.str_));
      // A moved-from string is still a live object and has to be destroyed before num_ takes over
      // its storage.
      o.str_.~basic_string();
      break;
    case Type::Table: table_ = o.table_; break;
    default: num_ = o.num_;
  }
  // Leaves one owner for the table pointer; otherwise both values would delete it.
  o.type_ = Type::Nil;
  o.num_ = 0;
}

void Value::release() noexcept {
  if (type_ == Type::String) str_.~basic_string();
  else if (type_ == Type::Table) delete table_;
  type_ = Type::Nil;
  num_ = 0;
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    Value copy(o);  // o may live inside this value's table
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    // `o` may be an entry of this value's table: take it out before freeing the old contents.
    Value taken(std::move(o));
    // Has to come before steal(), which would otherwise leak the old string or table.
    release();
    steal(taken);
  }
  return *this;
}

Value Value::table() {
  Value v;
  v.ensure_table();
  return v;
}

Value Value::list(std::initializer_list<Value> items) {
  Value v = table();
  v.table_->list.assign(items.begin(), items.end());
  // Nils at the end are dropped, while those between other items stay as holes.
  v.table_->trim_list();
  return v;
}

Value Value::record(std::initializer_list<std::pair<Value, Value>> fields) {
  Value v = table();
  // Going through set_key sends keys 1, 2 and so on to the list, skips nil values and lets the
  // last of several equal keys win.
  for (const auto& [k, val] : fields) v.set_key(k, val);
  return v;
}

void Value::ensure_table() {
  if (type_ == Type::Table) return;
  release();
  table_ = new TableData();
  // Set after the allocation, so that a throwing `new` leaves a plain nil.
  type_ = Type::Table;
}

Value::TableData& Value::table_data() {
  // The first write to a nil value makes it a table; other types are not overwritten but refused.
  if (type_ == Type::Nil) ensure_table();
  if (type_ != Type::Table) throw std::logic_error("value is a " + std::string(type_name()) +
                                                   ", not a table");
  return *table_;
}

bool Value::is_integer() const {
  // Infinity equals its own floor, hence the separate finite check.
  return is_number() && std::isfinite(num_) && num_ == std::floor(num_);
}

int64_t Value::as_int(int64_t def) const {
  if (!is_number() || std::isnan(num_)) return def;
  // This literal rounds to 2^63, the first double too large for int64_t, so equality must clamp as
  // well; the cast below would be undefined for it.
  if (num_ >= 9223372036854775807.0) return INT64_MAX;
  if (num_ <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(num_);
}

const std::string& Value::as_string() const {
  static const std::string kEmpty;
  return is_string() ? str_ : kEmpty;
}

std::string Value::as_string(std::string_view def) const {
  return is_string() ? str_ : std::string(def);
}

size_t Value::size() const { return is_table() ? table_->list.size() : 0; }
size_t Value::field_count() const { return is_table() ? table_->live_keyed() : 0; }

// Looks at values rather than sizes, because at() and operator[] can leave nil entries behind.
bool Value::empty() const {
  if (!is_table()) return true;
  for (const auto& v : table_->list)
    if (!v.is_nil()) return false;
  for (const auto& [k, v] : table_->keyed)
    if (!v.is_nil()) return false;
  return true;
}

const Value& Value::at(size_t i) const {
  if (!is_table() || i >= table_->list.size()) return nil_value();
  return table_->list[i];
}

Value& Value::at(size_t i) {
  TableData& t = table_data();
  // With only key 2 in the keyed part, at(2) appends nil for key 1, moves key 2 over and appends
  // nil for key 3. Filling with nil alone would hide the keyed value behind a list hole.
  while (t.list.size() <= i) {
    // Growing may reach keys that sit in the keyed part.
    size_t pos = t.find_number_pos(double(t.list.size() + 1));
    if (pos != TableData::npos) {
      Value v = std::move(t.keyed[pos].second);
      t.remove_keyed_at(pos);
      t.list.push_back(std::move(v));
    } else {
      t.list.emplace_back();
    }
  }
  t.absorb();
  // Fetched after absorb(), whose appends may reallocate the list.
  return t.list[i];
}

void Value::push_back(Value v) {
  TableData& t = table_data();
  t.list.push_back(std::move(v));
  t.absorb();
}

const Value& Value::get(std::string_view key) const {
  if (!is_table()) return nil_value();
  const Value* v = table_->find_string(key);
  return v ? *v : nil_value();
}

const Value& Value::get_key(const Value& key) const {
  if (!is_table()) return nil_value();
  if (key.is_number()) {
    // The list is asked first; fractions, zero, negatives and numbers past its end go on to the
    // keyed part.
    size_t i = list_index(key.num_);
    if (i >= 1 && i <= table_->list.size()) return table_->list[i - 1];
    if (std::isnan(key.num_)) return nil_value();
  } else if (!key.is_string()) {
    return nil_value();
  }
  const Value* v = table_->find_keyed(key);
  return v ? *v : nil_value();
}

// Unlike get(), this adds a nil entry for an absent key, which field_count() includes until it is
// removed.
Value& Value::operator[](std::string_view key) { return table_data().slot(Value(key)); }

bool Value::set_key(const Value& key, Value v) {
  // Checked before table_data(), so a refused key neither turns nil into a table nor throws.
  if (!(key.is_string() || (key.is_number() && !std::isnan(key.num_)))) return false;
  TableData& t = table_data();
  if (key.is_number()) {
    size_t i = list_index(key.num_);
    if (i >= 1 && i <= t.list.size()) {
      t.list[i - 1] = std::move(v);
      // Clearing the last item also drops holes before it: clearing key 3 of [1, nil, 3] leaves
      // [1].
      if (i == t.list.size()) t.trim_list();
      return true;
    }
    if (i == t.list.size() + 1) {
      if (v.is_nil()) return true;
      t.list.push_back(std::move(v));
      // With [a, b] and a keyed 4, setting key 3 makes the list three long, and key 4 then follows
      // it in.
      t.absorb();
      return true;
    }
  }
  if (v.is_nil()) {
    size_t pos = t.find_pos(key);
    if (pos != TableData::npos) t.remove_keyed_at(pos);
    return true;
  }
  t.slot(key) = std::move(v);
  return true;
}

Value Value::get_or(std::string_view key, Value def) const {
  const Value& v = get(key);
  // Only nil gives way to the default; a stored false is returned.
  return v.is_nil() ? def : v;
}
std::string Value::get_string(std::string_view key, std::string_view def) const {
  const Value& v = get(key);
  return v.is_string() ? v.str_ : std::string(def);
}
double Value::get_number(std::string_view key, double def) const {
  return get(key).as_number(def);
}
int64_t Value::get_int(std::string_view key, int64_t def) const { return get(key).as_int(def); }
bool Value::get_bool(std::string_view key, bool def) const { return get(key).as_bool(def); }

const std::vector<Value>& Value::list_part() const {
  static const std::vector<Value> kEmpty;
  return is_table() ? table_->list : kEmpty;
}

Value::KeyedView Value::keyed_part() const {
  if (!is_table()) return KeyedView(nullptr, 0);
  // The live count is passed along because the vector's own size includes gaps.
  return KeyedView(&table_->keyed, table_->live_keyed());
}

bool Value::operator==(const Value& o) const {
  if (type_ != o.type_) return false;
  switch (type_) {
    case Type::Nil: return true;
    case Type::Bool:
    // Number comparison follows the double rules, so NaN differs from itself and so does a table
    // holding it.
    case Type::Number: return num_ == o.num_;
    case Type::String: return str_ == o.str_;
    case Type::Table: break;
  }
  size_t mine = 0, theirs = 0;
  bool same = true;
  for_each([&](const Value& k, const Value& v) {
    ++mine;
    if (same && !(o.get_key(k) == v)) same = false;
  });
  if (!same) return false;
  o.for_each([&](const Value&, const Value&) { ++theirs; });
  // The lookups cannot see entries found only in `o`: {a=1} against {a=1, b=2} matches on "a" and
  // differs only in the counts, 1 and 2. Insertion order plays no part.
  return mine == theirs;
}

std::string_view Value::type_name() const {
  switch (type_) {
    case Type::Nil: return "nil";
    case Type::Bool: return "boolean";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Table: return "table";
  }
  return "nil";
}

}  // namespace engine
