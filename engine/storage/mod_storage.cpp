/*
 * Keeps each package's keys in memory and tracks which of them changed. A handle is filled from
 * the backend when first asked for; setters then alter its fields and note the key in dirty_.
 * Saving gathers the noted keys of all handles into one batch for the backend, and clears the
 * notes once that batch is written. The memory backend at the end keeps its batches in a plain
 * map.
 */
#include "engine/storage/mod_storage.h"

#include <charconv>
#include <cmath>

#include "engine/core/text.h"

namespace engine {

namespace {

// Succeeds only if the whole text is a number, and leaves `out` alone otherwise. "inf" and "nan"
// also parse, which is why get_int tests for a finite value.
bool parse_double(std::string_view text, double& out) {
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

// ---- PackageStorage ----

const std::string& PackageStorage::get_string(std::string_view key) const {
  return fields_.get_string(key);
}

void PackageStorage::set_string(std::string_view key, std::string_view value) {
  // Only the key is noted; save() looks up its value then, so several writes between two saves
  // become one change.
  if (fields_.set_string(key, value)) dirty_.emplace(key);
}

int64_t PackageStorage::get_int(std::string_view key) const {
  const std::string& s = get_string(key);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Whole numbers are taken directly, since a double can't hold every int64 above 2^53. Text such
  // as "2.9" stops at the point and goes on to the double path, giving 2.
  if (ec == std::errc() && p == s.data() + s.size()) return v;
  double d = 0;
  // 2^63 as a double: anything at or beyond it has no int64 value.
  if (parse_double(s, d) && std::isfinite(d) && std::fabs(d) < 9223372036854775808.0)
    return int64_t(d);
  return 0;
}

void PackageStorage::set_int(std::string_view key, int64_t value) {
  set_string(key, std::to_string(value));
}

double PackageStorage::get_float(std::string_view key) const {
  double d = 0;
  return parse_double(get_string(key), d) ? d : 0;
}

void PackageStorage::set_float(std::string_view key, double value) {
  set_string(key, exact_number_text(value));
}

bool PackageStorage::contains(std::string_view key) const { return fields_.contains(key); }

std::vector<std::string> PackageStorage::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_.fields()) out.push_back(k);
  return out;
}

void PackageStorage::set_fields(const Fields& fields) {
  const Fields& now = fields_.fields();
  // The comparison needs the old fields, so it runs before they are replaced. With a=1, b=2 now
  // and b=2, c="" given, only a is marked: b is equal, and the empty c was not there to remove.
  for (const auto& [k, v] : now)
    if (!fields.count(k)) dirty_.insert(k);
  for (const auto& [k, v] : fields) {
    auto it = now.find(k);
    if (v.empty() ? it != now.end() : (it == now.end() || it->second != v)) dirty_.insert(k);
  }
  Fields next;
  for (const auto& [k, v] : fields)
    if (!v.empty()) next.emplace(k, v);
  fields_.set_fields(std::move(next));
}

// ---- ModStorageDb ----

ModStorageDb::~ModStorageDb() = default;

PackageStorage& ModStorageDb::storage(std::string_view package) {
  auto it = handles_.find(package);
  if (it != handles_.end()) return *it->second;
  // The constructor is private and open to this class as a friend, so std::make_unique could not
  // call it.
  std::unique_ptr<PackageStorage> h(
      new PackageStorage(std::string(package), read_package(package)));
  return *handles_.emplace(std::string(package), std::move(h)).first->second;
}

void ModStorageDb::save() {
  std::vector<Change> changes;
  for (const auto& [package, h] : handles_) {
    for (const std::string& key : h->dirty_) {
      const PackageStorage::Fields& fields = h->fields_.fields();
      auto it = fields.find(key);
      changes.push_back(
          {package, key,
           it == fields.end() ? std::nullopt : std::optional<std::string>(it->second)});
    }
  }
  if (changes.empty()) return;
  write_changes(changes);  // throws with every dirty mark still in place
  for (const auto& [package, h] : handles_) h->dirty_.clear();
}

std::vector<std::string> ModStorageDb::package_names() {
  std::set<std::string> names;
  for (std::string& n : stored_package_names()) names.insert(std::move(n));
  // Handles may be ahead of the backend, so their current contents override what is stored.
  for (const auto& [package, h] : handles_) {
    if (h->fields_.fields().empty())
      names.erase(package);  // emptied since the last save
    else
      names.insert(package);
  }
  return {names.begin(), names.end()};
}

// ---- MemoryModStorageDb ----

PackageStorage::Fields MemoryModStorageDb::read_package(std::string_view package) {
  auto it = saved_.find(package);
  return it == saved_.end() ? PackageStorage::Fields() : it->second;
}

void MemoryModStorageDb::write_changes(const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    if (c.value) {
      saved_[c.package].insert_or_assign(c.key, *c.value);
    } else if (auto it = saved_.find(c.package); it != saved_.end()) {
      it->second.erase(c.key);
      // Dropping an emptied package keeps stored_package_names() to packages that have keys.
      if (it->second.empty()) saved_.erase(it);
    }
  }
}

std::vector<std::string> MemoryModStorageDb::stored_package_names() {
  std::vector<std::string> out;
  for (const auto& [p, f] : saved_) out.push_back(p);
  return out;
}

}  // namespace engine
