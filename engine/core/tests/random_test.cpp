#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace engine {
namespace {

TEST(Random, ClosedRangesReachBothEnds) {
  Random r(7);
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int64_t v = r.next(3, 5);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int64_t>{3, 4, 5}));
  EXPECT_EQ(r.next(9, 9), 9);
  // The full 64-bit range and ranges near the ends do not overflow.
  r.next(INT64_MIN, INT64_MAX);
  for (int i = 0; i < 100; ++i) {
    int64_t v = r.next(INT64_MAX - 1, INT64_MAX);
    ASSERT_GE(v, INT64_MAX - 1);
    int64_t w = r.next(INT64_MIN, INT64_MIN + 1);
    ASSERT_LE(w, INT64_MIN + 1);
  }
  for (int i = 0; i < 1000; ++i) {
    double d = r.next_double();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    double e = r.next_double(-2.0, 3.0);
    ASSERT_GE(e, -2.0);
    ASSERT_LT(e, 3.0);
  }
}

TEST(Random, EmptyRangeAnswersMinAndWarns) {
  Random r(1);
  EXPECT_EQ(r.next(10, 2), 10);  // no log: no warning, no crash
  Log log;
  log.start_capture();
  r.set_log(&log);
  EXPECT_EQ(r.next(10, 2), 10);
  EXPECT_TRUE(log.captured_contains(LogLevel::Warning, "[10, 2]"));
}

TEST(Random, SeedsRepeat) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 16; ++i) {
    uint64_t x = a.next_u64();
    EXPECT_EQ(x, b.next_u64());
    differs |= x != c.next_u64();
  }
  EXPECT_TRUE(differs);
  a.seed(5);
  b.seed(5);
  EXPECT_EQ(a.next(0, 1000000), b.next(0, 1000000));
}

TEST(PcgRandom, MatchesTheReferenceSequence) {
  // The published PCG32 output for seed 42, sequence 54.
  PcgRandom r(42, 54);
  const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                               0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(r.next(), e);
}

TEST(PcgRandom, Ranges) {
  PcgRandom r(12345);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int32_t v = r.range(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
    int32_t n = r.rand_normal_dist(0, 10);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 10);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(r.range(5, 1), 5);
  EXPECT_EQ(r.rand_normal_dist(5, 1), 5);
  r.range(INT32_MIN, INT32_MAX);
  PcgRandom a(99), b(99);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

TEST(SeededRandom, IsTheSmallLinearGenerator) {
  SeededRandom r(1);
  EXPECT_EQ(r.next(), 16838);  // first draw of this generator for seed 1
  SeededRandom a(1700000000), b(1700000000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(-50, 50), b.next(-50, 50));
  std::set<int32_t> seen;
  for (int i = 0; i < 1000; ++i) {
    int32_t v = r.next(1, 3);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
    seen.insert(v);
    int32_t w = r.next(-100000, 100000);  // wider than one 15-bit draw
    ASSERT_GE(w, -100000);
    ASSERT_LE(w, 100000);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(r.next(4, 3), 4);
}

// The system's generator: whole numbers in range with every value coming up, hexadecimal
// text of the asked length, and no repetition between two generators (it has no seed).
TEST(SecureRandom, DrawsFromTheSystem) {
  SecureRandom r;
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const int64_t v = r.next(0, 7);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(r.next(5, 5), 5);
  EXPECT_EQ(r.next(9, 3), 9);
  EXPECT_NO_THROW(r.next(INT64_MIN, INT64_MAX));  // the full range, without overflow
  const std::string h = r.hex(8);
  ASSERT_EQ(h.size(), 16u);
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
  EXPECT_EQ(r.hex(0), "");
  // 128 bits each: equal only if the generator repeated itself.
  EXPECT_NE(SecureRandom().hex(16), SecureRandom().hex(16));
}

}  // namespace
}  // namespace engine
