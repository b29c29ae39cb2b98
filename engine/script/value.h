#pragma once
// Values of the script language and the objects behind them.
//
// A Val is nil, a boolean, a number (a double) or a reference to an object: a string, a
// builtin function, a table, a closure or a cell (a local variable captured by a closure).
// Objects are reference counted. Tables, closures and cells can form cycles, so they are
// also "tracked": their heap keeps them in a list and finds unreachable cycles by trial
// deletion (an object whose count is fully explained by references from other tracked
// objects, and which no such object with an outside reference reaches, is garbage). Freeing
// is iterative: an object whose count drops to zero is queued, so long chains of tables
// never recurse on the C++ stack.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::script {

class Heap;
class Interpreter;
struct NativeArgs;
struct FuncProto;
struct Chunk;

// Kinds from String on refer to an object; kinds from Table on are tracked.
enum class Kind : uint8_t { Nil, Bool, Number, String, Native, Table, Closure, Cell };

struct Obj {
  explicit Obj(Kind k) : kind(k) {}
  uint32_t refs = 0;
  Kind kind;
};

// An immutable byte string with its hash computed once.
struct Str : Obj {
  explicit Str(std::string t);
  std::string text;
  size_t hash;
};

using NativeFn = void (*)(Interpreter&, NativeArgs&);

// A function of the host with state of its own (a std::function, say).
struct HostCall {
  virtual ~HostCall() = default;
  virtual void call(Interpreter& in, NativeArgs& a) = 0;
};

// A builtin function; `name` is how error texts name it ("string.sub"). Host functions run
// through `host`.
struct Native : Obj {
  Native(NativeFn f, std::string n) : Obj(Kind::Native), fn(f), name(std::move(n)) {}
  NativeFn fn;
  std::string name;
  std::unique_ptr<HostCall> host;
};

struct Tracked : Obj {
  Tracked(Kind k, Heap* h) : Obj(k), heap(h) {}
  Heap* heap;
  Tracked* prev = nullptr;
  Tracked* next = nullptr;
  int64_t gc_refs = 0;  // scratch of the cycle collector
  bool marked = false;
};

struct Table;
struct Closure;
struct Cell;

// Frees an object whose count reached zero.
void release_object(Obj* o) noexcept;

class Val {
 public:
  Val() noexcept : kind_(Kind::Nil), bits_(0) {}
  static Val boolean(bool b) noexcept {
    Val v;
    v.kind_ = Kind::Bool;
    v.bits_ = b ? 1 : 0;
    return v;
  }
  static Val number(double d) noexcept {
    Val v;
    v.kind_ = Kind::Number;
    v.num_ = d;
    return v;
  }
  // A new reference to `o` (which may be fresh, with no reference yet).
  static Val object(Obj* o) noexcept {
    Val v;
    v.kind_ = o->kind;
    v.obj_ = o;
    ++o->refs;
    return v;
  }

  Val(const Val& o) noexcept : kind_(o.kind_), bits_(o.bits_) {
    if (kind_ >= Kind::String) ++obj_->refs;
  }
  Val(Val&& o) noexcept : kind_(o.kind_), bits_(o.bits_) { o.kind_ = Kind::Nil; }
  Val& operator=(const Val& o) noexcept {
    if (o.kind_ >= Kind::String) ++o.obj_->refs;
    Val old(std::move(*this));
    kind_ = o.kind_;
    bits_ = o.bits_;
    return *this;
  }
  Val& operator=(Val&& o) noexcept {
    if (this != &o) {
      Val old(std::move(*this));
      kind_ = o.kind_;
      bits_ = o.bits_;
      o.kind_ = Kind::Nil;
    }
    return *this;
  }
  ~Val() {
    if (kind_ >= Kind::String && --obj_->refs == 0) release_object(obj_);
  }

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::Nil; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_table() const { return kind_ == Kind::Table; }
  bool is_function() const { return kind_ == Kind::Closure || kind_ == Kind::Native; }
  bool is_object() const { return kind_ >= Kind::String; }
  bool is_tracked() const { return kind_ >= Kind::Table; }
  // Everything but nil and false counts as true.
  bool truthy() const { return !(kind_ == Kind::Nil || (kind_ == Kind::Bool && bits_ == 0)); }

  bool as_bool() const { return bits_ != 0; }
  double num() const { return num_; }
  Obj* obj() const { return obj_; }
  Str* str() const { return static_cast<Str*>(obj_); }
  const std::string& text() const { return str()->text; }
  Table* table() const { return reinterpret_cast<Table*>(obj_); }
  Closure* closure() const { return reinterpret_cast<Closure*>(obj_); }
  Native* native() const { return static_cast<Native*>(obj_); }
  Cell* cell() const { return reinterpret_cast<Cell*>(obj_); }
  Tracked* tracked() const { return static_cast<Tracked*>(obj_); }

 private:
  Kind kind_;
  union {
    double num_;
    Obj* obj_;
    uint64_t bits_;
  };
};

// Identity and value equality as `==` answers it: numbers by value, strings by content,
// everything else by identity.
inline bool raw_equal(const Val& a, const Val& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::Number: return a.num() == b.num();
    case Kind::String:
      return a.obj() == b.obj() ||
             (a.str()->hash == b.str()->hash && a.str()->text == b.str()->text);
    default: return a.obj() == b.obj();
  }
}

// A nil to answer by reference.
extern const Val kNil;

// The hash a table files a key under (numbers 0 and -0 alike).
size_t key_hash(const Val& key);

// A table: the list part holds keys 1..n (holes allowed, element n never nil), the keyed part
// every other key in insertion order. Invariant: a whole-number key k in the keyed part has
// k > n + 1, so appending element n + 1 pulls the following keys out of the keyed part.
struct Table : Tracked {
  explicit Table(Heap* h) : Tracked(Kind::Table, h) {}
  struct Entry {
    Val key;
    Val value;  // nil: removed (the key stays until the keyed part is compacted)
    size_t hash;
  };
  std::vector<Val> arr;
  std::vector<Entry> entries;
  std::vector<int32_t> index;  // open addressing into entries; empty while entries are few
  uint32_t live = 0;           // entries holding a value
  uint32_t int_keys = 0;       // live entries whose key is a whole number

  // The value at `key`; nil when absent.
  const Val& get(const Val& key) const;
  // Sets `key` (neither nil nor NaN: the caller checks) to `v`; nil removes it.
  void set(const Val& key, Val v);
  // Element `i` (1-based) of a constructor's positional fields: a nil keeps its place as a
  // hole. Call finish_list() once after the last one.
  void set_list_item(size_t i, Val v);
  void finish_list();
  // The length: the last key of the list part (0 when empty).
  size_t length() const { return arr.size(); }
  // The entry after `key` (nil = the first one) in the order pairs walks: the list part, then
  // the keyed part. Answers 1 with `k`/`v` set, 0 at the end, -1 when `key` is not in the table.
  int next(const Val& key, Val& k, Val& v) const;

 private:
  int find(const Val& key, size_t hash) const;
  void insert_entry(Val key, Val v, size_t hash);
  void rebuild_index();
  void compact();
  void trim();
  void pull_from_keyed();
};

// A captured local variable.
struct Cell : Tracked {
  Cell(Heap* h, Val v) : Tracked(Kind::Cell, h), value(std::move(v)) {}
  Val value;
};

// A function value: a prototype of the compiled code plus its captured cells.
struct Closure : Tracked {
  Closure(Heap* h, const FuncProto* p, std::shared_ptr<const Chunk> c)
      : Tracked(Kind::Closure, h), proto(p), chunk(std::move(c)) {}
  const FuncProto* proto;
  std::shared_ptr<const Chunk> chunk;  // keeps the code alive
  std::vector<Val> upvals;             // cells
};

// Owns the tracked objects of one interpreter.
class Heap {
 public:
  Heap() = default;
  // Frees what is left (the owner drops its references first).
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  Val new_table();
  Val new_cell(Val v);
  Val new_closure(const FuncProto* proto, std::shared_ptr<const Chunk> chunk);
  // Frees every cycle that nothing outside the tracked objects reaches.
  void collect();
  size_t tracked_count() const { return count_; }
  // Called when a tracked object's count reaches zero.
  void free_tracked(Tracked* t) noexcept;

 private:
  void adopt(Tracked* t);
  void unlink(Tracked* t) noexcept;

  Tracked* first_ = nullptr;
  size_t count_ = 0;
  size_t next_collect_ = 20000;
  std::vector<Tracked*> pending_;  // objects queued for freeing
  bool draining_ = false;
  bool collecting_ = false;
};

}  // namespace engine::script
