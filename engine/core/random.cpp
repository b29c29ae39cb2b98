#include "engine/core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"

namespace engine {

namespace {

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// A whole number in [min, max] (min <= max) from 64-bit draws. Rejecting the lowest
// 2^64 mod width draws keeps every value equally likely.
template <class Draw>
int64_t uniform_between(int64_t min, int64_t max, Draw&& draw) {
  // Width minus one, in unsigned arithmetic so that the full 64-bit range does not overflow.
  uint64_t span = uint64_t(max) - uint64_t(min);
  if (span == UINT64_MAX) return int64_t(draw());
  uint64_t bound = span + 1;
  uint64_t threshold = (0 - bound) % bound;
  uint64_t r;
  do {
    r = draw();
  } while (r < threshold);
  return int64_t(uint64_t(min) + r % bound);
}

}  // namespace

// ---- Random: xoshiro256** ----

Random::Random(uint64_t s) { seed(s); }

void Random::seed(uint64_t s) {
  uint64_t x = s;
  for (auto& w : state_) w = splitmix64(x);
}

uint64_t Random::next_u64() {
  const uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

int64_t Random::next(int64_t min, int64_t max) {
  if (min > max) {
    if (log_)
      log_->warning("random: empty range [" + std::to_string(min) + ", " + std::to_string(max) +
                    "], answering the minimum");
    return min;
  }
  return uniform_between(min, max, [this] { return next_u64(); });
}

double Random::next_double() { return double(next_u64() >> 11) * 0x1.0p-53; }

double Random::next_double(double min, double max) {
  if (!(min < max)) return min;
  double v = min + (max - min) * next_double();
  // Rounding can land exactly on max for wide ranges; keep the interval half-open.
  return v < max ? v : min;
}

// ---- SecureRandom: the kernel's generator ----

void SecureRandom::fill(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes from the system: ") +
                               std::strerror(errno));
    }
    p += got;
    size -= size_t(got);
  }
}

uint64_t SecureRandom::next_u64() {
  uint64_t v = 0;
  fill(&v, sizeof v);
  return v;
}

int64_t SecureRandom::next(int64_t min, int64_t max) {
  if (min >= max) return min;
  return uniform_between(min, max, [this] { return next_u64(); });
}

std::string SecureRandom::hex(size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string raw(bytes, '\0');
  fill(raw.data(), raw.size());
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// ---- SeededRandom: the classic 15-bit linear congruential generator ----

SeededRandom::SeededRandom(int64_t seed) : state_(uint32_t(uint64_t(seed))) {}

int32_t SeededRandom::next() {
  state_ = state_ * 1103515245u + 12345u;
  return int32_t((state_ / 65536u) % 32768u);
}

int32_t SeededRandom::next(int32_t min, int32_t max) {
  if (min > max) return min;
  uint64_t bound = uint64_t(int64_t(max) - int64_t(min)) + 1;  // 1 .. 2^32
  if (bound <= 32768) {
    // Reject the partial bucket at the top of the 15-bit draw.
    uint32_t limit = uint32_t(32768 - 32768 % bound);
    uint32_t r;
    do {
      r = uint32_t(next());
    } while (r >= limit);
    return int32_t(int64_t(min) + int64_t(r % bound));
  }
  // Wider ranges: join three draws (45 bits) and reject the partial bucket.
  const uint64_t space = uint64_t(1) << 45;
  uint64_t limit = space - space % bound;
  uint64_t r;
  do {
    r = (uint64_t(next()) << 30) | (uint64_t(next()) << 15) | uint64_t(next());
  } while (r >= limit);
  return int32_t(int64_t(min) + int64_t(r % bound));
}

// ---- PcgRandom: PCG32, XSH-RR output ----

PcgRandom::PcgRandom(uint64_t seed, uint64_t seq) : state_(0), inc_((seq << 1u) | 1u) {
  next();
  state_ += seed;
  next();
}

uint32_t PcgRandom::next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = uint32_t(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int32_t PcgRandom::range(int32_t min, int32_t max) {
  if (min > max) return min;
  uint64_t bound = uint64_t(int64_t(max) - int64_t(min)) + 1;
  if (bound > UINT32_MAX) return int32_t(next());  // the full 32-bit range
  uint32_t b = uint32_t(bound);
  uint32_t threshold = uint32_t(-b) % b;  // 2^32 mod b: the biased low values
  uint32_t r;
  do {
    r = next();
  } while (r < threshold);
  return int32_t(int64_t(min) + int64_t(r % b));
}

int32_t PcgRandom::rand_normal_dist(int32_t min, int32_t max, int tries) {
  if (tries < 1) tries = 1;
  int64_t sum = 0;
  for (int i = 0; i < tries; ++i) sum += range(min, max);
  return int32_t(std::lround(double(sum) / tries));
}

}  // namespace engine
