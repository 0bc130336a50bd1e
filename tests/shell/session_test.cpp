// The session: which tabs tabs.json keeps, when it is written, its exact
// form, how it is read (and refused), and what start-up restores from it.

#include "shell/session/session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "base/files.h"
#include "shell/tabs/open_window.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class SessionTest : public ShellTest {
 protected:
  std::filesystem::path tabs_file() const { return profile_dir() / "tabs.json"; }

  void write_profile_file(const std::string& name, const std::string& text) {
    ASSERT_TRUE(create_dirs(profile_dir()));
    ASSERT_TRUE(write_file_atomically(profile_dir() / name, text));
  }

  SavedTabs saved_on_disk() {
    auto text = read_file(tabs_file());
    if (!text) return SavedTabs{.urls = {"<unreadable>"}};
    auto record = deserialize_saved_tabs(*text);
    return record ? *record : SavedTabs{.urls = {"<unparsable>"}};
  }

  std::vector<std::string> urls_of(const BrowserWindow& window) {
    std::vector<std::string> urls;
    for (const Tab& tab : window.tabs) urls.push_back(tab.url);
    return urls;
  }
  std::vector<bool> pins_of(const BrowserWindow& window) {
    std::vector<bool> pins;
    for (const Tab& tab : window.tabs) pins.push_back(tab.pinned);
    return pins;
  }
  std::string active_url(const BrowserWindow& window) {
    const Tab* tab = find_tab(window.tabs, window.active_tab);
    return tab ? tab->url : "";
  }
};

TEST(SessionFile, TheFileFormIsPrettyWithKeysInOrderAndNoFinalLineFeed) {
  SavedTabs record{
      {"https://a.example/", "qev://b.example"}, 1, {SavedTabs{{"https://c.example/\u00e9\""}, 0, {}, 1}}, 2};
  EXPECT_EQ(serialize_saved_tabs_pretty(record),
            "{\n"
            "  \"urls\": [\n"
            "    \"https://a.example/\",\n"
            "    \"qev://b.example\"\n"
            "  ],\n"
            "  \"active\": 1,\n"
            "  \"more\": [\n"
            "    {\n"
            "      \"urls\": [\n"
            "        \"https://c.example/\u00e9\\\"\"\n"
            "      ],\n"
            "      \"active\": 0,\n"
            "      \"more\": [],\n"
            "      \"pinned\": 1\n"
            "    }\n"
            "  ],\n"
            "  \"pinned\": 2\n"
            "}");
  std::string compact;
  serialize_saved_tabs(SavedTabs{{"x"}, 0, {}, 0}, compact);
  EXPECT_EQ(compact, R"({"urls":["x"],"active":0,"more":[],"pinned":0})");
  // What is written reads back as the same record.
  EXPECT_EQ(deserialize_saved_tabs(serialize_saved_tabs_pretty(record)), record);
}

TEST(SessionFile, TheReaderTakesBothFormsAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<SavedTabs> expected;  // none: refused
  };
  const std::string deep_more = [] {
    // Windows inside windows inside windows, past anything this program writes.
    std::string text = R"({"urls":["https://x/"]})";
    for (int i = 0; i < 6; ++i) text = R"({"urls":["https://x/"],"more":[)" + text + "]}";
    return text;
  }();
  const Case cases[] = {
      {R"({"urls":["https://a/"],"unknown":{"k":[1,2]}})", SavedTabs{.urls = {"https://a/"}}},
      {R"([["https://a/"]])", SavedTabs{.urls = {"https://a/"}}},
      {R"([["https://a/","https://b/"],1,[[["https://c/"]]],1])",
       SavedTabs{{"https://a/", "https://b/"}, 1, {SavedTabs{.urls = {"https://c/"}}}, 1}},
      {" {\"active\":3} \n", SavedTabs{.urls = {}, .active = 3}},
      {R"([[],0,[],0,0])", std::nullopt},                      // a fifth element
      {R"({"urls":["https://a/"],"urls":[]})", std::nullopt},  // a key twice
      {R"({"urls":["https://a/"],"active":-1})", std::nullopt},
      {R"({"urls":[7]})", std::nullopt},
      {R"({"urls":["https://a/"]} x)", std::nullopt},
      {"{\"urls\":[\"\xff\"]}", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = deserialize_saved_tabs(c.text);
    if (c.expected) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().display();
      EXPECT_EQ(*read, *c.expected) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text;
    }
  }
  EXPECT_FALSE(deserialize_saved_tabs(deep_more));
}

TEST_F(SessionTest, TheSnapshotKeepsOnlyTabsWorthRestoring) {
  start({"https://a.example/", "https://b.example/", "https://c.example/"});
  ShellState& s = state();
  std::vector<Tab>& tabs = s.window.tabs;
  // Beside the kept tabs: a private tab, the sign-in tab, the new-tab page
  // and a tab without an address, which is the active one.
  tabs[1].is_private = true;
  s.sign_in_tab = tabs[2].id;
  create_content_webview(s, std::nullopt, false);
  ASSERT_EQ(tabs[3].url, "about:newtab");
  create_content_webview(s, std::nullopt, false);
  tabs[4].url.clear();
  SavedTabs saved = build_saved_tabs(s);
  EXPECT_EQ(saved.urls, (std::vector<std::string>{"https://a.example/"}));
  EXPECT_EQ(saved.active, 0u) << "the active tab is not kept";

  s.sign_in_tab.reset();
  activate_tab(s, tabs[2].id);
  saved = build_saved_tabs(s);
  EXPECT_EQ(saved.urls, (std::vector<std::string>{"https://a.example/", "https://c.example/"}));
  EXPECT_EQ(saved.active, 1u);
  // Only the exact new-tab address is left out.
  tabs[3].url = "about:NewTab";
  EXPECT_EQ(build_saved_tabs(s).urls.size(), 3u);
}

TEST_F(SessionTest, PinnedCountsOnlyTheLeadingRunOfKeptPinnedTabs) {
  start({"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/"});
  std::vector<Tab>& tabs = state().window.tabs;
  struct Case {
    std::vector<bool> pins;
    bool first_private;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {{true, false, true, false}, false, 1},  // pinned, unpinned, pinned
      {{true, true, true, true}, false, 4},
      {{false, true, true, true}, false, 0},
      {{false, true, true, false}, true, 2},  // a private first tab is not counted
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i].pinned = c.pins[i];
    tabs[0].is_private = c.first_private;
    EXPECT_EQ(build_saved_tabs(state()).pinned, c.expected);
  }
}

TEST_F(SessionTest, WindowsAreSavedInOpeningOrderWithoutPrivateOnes) {
  start({"https://a.example/"});
  ShellState& s = state();
  open_browser_window(s, true, {"https://private.example/"}, 0);
  open_browser_window(s, false, {"https://c1.example/", "https://c2.example/"}, 1);
  open_browser_window(s, false, {}, 0);  // only a new-tab page: nothing to keep
  // Whichever window is current, the order is that of opening.
  for (std::uint32_t current : {1u, 2u, 3u, 4u}) {
    ASSERT_TRUE(make_window_current(s, current));
    const SavedTabs saved = build_saved_tabs(s);
    EXPECT_EQ(saved.urls, std::vector<std::string>{"https://a.example/"});
    ASSERT_EQ(saved.more.size(), 1u);
    EXPECT_EQ(saved.more[0],
              (SavedTabs{.urls = {"https://c1.example/", "https://c2.example/"}, .active = 1}));
  }
}

TEST_F(SessionTest, TheFileIsWrittenOnChangeOnlyAndFromTheWholeStartUpAtOnce) {
  start({"https://a.example/", "https://b.example/"});
  // Start-up wrote the session once, with both tabs.
  EXPECT_EQ(saved_on_disk(), (SavedTabs{.urls = {"https://a.example/", "https://b.example/"}, .active = 1}));
  struct stat info {};
  ASSERT_EQ(::stat(tabs_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Unchanged tab strips leave the file alone (removed, it stays away).
  std::filesystem::remove(tabs_file());
  push_tab_strip(state());
  push_tab_strip(state());
  EXPECT_FALSE(std::filesystem::exists(tabs_file()));

  state().window.tabs[0].pinned = true;
  push_tab_strip(state());
  EXPECT_EQ(saved_on_disk(), (SavedTabs{{"https://a.example/", "https://b.example/"}, 1, {}, 1}));
  // Only the file itself sits in the folder: the temporary file was renamed.
  for (const auto& entry : std::filesystem::directory_iterator(profile_dir()))
    EXPECT_FALSE(entry.path().filename().string().find("tabs.json.") == 0) << entry.path();
}

TEST_F(SessionTest, StartUpRestoresWindowsWithTheirActiveAndPinnedTabs) {
  write_profile_file("tabs.json", R"({
  "urls": ["https://a.example/", "https://b.example/", "https://c.example/"],
  "active": 1,
  "more": [
    {"urls": [], "active": 0, "more": [], "pinned": 0},
    {"urls": ["https://d.example/", "https://e.example/"], "active": 9, "more": [], "pinned": 7}
  ],
  "pinned": 1
})");
  start_without_addresses();
  ShellState& s = state();
  ASSERT_EQ(s.windows.size(), 1u) << "the empty further window is skipped";
  const BrowserWindow& first = s.windows[0];
  EXPECT_EQ(urls_of(first),
            (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://c.example/"}));
  EXPECT_EQ(active_url(first), "https://b.example/");
  EXPECT_EQ(pins_of(first), (std::vector<bool>{true, false, false}));
  // Beyond the end: the last tab is active and every tab pinned.
  EXPECT_EQ(urls_of(s.window), (std::vector<std::string>{"https://d.example/", "https://e.example/"}));
  EXPECT_EQ(active_url(s.window), "https://e.example/");
  EXPECT_EQ(pins_of(s.window), (std::vector<bool>{true, true}));
  EXPECT_FALSE(s.window.is_private);
  // The file is rewritten from the restored state, as one snapshot.
  EXPECT_EQ(saved_on_disk(), (SavedTabs{{"https://a.example/", "https://b.example/", "https://c.example/"},
                                        1,
                                        {SavedTabs{{"https://d.example/", "https://e.example/"}, 1, {}, 2}},
                                        1}));
}

TEST_F(SessionTest, WhatStartUpOpensInsteadOfTheSession) {
  struct Case {
    const char* prefs;
    std::vector<std::string> start_urls;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Command-line addresses win; the stored session is not restored.
      {"{}", {"https://cli.example/"}, {"https://cli.example/"}},
      // A product link alone still restores the session; it opens the account page beside it.
      {"{}", {"velmorin://pair?code=x"}, {"https://saved.example/", "about:account"}},
      // Nothing to open: the product's answers site.
      {R"({"restore_session": false})", {}, {"qev://velmorin.org"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    TempDir home;
    ScopedEnv env("LOCALAPPDATA", home.path().c_str());
    FakePlatform platform;
    const auto dir = home.path() / "Velmorin";
    ASSERT_TRUE(create_dirs(dir));
    ASSERT_TRUE(write_file_atomically(dir / "prefs.json", c.prefs));
    ASSERT_TRUE(write_file_atomically(dir / "tabs.json", R"({"urls":["https://saved.example/"]})"));
    LaunchOptions options;
    options.start_urls = c.start_urls;
    auto shell = assemble_shell(platform, options);
    ASSERT_TRUE(shell);
    EXPECT_EQ(urls_of(shell->state->window), c.expected);
    EXPECT_TRUE(shell->state->windows.empty());
  }
}

TEST_F(SessionTest, ABrokenFileIsSetAsideAndStartUpOpensTheDefaultPage) {
  const std::string broken = R"({"urls":["https://only-copy.example/"],"active":-1})";
  write_profile_file("tabs.json", broken);
  start_without_addresses();
  EXPECT_EQ(urls_of(state().window), std::vector<std::string>{"qev://velmorin.org"});
  // The broken file is kept as it was; the new tabs.json holds the new session.
  auto kept = read_file(profile_dir() / "tabs.json.broken");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, broken);
  EXPECT_EQ(saved_on_disk(), SavedTabs{.urls = {"qev://velmorin.org"}});
}

TEST_F(SessionTest, ALinkInPlaceOfTheFileIsNotReadThrough) {
  TempDir elsewhere;
  ASSERT_TRUE(
      write_file_atomically(elsewhere.path() / "target.json", R"({"urls":["https://planted.example/"]})"));
  ASSERT_TRUE(create_dirs(profile_dir()));
  std::filesystem::create_symlink(elsewhere.path() / "target.json", tabs_file());
  start_without_addresses();
  EXPECT_EQ(urls_of(state().window), std::vector<std::string>{"qev://velmorin.org"});
  // The link is set aside and replaced by a file; its target stays as it was.
  EXPECT_TRUE(std::filesystem::is_symlink(profile_dir() / "tabs.json.broken"));
  EXPECT_FALSE(std::filesystem::is_symlink(tabs_file()));
  EXPECT_EQ(*read_file(elsewhere.path() / "target.json"), R"({"urls":["https://planted.example/"]})");
}

// A writer killed at any moment leaves either the old file or the new one,
// never a torn one: the session is written to a temporary file and renamed.
TEST(SessionFile, AWriterKilledMidWriteNeverLeavesAFileThatFailsToRead) {
  TempDir dir;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 40; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::close(pipe_fds[0]);
      ::execl(SESSION_WRITE_LOOP, SESSION_WRITE_LOOP, dir.path().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // Kill after a random number of finished writes, while the next one runs.
    const int writes = std::uniform_int_distribution<int>(1, 60)(random);
    int seen = 0;
    char byte;
    while (seen < writes && ::read(pipe_fds[0], &byte, 1) == 1) ++seen;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipe_fds[0]);
    ASSERT_EQ(seen, writes) << "the writer stopped on its own";
    auto text = read_file(dir.path() / "tabs.json");
    ASSERT_TRUE(text) << text.error().display();
    auto record = deserialize_saved_tabs(*text);
    ASSERT_TRUE(record) << "round " << round << ": " << record.error().display();
  }
}

}  // namespace
}  // namespace velmorin
