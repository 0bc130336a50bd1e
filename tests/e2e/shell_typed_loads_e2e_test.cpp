// An address the user types over a page is the user's load: the page on screen
// cannot put a navigation of its own in its place as the keyboard comes back
// to it, with a gesture or not. Only the user's next press into the page is a
// newer act than the typed address.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "browser_in_use.h"
#include "screen_input.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

// A page that sends itself to its own address when its `listeners` call
// leave(), telling its server first. It leaves a moment after the event, once
// the typed load is surely under way: a navigation the page starts before the
// engine has started that load may be dropped by it, which the page cannot
// count on.
std::string leaving_page(const std::string& listeners) {
  return "<!doctype html><html><head><title>Leaving page</title></head>"
         "<body style=\"margin:0;height:100vh\"><script>"
         "function leave(how) { navigator.sendBeacon('/tried?' + how);"
         " setTimeout(function () { location.href = '/own?' + how; }, 300); }" +
         listeners + "</script></body></html>";
}

// At the release of the Return that sent the typed address, which reaches the
// page as the keyboard comes back to it.
constexpr char kAtReturnsRelease[] =
    "addEventListener('keyup', function (e) { if (e.key === 'Enter') leave('keyup'); }, true);";
// At the page's focus, armed once the keyboard has left it for the address bar.
constexpr char kAtFocus[] =
    "addEventListener('blur', function () { addEventListener('focus', function () { leave('focus'); }); });";

class TypedLoads : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    serve_page("/own", titled_page("Own page"));
    // A server that takes a moment, as most do: the page's own navigation
    // comes while the typed load waits.
    LoopbackHttpServer::Answer typed{
        .body = titled_page("Typed page"), .headers = {{"Cache-Control", "no-store"}}, .delay = 1500ms};
    typed_site_.set_answer("/typed", typed);
    server_.set_answer("/typed", typed);
  }

  // Types the address into the bar over the page, which has had the keyboard,
  // and sends it with Return; the Return is let go once the typed address
  // has reached `site`, as a key held a moment is.
  void type_over_the_page(LoopbackHttpServer& site, const std::string& path) {
    click_in_window(kWindowWidth / 2, 400);
    click("#url", 1);
    ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", site.url(path)}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"keydown", "Return"}), 0);
    const bool sent = wait_until([&] { return site.received(path); }, 30s);
    ASSERT_EQ(run_xdotool(screen_.name(), {"keyup", "Return"}), 0);
    ASSERT_TRUE(sent) << "the typed address was not requested";
  }

  LoopbackHttpServer typed_site_{"127.0.0.2"};
};

struct LeavingRow {
  std::string name;
  std::string listeners;  // the page's script
  // The page is seen to try: the release may never reach it.
  bool surely_tries;
  bool typed_on_another_site;
  friend void PrintTo(const LeavingRow& row, std::ostream* out) { *out << row.name; }
};

class TypedOverALeavingPage : public TypedLoads, public ::testing::WithParamInterface<LeavingRow> {};

TEST_P(TypedOverALeavingPage, TheTypedAddressLoads) {
  serve_page("/leaving", leaving_page(GetParam().listeners));
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/leaving")}, "Leaving page \u2014 Velmorin"));
  LoopbackHttpServer& site = GetParam().typed_on_another_site ? typed_site_ : server_;
  ASSERT_NO_FATAL_FAILURE(type_over_the_page(site, "/typed"));
  if (GetParam().surely_tries) {
    EXPECT_TRUE(wait_for_requests("/tried?focus", 1)) << "the page never tried";
  }
  EXPECT_TRUE(wait_for_window_title("Typed page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count("/own?keyup") + server_.request_count("/own?focus"), 0)
      << "the page's own navigation was sent";
}

INSTANTIATE_TEST_SUITE_P(EveryWay, TypedOverALeavingPage,
                         ::testing::Values(LeavingRow{"AtTheReturnsRelease", kAtReturnsRelease, false, false},
                                           LeavingRow{"AtTheReturnsReleaseOverAnotherSite", kAtReturnsRelease,
                                                      false, true},
                                           LeavingRow{"AtFocus", kAtFocus, true, false},
                                           LeavingRow{"AtFocusOverAnotherSite", kAtFocus, true, true}),
                         [](const ::testing::TestParamInfo<LeavingRow>& info) { return info.param.name; });

// A key pressed into the page while the typed address waits is the user's
// newer act: the page's navigation on it goes, and the typed page never comes
// over the page's.
TEST_F(TypedLoads, AKeyIntoThePageAfterwardsLetsThePageNavigate) {
  serve_page("/leaving",
             leaving_page(std::string(kAtFocus) +
                          "addEventListener('keydown', function (e) { if (e.key === 'x') leave('key'); });"));
  LoopbackHttpServer::Answer slow{.body = titled_page("Typed page"), .delay = 6s};
  server_.set_answer("/slow-typed", slow);
  ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/leaving")}, "Leaving page \u2014 Velmorin"));
  ASSERT_NO_FATAL_FAILURE(type_over_the_page(server_, "/slow-typed"));
  ASSERT_TRUE(wait_for_requests("/tried?focus", 1)) << "the page never tried";
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "x"}), 0);
  ASSERT_TRUE(wait_for_window_title("Own page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count("/own?key"), 1);
  EXPECT_EQ(server_.request_count("/own?focus"), 0) << "the page's navigation before the key was sent";
  // Past the typed page's answer.
  const auto typed_answered = [&] {
    const auto asked = server_.first_request("/slow-typed");
    return asked && std::chrono::steady_clock::now() > *asked + slow.delay + 1s;
  };
  ASSERT_TRUE(wait_until(typed_answered, 30s));
  EXPECT_EQ(window_title(), "Own page \u2014 Velmorin") << "the typed page came over the page's";
}

}  // namespace
}  // namespace velmorin::e2e
