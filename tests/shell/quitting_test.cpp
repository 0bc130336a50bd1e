// Closing windows and quitting: when the browser asks first, what it saves
// and clears on the way out, and that nothing is handled after a quit.

#include "shell/window/quitting.h"

#include <ostream>

#include "base/files.h"
#include "shell/session/instance_file.h"
#include "shell/session/session_file.h"
#include "shell/tabs/open_window.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// Tests set up windows and tabs, then close through the native window or call request_quit or
// shutdown_browser. state().window is the current window and state().windows holds the others.
// Whether the browser quit is read from the fake loop's exit code, not from the windows left.
class QuittingTest : public ShellTest {
 protected:
  // Starts with a first window of `first_tabs` tabs and further windows with
  // the given tab counts; the last one opened is current.
  void start_with_windows(std::size_t first_tabs, const std::vector<std::size_t>& further,
                          const char* prefs) {
    ASSERT_TRUE(create_dirs(profile_dir()));
    ASSERT_TRUE(write_file_atomically(profile_dir() / "prefs.json", prefs));
    start(addresses(first_tabs, "w1"));
    // Further windows are numbered from w2, matching their shell ids: with further = {2, 3},
    // window 2 holds w2-t0 and w2-t1, and window 3 holds three tabs.
    int n = 2;
    for (std::size_t count : further)
      open_browser_window(state(), false, addresses(count, "w" + std::to_string(n++)), 0);
  }

  static std::vector<std::string> addresses(std::size_t count, const std::string& window) {
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < count; ++i)
      urls.push_back("https://" + window + "-t" + std::to_string(i) + ".example/");
    return urls;
  }

  // The system's close request for the window with this shell id, as the toolkit delivers it.
  void close_window(std::uint32_t id) {
    BrowserWindow* window = window_with_id(id);
    ASSERT_NE(window, nullptr);
    native_of(*window).emit(WindowCloseRequested{});
    run();
  }

  // The current window is kept outside windows, hence the added one. The result is at least 1 even
  // after a quit, so it cannot tell whether the browser ended; quit() does.
  std::size_t open_windows() { return state().windows.size() + 1; }
  bool quit() { return platform_.fake_loop().exit_code().has_value(); }
};

// One close and what must follow. answers holds a reply for each question expected, and
// windows_after is compared only when quit_after is false.
struct CloseCase {
  const char* name;
  const char* prefs;
  std::size_t first_tabs;
  std::vector<std::size_t> further;  // tab counts of further windows
  std::uint32_t closed;              // shell id of the window closed
  std::vector<bool> answers;
  std::vector<std::string> questions;  // "title|text"
  std::size_t windows_after;
  bool quit_after;
};

// Test listings show the case's name instead of its bytes (which hold pointers
// and would change the listed name from build to build).
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseQuestions : public QuittingTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestions, FollowTheTabsOfTheWindowsBeingClosed) {
  const CloseCase& c = GetParam();
  start_with_windows(c.first_tabs, c.further, c.prefs);
  platform_.answers = c.answers;
  close_window(c.closed);
  std::vector<std::string> asked;
  for (const auto& q : platform_.questions) asked.push_back(q.title + "|" + q.text);
  EXPECT_EQ(asked, c.questions);
  EXPECT_EQ(quit(), c.quit_after);
  if (!c.quit_after) {
    EXPECT_EQ(open_windows(), c.windows_after);
    // The window lives exactly if the count is unchanged. With further = {2, 3} there are 3
    // windows at the start: 3 afterwards means it stayed, 2 that it closed.
    EXPECT_EQ(window_with_id(c.closed) != nullptr, c.windows_after == 1 + c.further.size());
  }
}

// Two things choose the question: whether the closed window is the last, and how many tabs it has.
// The last window with 2 tabs asks to close Velmorin, one of several with 2 tabs asks about that
// window, and a single tab asks nothing. The names become parts of test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Quitting, CloseQuestions,
    ::testing::Values(
        CloseCase{"OneTabQuitsAtOnce", "{}", 1, {}, 1, {}, {}, 1, true},
        CloseCase{"TwoTabsAskTheQuitQuestion",
                  "{}",
                  2,
                  {},
                  1,
                  {false},
                  {"Close Velmorin|Close Velmorin? Your 2 open tabs will be closed."},
                  1,
                  false},
        CloseCase{"YesQuits",
                  "{}",
                  2,
                  {},
                  1,
                  {true},
                  {"Close Velmorin|Close Velmorin? Your 2 open tabs will be closed."},
                  1,
                  true},
        CloseCase{"OnlyTheClosedWindowsTabsCount", "{}", 5, {1}, 2, {}, {}, 1, false},
        CloseCase{"AWindowOfTwoTabsAsksAboutItsOwn",
                  "{}",
                  1,
                  {2, 3},
                  2,
                  {false},
                  {"Close window|Close this window? Its 2 tabs will be closed."},
                  3,
                  false},
        CloseCase{"AndClosesOnYes",
                  "{}",
                  1,
                  {2, 3},
                  2,
                  {true},
                  {"Close window|Close this window? Its 2 tabs will be closed."},
                  2,
                  false},
        CloseCase{"NoQuestionWithTheWarningOff", R"({"warn_on_close": false})", 3, {4}, 2, {}, {}, 1, false},
        CloseCase{"NorWhenQuitting", R"({"warn_on_close": false})", 3, {}, 1, {}, {}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuittingTest, TheLastOfTwoOneTabWindowsClosesWithoutAQuestionEither) {
  start_with_windows(1, {1}, "{}");
  // Window 2 closes as one of several; the next close meets the only window left and so quits.
  close_window(2);
  EXPECT_EQ(open_windows(), 1u);
  EXPECT_FALSE(quit());
  close_window(1);
  EXPECT_TRUE(quit());
  EXPECT_TRUE(platform_.questions.empty());
}

TEST_F(QuittingTest, TheQuitQuestionCountsTheTabsOfAllWindows) {
  start_with_windows(1, {2, 1}, "{}");
  platform_.answers = {false};
  // request_quit asks before it returns, so no run() is needed here. The count is 1 + 2 + 1 = 4
  // tabs over three windows.
  request_quit(state());
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(platform_.questions[0].text, "Close Velmorin? Your 4 open tabs will be closed.");
  // Over the window it was asked from, not wherever the desktop puts it.
  EXPECT_EQ(platform_.questions[0].owner, state().window.native_window.get());
  EXPECT_FALSE(quit());
  EXPECT_EQ(open_windows(), 3u);
}

TEST_F(QuittingTest, QuittingSavesTheSessionEvenWhenUnchanged) {
  start_with_windows(2, {}, "{}");
  // With an earlier file removed and no tab changed since, one found afterwards was written by
  // shutdown_browser.
  std::filesystem::remove(profile_dir() / "tabs.json");
  shutdown_browser(state());
  auto text = read_file(profile_dir() / "tabs.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(deserialize_saved_tabs(*text),
            (SavedTabs{.urls = {"https://w1-t0.example/", "https://w1-t1.example/"}, .active = 1}));
  EXPECT_EQ(platform_.fake_loop().exit_code(), 0);
}

TEST_F(QuittingTest, HistoryAndSiteDataAreClearedOnlyWhenClearingOnExitIsOn) {
  struct Case {
    const char* prefs;
    bool visits_cleared;
    bool site_data_cleared;
  };
  // The first case has both parts on but clear_on_exit off, so nothing may go; the other two turn
  // on one part each, to show they work apart.
  const Case cases[] = {
      {R"({"clear_on_exit": false, "clear_history_on_exit": true, "clear_site_data_on_exit": true})", false,
       false},
      {R"({"clear_on_exit": true, "clear_history_on_exit": true, "clear_site_data_on_exit": false})", true,
       false},
      {R"({"clear_on_exit": true, "clear_history_on_exit": false, "clear_site_data_on_exit": true})", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    // Each case gets its own profile and shell instead of the fixture's. The declaration order
    // matters: locals are destroyed in reverse, so the shell goes before the platform it runs on,
    // and both before the environment variable and directory.
    TempDir home;
    ScopedEnv env("LOCALAPPDATA", home.path().c_str());
    FakePlatform platform;
    ASSERT_TRUE(create_dirs(home.path() / "Velmorin"));
    ASSERT_TRUE(write_file_atomically(home.path() / "Velmorin" / "prefs.json", c.prefs));
    auto shell = assemble_shell(platform, LaunchOptions{{"https://a.example/"}});
    ASSERT_TRUE(shell);
    ShellState& s = *shell->state;
    ASSERT_TRUE(record_visit(s.storage, "https://a.example/", "A"));
    platform.fake_loop().run([](const WindowEvent&) {});
    shutdown_browser(s);
    platform.fake_loop().run_until_idle();
    EXPECT_EQ(list_recent_visits(s.storage, 10)->empty(), c.visits_cleared);
    EXPECT_EQ(platform.engines()[0]->clear_count, c.site_data_cleared ? 1 : 0);
    EXPECT_EQ(platform.fake_loop().exit_code(), 0);
  }
}

TEST_F(QuittingTest, TheLoopEndsOnceSiteDataIsClearedOrItsTimeIsUp) {
  start_with_windows(2, {}, R"({"clear_on_exit": true})");
  FakeWebEngine& engine = *platform_.engines()[0];
  // With the engine's report withheld, only the time limit can end the loop.
  engine.clear_never_ends = true;
  shutdown_browser(state());
  EXPECT_EQ(engine.clear_count, 1);
  run();
  EXPECT_FALSE(quit()) << "the loop waits for the engine";
  // Meanwhile nothing is handled: neither a close request (which would ask
  // about the two tabs) nor a new window.
  native_of(state().window).emit(WindowCloseRequested{});
  run();
  EXPECT_TRUE(platform_.questions.empty());
  post(user_event::OpenWindow{std::string("https://late.example/"), false});
  EXPECT_EQ(open_windows(), 1u);
  // Checks both sides of the limit: one millisecond short the loop still waits, and the next one,
  // at exactly the limit, ends it with code 0.
  platform_.fake_loop().advance(kClearSiteDataAtQuitLimit - std::chrono::milliseconds(1));
  EXPECT_FALSE(quit());
  platform_.fake_loop().advance(std::chrono::milliseconds(1));
  EXPECT_EQ(platform_.fake_loop().exit_code(), 0);
}

TEST(InstanceFileRemoval, OnlyTheTokenThatWroteTheFileRemovesIt) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string file_token;
    bool removed;
  };
  // Beside a match and a wholly different token stand two near misses: a last character in upper
  // case, and a token one character short. Case and length both count, so a prefix is not enough.
  const Case cases[] = {
      {token, true},
      {"fedcba9876543210fedcba9876543210", false},  // a later instance's file
      {"0123456789abcdef0123456789abcdeF", false},
      {"0123456789abcdef0123456789abcde", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The number is the same in each case, so the token alone decides. The write also replaces a
    // file left by the case before.
    ASSERT_TRUE(write_instance_file(dir.path(), Lock{4242, c.file_token}));
    remove_instance_file(dir.path(), token);
    EXPECT_EQ(!std::filesystem::exists(dir.path() / "instance.json"), c.removed) << c.file_token;
  }
}

TEST_F(QuittingTest, QuittingRemovesThisInstancesFile) {
  start_with_windows(1, {}, "{}");
  // Set by hand because start() leaves the token unset in this fixture; shutdown compares it with
  // the one in the file.
  state().instance_token = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(write_instance_file(profile_dir(), Lock{4242, *state().instance_token}));
  shutdown_browser(state());
  EXPECT_FALSE(std::filesystem::exists(profile_dir() / "instance.json"));
}

TEST_F(QuittingTest, ANewInstanceLeavesTheFileOfTheRunningOneAlone) {
  start_with_windows(1, {}, "{}");
  // Without a token of its own, the shell has nothing that could match the file, so shutdown must
  // leave it.
  ASSERT_FALSE(state().instance_token);
  ASSERT_TRUE(write_instance_file(profile_dir(), Lock{4242, "0123456789abcdef0123456789abcdef"}));
  shutdown_browser(state());
  EXPECT_TRUE(std::filesystem::exists(profile_dir() / "instance.json"));
}

}  // namespace
}  // namespace velmorin
