#include "platform/page_print_pause.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using Clock = PagePrintPause::Clock;


// Each cancel pauses the page twice as long as the last, up to an hour; a
// print the user makes starts over from a minute.
TEST(PagePrintPause, GrowsWithEveryCancelAndStartsOverOnAPrint) {
  PagePrintPause pause;
  Clock::time_point now{};
  now += 1000h;
  const std::chrono::seconds expected[] = {60s, 120s, 240s, 480s, 960s, 1920s, 3600s, 3600s};
  for (const auto length : expected) {
    pause.cancelled(now);
    EXPECT_TRUE(pause.paused(now));
    EXPECT_TRUE(pause.paused(now + length - 1ms)) << length.count();
    EXPECT_FALSE(pause.paused(now + length)) << length.count();
    now += length;
  }
  pause.printed();
  EXPECT_FALSE(pause.paused(now));
  pause.cancelled(now);
  EXPECT_TRUE(pause.paused(now + 59s));
  EXPECT_FALSE(pause.paused(now + 60s));
}

}  // namespace
}  // namespace velmorin
