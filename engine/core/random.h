#pragma once
// Random generators as classes; no process-wide generator exists.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Log;

// The runtime generator packages draw from: whole numbers in a closed range and fractions in
// [0, 1). Seeded from the time in production, from --seed or the test fixture in tests.
class Random {
 public:
  explicit Random(uint64_t seed = 0);
  void seed(uint64_t seed);
  // A whole number in [min, max]. With min > max it answers min (and warns to `log` if set).
  int64_t next(int64_t min, int64_t max);
  // A fraction in [0, 1).
  double next_double();
  // A real number in [min, max).
  double next_double(double min, double max);
  uint64_t next_u64();
  void set_log(Log* log) { log_ = log; }

 private:
  uint64_t state_[4];
  Log* log_ = nullptr;
};

// The operating system's generator (getrandom), for values that must not be guessed: lock
// secrets and the like. It has no seed and no state of its own; it throws std::runtime_error
// when the system cannot give random bytes rather than answer weaker ones.
class SecureRandom {
 public:
  // Fills `size` bytes at `out`.
  void fill(void* out, size_t size);
  uint64_t next_u64();
  // A whole number in [min, max], every value equally likely (min > max answers min).
  int64_t next(int64_t min, int64_t max);
  // `bytes` random bytes as lowercase hexadecimal digits (two per byte).
  std::string hex(size_t bytes);
};

// A generator seeded from one number (the explosions seed it with the current time).
class SeededRandom {
 public:
  explicit SeededRandom(int64_t seed);
  // Whole number in [min, max] (min > max answers min).
  int32_t next(int32_t min, int32_t max);
  int32_t next();  // 0 .. 32767
 private:
  uint32_t state_;
};

// PCG32 with 64-bit seeds (dungeon loot).
class PcgRandom {
 public:
  explicit PcgRandom(uint64_t seed, uint64_t seq = 0);
  uint32_t next();
  // Whole number in [min, max] without modulo bias (min > max answers min).
  int32_t range(int32_t min, int32_t max);
  // The sum of `tries` draws in [min, max], divided by tries: a bell-shaped draw.
  int32_t rand_normal_dist(int32_t min, int32_t max, int tries = 6);

 private:
  uint64_t state_, inc_;
};

}  // namespace engine
