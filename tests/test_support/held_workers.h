#pragma once
// Takes every one-shot background job the code under test starts and runs it
// only when the test says so, on the test's own thread: a lookup or request
// then answers at a fixed point of the test, never before or after a check.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "base/thread.h"

namespace velmorin {

class HeldWorkers {
 public:
  HeldWorkers()
      : starter_([jobs = jobs_](std::function<void()> job) {
          if (!jobs->add(job)) spawn_detached(std::move(job));
        }) {}

  std::size_t waiting() const { return jobs_->size(); }

  // Runs the oldest waiting job to its end; false when none waits.
  bool run_next() {
    auto job = jobs_->take();
    if (!job) return false;
    (*job)();
    return true;
  }
  // Runs waiting jobs, and those they start, until none waits.
  void run_all() {
    while (run_next()) {
    }
  }
  // From now on every job starts on a thread of its own at once, as in the
  // program, and those waiting start now: for a test whose jobs wait on each
  // other or on the loop.
  void let_run() {
    for (auto& job : jobs_->release()) spawn_detached(std::move(job));
  }

 private:
  struct Jobs {
    // False once released: the job is then the caller's to start.
    bool add(std::function<void()>& job) {
      std::lock_guard lock(mutex);
      if (released) return false;
      queue.push_back(std::move(job));
      return true;
    }
    std::deque<std::function<void()>> release() {
      std::lock_guard lock(mutex);
      released = true;
      return std::exchange(queue, {});
    }
    std::unique_ptr<std::function<void()>> take() {
      std::lock_guard lock(mutex);
      if (queue.empty()) return nullptr;
      auto job = std::make_unique<std::function<void()>>(std::move(queue.front()));
      queue.pop_front();
      return job;
    }
    std::size_t size() {
      std::lock_guard lock(mutex);
      return queue.size();
    }
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool released = false;
  };
  std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
  ScopedWorkerStarter starter_;
};

}  // namespace velmorin
