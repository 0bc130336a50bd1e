// Named commands and menu ids: every command by its key name and by its
// application-menu id, the tab-number rule, reopening, the tab context menu
// and the blocked pop-ups menu while its list changes.

#include "shell/chrome/commands.h"

#include <algorithm>
#include <functional>

#include "shell/chrome/context_menus.h"
#include "shell/chrome/menu_commands.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tab_operations.h"
#include "shell/window/fullscreen.h"
#include "shell_fixture.h"
#include "storage/storage.h"

namespace velmorin {
namespace {

class CommandsTest : public ShellTest {
 public:
  // The table's cases below reach into the fixture.
  using ShellTest::chrome;
  using ShellTest::deliveries_on;
  using ShellTest::native_of;
  using ShellTest::platform_;
  using ShellTest::run;
  using ShellTest::state;
  using ShellTest::tab_view;
  using ShellTest::view_of;

  // Tabs 1..n on https://tN.example/, the last one active.
  void start_with_tabs(int n) {
    std::vector<std::string> urls;
    for (int i = 1; i <= n; ++i) urls.push_back("https://t" + std::to_string(i) + ".example/");
    start(urls);
    activate_tab(state(), static_cast<std::uint32_t>(n));
  }
  Tab& active() { return *find_tab(state().window.tabs, state().window.active_tab); }
  std::vector<std::uint32_t> order() {
    std::vector<std::uint32_t> ids;
    for (const Tab& tab : state().window.tabs) ids.push_back(tab.id);
    return ids;
  }
  bool chrome_ran(std::string_view part) {
    const auto scripts = take_chrome_scripts();
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }
  std::size_t window_count() { return state().windows.size() + 1; }
};

// One command: what to set up in a shell with tabs 1 and 2 (2 active), and
// what must have happened after it ran.
struct CommandCase {
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.key_name << "/" << c.menu_id; }
  const char* key_name;  // empty: the menu alone runs it
  const char* menu_id;   // empty: no menu item runs it
  std::function<void(CommandsTest&)> setup;
  std::function<void(CommandsTest&)> check;
};

void focused_address_field(CommandsTest& t) {
  EXPECT_GT(t.chrome().focus_count, 0);
  EXPECT_TRUE(t.chrome_ran("__focusUrl"));
}

void nothing(CommandsTest&) {}

std::function<void(CommandsTest&)> shows_about(const char* address) {
  return [address](CommandsTest& t) { EXPECT_EQ(t.active().url, address); };
}

const CommandCase kCommandCases[] = {
    {"newtab", "new-tab", nothing,
     [](CommandsTest& t) {
       ASSERT_EQ(t.state().window.tabs.size(), 3u);
       EXPECT_EQ(t.state().window.active_tab, t.state().window.tabs.back().id);
       EXPECT_FALSE(t.active().is_private);
       focused_address_field(t);
     }},
    {"privatetab", "private-tab", nothing,
     [](CommandsTest& t) {
       ASSERT_EQ(t.state().window.tabs.size(), 3u);
       EXPECT_TRUE(t.active().is_private);
       EXPECT_FALSE(t.state().window.is_private);
     }},
    {"newwindow", "new-window", nothing,
     [](CommandsTest& t) {
       ASSERT_EQ(t.window_count(), 2u);
       EXPECT_FALSE(t.state().window.is_private);
     }},
    {"privatewindow", "private-window", nothing,
     [](CommandsTest& t) {
       ASSERT_EQ(t.window_count(), 2u);
       EXPECT_TRUE(t.state().window.is_private);
     }},
    {"closetab", "close-tab", nothing,
     [](CommandsTest& t) { EXPECT_EQ(t.order(), std::vector<std::uint32_t>{1}); }},
    {"reopentab", "reopen-tab", [](CommandsTest& t) { close_tab(t.state(), 1); },
     [](CommandsTest& t) {
       EXPECT_EQ(t.active().url, "https://t1.example/");
       EXPECT_TRUE(t.state().closed_tabs.empty());
     }},
    {"nexttab", "", nothing, [](CommandsTest& t) { EXPECT_EQ(t.state().window.active_tab, 1u); }},
    {"prevtab", "", [](CommandsTest& t) { activate_tab(t.state(), 1); },
     [](CommandsTest& t) { EXPECT_EQ(t.state().window.active_tab, 2u); }},
    {"focusurl", "", nothing, focused_address_field},
    {"ask", "", nothing, focused_address_field},
    {"reload", "", nothing,
     [](CommandsTest& t) {
       // A page the shell loaded loads its address again; else the view reloads it.
       const FakeWebView& view = t.tab_view(2);
       EXPECT_TRUE(view.loaded_urls.size() == 2 || view.reload_count == 1);
     }},
    {"back", "",
     [](CommandsTest& t) {
       show_about_page(t.state(), 2, "about:history");
       show_about_page(t.state(), 2, "about:settings");
     },
     shows_about("about:history")},
    {"forward", "",
     [](CommandsTest& t) {
       show_about_page(t.state(), 2, "about:history");
       show_about_page(t.state(), 2, "about:settings");
       go_back_forward(t.state(), -1);
     },
     shows_about("about:settings")},
    {"print", "print", nothing, [](CommandsTest& t) { EXPECT_EQ(t.tab_view(2).print_count, 1); }},
    {"bookmark", "", nothing,
     [](CommandsTest& t) {
       EXPECT_EQ(is_bookmarked(t.state().storage, "https://t2.example/").value_or(false), true);
     }},
    {"fullscreen", "win:fullscreen", nothing,
     [](CommandsTest& t) {
       EXPECT_TRUE(t.state().window.fullscreen);
       EXPECT_TRUE(t.native_of(t.state().window).fullscreen);
     }},
    {"devconsole", "devconsole", nothing,
     [](CommandsTest& t) {
       EXPECT_TRUE(t.state().window.console_open);
       EXPECT_TRUE(t.view_of(t.state().window.console).visible);
     }},
    {"history", "history", nothing, shows_about("about:history")},
    {"", "bookmarks", nothing, shows_about("about:bookmarks")},
    {"downloads", "downloads", nothing, shows_about("about:downloads")},
    {"settings", "settings", nothing, shows_about("about:settings")},
    {"shortcuts", "shortcuts", nothing, shows_about("about:shortcuts")},
    {"", "about", nothing, shows_about("about:version")},
    {"", "signin", nothing, shows_about("about:account")},
    {"", "home", nothing, [](CommandsTest& t) { EXPECT_EQ(t.active().qev_target, "velmorin.org"); }},
    {"", "quit", [](CommandsTest& t) { t.platform_.answers = {true}; },
     [](CommandsTest& t) {
       ASSERT_EQ(t.platform_.questions.size(), 1u);  // two tabs open: asked first
       EXPECT_EQ(t.platform_.fake_loop().exit_code(), 0);
     }},
    {"escape", "",
     [](CommandsTest& t) {
       t.tab_view(2).post_fullscreen(true);
       t.run();
       ASSERT_EQ(t.state().window.page_fullscreen_tab, 2u);
     },
     [](CommandsTest& t) { EXPECT_EQ(t.deliveries_on(2, kLeaveFullscreenChannel), 1); }},
};

class CommandByName : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};
class CommandByMenuId : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandByName, RunsItsAction) {
  const CommandCase& c = GetParam();
  start_with_tabs(2);
  c.setup(*this);
  take_chrome_scripts();
  run_command(state(), c.key_name);
  run();
  c.check(*this);
}

// The menu's choice arrives through the channel's forwarder as a MenuCommand.
TEST_P(CommandByMenuId, RunsTheSameAction) {
  const CommandCase& c = GetParam();
  start_with_tabs(2);
  c.setup(*this);
  take_chrome_scripts();
  post(user_event::MenuCommand{c.menu_id});
  c.check(*this);
}

std::string case_name(const ::testing::TestParamInfo<CommandCase>& info) {
  std::string name = *info.param.key_name ? info.param.key_name : info.param.menu_id;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

std::vector<CommandCase> cases_with(const char* CommandCase::*field) {
  std::vector<CommandCase> cases;
  for (const CommandCase& c : kCommandCases)
    if (*(c.*field)) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandByName, ::testing::ValuesIn(cases_with(&CommandCase::key_name)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Table, CommandByMenuId, ::testing::ValuesIn(cases_with(&CommandCase::menu_id)),
                         case_name);

// Every command and every item of the application menu is a row of the one
// table: the menu cannot offer an id that nothing runs.
TEST_F(CommandsTest, EveryApplicationMenuItemHasACommand) {
  const auto table = command_table();
  for (const MenuEntry& entry : app_menu_entries()) {
    if (entry.separator || entry.id.starts_with("win:")) continue;
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Command& c) {
      return c.menu_id == entry.id;
    })) << entry.id;
  }
  // And the stand-ins of today's find bar and zoom are reachable by both ways.
  for (auto [key, menu] : {std::pair{"find", "find"},
                           {"zoomin", "zoom-in"},
                           {"zoomout", "zoom-out"},
                           {"zoomreset", "zoom-reset"}}) {
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Command& c) {
      return c.key_name == key && c.menu_id == menu;
    })) << key;
  }
}

TEST_F(CommandsTest, TheApplicationMenuIsBuiltAtStartWithSignOutDisabled) {
  start();
  ASSERT_TRUE(state().app_menu);
  const auto& entries = state().app_menu->entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return !e.separator; }),
            22);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.separator; }), 5);
  auto& menu = static_cast<FakeMenu&>(*state().app_menu);
  EXPECT_FALSE(menu.choose("signout"));
  EXPECT_EQ(menu.find("find")->label, "Find in page\u2026");
  EXPECT_EQ(menu.find("private-window")->accelerator, "Ctrl+Shift+N");
}

TEST_F(CommandsTest, NamesAndIdsOfTheOtherVocabularyDoNothing) {
  start_with_tabs(2);
  // Key names are no menu ids and menu ids no key names; near misses match nothing.
  for (const char* name :
       {"new-tab", "close-tab", "quit", "bookmarks", "NEWTAB", "newtab ", "", "key:newtab"})
    run_command(state(), name);
  for (const char* id :
       {"newtab", "closetab", "reload", "bookmark", "Quit", "tabmenu:", "popupmenu:", "win:"})
    post(user_event::MenuCommand{id});
  run();
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(window_count(), 1u);
  EXPECT_FALSE(state().quitting);
  EXPECT_EQ(tab_view(2).reload_count, 0);
  EXPECT_FALSE(is_bookmarked(state().storage, "https://t2.example/").value_or(true));
}

TEST_F(CommandsTest, TheTabNumberRule) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> selects;  // none: the active tab (2) stays
  };
  const Case twelve_tabs[] = {{"tab12", 12}, {"tab9", 12}, {"tab8", 8}, {"tab1", 1}, {"tab13", std::nullopt}};
  const Case three_tabs[] = {
      {"tab9", 3},
      {"tab1", 1},
      {"tab3", 3},
      {"tab4", std::nullopt},
      {"tab0", std::nullopt},
      {"tab", std::nullopt},
      {"tab-1", std::nullopt},
      {"tab 1", std::nullopt},
      {"tab1x", std::nullopt},
      {"tab4294967297", std::nullopt},
      {"tabs", std::nullopt},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    activate_tab(state(), 2);
    const std::uint32_t expected = c.selects.value_or(2);
    const int focus_before = tab_view(expected).focus_count;
    run_command(state(), c.name);
    EXPECT_EQ(state().window.active_tab, expected);
    if (c.selects) {
      EXPECT_GT(tab_view(expected).focus_count, focus_before);
    }
  };
  start_with_tabs(12);
  for (const Case& c : twelve_tabs) check(c);
  for (std::uint32_t id = 12; id > 3; --id) close_tab(state(), id);
  ASSERT_EQ(state().window.tabs.size(), 3u);
  for (const Case& c : three_tabs) check(c);
}

TEST_F(CommandsTest, ReopeningAWindowBringsItsTabsBackTogether) {
  start_with_tabs(1);
  post(user_event::OpenWindow{std::string("https://a.example/"), false});
  create_content_webview(state(), "https://b.example/", false);
  const std::uint32_t second = state().window.id;
  platform_.answers = {true};  // two tabs: "Close window" is asked first
  post(user_event::ChromeMessage{"win:close", second});
  ASSERT_EQ(window_count(), 1u);

  run_command(state(), "reopentab");
  run();
  ASSERT_EQ(window_count(), 2u);
  std::vector<std::string> urls;
  for (const Tab& tab : state().window.tabs) urls.push_back(tab.url);
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  EXPECT_TRUE(state().closed_tabs.empty());

  // With nothing left to reopen, nothing happens.
  run_command(state(), "reopentab");
  run();
  EXPECT_EQ(window_count(), 2u);
  EXPECT_EQ(state().window.tabs.size(), 2u);
}

TEST_F(CommandsTest, EscapeLeavesPageFullscreenBeforeTheFindBar) {
  start_with_tabs(1);
  state().window.find_open = true;
  tab_view(1).post_fullscreen(true);
  run();
  run_command(state(), "escape");
  EXPECT_EQ(deliveries_on(1, kLeaveFullscreenChannel), 1);
  EXPECT_TRUE(state().window.find_open);
  // The page lets go; the next escape is the find bar's.
  tab_view(1).post_fullscreen(false);
  run();
  tab_view(1).evaluated.clear();
  run_command(state(), "escape");
  EXPECT_EQ(deliveries_on(1, kLeaveFullscreenChannel), 1);
}

// Every way the browser takes a page's full screen from it gives the window
// back and leaves the page refused until the user clicks into it again; the
// page leaving on its own is refused nothing.
struct TakenFullscreen {
  const char* name;
  std::function<void(CommandsTest&)> take;
};

class FullscreenTakenFromThePage : public CommandsTest, public ::testing::WithParamInterface<TakenFullscreen> {};

TEST_P(FullscreenTakenFromThePage, RefusesThePageUntilAClick) {
  start_with_tabs(2);
  tab_view(2).post_fullscreen(true);
  run();
  ASSERT_EQ(state().window.page_fullscreen_tab, 2u);
  ASSERT_TRUE(state().window.fullscreen);
  EXPECT_FALSE(tab_view(2).fullscreen_refused);

  GetParam().take(*this);
  run();
  EXPECT_TRUE(tab_view(2).fullscreen_refused);
  EXPECT_EQ(deliveries_on(2, kLeaveFullscreenChannel), 1);
  EXPECT_FALSE(state().window.page_fullscreen_tab);
  EXPECT_FALSE(state().window.fullscreen);
  EXPECT_FALSE(native_of(state().window).fullscreen);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, FullscreenTakenFromThePage,
    ::testing::Values(TakenFullscreen{"Escape", [](CommandsTest& t) { run_command(t.state(), "escape"); }},
                      TakenFullscreen{"AddressBar", [](CommandsTest& t) { run_command(t.state(), "focusurl"); }},
                      TakenFullscreen{"F11", [](CommandsTest& t) { run_command(t.state(), "fullscreen"); }},
                      TakenFullscreen{"MenuFullScreen",
                                      [](CommandsTest& t) { handle_menu_command(t.state(), "win:fullscreen"); }},
                      TakenFullscreen{"TabSwitch", [](CommandsTest& t) { activate_tab(t.state(), 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, APageLeavingFullscreenItselfIsNotRefused) {
  start_with_tabs(1);
  tab_view(1).post_fullscreen(true);
  run();
  tab_view(1).post_fullscreen(false);
  run();
  EXPECT_FALSE(state().window.fullscreen);
  EXPECT_FALSE(tab_view(1).fullscreen_refused);
}

TEST_F(CommandsTest, AskFocusesTheQuestionFieldOfAConversationPage) {
  start_with_tabs(1);
  active().qev_target = "example.org";
  active().ready = true;
  const int focus_before = tab_view(1).focus_count;
  run_command(state(), "ask");
  EXPECT_GT(tab_view(1).focus_count, focus_before);
  ASSERT_FALSE(tab_view(1).evaluated.empty());
  EXPECT_NE(tab_view(1).evaluated.back().script.find("getElementById('q')"), std::string::npos);
}

class TabMenuTest : public CommandsTest {
 protected:
  FakeMenu& last_menu() { return static_cast<FakeMenu&>(*state().tables.open_context_menu); }
  std::vector<std::string> ids_of(const FakeMenu& menu) {
    std::vector<std::string> ids;
    for (const MenuEntry& e : menu.entries()) ids.push_back(e.separator ? "-" : e.id);
    return ids;
  }
};

TEST_F(TabMenuTest, TheMenuFollowsTheTabsStateAndPosition) {
  start_with_tabs(3);
  post(user_event::ChromeMessage{"tab-menu:3:10,20", state().window.id});
  ASSERT_TRUE(state().tables.open_context_menu);
  FakeMenu& menu = last_menu();
  EXPECT_EQ(ids_of(menu),
            (std::vector<std::string>{"tabmenu:new:3", "-", "tabmenu:reload:3", "tabmenu:duplicate:3",
                                      "tabmenu:pin:3", "tabmenu:mute:3", "-", "tabmenu:close:3",
                                      "tabmenu:others:3", "tabmenu:right:3", "-", "tabmenu:reopen:3"}));
  ASSERT_EQ(menu.shown.size(), 1u);
  EXPECT_EQ(menu.shown[0].position, (Point{10, 20}));
  // The last tab has nothing to its right; nothing was closed yet.
  EXPECT_FALSE(menu.find("tabmenu:right:3")->enabled);
  EXPECT_FALSE(menu.find("tabmenu:reopen:3")->enabled);
  EXPECT_TRUE(menu.find("tabmenu:others:3")->enabled);
  EXPECT_EQ(menu.find("tabmenu:pin:3")->label, "Pin");

  // Its neighbours pinned, muted and pinned itself, one tab closed.
  find_tab(state().window.tabs, 1)->pinned = true;
  find_tab(state().window.tabs, 2)->pinned = true;
  create_content_webview(state(), "https://gone.example/", false);
  close_tab(state(), state().window.tabs.back().id);
  Tab& tab = *find_tab(state().window.tabs, 2);
  tab.muted = true;
  post(user_event::ChromeMessage{"tab-menu:2:", state().window.id});
  FakeMenu& second = last_menu();
  EXPECT_EQ(second.shown[0].position, std::nullopt);
  EXPECT_EQ(second.find("tabmenu:pin:2")->label, "Unpin");
  EXPECT_EQ(second.find("tabmenu:mute:2")->label, "Unmute tab");
  EXPECT_TRUE(second.find("tabmenu:right:2")->enabled);
  EXPECT_TRUE(second.find("tabmenu:others:2")->enabled);  // tab 3 is not pinned
  EXPECT_TRUE(second.find("tabmenu:reopen:2")->enabled);
  post(user_event::ChromeMessage{"tab-menu:3:a,b", state().window.id});
  EXPECT_FALSE(last_menu().find("tabmenu:others:3")->enabled);  // only pinned neighbours
  EXPECT_EQ(last_menu().shown[0].position, std::nullopt);

  // No menu for a bad id or a tab of no window of this one.
  for (const char* message : {"tab-menu:3", "tab-menu::10,20", "tab-menu:99:1,1"}) {
    state().tables.open_context_menu.reset();
    post(user_event::ChromeMessage{message, state().window.id});
    EXPECT_FALSE(state().tables.open_context_menu) << message;
  }
}

TEST_F(TabMenuTest, ClosingOthersAndToTheRightKeepsPinnedTabs) {
  start_with_tabs(5);
  find_tab(state().window.tabs, 1)->pinned = true;
  post(user_event::MenuCommand{"tabmenu:right:3"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3}));
  post(user_event::MenuCommand{"tabmenu:others:3"});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(state().window.active_tab, 3u);
  for (const char* id :
       {"tabmenu:close", "tabmenu:close:", "tabmenu:close:x", "tabmenu:close:99", "tabmenu:zap:3"})
    post(user_event::MenuCommand{id});
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(TabMenuTest, ATabOfAnotherWindowIsActedOnThere) {
  start_with_tabs(2);
  post(user_event::OpenWindow{std::string("https://other.example/"), false});
  const std::uint32_t other_window = state().window.id;
  const std::uint32_t other_tab = state().window.tabs[0].id;
  create_content_webview(state(), "https://other2.example/", false);
  state().focused_window_id = 1;
  post(user_event::MenuCommand{"tabmenu:close:" + std::to_string(other_tab)});
  EXPECT_EQ(state().window.id, other_window);
  EXPECT_EQ(state().window.tabs.size(), 1u);
  EXPECT_FALSE(find_tab(state().window.tabs, other_tab));
}

TEST_F(TabMenuTest, ANewTabOpensRightOfTheClickedOneWithItsPrivacy) {
  start_with_tabs(3);
  create_content_webview(state(), "https://p.example/", true);  // tab 4, private
  post(user_event::MenuCommand{"tabmenu:new:4"});
  EXPECT_EQ(state().window.tabs.size(), 5u);
  EXPECT_TRUE(state().window.tabs[4].is_private);
  post(user_event::MenuCommand{"tabmenu:new:1"});
  ASSERT_EQ(state().window.tabs.size(), 6u);
  EXPECT_EQ(state().window.tabs[1].id, state().window.active_tab);
  EXPECT_FALSE(state().window.tabs[1].is_private);
}

class PopupsMenuTest : public CommandsTest {
 protected:
  // The engine asks the tab's view for a window without the user; the shell refuses it.
  void block(std::uint32_t tab, const std::string& url) {
    if (!find_tab(state().window.tabs, tab)) return;
    tab_view(tab).post_new_window(url, false);
    run();
  }
  // The chrome's button asks for the menu: the menu shown, null when none was.
  FakeMenu* show_menu(Point at = {5, 6}) {
    post(user_event::ChromeMessage{"popups-menu:" + std::to_string(static_cast<int>(at.x)) + "," +
                                       std::to_string(static_cast<int>(at.y)),
                                   state().window.id});
    return static_cast<FakeMenu*>(state().tables.open_popups_menu.get());
  }
  // Tabs opened since the start: their addresses.
  std::vector<std::string> opened_after(std::size_t first) {
    std::vector<std::string> urls;
    for (std::size_t i = first; i < state().window.tabs.size(); ++i)
      urls.push_back(state().window.tabs[i].url);
    return urls;
  }
};

TEST_F(PopupsMenuTest, TheMenuListsTheNewestFirstWithTheEntriesIndices) {
  start_with_tabs(1);
  block(1, "https://a.example/");
  FakeMenu* menu = show_menu();
  ASSERT_TRUE(menu) << "no menu for one blocked pop-up";
  ASSERT_FALSE(menu->entries().empty());
  EXPECT_EQ(menu->entries()[0].label, "Velmorin blocked a pop-up on this page");
  EXPECT_FALSE(menu->entries()[0].enabled);
  block(1, "https://b.example/");
  block(1, "https://c.example/");
  menu = show_menu();
  ASSERT_TRUE(menu) << "no menu for three blocked pop-ups";
  std::vector<std::pair<std::string, std::string>> items;
  for (const MenuEntry& e : menu->entries())
    if (!e.separator) items.emplace_back(e.id, e.label);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                       {"", "Velmorin blocked pop-ups on this page"},
                       {"popupmenu:open:1:2", "Open c.example/"},
                       {"popupmenu:open:1:1", "Open b.example/"},
                       {"popupmenu:open:1:0", "Open a.example/"},
                       {"popupmenu:dismiss:1", "Dismiss"},
                   }));
  ASSERT_FALSE(menu->shown.empty());
  EXPECT_EQ(menu->shown.back().position, (Point{5, 6}));

  // The oldest is index 0; the others move down; an index past the list opens nothing.
  post(user_event::MenuCommand{"popupmenu:open:1:0"});
  EXPECT_EQ(opened_after(1), std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_popups,
            (std::vector<std::string>{"https://b.example/", "https://c.example/"}));
  activate_tab(state(), 1);
  take_chrome_scripts();
  post(user_event::MenuCommand{"popupmenu:open:1:9"});
  EXPECT_EQ(state().window.tabs.size(), 2u);
  EXPECT_FALSE(take_chrome_scripts().empty());  // the count was pushed again

  post(user_event::MenuCommand{"popupmenu:dismiss:1"});
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->blocked_popups.empty());
  // An empty list shows no menu.
  state().tables.open_popups_menu.reset();
  EXPECT_FALSE(show_menu());
}

// A pop-up blocked while the menu is shown shifts the tab's list (and may push
// the oldest out), but the click opens what the item showed.
TEST_F(PopupsMenuTest, APopupBlockedWhileTheMenuIsShownCannotShiftTheChoice) {
  start_with_tabs(1);
  for (const char* url : {"https://1.example/", "https://2.example/", "https://3.example/",
                          "https://4.example/", "https://5.example/"})
    block(1, url);
  FakeMenu* menu = show_menu();
  ASSERT_TRUE(menu) << "no menu for five blocked pop-ups";
  ASSERT_TRUE(menu->find("popupmenu:open:1:1"));
  EXPECT_EQ(menu->find("popupmenu:open:1:1")->label, "Open 2.example/");

  block(1, "https://6.example/");  // 1 falls out, every index shifts down by one
  block(1, "https://2.example/");  // and 2 moves to the newest place
  ASSERT_TRUE(menu->choose("popupmenu:open:1:1"));
  // The forwarder thread is not running in these tests: hand the choice on.
  while (auto id = platform_.menu_events().try_next()) post(user_event::MenuCommand{*id});
  EXPECT_EQ(opened_after(1), std::vector<std::string>{"https://2.example/"});
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_popups,
            (std::vector<std::string>{"https://3.example/", "https://4.example/", "https://5.example/",
                                      "https://6.example/"}));
}

TEST_F(PopupsMenuTest, BlockedPopupsAreKeptFiveNewestWithoutRepeats) {
  start_with_tabs(2);
  activate_tab(state(), 1);
  take_chrome_scripts();
  block(1, "https://x.example/");
  EXPECT_FALSE(take_chrome_scripts().empty());
  block(1, "https://x.example/");  // the same again: no change, no refresh
  EXPECT_TRUE(take_chrome_scripts().empty());
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://f.example/"}) block(1, url);
  block(1, "https://" + std::string(2049 - 8 - 1, 'a') + "/");
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_popups, std::vector<std::string>{"https://x.example/"});
  block(2, "https://bg.example/");  // a background tab: the strip follows
  EXPECT_EQ(find_tab(state().window.tabs, 2)->blocked_popups,
            std::vector<std::string>{"https://bg.example/"});
  block(99, "https://nowhere.example/");
}

// An entry shows the address without its scheme, so that two pop-ups of one
// site read apart; a user name or password in front of the host never shows,
// not even in part when the rest is cut.
TEST_F(PopupsMenuTest, AnEntryShowsTheAddressWithoutTheUserNameOrPassword) {
  start_with_tabs(1);
  const std::string path(60, 'p');
  const std::pair<std::string, std::string> cases[] = {
      {"http://accounts.bank.example.secure-signin-session-0000000000@127.0.0.1:8080/phish",
       "Open 127.0.0.1:8080/phish"},
      {"http://127.0.0.1:8080/offer?id=2", "Open 127.0.0.1:8080/offer?id=2"},
      {"https://user:secret@evil.example/a@b?c@d#e@f", "Open evil.example/a@b?c@d#e@f"},
      {"https://" + std::string(70, 'u') + ":secret@docs.example/" + path,
       "Open docs.example/" + path.substr(0, 59 - 13) + "\u2026"},
      {"qev://weather", "Open weather"},
  };
  for (const auto& [url, label] : cases) block(1, url);
  FakeMenu* menu = show_menu();
  ASSERT_TRUE(menu) << "no menu for the blocked pop-ups";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const MenuEntry* entry = menu->find("popupmenu:open:1:" + std::to_string(i));
    ASSERT_TRUE(entry) << cases[i].first;
    EXPECT_EQ(entry->label, cases[i].second) << cases[i].first;
  }
}

// The pop-ups a page tried to open are that page's to offer: whatever
// replaces it in the tab, a site's page or one the browser writes, starts
// with none.
TEST_F(PopupsMenuTest, APagesBlockedPopupsGoWithThePage) {
  struct Case {
    const char* what;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"a site's page", [&] { commit(1, "https://next.example/"); }},
      {"the browser's settings page",
       [&] {
         show_about_page(state(), 1, "about:settings");
         commit(1, "about:blank");
       }},
      {"the browser's page for a load that failed",
       [&] {
         post(user_event::TabRequestEvent{
             tab_request::LoadFailed{"https://gone.example/", WebLoadError::Refused, 0}, 1});
         commit(1, "about:blank");
       }},
  };
  start_with_tabs(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commit(1, "https://t1.example/");
    block(1, "https://popup.example/");
    ASSERT_EQ(find_tab(state().window.tabs, 1)->blocked_popups.size(), 1u);
    c.replace();
    EXPECT_TRUE(find_tab(state().window.tabs, 1)->blocked_popups.empty());
    state().tables.open_popups_menu.reset();
    EXPECT_FALSE(show_menu()) << "a menu of the page that was replaced";
  }
}

// Only the engine's own request for a window counts: one the user asked for
// opens a tab, and nothing a page or a frame says adds an entry.
TEST_F(PopupsMenuTest, OnlyAWindowTheEngineAskedForWithoutTheUserIsListed) {
  start_with_tabs(1);
  tab_view(1).post_new_window("https://asked.example/", true);
  for (const bool main_frame : {true, false}) {
    tab_view(1).post_message("popup-blocked:https://forged.example/phish", "https://docs.example/",
                             main_frame);
    tab_view(1).post_shell_message("popup-blocked:https://forged.example/phish", "https://docs.example/");
  }
  run();
  EXPECT_TRUE(find_tab(state().window.tabs, 1)->blocked_popups.empty());
  EXPECT_EQ(opened_after(1), std::vector<std::string>{"https://asked.example/"});
  block(1, "https://refused.example/");
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_popups,
            std::vector<std::string>{"https://refused.example/"});
}

}  // namespace
}  // namespace velmorin
