#pragma once
// The queue behind every event loop: tasks posted from any thread run one at a
// time on the UI thread, in the order they were posted. While the queue is held
// (a modal question is open) nothing is taken from it, so no handler re-enters
// the shell state; once the queue is closed (the loop has ended) posting fails.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace velmorin {

class TaskQueue {
 public:
  using Task = std::function<void()>;

  // `wake` is called (on the posting thread, outside the queue's lock) after a
  // task was added, so that the loop notices it; it may be empty.
  explicit TaskQueue(std::function<void()> wake = {});

  // Any thread. False, with the task dropped, once the queue is closed.
  bool post(Task task);

  // UI thread: the next task, or none when the queue is empty, held or closed.
  std::optional<Task> take_next();

  // UI thread: holds are counted, so nested questions release in order. The
  // last release wakes the loop when tasks are waiting.
  void hold();
  void release();
  bool held() const;

  // Drops every waiting task; later posts fail.
  void close();
  bool closed() const;

  std::size_t size() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  int holds_ = 0;
  bool closed_ = false;
};

}  // namespace velmorin
