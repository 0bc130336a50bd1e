#include "platform/page_print_pause.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using Clock = PagePrintPause::Clock;

constexpr std::uint64_t kPresses = 7;  // the user's presses into the page at the cancel

// Each cancel pauses the page twice as long as the last, up to an hour, while
// the user presses nothing into the page; a print the user makes starts over
// from a minute.
TEST(PagePrintPause, GrowsWithEveryCancelAndStartsOverOnAPrint) {
  PagePrintPause pause;
  Clock::time_point now{};
  now += 1000h;
  const std::chrono::seconds expected[] = {60s, 120s, 240s, 480s, 960s, 1920s, 3600s, 3600s};
  for (const auto length : expected) {
    pause.cancelled(now, kPresses);
    EXPECT_FALSE(pause.may_open(now, kPresses));
    EXPECT_FALSE(pause.may_open(now + length - 1ms, kPresses)) << length.count();
    EXPECT_TRUE(pause.may_open(now + length, kPresses)) << length.count();
    now += length;
  }
  pause.printed();
  EXPECT_TRUE(pause.may_open(now, kPresses));
  pause.cancelled(now, kPresses);
  EXPECT_FALSE(pause.may_open(now + 59s, kPresses));
  EXPECT_TRUE(pause.may_open(now + 60s, kPresses));
}

// A print() that comes with a press of the user's into the page made after
// the cancel is the user's wish: it opens at once, and the pause starts over
// as though the page had never been cancelled. Presses made before the
// cancel (the click that opened the dialog) do not count.
TEST(PagePrintPause, APressSinceTheCancelOpensAtOnceAndStartsOver) {
  const struct {
    const char* name;
    int cancels;
    std::uint64_t presses_then;
    bool opens;
  } cases[] = {
      {"same presses as at the cancel", 1, kPresses, false},
      {"one press after the cancel", 1, kPresses + 1, true},
      {"one press after the third cancel", 3, kPresses + 1, true},
      {"many presses after the cancel", 1, kPresses + 40, true},
  };
  for (const auto& c : cases) {
    PagePrintPause pause;
    Clock::time_point now{};
    now += 1000h;
    for (int i = 0; i < c.cancels; ++i) pause.cancelled(now, kPresses);
    EXPECT_EQ(pause.may_open(now + 2s, c.presses_then), c.opens) << c.name;
    if (!c.opens) continue;
    EXPECT_TRUE(pause.at_rest()) << c.name;
    // The next cancel pauses for the first length again, counted from its own presses.
    pause.cancelled(now + 3s, c.presses_then);
    EXPECT_FALSE(pause.may_open(now + 62s, c.presses_then)) << c.name;
    EXPECT_TRUE(pause.may_open(now + 63s, c.presses_then)) << c.name;
  }
}

// A site's pause is its own: the next site of the view starts with none, and
// the site that was cancelled keeps its pause through the other's visit.
TEST(SitePrintPauses, EachSiteHasItsOwn) {
  SitePrintPauses pauses;
  Clock::time_point now{};
  now += 1000h;
  pauses.cancelled("bank.example", now, kPresses);
  EXPECT_FALSE(pauses.may_open("bank.example", now + 1s, kPresses));
  EXPECT_TRUE(pauses.may_open("shop.example", now + 1s, kPresses));
  pauses.cancelled("shop.example", now + 2s, kPresses);
  EXPECT_FALSE(pauses.may_open("shop.example", now + 3s, kPresses));
  EXPECT_FALSE(pauses.may_open("bank.example", now + 3s, kPresses)) << "a hop through another site shed the pause";
  // The user printing one site's page ends only that site's pause.
  pauses.printed("shop.example");
  EXPECT_TRUE(pauses.may_open("shop.example", now + 4s, kPresses));
  EXPECT_FALSE(pauses.may_open("bank.example", now + 4s, kPresses));
  // A press ends the pause of the site that asks with it; its cancels count from the first again.
  EXPECT_TRUE(pauses.may_open("bank.example", now + 5s, kPresses + 1));
  pauses.cancelled("bank.example", now + 6s, kPresses + 1);
  EXPECT_TRUE(pauses.may_open("bank.example", now + 66s, kPresses + 1));
}

}  // namespace
}  // namespace velmorin
