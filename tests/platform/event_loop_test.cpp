/*
 * Checks in which order posted work runs, and when a post is refused, first on TaskQueue alone and
 * then through EventProxy and the fake platform's loop. The TaskQueue tests take tasks out by hand
 * with take_next. The loop tests queue everything first and then call run(), which makes the
 * expected order exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/task_queue.h"

namespace velmorin {
namespace {

TEST(TaskQueue, RunsTasksInPostingOrderAndRefusesPostsOnceClosed) {
  TaskQueue queue;
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.post([&ran, i] { ran.push_back(i); }));
  while (auto task = queue.take_next()) (*task)();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

  // This task is left in the queue so that close() has something to drop. The count of 3 below
  // shows it never ran.
  EXPECT_TRUE(queue.post([&ran] { ran.push_back(99); }));
  queue.close();
  EXPECT_FALSE(queue.take_next().has_value()) << "closing drops what was waiting";
  EXPECT_FALSE(queue.post([] {}));
  EXPECT_EQ(ran.size(), 3u);
}

TEST(TaskQueue, NestedHoldsKeepTasksUntilTheLastReleaseAndWakeTheLoopOnce) {
  int wakes = 0;
  TaskQueue queue([&wakes] { ++wakes; });
  queue.hold();
  queue.hold();
  // A post wakes the loop even while the queue is held, but take_next hands nothing out. Two holds
  // need two releases, and only the second one wakes the loop again.
  ASSERT_TRUE(queue.post([] {}));
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(queue.take_next().has_value());
  queue.release();
  EXPECT_FALSE(queue.take_next().has_value()) << "still held by the outer question";
  EXPECT_EQ(wakes, 1);
  queue.release();
  EXPECT_EQ(wakes, 2) << "the last release wakes the loop for the waiting task";
  EXPECT_TRUE(queue.take_next().has_value());
}

TEST(TaskQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
  TaskQueue queue;
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  std::vector<std::pair<int, int>> seen;  // only touched by the draining thread
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, &seen, t] {
      // The numbers t and i are copied into the task because it runs later, when the loop has
      // moved on.
      for (int i = 0; i < kPosts; ++i) queue.post([&seen, t, i] { seen.emplace_back(t, i); });
    });
  }
  // With all threads joined no more posts can come, so the first empty take_next really is the
  // end.
  for (auto& thread : threads) thread.join();
  while (auto task = queue.take_next()) (*task)();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPosts));
  // Holds the number expected next from each thread. Threads may mix freely: (0,0), (2,0), (0,1)
  // passes, but (0,1) before (0,0) fails.
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : seen) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

struct Ping {
  std::string text;
  std::unique_ptr<int> move_only;  // events need not be copyable
};

TEST(EventProxy, DeliversTypedEventsPostedBeforeTheLoopRunsInOrderAndFailsAfterQuit) {
  FakePlatform platform;
  EventProxy<Ping> proxy(platform.loop().proxy());
  ASSERT_TRUE(proxy.post(Ping{"first", std::make_unique<int>(1)}));
  ASSERT_TRUE(proxy.post(Ping{"second", nullptr}));

  std::vector<std::string> handled;
  // The handler is set after two events were posted, and they still reach it, since nothing is
  // delivered before run(). The quit comes from inside the second event.
  proxy.set_handler([&](Ping ping) {
    handled.push_back(ping.text);
    if (ping.text == "second") platform.loop().quit(0);
  });
  // Joining the worker before run() makes "late" the third event for certain. It is already
  // waiting when the loop quits and must still not be handled.
  std::thread worker([copy = proxy] { copy.post(Ping{"late", nullptr}); });
  worker.join();

  EXPECT_EQ(platform.loop().run([](const WindowEvent&) {}), 0);
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "second"})) << "the loop ended before the third";
  EXPECT_FALSE(proxy.post(Ping{"after", nullptr}));
}

TEST(EventProxy, AProxyOfNoLoopRefusesEveryPost) {
  EventProxy<int> proxy;
  EXPECT_FALSE(proxy.post(1));
  EXPECT_FALSE(LoopProxy().post([] {}));
}

TEST(FakeEventLoop, WindowEventsAndPostedEventsShareOneOrder) {
  FakePlatform platform;
  auto window = platform.create_window(WindowOptions{.title = "Velmorin"});
  ASSERT_TRUE(window);
  auto* fake = platform.window((*window)->id());
  std::vector<std::string> order;
  EventProxy<std::string> proxy(platform.loop().proxy());
  proxy.set_handler([&](std::string text) { order.push_back(text); });

  // Posts and window events alternate on purpose. A loop with a separate queue for each kind would
  // give another order, such as a, b, resized, close.
  proxy.post("a");
  fake->emit(WindowResized{800, 600});
  proxy.post("b");
  fake->emit(WindowCloseRequested{});
  // Nobody calls quit here: the fake loop's run() returns once nothing is waiting.
  platform.loop().run([&](const WindowEvent& event) {
    EXPECT_EQ(event.window, fake->id());
    order.push_back(std::holds_alternative<WindowResized>(event.kind) ? "resized" : "close");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"a", "resized", "b", "close"}));
}

}  // namespace
}  // namespace velmorin
