#pragma once
// Where map blocks are kept between loads: serialised block bytes keyed by block position.
// The SQLite backend lives in engine/storage; MemoryBlockStore serves tests.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

class BlockStore {
 public:
  virtual ~BlockStore() = default;
  // The stored bytes of a block, or nullopt when it was never stored.
  virtual std::optional<std::string> load(Pos blockpos) = 0;
  // Stores several blocks at once (one transaction where the backend has them). Taken by
  // value: a caller done with its batch moves it in, and the bytes are not copied again.
  virtual void save(std::vector<std::pair<Pos, std::string>> blocks) = 0;
  virtual void remove(Pos blockpos) = 0;
  // Every stored block position.
  virtual std::vector<Pos> list() = 0;
};

class MemoryBlockStore final : public BlockStore {
 public:
  std::optional<std::string> load(Pos blockpos) override {
    auto it = blocks_.find(blockpos);
    if (it == blocks_.end()) return std::nullopt;
    return it->second;
  }
  void save(std::vector<std::pair<Pos, std::string>> blocks) override {
    for (auto& [p, bytes] : blocks) blocks_[p] = std::move(bytes);
  }
  void remove(Pos blockpos) override { blocks_.erase(blockpos); }
  std::vector<Pos> list() override {
    std::vector<Pos> out;
    for (const auto& [p, b] : blocks_) out.push_back(p);
    return out;
  }
  size_t size() const { return blocks_.size(); }

 private:
  std::map<Pos, std::string> blocks_;
};

}  // namespace engine
