#include "platform/gtk/gtk_event_loop.h"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace velmorin {

struct GtkEventLoop::Core {
  std::shared_ptr<TaskQueue> queue;
  std::atomic<bool> scheduled{false};
  bool dispatching = false;  // tasks run only while the loop runs
  bool quit_requested = false;
  int exit_code = 0;
  std::function<void(const WindowEvent&)> on_window_event;

  bool has_ready_task() const { return queue->size() > 0 && !queue->held() && !queue->closed(); }
};

namespace {

gboolean dispatch_one(gpointer data) {
  auto core = static_cast<std::weak_ptr<GtkEventLoop::Core>*>(data)->lock();
  if (!core) return G_SOURCE_REMOVE;
  if (core->dispatching && !core->quit_requested) {
    if (auto task = core->queue->take_next()) {
      (*task)();
      return G_SOURCE_CONTINUE;
    }
  }
  // Nothing to run now. Clear the flag before looking again, so a post that
  // raced with this check schedules a fresh dispatch instead of being lost.
  core->scheduled.store(false);
  if (core->dispatching && core->has_ready_task() && !core->scheduled.exchange(true))
    return G_SOURCE_CONTINUE;
  return G_SOURCE_REMOVE;
}

void schedule(const std::weak_ptr<GtkEventLoop::Core>& weak) {
  auto core = weak.lock();
  if (!core || core->scheduled.exchange(true)) return;
  // g_idle_add_full is safe from any thread; the source holds its own weak handle.
  g_idle_add_full(G_PRIORITY_DEFAULT, dispatch_one, new std::weak_ptr<GtkEventLoop::Core>(weak),
                  [](gpointer data) { delete static_cast<std::weak_ptr<GtkEventLoop::Core>*>(data); });
}

}  // namespace

GtkEventLoop::GtkEventLoop() : core_(std::make_shared<Core>()) {
  std::weak_ptr<Core> weak = core_;
  core_->queue = std::make_shared<TaskQueue>([weak] { schedule(weak); });
}

GtkEventLoop::~GtkEventLoop() {
  core_->queue->close();
}

LoopProxy GtkEventLoop::proxy() {
  return LoopProxy(core_->queue);
}

TaskQueue& GtkEventLoop::queue() {
  return *core_->queue;
}

int GtkEventLoop::run(std::function<void(const WindowEvent&)> on_window_event) {
  core_->on_window_event = std::move(on_window_event);
  core_->dispatching = true;
  schedule(core_);
  while (!core_->quit_requested) g_main_context_iteration(nullptr, TRUE);
  core_->dispatching = false;
  return core_->exit_code;
}

void GtkEventLoop::quit(int exit_code) {
  if (core_->quit_requested) return;
  core_->quit_requested = true;
  core_->exit_code = exit_code;
  core_->queue->close();
  g_main_context_wakeup(nullptr);
}

bool GtkEventLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                             std::function<void(const WindowEvent&)> on_window_event) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const bool was_dispatching = core_->dispatching;
  core_->dispatching = true;
  // The given handler stands in for the loop's own while this wait lasts.
  const bool own_handler = static_cast<bool>(on_window_event);
  if (own_handler) std::swap(core_->on_window_event, on_window_event);
  schedule(core_);
  // A ticking source makes sure `done` is looked at even when nothing else
  // happens. It ranks below everything else: one pass of the loop runs only
  // the sources of the highest ranking ready, and a `done` that takes longer
  // than a tick (a screenshot) would find it ready on every pass, so that at
  // its default rank the toolkit's drawing and layout would never run again.
  const guint ticker = g_timeout_add_full(
      G_PRIORITY_LOW, 20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  bool result = done();
  while (!result && !core_->quit_requested && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    result = done();
  }
  g_source_remove(ticker);
  core_->dispatching = was_dispatching;
  if (own_handler) std::swap(core_->on_window_event, on_window_event);
  return result;
}

void GtkEventLoop::post_after(std::chrono::milliseconds delay, TaskQueue::Task task) {
  struct Pending {
    std::weak_ptr<TaskQueue> queue;
    TaskQueue::Task task;
  };
  const auto interval = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (auto queue = pending->queue.lock()) queue->post(std::move(pending->task));
        return G_SOURCE_REMOVE;
      },
      new Pending{core_->queue, std::move(task)}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkEventLoop::deliver(const WindowEvent& event) {
  std::weak_ptr<Core> weak = core_;
  core_->queue->post([weak, event] {
    if (auto core = weak.lock(); core && core->on_window_event) core->on_window_event(event);
  });
}

}  // namespace velmorin
