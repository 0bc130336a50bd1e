#include "platform/page_print_pause.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using Clock = PagePrintPause::Clock;

constexpr std::uint64_t kPresses = 7;  // the user's presses into the page at the cancel

// Each cancel pauses the page twice as long as the last, up to an hour, while
// the user presses nothing into the page; the user printing or loading a page
// in the tab starts over from a minute.
TEST(PagePrintPause, GrowsWithEveryCancelAndStartsOverWhenTheUserPrintsOrLoads) {
  PagePrintPause pause;
  Clock::time_point now{};
  now += 1000h;
  const std::chrono::seconds expected[] = {60s, 120s, 240s, 480s, 960s, 1920s, 3600s, 3600s};
  for (const auto length : expected) {
    pause.cancelled(now, kPresses);
    EXPECT_FALSE(pause.may_open(now, kPresses, false));
    EXPECT_FALSE(pause.may_open(now + length - 1ms, kPresses, false)) << length.count();
    EXPECT_TRUE(pause.may_open(now + length, kPresses, false)) << length.count();
    now += length;
  }
  pause.start_over();
  EXPECT_TRUE(pause.may_open(now, kPresses, false));
  pause.cancelled(now, kPresses);
  EXPECT_FALSE(pause.may_open(now + 59s, kPresses, false));
  EXPECT_TRUE(pause.may_open(now + 60s, kPresses, false));
}

// A print() that comes with the user's act is the user's wish: a press into
// the page made after the cancel, with the asking frame's own activation. It
// opens at once, and the pause starts over as though the page had never been
// cancelled. The press that opened the dialog (made before the cancel) does
// not count, whatever activation it left; nor does a press that gave the
// asking frame none (one into another site's frame, or a bare modifier).
TEST(PagePrintPause, AnActSinceTheCancelOpensAtOnceAndStartsOver) {
  const struct {
    const char* name;
    int cancels;
    std::uint64_t presses_then;
    bool asker_acted;
    bool opens;
  } cases[] = {
      {"same presses as at the cancel", 1, kPresses, false, false},
      {"activation left from the press before the cancel", 1, kPresses, true, false},
      {"one press after the cancel", 1, kPresses + 1, true, true},
      {"one press after the cancel, into another frame", 1, kPresses + 1, false, false},
      {"one press after the third cancel", 3, kPresses + 1, true, true},
      {"many presses after the cancel", 1, kPresses + 40, true, true},
  };
  for (const auto& c : cases) {
    PagePrintPause pause;
    Clock::time_point now{};
    now += 1000h;
    for (int i = 0; i < c.cancels; ++i) pause.cancelled(now, kPresses);
    EXPECT_EQ(pause.may_open(now + 2s, c.presses_then, c.asker_acted), c.opens) << c.name;
    if (!c.opens) continue;
    // The next cancel pauses for the first length again, counted from its own presses.
    pause.cancelled(now + 3s, c.presses_then);
    EXPECT_FALSE(pause.may_open(now + 62s, c.presses_then, true)) << c.name;
    EXPECT_TRUE(pause.may_open(now + 63s, c.presses_then, false)) << c.name;
  }
}

}  // namespace
}  // namespace velmorin
