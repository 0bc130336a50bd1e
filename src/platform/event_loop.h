#pragma once
// The UI thread's event loop and the proxy other threads post through.
//
// One loop runs on the UI thread. It delivers two kinds of event, one at a time
// and in the order they arrived: window events (to the handler given to run())
// and posted tasks. The shell posts its own typed events through an
// EventProxy<Event> (below), which wraps each event in a task.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "platform/task_queue.h"

namespace velmorin {

// The toolkit's id of a native window; unique while the process runs.
using WindowId = std::uint64_t;

// Window events, sizes in physical pixels (logical size = physical / scale).
struct WindowResized {
  int physical_width = 0;
  int physical_height = 0;
};
struct WindowMoved {};
// Maximised or fullscreen state changed without (or before) a size change.
struct WindowStateChanged {
  bool maximized = false;
  bool fullscreen = false;
};
struct WindowCloseRequested {};
struct WindowAreaClicked {};  // see Window::set_press_area
// The primary button went up over the window (PointerState::primary_down is
// false from now on); told after the webview under the pointer had it.
struct WindowPointerReleased {};
struct WindowFocusChanged {
  bool focused = false;
};
// A key press the window heard before any webview (see
// WindowOptions::capture_key). `key` names the key as pages see it: the
// character typed, with Shift applied, or "Escape", "Tab", "ArrowLeft",
// "ArrowRight", "Backspace", "Delete", "Enter", "Home", "End", "F1" … "F12";
// empty for any other key. A letter of another
// script than Latin is named by the Latin character of the same key (the
// keyboard's Latin layout's, or else a US keyboard's), as shortcuts are. `code` names a letter
// key by its place on the keyboard, as pages do: "KeyI" is the key where a
// US keyboard has I, whatever the layout types with it; empty for any other key.
struct WindowKeyPressed {
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  std::string code;
};
// What the window does with a key press before the focused webview has it.
enum class KeyCapture {
  PassOn,           // the webview has it; the shell hears nothing
  ReportAndPassOn,  // the shell hears it, and the webview has it too
  Take,             // the shell hears it; no webview ever does
  // Taken, and the window holds the keys typed after it (see
  // Window::hold_keys) for what the shortcut opens.
  TakeThenHold,
  // The webview has it; when neither its page nor the engine acts on it and
  // the focus is in an editable place, the engine undoes (or redoes) there.
  PassOnThenUndo,
  PassOnThenRedo,
};

struct WindowScaleChanged {
  double scale = 1;
  int physical_width = 0;
  int physical_height = 0;
};

struct WindowEvent {
  WindowId window = 0;
  std::variant<WindowResized, WindowMoved, WindowStateChanged, WindowCloseRequested, WindowFocusChanged,
               WindowScaleChanged, WindowAreaClicked, WindowKeyPressed, WindowPointerReleased>
      kind;
};

// A copyable, thread-safe handle on the loop's queue. A default-constructed
// proxy belongs to no loop and every post fails.
class LoopProxy {
 public:
  LoopProxy() = default;
  explicit LoopProxy(std::shared_ptr<TaskQueue> queue) : queue_(std::move(queue)) {}

  // Any thread. False once the loop has ended; the task is then dropped.
  bool post(TaskQueue::Task task) const { return queue_ && queue_->post(std::move(task)); }

 private:
  std::shared_ptr<TaskQueue> queue_;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  virtual LoopProxy proxy() = 0;

  // Runs on the UI thread until quit() and returns the exit code given to it.
  // Window events go to `on_window_event`; posted tasks run in order. Tasks
  // posted before run() wait and run first, in the order they were posted.
  virtual int run(std::function<void(const WindowEvent&)> on_window_event) = 0;

  // Ends the loop once the current event has been handled; from then on every
  // post fails and waiting events are dropped.
  virtual void quit(int exit_code) = 0;

  // UI thread: a one-shot timer. Once the delay has passed the task joins the
  // queue like a posted task (so it waits behind held questions); a timer still
  // waiting when the loop ends never runs.
  virtual void post_after(std::chrono::milliseconds delay, TaskQueue::Task task) = 0;
};

// A typed channel into the loop: the shell's UserEvent travels through it.
// Copies share the handler slot; the handler runs on the UI thread.
template <class Event>
class EventProxy {
 public:
  using Handler = std::function<void(Event)>;

  EventProxy() = default;
  explicit EventProxy(LoopProxy loop) : loop_(std::move(loop)), handler_(std::make_shared<Handler>()) {}

  // UI thread, before the loop runs (or while it runs): where events go.
  void set_handler(Handler handler) const {
    if (handler_) *handler_ = std::move(handler);
  }

  // Any thread. False once the loop has ended; the event is then dropped.
  bool post(Event event) const {
    if (!handler_) return false;
    // std::function needs a copyable callable; the event itself may be move-only.
    auto boxed = std::make_shared<Event>(std::move(event));
    return loop_.post([handler = handler_, boxed] {
      if (*handler) (*handler)(std::move(*boxed));
    });
  }

 private:
  LoopProxy loop_;
  std::shared_ptr<Handler> handler_;
};

}  // namespace velmorin
