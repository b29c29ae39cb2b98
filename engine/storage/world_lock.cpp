#include "engine/storage/world_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/storage/storage_error.h"

namespace engine {

namespace {

// The process id the holder wrote into the lock file, or "" when there is none to read.
std::string holder_of(int fd) {
  char buf[32];
  ssize_t n = pread(fd, buf, sizeof buf, 0);
  std::string pid;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid += buf[i];
  return pid;
}

}  // namespace

WorldLock::WorldLock(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / WORLD_LOCK_FILE;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0)
    throw StorageError(path.string() + ": cannot open the world's lock file: " +
                       std::strerror(errno));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    std::string pid = err == EWOULDBLOCK ? holder_of(fd_) : std::string();
    ::close(fd_);
    fd_ = -1;
    if (err != EWOULDBLOCK)
      throw StorageError(path.string() + ": cannot lock the world: " + std::strerror(err));
    throw StorageError(dir.string() + ": the world is in use by another server" +
                       (pid.empty() ? std::string() : " (process " + pid + ")") +
                       "; only one server at a time may open a world");
  }
  // For the message above, seen by the next server that tries; the lock works without it.
  std::string mine = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    ssize_t ignored = ::pwrite(fd_, mine.data(), mine.size(), 0);
    (void)ignored;
  }
}

WorldLock::~WorldLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file drops the lock
}

WorldLock::WorldLock(WorldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WorldLock& WorldLock::operator=(WorldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace engine
