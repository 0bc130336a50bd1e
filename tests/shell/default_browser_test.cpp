// The default-browser row: its state from fixture mimeapps.list files, and
// the row's check and Make default against the fake backend.

#include "shell/default_browser/default_browser.h"

#include <sys/stat.h>

#include <fstream>

#include "base/files.h"
#include "shell/core/page_seal.h"
#include "shell/default_browser/default_browser_handoff.h"
#include "shell/tabs/internal_pages.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// A desktop of its own under a temporary folder: config and data folders,
// installed desktop files, and programs on a PATH of its own.
class FixtureDesktop {
 public:
  // The folders come from this fixed map, not from the environment of the test process.
  // XDG_CURRENT_DESKTOP matters too: its value is what lets a gnome-mimeapps.list count in the
  // cases below.
  FixtureDesktop() {
    dirs_ = xdg_dirs_from({{"HOME", (root() / "home").string()},
                           {"XDG_CONFIG_HOME", (root() / "config").string()},
                           {"XDG_CONFIG_DIRS", (root() / "etc-xdg").string()},
                           {"XDG_DATA_HOME", (root() / "data").string()},
                           {"XDG_DATA_DIRS", (root() / "share").string()},
                           {"XDG_CURRENT_DESKTOP", "GNOME"}});
  }
  const std::filesystem::path& root() const { return temp_.path(); }
  const XdgDirs& dirs() const { return dirs_; }
  std::string bin() const { return (root() / "bin").string(); }

  // Being installed means that a desktop file exists under applications, in the user's data folder
  // or, with system_wide, in the shared one. Choosing a browser is a separate step: a line in a
  // mimeapps.list.
  void install(const std::string& desktop_id, bool system_wide = false) {
    write((system_wide ? root() / "share" : root() / "data") / "applications" / desktop_id,
          "[Desktop Entry]\nType=Application\nExec=x %U\n");
  }
  // Creates the parent folders first, since the constructor only names paths. A failed ASSERT_TRUE
  // leaves this helper alone; the caller carries on with the failure recorded.
  void write(const std::filesystem::path& path, const std::string& text) {
    ASSERT_TRUE(create_dirs(path.parent_path()));
    ASSERT_TRUE(write_file_atomically(path, text));
  }
  // The folder becomes a search path through bin(). The file gets its execute bits so that a
  // lookup for runnable programs can accept it.
  void add_program(const std::string& name) {
    const auto path = root() / "bin" / name;
    write(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
  }

 private:
  TempDir temp_;
  XdgDirs dirs_;
};

// Gives a whole file, header included. The ids go in untouched, so a case picks its own separators
// and spaces, and the closing newline lets a case append a second line to the same section.
std::string https_default(const std::string& ids) {
  return "[Default Applications]\nx-scheme-handler/https=" + ids + "\n";
}

TEST(DefaultBrowserQuery, TheStateFollowsTheFirstFileThatNamesAnInstalledBrowser) {
  struct Case {
    const char* what;
    std::function<void(FixtureDesktop&)> arrange;
    DefaultBrowserState expected;
  };
  const Case cases[] = {
      {"nothing installed, nothing chosen", [](FixtureDesktop&) {}, DefaultBrowserState::Unregistered},
      {"chosen but not installed",
       [](FixtureDesktop& d) {
         // The line names the browser, but no desktop file backs it, so the answer is Unregistered
         // and not Default.
         d.write(d.root() / "config/mimeapps.list", https_default("velmorin.desktop;"));
       },
       DefaultBrowserState::Unregistered},
      {"installed, nothing chosen", [](FixtureDesktop& d) { d.install("velmorin.desktop"); },
       DefaultBrowserState::Other},
      {"installed system-wide and chosen",
       [](FixtureDesktop& d) {
         // The desktop file lies under share/applications here and not in the user's data folder;
         // either place counts as installed.
         d.install("velmorin.desktop", true);
         d.write(d.root() / "config/mimeapps.list", https_default("velmorin.desktop;"));
       },
       DefaultBrowserState::Default},
      {"the user's choice before the system's",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         d.install("other.desktop");
         // Both browsers are installed, so the order of the files alone decides. Reading etc-xdg
         // before config would give Default.
         d.write(d.root() / "config/mimeapps.list", https_default("other.desktop"));
         d.write(d.root() / "etc-xdg/mimeapps.list", https_default("velmorin.desktop"));
       },
       DefaultBrowserState::Other},
      {"an uninstalled first choice is passed over in its line",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         // The list is split at the semicolons and the spaces around an id don't count:
         // "gone.desktop" has no desktop file, so the next entry, "velmorin.desktop", is taken.
         d.write(d.root() / "config/mimeapps.list", https_default(" gone.desktop ; velmorin.desktop ;"));
       },
       DefaultBrowserState::Default},
      {"a line of only uninstalled ones gives way to the next file",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         d.write(d.root() / "config/mimeapps.list", https_default("gone.desktop;"));
         // The search doesn't end at a file that has a line for the type, but at one whose line
         // yields an installed browser. Here that is the list beside the shared desktop files.
         d.write(d.root() / "share/applications/mimeapps.list", https_default("velmorin.desktop;"));
       },
       DefaultBrowserState::Default},
      {"the desktop's own file before the common one",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         d.install("other.desktop");
         // The file's prefix is the desktop's name from XDG_CURRENT_DESKTOP in lower case: GNOME
         // gives gnome-mimeapps.list.
         d.write(d.root() / "config/gnome-mimeapps.list", https_default("other.desktop"));
         d.write(d.root() / "config/mimeapps.list", https_default("velmorin.desktop"));
       },
       DefaultBrowserState::Other},
      {"the last line for the type in a file counts",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         d.install("other.desktop");
         // Both lines stand in one section with the same key and both ids are installed. Stopping
         // at the first line would give Default.
         d.write(d.root() / "config/mimeapps.list",
                 https_default("velmorin.desktop") + "x-scheme-handler/https=other.desktop\n");
       },
       DefaultBrowserState::Other},
      {"an added association is no default",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         // The key and id are the same as in a real choice; only the section header differs, so a
         // reader that ignored sections would give Default.
         d.write(d.root() / "config/mimeapps.list",
                 "[Added Associations]\nx-scheme-handler/https=velmorin.desktop\n");
       },
       DefaultBrowserState::Other},
      {"the http handler alone is not the web browser",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         d.write(d.root() / "config/mimeapps.list",
                 "[Default Applications]\nx-scheme-handler/http=velmorin.desktop\n");
       },
       DefaultBrowserState::Other},
      {"a look-alike id is someone else",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         // The look-alike is installed too, so it isn't passed over as missing. It is the chosen
         // browser, and its id has to differ from ours as a whole, not just by its start.
         d.install("velmorin-fake.desktop");
         d.write(d.root() / "config/mimeapps.list", https_default("velmorin-fake.desktop"));
       },
       DefaultBrowserState::Other},
      {"a path instead of an id is not looked up",
       [](FixtureDesktop& d) {
         d.install("velmorin.desktop");
         // Joined to data/applications, this text would lead back to the installed
         // velmorin.desktop, so a plain check for the file would succeed.
         d.write(d.root() / "config/mimeapps.list", https_default("../applications/velmorin.desktop"));
       },
       DefaultBrowserState::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh desktop for each case keeps the files of one from deciding the next.
    FixtureDesktop desktop;
    c.arrange(desktop);
    EXPECT_EQ(query_default_browser_status(desktop.dirs()), c.expected);
  }
}

TEST(DefaultBrowserQuery, TheRowSaysEachStateWithItsButton) {
  DefaultBrowserCheck nothing_pending;
  const auto other = default_browser_status_text(DefaultBrowserState::Other, std::nullopt, nothing_pending);
  // The whole script is compared, so the order of the keys and the exact wording count. The check
  // in front of the call makes it do nothing on a page that has no __defaultBrowser.
  EXPECT_EQ(
      push_default_browser_state(other),
      "window.__defaultBrowser&&__defaultBrowser({\"button\":true,\"hint\":" +
          std::string("\"Your desktop decides: Make default opens its default-applications settings, where "
                      "you pick Velmorin as your web browser (a desktop without them is asked directly).\"") +
          ",\"poll\":false,\"state\":\"other\",\"status\":\"Velmorin isn't your default browser.\"});");
  // An error is passed along with Default to show that it gives way: the hint stays the one for a
  // browser that is already chosen.
  const auto chosen =
      default_browser_status_text(DefaultBrowserState::Default, std::string("ignored"), nothing_pending);
  EXPECT_EQ(chosen.hint, "Links and web pages you open from other apps open here.");
  EXPECT_FALSE(chosen.button);
  const auto unregistered =
      default_browser_status_text(DefaultBrowserState::Unregistered, std::nullopt, nothing_pending);
  EXPECT_EQ(unregistered.status, "This copy of Velmorin isn't set up as a browser on this device.");
  EXPECT_FALSE(unregistered.button);

  const std::string row = render_default_browser_row_html(other);
  EXPECT_NE(row.find("id=\"default-browser\" data-state=\"other\""), std::string::npos);
  EXPECT_NE(row.find("<button class=\"chip\" type=\"button\">Make default</button>"), std::string::npos);
  EXPECT_NE(row.find("watch(false);"), std::string::npos);
  // The button stays in the markup and is merely hidden when the state has no use for it.
  EXPECT_NE(render_default_browser_row_html(chosen).find("type=\"button\" hidden>"), std::string::npos);
}

TEST(DefaultBrowserHandoff, TheDesktopsOwnSettingsComeFirstThenXdgSettings) {
  FixtureDesktop desktop;
  // The search path starts with an entry that is not an absolute folder. The commands expected
  // below all carry the full path from the second entry.
  const std::string path = "relative:" + desktop.bin();
  // No program exists yet, so there is no command to give, even for a known desktop.
  EXPECT_FALSE(default_browser_handoff_command({"gnome"}, path, "velmorin.desktop"));

  desktop.add_program("xdg-settings");
  auto command = default_browser_handoff_command({"gnome"}, path, "velmorin.desktop");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, DefaultBrowserHandoff::XdgSettings);
  EXPECT_EQ(command->argv, (std::vector<std::string>{desktop.bin() + "/xdg-settings", "set",
                                                     "default-web-browser", "velmorin.desktop"}));

  // From here xdg-settings and both settings programs are present, so the list of desktop names
  // makes the choice. With "ubuntu" before "gnome", the settings program of "gnome" is still
  // found.
  desktop.add_program("systemsettings");
  desktop.add_program("gnome-control-center");
  command = default_browser_handoff_command({"ubuntu", "gnome"}, path, "velmorin.desktop");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, DefaultBrowserHandoff::Settings);
  EXPECT_EQ(command->argv,
            (std::vector<std::string>{desktop.bin() + "/gnome-control-center", "default-apps"}));
  command = default_browser_handoff_command({"kde"}, path, "velmorin.desktop");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->argv,
            (std::vector<std::string>{desktop.bin() + "/systemsettings", "kcm_componentchooser"}));
}

// Drives the row as the settings page does: send() posts a message, the shell handles it, and the
// script it runs in the page is the answer. Files come from desktop_, started programs are
// recorded by the fake platform, and time is now_.
class DefaultBrowserRow : public ShellTest {
 protected:
  // The clock's value at the first press, in seconds. It must not be 0, because pending_since uses
  // 0 for no watch.
  static constexpr std::int64_t kPressed = 1'800'000'000;

  // The order matters: the shell must be started before it has a tab or a state, and the page must
  // be loaded before scripts can reach it. The check is pointed at the fixture last, through a
  // reference into the running state.
  void SetUp() override {
    start();
    tab_ = state().window.tabs.front().id;
    show_about_page(state(), tab_, "about:settings");
    run();
    tab_view(tab_).post_load("about:blank", true);  // the page is there: scripts reach it at once
    run();
    DefaultBrowserCheck& check = state().default_browser;
    check.dirs = desktop_.dirs();
    check.program_path = desktop_.bin();
    // Reads now_ at each call, so a test moves the clock by assigning to it.
    check.now = [this] { return now_; };
  }

  // Sends the row's message from the settings page and gives the script the
  // shell ran back in it (empty when none).
  std::string send(const std::string& body) {
    // Old scripts are cleared first, so an answer found below belongs to this message. The secret
    // is taken from the tab at the time of sending, since the message has to be sealed with the
    // one the tab holds.
    FakeWebView& view = tab_view(tab_);
    view.evaluated.clear();
    const std::string secret = find_tab(state().window.tabs, tab_)->shell_page_secret;
    view.post_message(seal_page_message(secret, body), "about:blank");
    run();
    for (const auto& e : view.evaluated)
      if (e.script.find("__defaultBrowser(") != std::string::npos) return e.script;
    return {};
  }

  // Writes just the choice. The state turns to Default only if the test has installed
  // velmorin.desktop as well.
  void choose_velmorin() {
    desktop_.write(desktop_.root() / "config/mimeapps.list", https_default("velmorin.desktop;"));
  }

  FixtureDesktop desktop_;
  std::uint32_t tab_ = 0;
  std::int64_t now_ = kPressed;
};

// Looked for as it stands in the script, so the dash has to arrive there as the character and not
// as a JSON escape.
constexpr char kSettingsOpen[] =
    "Your desktop's settings are open. Pick Velmorin as your web browser there \u2014 this updates when you "
    "do.";

TEST_F(DefaultBrowserRow, MakeDefaultOpensTheDesktopsSettingsAndTheRowWatchesForThreeMinutes) {
  desktop_.install("velmorin.desktop");
  desktop_.add_program("gnome-control-center");
  const std::string pressed = send("default-browser:make");
  ASSERT_EQ(platform_.programs_run.size(), 1u);
  EXPECT_EQ(platform_.programs_run[0],
            (std::vector<std::string>{desktop_.bin() + "/gnome-control-center", "default-apps"}));
  EXPECT_NE(pressed.find(kSettingsOpen), std::string::npos) << pressed;
  EXPECT_NE(pressed.find("\"poll\":true"), std::string::npos);
  EXPECT_NE(pressed.find("\"state\":\"other\""), std::string::npos);

  // One second before the end the watch still runs; at exactly 180 seconds it is over. The two
  // checks pin both sides of that limit.
  now_ = kPressed + 179;
  EXPECT_NE(send("default-browser:check").find("\"poll\":true"), std::string::npos);
  now_ = kPressed + 180;
  const std::string expired = send("default-browser:check");
  EXPECT_NE(expired.find("\"poll\":false"), std::string::npos);
  EXPECT_EQ(expired.find(kSettingsOpen), std::string::npos) << "the state's own hint again";
  EXPECT_NE(expired.find("Your desktop decides"), std::string::npos);
  EXPECT_EQ(platform_.programs_run.size(), 1u) << "checks read files; they start no process";
}

TEST_F(DefaultBrowserRow, ChoosingTheBrowserWhileTheRowWatchesEndsTheWatch) {
  desktop_.install("velmorin.desktop");
  desktop_.add_program("gnome-control-center");
  send("default-browser:make");
  // Well inside the 180 seconds, so it is the new state that ends the watch and not the time.
  now_ = kPressed + 5;
  choose_velmorin();
  const std::string chosen = send("default-browser:check");
  EXPECT_NE(chosen.find("\"state\":\"default\""), std::string::npos);
  EXPECT_NE(chosen.find("\"poll\":false"), std::string::npos);
  EXPECT_NE(chosen.find("Velmorin is your default browser."), std::string::npos);
  // The check itself clears the mark, so a page drawn later doesn't start out watching.
  EXPECT_EQ(state().default_browser.pending_since, 0);

  // The settings page drawn now says so too.
  const std::string row = render_default_browser_row(state());
  EXPECT_NE(row.find("data-state=\"default\""), std::string::npos);
  EXPECT_NE(row.find("watch(false);"), std::string::npos);
}

TEST_F(DefaultBrowserRow, WithoutDesktopSettingsXdgSettingsIsAskedAndItsFailureShowsAtTheNextCheck) {
  desktop_.install("velmorin.desktop");
  desktop_.add_program("xdg-settings");
  // Set before the press, because the press is what runs the program and receives this result.
  platform_.program_result = fail("exit status 3");
  const std::string pressed = send("default-browser:make");
  ASSERT_EQ(platform_.programs_run.size(), 1u);
  EXPECT_EQ(platform_.programs_run[0], (std::vector<std::string>{desktop_.bin() + "/xdg-settings", "set",
                                                                 "default-web-browser", "velmorin.desktop"}));
  // The failure is kept in the state at the press; the check that follows starts no program and
  // takes its text from here.
  ASSERT_TRUE(state().default_browser.last_handoff_error);
  const std::string after = send("default-browser:check");
  EXPECT_NE(after.find("Couldn't make Velmorin your default browser: xdg-settings couldn't make the change."),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("\"poll\":false"), std::string::npos);

  // The next press starts afresh; this time the ask goes through.
  platform_.program_result = ok();
  // The clock hasn't moved and the old error is still stored, so it is the press that clears it
  // and starts a new watch.
  const std::string again = send("default-browser:make");
  EXPECT_FALSE(state().default_browser.last_handoff_error);
  EXPECT_NE(again.find("\"poll\":true"), std::string::npos);
}

TEST_F(DefaultBrowserRow, AnUnregisteredCopyAsksNobodyAndSaysWhy) {
  // Both ways of asking are available, so the empty list of started programs comes from the
  // missing desktop file alone. The reason is already in the answer to the press, with no check
  // needed.
  desktop_.add_program("gnome-control-center");
  desktop_.add_program("xdg-settings");
  const std::string pressed = send("default-browser:make");
  EXPECT_TRUE(platform_.programs_run.empty());
  EXPECT_NE(pressed.find("\"state\":\"unregistered\""), std::string::npos);
  EXPECT_NE(pressed.find("Couldn't make Velmorin your default browser: this copy isn't registered with your "
                         "desktop."),
            std::string::npos);
  EXPECT_NE(pressed.find("\"poll\":false"), std::string::npos);
  EXPECT_EQ(state().default_browser.pending_since, 0);
}

TEST_F(DefaultBrowserRow, UnknownWordsAndWebPagesDoNothing) {
  desktop_.install("velmorin.desktop");
  desktop_.add_program("gnome-control-center");
  // Called directly, without the message prefix: a word it doesn't know gives no value.
  EXPECT_EQ(make_default_browser(state(), "foo"), std::nullopt);
  EXPECT_EQ(send("default-browser:foo"), "");
  // The trailing space makes it a different word, as the words are compared whole. An empty answer
  // means that no script for the row ran.
  EXPECT_EQ(send("default-browser:make "), "");

  // A web page in the same tab posts the row's messages itself.
  FakeWebView& view = tab_view(tab_);
  // Neither message has the seal that send() adds. The second gives the same address as send()
  // does, but that alone doesn't make it count.
  view.post_message("default-browser:make", "https://evil.example/");
  view.post_message("default-browser:make", "about:blank", false);
  run();
  // A settings program is installed, so a press that got through would have left an entry here.
  EXPECT_TRUE(platform_.programs_run.empty());
}

}  // namespace
}  // namespace velmorin
