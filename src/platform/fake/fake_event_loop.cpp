/*
 * Runs window events, posted tasks and timers from one queue on a virtual clock, so they share a
 * single order and nothing waits on real time.
 */
#include <algorithm>

#include "platform/fake/fake_platform.h"

namespace velmorin {

FakeEventLoop::FakeEventLoop() : queue_(std::make_shared<TaskQueue>()) {}

LoopProxy FakeEventLoop::proxy() {
  return LoopProxy(queue_);
}

int FakeEventLoop::run(std::function<void(const WindowEvent&)> on_window_event) {
  on_window_event_ = std::move(on_window_event);
  run_until_idle();
  return exit_code_.value_or(-1);
}

void FakeEventLoop::quit(int exit_code) {
  if (exit_code_) return;
  exit_code_ = exit_code;
  queue_->close();
  timers_.clear();
}

int FakeEventLoop::run_until_idle() {
  int count = 0;
  while (auto task = queue_->take_next()) {
    (*task)();
    ++count;
  }
  return count;
}

void FakeEventLoop::post_after(std::chrono::milliseconds delay, TaskQueue::Task task) {
  if (queue_->closed()) return;
  // Equal due times keep the order of setting: multimap inserts after equals.
  timers_.emplace(now_ + std::max(delay, std::chrono::milliseconds(0)), std::move(task));
}

int FakeEventLoop::advance(std::chrono::milliseconds by) {
  const std::chrono::milliseconds until = now_ + by;
  int count = run_until_idle();
  // With the clock at 0, advance(100) runs a timer due at 30; if that one sets another for 50
  // more, it falls due at 80 and runs in this call too.
  while (!timers_.empty() && timers_.begin()->first <= until) {
    auto due = timers_.extract(timers_.begin());
    now_ = due.key();
    queue_->post(std::move(due.mapped()));
    count += run_until_idle();
  }
  now_ = until;
  return count;
}

void FakeEventLoop::deliver(const WindowEvent& event) {
  queue_->post([this, event] {
    // The handler is looked up when the task runs, so an event queued before run() reaches the
    // handler given there.
    if (on_window_event_) on_window_event_(event);
  });
}

}  // namespace velmorin
