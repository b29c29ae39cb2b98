#include "engine/server/scheduler.h"

#include <vector>

namespace engine {

Scheduler::JobId Scheduler::after(double seconds, std::function<void()> fn, std::string owner) {
  if (!(seconds > 0)) seconds = 0;  // also NaN
  JobId id = next_id_++;
  double due = now_ + seconds;
  jobs_.emplace(Key{due, id}, Job{std::move(fn), std::move(owner), tick_});
  due_of_[id] = due;
  return id;
}

bool Scheduler::cancel(JobId id) {
  auto it = due_of_.find(id);
  if (it == due_of_.end()) return false;
  jobs_.erase(Key{it->second, id});
  due_of_.erase(it);
  return true;
}

void Scheduler::begin_tick(double dtime) {
  ++tick_;
  if (dtime > 0) now_ += dtime;
}

void Scheduler::run_due(const Runner& run) {
  // Take the due calls out first: a call may arm or cancel others while they run.
  std::vector<std::pair<JobId, Job>> due;
  // A little slack: sums of tick lengths drift below the exact due time.
  for (auto it = jobs_.begin(); it != jobs_.end() && it->first.due <= now_ + 1e-9;) {
    // Armed during this tick: it waits for the next one.
    if (it->second.armed_tick >= tick_) {
      ++it;
      continue;
    }
    due.emplace_back(it->first.id, std::move(it->second));
    due_of_.erase(it->first.id);
    it = jobs_.erase(it);
  }
  for (auto& [id, job] : due) run(job);
}

}  // namespace engine
