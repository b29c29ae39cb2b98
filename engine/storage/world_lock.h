#pragma once
// One server per world: an exclusive flock() on the file "world.lock" in the world folder,
// held for as long as the world is open. The lock is tied to the open file, so a second
// opening is refused also within one process, and the system drops it when the process ends
// in any way (a crash leaves no stale lock behind).

#include <filesystem>

namespace engine {

inline constexpr const char* WORLD_LOCK_FILE = "world.lock";

class WorldLock {
 public:
  // Takes the lock of the world folder `dir` (which must exist); throws StorageError naming
  // the process that holds it when another server has the world open.
  explicit WorldLock(const std::filesystem::path& dir);
  ~WorldLock();
  WorldLock(WorldLock&& other) noexcept;
  WorldLock& operator=(WorldLock&& other) noexcept;
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace engine
