/*
 * Stores script values as reference-counted objects: release_object deletes strings and natives
 * directly and hands tables, closures and cells to their Heap. A table keeps keys 1 to n in a
 * plain list and the rest in entries, searched through a hash index once there are more than
 * eight; set moves keys over as the list grows, so the key right after the list is not live among
 * the entries. Counting cannot free objects that refer to each other, so the heap links its
 * objects and collect, started by adopt as their number grows, finds such cycles.
 */
#include "engine/script/value.h"

#include <cmath>
#include <functional>

namespace engine::script {

namespace {

constexpr size_t kLinearEntries = 8;  // keyed parts this small are searched without an index

// Folds the high bits into the low ones, which are all the index mask looks at. Small whole
// doubles differ only near the top of their bits and would otherwise share one slot.
size_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return size_t(x);
}

// The list position of a number key (1-based), or 0 when it is not a whole number >= 1.
size_t list_position(const Val& key) {
  if (!key.is_number()) return 0;
  double d = key.num();
  // Written as a negation so that NaN, which fails both comparisons, is refused too. Below 2^53
  // the cast fits; 2.5 becomes 2 and fails the comparison that follows.
  if (!(d >= 1 && d < 9007199254740992.0)) return 0;
  size_t i = size_t(d);
  return double(i) == d ? i : 0;
}

// Wider than list_position: 0, negative and huge whole numbers count too. A positive int_keys
// therefore means only that the list may have a continuation among the entries.
bool is_whole(const Val& key) {
  return key.is_number() && std::floor(key.num()) == key.num() && std::isfinite(key.num());
}

// Calls f once per reference, not once per child: a table holding the same child twice reports it
// twice, which the subtraction in collect relies on.
template <class F>
void for_each_child(Tracked* t, F&& f) {
  auto visit = [&](const Val& v) {
    if (v.is_tracked()) f(v.tracked());
  };
  switch (t->kind) {
    case Kind::Table: {
      auto* tb = static_cast<Table*>(t);
      for (const Val& v : tb->arr) visit(v);
      for (const auto& e : tb->entries) {
        // An entry with a nil value still holds a reference to its key.
        visit(e.key);
        visit(e.value);
      }
      break;
    }
    case Kind::Closure:
      for (const Val& v : static_cast<Closure*>(t)->upvals) visit(v);
      break;
    case Kind::Cell: visit(static_cast<Cell*>(t)->value); break;
    default: break;
  }
}

// Drops every reference the object holds.
void clear_children(Tracked* t) {
  switch (t->kind) {
    case Kind::Table: {
      auto* tb = static_cast<Table*>(t);
      // Moving the contents out first leaves the table empty and consistent before any release can
      // free other objects.
      std::vector<Val> arr;
      std::vector<Table::Entry> entries;
      arr.swap(tb->arr);
      entries.swap(tb->entries);
      tb->index.clear();
      tb->live = 0;
      tb->int_keys = 0;
      break;  // the swapped-out contents are released here
    }
    case Kind::Closure: {
      std::vector<Val> up;
      up.swap(static_cast<Closure*>(t)->upvals);
      break;
    }
    case Kind::Cell: {
      Val v = std::move(static_cast<Cell*>(t)->value);
      break;
    }
    default: break;
  }
}

void delete_tracked(Tracked* t) {
  switch (t->kind) {
    case Kind::Table: delete static_cast<Table*>(t); break;
    case Kind::Closure: delete static_cast<Closure*>(t); break;
    case Kind::Cell: delete static_cast<Cell*>(t); break;
    default: break;
  }
}

}  // namespace

const Val kNil;

// key_hash reads this stored hash, so the text must not change while the string is a key.
Str::Str(std::string t) : Obj(Kind::String), text(std::move(t)), hash(std::hash<std::string>{}(text)) {}

void release_object(Obj* o) noexcept {
  switch (o->kind) {
    case Kind::String: delete static_cast<Str*>(o); break;
    case Kind::Native: delete static_cast<Native*>(o); break;
    default: {
      auto* t = static_cast<Tracked*>(o);
      t->heap->free_tracked(t);
      break;
    }
  }
}

size_t key_hash(const Val& key) {
  switch (key.kind()) {
    case Kind::Nil: return 0;
    case Kind::Bool: return key.as_bool() ? 0x9e3779b97f4a7c15ULL : 0x7f4a7c159e3779b9ULL;
    case Kind::Number: {
      // -0.0 equals 0.0 but has other bits; equal keys must hash alike.
      double d = key.num() == 0 ? 0.0 : key.num();
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return mix(bits);
    }
    case Kind::String: return key.str()->hash;
    default: return mix(uint64_t(reinterpret_cast<uintptr_t>(key.obj())));
  }
}

// ---- Table ----

int Table::find(const Val& key, size_t hash) const {
  // The result may be an entry whose value is nil, so callers check the value.
  if (index.empty()) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].hash == hash && raw_equal(entries[i].key, key)) return int(i);
    return -1;
  }
  size_t mask = index.size() - 1;
  // The probe ends because the index has at least two slots per entry, so a free one (-1) exists.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    int32_t e = index[i];
    if (e < 0) return -1;
    if (entries[size_t(e)].hash == hash && raw_equal(entries[size_t(e)].key, key)) return e;
  }
}

const Val& Table::get(const Val& key) const {
  if (size_t i = list_position(key); i != 0 && i <= arr.size()) return arr[i - 1];
  if (entries.empty()) return kNil;
  int e = find(key, key_hash(key));
  return e < 0 ? kNil : entries[size_t(e)].value;
}

void Table::rebuild_index() {
  if (entries.size() <= kLinearEntries) {
    index.clear();
    return;
  }
  // The size stays a power of two for the mask: nine entries need 18 slots and get 32.
  size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  index.assign(size, -1);
  size_t mask = size - 1;
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t i = entries[e].hash & mask;
    while (index[i] >= 0) i = (i + 1) & mask;
    index[i] = int32_t(e);
  }
}

// Drops dead entries and keeps the order of the others. Positions change, so the index is rebuilt.
// It runs only when a new key is inserted; clearing a key leaves its entry in place for next to
// find.
void Table::compact() {
  size_t out = 0;
  for (size_t e = 0; e < entries.size(); ++e)
    if (!entries[e].value.is_nil()) {
      if (out != e) entries[out] = std::move(entries[e]);
      ++out;
    }
  entries.resize(out);
  rebuild_index();
}

void Table::insert_entry(Val key, Val v, size_t hash) {
  // With 8 entries it takes 5 dead ones to compact, as 4 are not more than half.
  if (entries.size() >= kLinearEntries && entries.size() - live > entries.size() / 2) compact();
  if (is_whole(key)) ++int_keys;
  ++live;
  if (entries.capacity() == 0) entries.reserve(4);
  entries.push_back(Entry{std::move(key), std::move(v), hash});
  if (entries.size() > kLinearEntries) {
    if (index.size() < entries.size() * 2) {
      rebuild_index();
    } else {
      size_t mask = index.size() - 1;
      size_t i = hash & mask;
      while (index[i] >= 0) i = (i + 1) & mask;
      index[i] = int32_t(entries.size() - 1);
    }
  }
}

void Table::trim() {
  while (!arr.empty() && arr.back().is_nil()) arr.pop_back();
}

// Assigning t[3], t[2] and then t[1] puts 3 and 2 among the entries; once 1 starts the list, this
// moves 2 and 3 behind it. The emptied entries stay until compact.
void Table::pull_from_keyed() {
  while (int_keys > 0) {
    Val k = Val::number(double(arr.size() + 1));
    int e = find(k, key_hash(k));
    if (e < 0 || entries[size_t(e)].value.is_nil()) return;
    arr.push_back(std::move(entries[size_t(e)].value));
    entries[size_t(e)].value = Val();
    --live;
    --int_keys;
  }
}

void Table::set(const Val& key, Val v) {
  if (size_t i = list_position(key); i != 0 && i <= arr.size() + 1) {
    if (i <= arr.size()) {
      arr[i - 1] = std::move(v);
      // Clearing a middle item leaves a hole; clearing the last one also drops the holes before
      // it.
      if (i == arr.size()) trim();
      return;
    }
    if (v.is_nil()) return;  // the key after the list is never in the keyed part
    arr.push_back(std::move(v));
    pull_from_keyed();
    return;
  }
  size_t h = key_hash(key);
  int e = entries.empty() ? -1 : find(key, h);
  if (e >= 0) {
    Entry& en = entries[size_t(e)];
    bool was = !en.value.is_nil(), now = !v.is_nil();
    en.value = std::move(v);
    if (was != now) {
      live += now ? 1 : -1;
      if (is_whole(en.key)) int_keys += now ? 1 : -1;
    }
    return;
  }
  if (v.is_nil()) return;
  insert_entry(key, std::move(v), h);
}

// Fills a list without trimming or pulling, so finish_list must follow. i counts from 1. In {[3] =
// 'a', 'x', 'y', 'z'} the third item replaces the keyed 3, which is cleared below.
void Table::set_list_item(size_t i, Val v) {
  if (i <= arr.size()) {
    arr[i - 1] = std::move(v);
    return;
  }
  while (arr.size() + 1 < i) arr.emplace_back();
  if (int_keys > 0) {
    Val k = Val::number(double(i));
    int e = find(k, key_hash(k));
    if (e >= 0 && !entries[size_t(e)].value.is_nil()) {
      entries[size_t(e)].value = Val();
      --live;
      --int_keys;
    }
  }
  arr.push_back(std::move(v));
}

void Table::finish_list() {
  trim();
  pull_from_keyed();
}

// Walks the list, then the entries. Gives 1 with the next pair, 0 at the end and -1 for an unknown
// key.
int Table::next(const Val& key, Val& k, Val& v) const {
  size_t pos = 0;
  if (key.is_nil()) {
    pos = 0;
  } else if (size_t i = list_position(key); i != 0 && i <= arr.size()) {
    pos = i;
  } else {
    int e = entries.empty() ? -1 : find(key, key_hash(key));
    if (e < 0) return -1;
    // Positions run on across both parts: with a list of 3, entry 0 leads to 4, which is entry 1
    // below.
    pos = arr.size() + size_t(e) + 1;
  }
  for (; pos < arr.size(); ++pos)
    if (!arr[pos].is_nil()) {
      k = Val::number(double(pos + 1));
      v = arr[pos];
      return 1;
    }
  for (size_t e = pos - arr.size(); e < entries.size(); ++e)
    if (!entries[e].value.is_nil()) {
      k = entries[e].key;
      v = entries[e].value;
      return 1;
    }
  return 0;
}

// ---- Heap ----

Heap::~Heap() {
  collect();
  // Whatever is left is still referenced from outside: a fault of the owner. Leak it rather
  // than free memory that is in use.
}

void Heap::adopt(Tracked* t) {
  // Collects before the new object is linked, since its first Val is not made yet. With 50000
  // survivors the next collection comes at 100000.
  if (count_ >= next_collect_ && !draining_ && !collecting_) {
    collect();
    next_collect_ = std::max<size_t>(20000, count_ * 2);
  }
  t->next = first_;
  if (first_) first_->prev = t;
  first_ = t;
  ++count_;
}

void Heap::unlink(Tracked* t) noexcept {
  if (t->prev) t->prev->next = t->next;
  else first_ = t->next;
  if (t->next) t->next->prev = t->prev;
  t->prev = t->next = nullptr;
  --count_;
}

Val Heap::new_table() {
  auto* t = new Table(this);
  adopt(t);
  return Val::object(t);
}

Val Heap::new_cell(Val v) {
  auto* c = new Cell(this, std::move(v));
  adopt(c);
  return Val::object(c);
}

Val Heap::new_closure(const FuncProto* proto, std::shared_ptr<const Chunk> chunk) {
  auto* c = new Closure(this, proto, std::move(chunk));
  adopt(c);
  return Val::object(c);
}

void Heap::free_tracked(Tracked* t) noexcept {
  unlink(t);
  pending_.push_back(t);
  // A nested call only queues its object, so freeing a long chain runs in the loop below and not
  // in deep recursion.
  if (draining_) return;
  draining_ = true;
  while (!pending_.empty()) {
    Tracked* p = pending_.back();
    pending_.pop_back();
    delete_tracked(p);  // its references may queue more objects
  }
  draining_ = false;
}

void Heap::collect() {
  if (draining_ || collecting_) return;
  collecting_ = true;
  for (Tracked* t = first_; t; t = t->next) {
    t->gc_refs = t->refs;
    t->marked = false;
  }
  // Takes away the references tracked objects hold on each other; what is left comes from outside.
  // Two tables that refer only to each other drop from 1 to 0, while one also held by a C++ Val
  // keeps 1 and saves both.
  for (Tracked* t = first_; t; t = t->next) for_each_child(t, [](Tracked* c) { --c->gc_refs; });
  // Objects referenced from outside the tracked set, and all they reach, stay.
  std::vector<Tracked*> work;
  for (Tracked* t = first_; t; t = t->next)
    if (t->gc_refs > 0) {
      t->marked = true;
      work.push_back(t);
    }
  while (!work.empty()) {
    Tracked* t = work.back();
    work.pop_back();
    for_each_child(t, [&](Tracked* c) {
      if (!c->marked) {
        c->marked = true;
        work.push_back(c);
      }
    });
  }
  std::vector<Tracked*> garbage;
  for (Tracked* t = first_; t; t = t->next)
    if (!t->marked) garbage.push_back(t);
  // Hold each one while breaking the cycles, then let go.
  for (Tracked* t : garbage) ++t->refs;
  // The extra reference keeps later objects of this list alive while earlier ones let go of them.
  for (Tracked* t : garbage) clear_children(t);
  collecting_ = false;
  for (Tracked* t : garbage)
    if (--t->refs == 0) free_tracked(t);
}

}  // namespace engine::script
