#pragma once
// Deferred calls: `after(seconds, fn)` runs fn once when the server's clock has moved on by
// at least `seconds`. A delay of 0 runs at the next tick, never in the tick that armed it,
// whatever armed it (a global step, a hook, another deferred call, a node timer) and whether
// it was armed before or after the deferred calls of that tick ran. Calls that come due in
// the same tick run by due time, then in the order they were armed. A call may arm further
// calls, itself included; those run from the next tick on, so a call that re-arms itself
// with 0 runs once per tick.
//
// The server opens each tick with begin_tick() (before anything of the tick runs) and runs
// the due calls with run_due() at their place in the tick; tick() does both at once.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace engine {

class Scheduler {
 public:
  using JobId = uint64_t;
  // One deferred call handed to the runner.
  struct Job {
    std::function<void()> fn;
    std::string owner;  // the package that armed it ("" = the engine)
    uint64_t armed_tick = 0;
  };
  using Runner = std::function<void(Job& job)>;

  // Arms a call; negative delays count as 0. Returns an id for cancel().
  JobId after(double seconds, std::function<void()> fn, std::string owner = "");
  // Drops a pending call; false when it already ran or was never armed.
  bool cancel(JobId id);
  size_t pending() const { return jobs_.size(); }
  // Seconds the scheduler's clock has advanced since the server started.
  double now() const { return now_; }

  // Opens a tick: moves the clock by dtime. Calls armed from here on belong to this tick.
  void begin_tick(double dtime);
  // Hands every call due now and armed before the current tick to `run`, which calls it
  // (the server wraps it in its exception guard).
  void run_due(const Runner& run);
  // begin_tick and run_due in one.
  void tick(double dtime, const Runner& run) {
    begin_tick(dtime);
    run_due(run);
  }

 private:
  struct Key {
    double due;
    JobId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  std::map<Key, Job> jobs_;
  std::map<JobId, double> due_of_;
  JobId next_id_ = 1;
  uint64_t tick_ = 0;
  double now_ = 0;
};

}  // namespace engine
