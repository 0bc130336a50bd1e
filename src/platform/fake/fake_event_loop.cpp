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
}

int FakeEventLoop::run_until_idle() {
  int count = 0;
  while (auto task = queue_->take_next()) {
    (*task)();
    ++count;
  }
  return count;
}

void FakeEventLoop::deliver(const WindowEvent& event) {
  queue_->post([this, event] {
    if (on_window_event_) on_window_event_(event);
  });
}

}  // namespace velmorin
