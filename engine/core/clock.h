#pragma once
// Clocks: a monotonic microsecond clock and the wall clock, both injectable so that tests
// control them. Game time and time of day belong to the server and advance with its steps.

#include <cstdint>
#include <functional>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic microseconds.
  virtual uint64_t micros() = 0;
  // Wall-clock seconds since the epoch.
  virtual int64_t wall_seconds() = 0;
};

// The real clocks.
class SystemClock final : public Clock {
 public:
  uint64_t micros() override;
  int64_t wall_seconds() override;
};

// A clock that moves only when told to (tests, scripted runs).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t wall_start = 1700000000) : wall_(wall_start) {}
  uint64_t micros() override {
    uint64_t v = micros_;
    micros_ += auto_;
    return v;
  }
  int64_t wall_seconds() override { return wall_ + int64_t(micros_ / 1000000); }
  void advance_micros(uint64_t us) { micros_ += us; }
  void advance_seconds(double s) { micros_ += uint64_t(s * 1e6); }
  // Makes every later micros() call move on by `us` (code that spins on the clock ends).
  void set_auto_advance(uint64_t us) { auto_ = us; }

 private:
  uint64_t micros_ = 0;
  int64_t wall_;
  uint64_t auto_ = 0;
};

}  // namespace engine
