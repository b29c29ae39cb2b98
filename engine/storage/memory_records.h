#pragma once
// The in-memory side of the stores keyed by player name (auth records, player records): a
// map from name to record behind the store's interface. The concrete store adds save(), which
// checks the record before put() keeps it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// `Store` is the store interface (load/save/remove/list_names); `Record` has a `name`.
template <class Store, class Record>
class MemoryRecords : public Store {
 public:
  std::optional<Record> load(std::string_view name) override {
    auto it = records_.find(name);
    if (it == records_.end()) return std::nullopt;
    return it->second;
  }
  bool remove(std::string_view name) override {
    auto it = records_.find(name);
    if (it == records_.end()) return false;
    records_.erase(it);
    return true;
  }
  std::vector<std::string> list_names() override {
    std::vector<std::string> out;
    for (const auto& [name, r] : records_) out.push_back(name);
    return out;
  }

 protected:
  // Stores (replaces) a record that the caller has checked.
  void put(const Record& record) { records_.insert_or_assign(record.name, record); }

 private:
  std::map<std::string, Record, std::less<>> records_;
};

}  // namespace engine
