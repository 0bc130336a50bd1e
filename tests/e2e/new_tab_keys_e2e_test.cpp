// A tab the user's act in a page brings to the front (a link with a target,
// a button's window.open, a link opened with Ctrl or the middle button) is
// the user's at once: what they type next goes to its page, also when they
// type before the page has come, and stays in the address bar when they
// moved there first.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "in_process_shell.h"
#include "screen_input.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// The page the new tab opens: a field it focuses itself, which reports what
// it holds after every key.
constexpr char kReaderPage[] = R"(<!doctype html><html><head><title>Reader</title></head>
<body style="margin:0"><input aria-label="field" style="width:100%;height:200px"><script>
var field = document.querySelector('input');
field.focus();
field.addEventListener('input', function () {
  new Image().src = '/typed?' + encodeURIComponent(field.value);
});
</script></body></html>)";

// How the user's click opens the reader in a new tab.
enum class Opening { TargetLink, ButtonWindowOpen, CtrlClick, MiddleClick };

// The opener page for a way of opening `reader`, whatever fills the page
// taking the click.
std::string opener_page(Opening opening, const std::string& reader) {
  const std::string head =
      "<!doctype html><html><head><title>Opener</title><style>body{margin:0}"
      "a,button{display:block;width:100vw;height:100vh;border:0}</style></head><body>";
  switch (opening) {
    case Opening::TargetLink:
      return head + "<a target=_blank href=\"" + reader + "\">open report in new tab</a></body></html>";
    case Opening::ButtonWindowOpen:
      return head + "<button onclick=\"window.open('" + reader + "')\">open report</button></body></html>";
    case Opening::CtrlClick:
    case Opening::MiddleClick:
      return head + "<a href=\"" + reader + "\">report</a></body></html>";
  }
  return {};
}

// The click as xdotool makes it.
std::vector<std::string> click_for(Opening opening) {
  switch (opening) {
    case Opening::CtrlClick:
      return {"keydown", "ctrl", "click", "1", "keyup", "ctrl"};
    case Opening::MiddleClick:
      return {"click", "2"};
    default:
      return {"click", "1"};
  }
}

// When the user types, after the new tab has come to the front.
enum class Typed { BeforeThePageCame, AfterThePageLoaded };

struct NewTabKeys {
  std::string name;
  Opening opening;
  Typed typed;
  friend void PrintTo(const NewTabKeys& row, std::ostream* out) { *out << row.name; }
};

class NewTabKeyboard : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
    // Keys typed before then would go to the address field.
    ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
    reader_site_.set_answer("/reader", {.body = kReaderPage, .headers = {{"Cache-Control", "no-store"}}});
  }

  bool loaded(std::uint32_t id, const std::string& url) {
    return run_until([&] { return tab(id) && tab(id)->url == url && !tab(id)->loading; });
  }

  // A real click in the middle of the active tab's page, with the keys and
  // buttons of `click` as xdotool takes them.
  void click_middle_of_page_as(const std::vector<std::string>& click) {
    std::optional<std::pair<int, int>> window;
    ASSERT_TRUE(run_until(
        [&] {
          const Tab* active = tab(state().window.active_tab);
          if (active)
            window =
                e2e::window_position(display_.name(), window_title_for(tab_display_title(*active), false));
          return window.has_value();
        },
        10s))
        << "no browser window titled after the page";
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    std::vector<std::string> args{"mousemove", "--sync",
                                  std::to_string(window->first + int(area.x + area.width / 2)),
                                  std::to_string(window->second + int(area.y + area.height / 2))};
    args.insert(args.end(), click.begin(), click.end());
    ASSERT_EQ(e2e::run_xdotool(display_.name(), args), 0);
  }

  void type(const std::string& text) {
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"type", "--delay", "15", text}), 0);
  }

  // The opener page loaded in a tab of its own, in front; its id.
  std::uint32_t open_opener(Opening opening) {
    opener_site_.set_answer("/opener", {.body = opener_page(opening, reader_site_.url("/reader")),
                                        .headers = {{"Cache-Control", "no-store"}}});
    const std::uint32_t id = open_tab(opener_site_.url("/opener"));
    EXPECT_TRUE(loaded(id, opener_site_.url("/opener"))) << "the opener did not load";
    return id;
  }

  // The tab the click opened, once it is in front; none when none came.
  std::optional<std::uint32_t> new_tab_in_front(std::uint32_t opener) {
    std::optional<std::uint32_t> opened;
    run_until([&] {
      if (state().window.active_tab != opener && tab(state().window.active_tab))
        opened = state().window.active_tab;
      return opened.has_value();
    });
    return opened;
  }

  TempDir home_;
  LoopbackHttpServer opener_site_;
  LoopbackHttpServer reader_site_{"127.0.0.2"};
};

class NewTabsTakeTheKeys : public NewTabKeyboard, public ::testing::WithParamInterface<NewTabKeys> {};

// What the user types once the new tab shows reaches its page's field, also
// when they type before the page has come.
TEST_P(NewTabsTakeTheKeys, TypedKeysReachTheNewPage) {
  const NewTabKeys& row = GetParam();
  const std::uint32_t opener = open_opener(row.opening);
  ASSERT_FALSE(HasFailure());
  if (row.typed == Typed::BeforeThePageCame) {
    // Until the keys are typed, the reader's page is held back; its document
    // alone ends the keys' wait, however slow the machine.
    reader_site_.close_gate();
    state().tables.new_tab_keys_limit = 10min;
  }
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page_as(click_for(row.opening)));
  const auto opened = new_tab_in_front(opener);
  ASSERT_TRUE(opened) << "no new tab came to the front; the opener shows " << tab(opener)->url;
  if (row.typed == Typed::BeforeThePageCame) {
    ASSERT_TRUE(run_until([&] { return reader_site_.received("/reader"); }, 30s))
        << "the reader was not asked for";
    ASSERT_NO_FATAL_FAILURE(type("ww"));
    reader_site_.open_gate();
  } else {
    ASSERT_TRUE(loaded(*opened, reader_site_.url("/reader"))) << "the reader did not load";
    ASSERT_NO_FATAL_FAILURE(type("ww"));
  }
  EXPECT_TRUE(run_until([&] { return reader_site_.received("/typed?ww"); }, 30s))
      << "the reader's field did not get the keys; it reported: " << [&] {
           std::string typed;
           for (const std::string& target : reader_site_.requests())
             if (target.starts_with("/typed")) typed += target + " ";
           return typed;
         }();
  EXPECT_EQ(state().window.active_tab, *opened);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NewTabsTakeTheKeys,
    ::testing::Values(
        NewTabKeys{"TargetLinkTypedLater", Opening::TargetLink, Typed::AfterThePageLoaded},
        NewTabKeys{"WindowOpenTypedLater", Opening::ButtonWindowOpen, Typed::AfterThePageLoaded},
        NewTabKeys{"CtrlClickTypedLater", Opening::CtrlClick, Typed::AfterThePageLoaded},
        NewTabKeys{"MiddleClickTypedLater", Opening::MiddleClick, Typed::AfterThePageLoaded},
        NewTabKeys{"TargetLinkTypedAtOnce", Opening::TargetLink, Typed::BeforeThePageCame},
        NewTabKeys{"WindowOpenTypedAtOnce", Opening::ButtonWindowOpen, Typed::BeforeThePageCame},
        NewTabKeys{"CtrlClickTypedAtOnce", Opening::CtrlClick, Typed::BeforeThePageCame},
        NewTabKeys{"MiddleClickTypedAtOnce", Opening::MiddleClick, Typed::BeforeThePageCame}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin
