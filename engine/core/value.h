#pragma once
// Value: dynamic data (stored records, entity static data, package storage, JSON).
//
// A Value is nil, a boolean, a number (a double; whole numbers are exact up to 2^53), a text or
// a table. A table has a list part (elements 1..n in order; an element may be nil, a hole) and
// a keyed part (keys are texts or numbers, kept in insertion order). Whole-number keys that
// continue the list are always moved into the list part, so {[1]=a, [2]=b} and {a, b} are the
// same table. Values are plain value types: copying one copies its tables deeply, so a copy
// never shares mutable state with the original.
//
// Mutable access (operator[], at(), push_back, set) on a value that is not a table and not nil
// throws std::logic_error. As with std::vector, a reference returned by mutable access is
// invalidated when the same table later grows: write `t.set("a", t.get("b"))` (the argument is
// copied first) rather than `t["a"] = t["b"]`. Nesting is bounded by whoever builds a value
// (the text readers bound it), so copying, comparing and destroying recurse over it.

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Value {
 public:
  enum class Type : uint8_t { Nil, Bool, Number, String, Table };
  struct TableData;

  Value() : num_(0) {}
  Value(std::nullptr_t) : num_(0) {}
  Value(bool b) : type_(Type::Bool), num_(b ? 1 : 0) {}
  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  Value(T n) : type_(Type::Number), num_(double(n)) {}
  Value(const char* s) : type_(Type::String) { new (&str_) std::string(s ? s : ""); }
  Value(std::string_view s) : type_(Type::String) { new (&str_) std::string(s); }
  Value(std::string s) : type_(Type::String) { new (&str_) std::string(std::move(s)); }
  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value() {
    if (type_ >= Type::String) release();
  }

  // An empty table.
  static Value table();
  // A table whose list part holds `items` in order.
  static Value list(std::initializer_list<Value> items);
  // A table from key-value pairs (keys texts or numbers).
  static Value record(std::initializer_list<std::pair<Value, Value>> fields);

  Type type() const { return type_; }
  bool is_nil() const { return type_ == Type::Nil; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_number() const { return type_ == Type::Number; }
  // A finite number without a fractional part.
  bool is_integer() const;
  bool is_string() const { return type_ == Type::String; }
  bool is_table() const { return type_ == Type::Table; }
  // Truth as a condition reads it: everything except nil and false.
  bool truthy() const { return !(is_nil() || (is_bool() && num_ == 0)); }

  // Typed reads; a value of another type answers the given default.
  bool as_bool(bool def = false) const { return is_bool() ? num_ != 0 : def; }
  double as_number(double def = 0) const { return is_number() ? num_ : def; }
  // The number toward zero, saturated to the 64-bit range (NaN answers `def`).
  int64_t as_int(int64_t def = 0) const;
  // The text; "" for other types.
  const std::string& as_string() const;
  std::string as_string(std::string_view def) const;

  // ---- tables ----
  // Elements in the list part (holes included).
  size_t size() const;
  // Entries in the keyed part.
  size_t field_count() const;
  // True for a table without any non-nil entry (and for every non-table).
  bool empty() const;

  // List element `i`, counting from 0 (the key i + 1); nil when out of range or not a table.
  const Value& at(size_t i) const;
  // Mutable list element; grows the list with nils up to `i` (nil turns into a table first).
  Value& at(size_t i);
  // Appends to the list part (nil turns into a table first).
  void push_back(Value v);

  // Entry by key; nil when absent or not a table.
  const Value& get(std::string_view key) const;
  // Entry by a key of any kind (text or number: get_key(Value(1)) is list element 1).
  const Value& get_key(const Value& key) const;
  const Value& operator[](std::string_view key) const { return get(key); }
  const Value& operator[](const char* key) const { return get(std::string_view(key)); }
  // Mutable entry; inserts nil when absent (nil turns into a table first).
  Value& operator[](std::string_view key);
  Value& operator[](const char* key) { return (*this)[std::string_view(key)]; }
  // Index with at() or get_key(Value(n)): a bare integer is neither a key nor an index here.
  Value& operator[](int) = delete;
  const Value& operator[](int) const = delete;

  // Sets an entry (a number key i in 1..size()+1 goes to the list part); setting nil removes
  // it. Keys must be texts or numbers other than NaN: others are ignored and answer false.
  bool set_key(const Value& key, Value v);
  void set(std::string_view key, Value v) { set_key(Value(key), std::move(v)); }
  bool has(std::string_view key) const { return !get(key).is_nil(); }
  bool has_key(const Value& key) const { return !get_key(key).is_nil(); }
  void erase(std::string_view key) { set_key(Value(key), Value()); }

  // Defaulted reads of entries.
  Value get_or(std::string_view key, Value def) const;
  std::string get_string(std::string_view key, std::string_view def = "") const;
  double get_number(std::string_view key, double def = 0) const;
  int64_t get_int(std::string_view key, int64_t def = 0) const;
  bool get_bool(std::string_view key, bool def = false) const;

  // The keyed part as a range of (key, value) pairs in insertion order; removed keys are gone.
  class KeyedView;
  // The list part and the keyed part.
  const std::vector<Value>& list_part() const;
  KeyedView keyed_part() const;
  // Every non-nil entry: the list part first (keys 1..n), then the keyed part.
  template <typename F>
  void for_each(F&& f) const;

  // Deep equality; tables compare by content (key order and holes do not matter).
  bool operator==(const Value& o) const;

  // Short name of the type: "nil", "boolean", "number", "string", "table".
  std::string_view type_name() const;

 private:
  TableData& table_data();
  void ensure_table();
  // Frees the text or table and leaves nil.
  void release() noexcept;
  // Takes over `o`'s contents, leaving `o` nil; this value must hold nothing to free.
  void steal(Value& o) noexcept;

  Type type_ = Type::Nil;
  union {
    double num_;  // numbers, and booleans as 0/1
    std::string str_;
    TableData* table_;  // owned
  };
};

// The entries of a keyed part. Removing a key leaves a gap (a nil key) that the table closes
// later in one pass, so that removals cost no more than insertions; the view steps over gaps.
class Value::KeyedView {
 public:
  using Entry = std::pair<Value, Value>;
  class iterator {
   public:
    iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { skip(); }
    const Entry& operator*() const { return *at_; }
    const Entry* operator->() const { return at_; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }

   private:
    void skip() {
      while (at_ != end_ && at_->first.is_nil()) ++at_;
    }
    const Entry* at_;
    const Entry* end_;
  };

  KeyedView(const std::vector<Entry>* entries, size_t live) : entries_(entries), live_(live) {}
  iterator begin() const { return {data(), data() + raw_size()}; }
  iterator end() const { return {data() + raw_size(), data() + raw_size()}; }
  // Entries present (gaps not counted).
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

 private:
  const Entry* data() const { return entries_ ? entries_->data() : nullptr; }
  size_t raw_size() const { return entries_ ? entries_->size() : 0; }
  const std::vector<Entry>* entries_;
  size_t live_;
};

template <typename F>
void Value::for_each(F&& f) const {
  const auto& l = list_part();
  for (size_t i = 0; i < l.size(); ++i)
    if (!l[i].is_nil()) f(Value(double(i + 1)), l[i]);
  for (const auto& [k, v] : keyed_part())
    if (!v.is_nil()) f(k, v);
}

}  // namespace engine
