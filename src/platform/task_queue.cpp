#include "platform/task_queue.h"

#include <cstdlib>
#include <utility>

namespace velmorin {

TaskQueue::TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool TaskQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
  }
  if (wake_) wake_();
  return true;
}

std::optional<TaskQueue::Task> TaskQueue::take_next() {
  std::lock_guard lock(mutex_);
  if (closed_ || holds_ > 0 || tasks_.empty()) return std::nullopt;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

void TaskQueue::hold() {
  std::lock_guard lock(mutex_);
  ++holds_;
}

void TaskQueue::release() {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (holds_ == 0) std::abort();  // a release without a hold is a broken invariant
    --holds_;
    wake = holds_ == 0 && !tasks_.empty() && !closed_;
  }
  if (wake && wake_) wake_();
}

bool TaskQueue::held() const {
  std::lock_guard lock(mutex_);
  return holds_ > 0;
}

void TaskQueue::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // The dropped tasks are destroyed here, outside the lock: their captures may
  // own objects whose destructors post.
}

bool TaskQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t TaskQueue::size() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace velmorin
