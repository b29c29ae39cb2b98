#pragma once
// Position hashing and a small counter-free generator for map generation. Every random choice
// the generators make is drawn from a generator seeded by the world seed and the position it
// concerns, so that a neighbouring chunk that looks at the same position makes the same
// choice.

#include <cstdint>

namespace engine::mapgen_detail {

inline uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline uint64_t hash_combine(uint64_t h, uint64_t v) {
  return mix64(h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2)));
}

inline uint64_t hash_pos(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  uint64_t h = mix64(seed);
  h = hash_combine(h, uint32_t(x));
  h = hash_combine(h, uint32_t(y));
  h = hash_combine(h, uint32_t(z));
  return h;
}

// splitmix64: cheap, good enough for placement choices, and seedable from one hash.
class PosRng {
 public:
  explicit PosRng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return mix64(state_);
  }
  // Whole number in [lo, hi]; lo when hi < lo.
  int32_t range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    return int32_t(int64_t(lo) + int64_t(next() % span));
  }
  // A fraction in [0, 1).
  double fraction() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  uint64_t state_;
};

}  // namespace engine::mapgen_detail
