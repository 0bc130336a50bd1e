#pragma once
// The UI loop on GLib's default main context. Posted tasks (and window events,
// which travel the same queue) are dispatched one per turn from an idle
// source, so toolkit events interleave with them.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/event_loop.h"

namespace velmorin {

class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop();
  ~GtkEventLoop() override;

  LoopProxy proxy() override;
  int run(std::function<void(const WindowEvent&)> on_window_event) override;
  void quit(int exit_code) override;
  void post_after(std::chrono::milliseconds delay, TaskQueue::Task task) override;

  // Window events go to `on_window_event` while it waits; without one they are dropped.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 std::function<void(const WindowEvent&)> on_window_event = {});
  // Queues a window event behind what is already waiting.
  void deliver(const WindowEvent& event);
  TaskQueue& queue();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace velmorin
