// What a tab names while loads come and go, on the fake backend: the address
// bar, the title and the history follow the document that committed. A load
// of the shell's may show its address while under way and goes back when it
// ends without a document; a load a page starts shows nothing until it commits.
// The identity chip, the titles and the site panel describe only the document
// on screen, also while a load of the shell's shows its address.

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>

#include "shell/chrome/chrome_messages.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

constexpr char kFirst[] = "https://first.example/";
constexpr char kSecond[] = "https://second.example/";

class ShownDocumentTest : public ShellTest {
 protected:
  // A new tab (the new-tab page) on kFirst then kSecond, both committed, finished and titled;
  // tab() and the helpers below work on it.
  void start_on_two_pages() {
    if (!shell_.state) start({"about:newtab"});
    const CreatedTab created = create_content_webview(state(), std::nullopt, false);
    ASSERT_TRUE(created.created);
    id_ = created.id;
    for (const char* url : {kFirst, kSecond}) {
      navigate_tab_to(state(), id_, url, std::nullopt);
      commit(id_, url);
      post(user_event::TitleChanged{std::string("Title of ") + url, id_});
      tab_view(id_).post_load(url, true);
      run();
    }
  }
  Tab& tab() { return *find_tab(state().window.tabs, id_); }
  std::vector<std::string> history() {
    std::vector<std::string> texts;
    for (const NavEntry& entry : tab().history.entries) texts.push_back(entry.text);
    return texts;
  }
  void stop_current_load(const std::string& url) {
    tab_view(id_).post_load_stopped(url);
    run();
  }
  void type(const std::string& text) { post(user_event::ChromeMessage{"nav:" + text, state().window.id}); }

  // The shell's loads that may show their address while under way.
  enum class Load { Typed, BrowsersOwnPage, Back, HttpsOnlyNotice };
  void start_load(Load load) {
    switch (load) {
      case Load::Typed:
        type("https://third.example/");
        break;
      case Load::BrowsersOwnPage:
        show_about_page(state(), id_, "about:settings");
        break;
      case Load::Back:
        post(user_event::ChromeMessage{"back", state().window.id});
        break;
      case Load::HttpsOnlyNotice:
        post(user_event::HttpsOnlyStop{"http://third.example/", id_});
        break;
    }
  }

  std::uint32_t id_ = 1;
};

// What a tab tells of its document: the arguments the chrome's address field
// and identity chip are given, the tab's and the window's titles, and the
// title of the site panel opened over it (empty when none opens).
struct Described {
  std::string set_url;
  std::string title;
  std::string window_title;
  std::string panel;
  bool operator==(const Described&) const = default;
};
void PrintTo(const Described& d, std::ostream* out) {
  *out << "__setUrl(" << d.set_url << ") | " << d.title << " | " << d.window_title << " | panel: " << d.panel;
}

class DocumentOnScreenTest : public ShownDocumentTest {
 protected:
  // A new tab on a plain-http page, committed, titled and finished.
  void start_on_plain_page() {
    if (!shell_.state) start({"about:newtab"});
    const CreatedTab created = create_content_webview(state(), std::nullopt, false);
    ASSERT_TRUE(created.created);
    id_ = created.id;
    navigate_tab_to(state(), id_, kPlain, std::nullopt);
    commit(id_, kPlain);
    post(user_event::TitleChanged{"Plain page", id_});
    tab_view(id_).post_load(kPlain, true);
    run();
  }
  // A QEV site's page in the tab, reached through the registry, and finished.
  void show_qev_site() {
    write_qev_site();
    commit(id_, "about:blank");
    tab_view(id_).post_load("about:blank", true);
    run();
  }
  // The same page written into the tab, not in yet.
  void write_qev_site() {
    tab().load_serial = ++state().nav_serial;
    user_event::QevPage page;
    page.target = "shop";
    page.html = "<!doctype html><html lang=\"en\"><title>Shop</title></html>";
    page.title = "Shop";
    page.endpoint = qev::QevEndpoint{"shop.example", "192.0.2.7", std::nullopt};
    page.listing = qev::RegistryListing{"active", std::nullopt};
    page.serial = tab().load_serial;
    page.tab = id_;
    page.found = true;
    post(std::move(page));
  }

  // As the chrome and the window have it once the longest chrome frame has passed.
  Described described() {
    platform_.fake_loop().advance(std::chrono::milliseconds(250));
    run();
    Described d;
    const std::string hook = "window.__setUrl&&__setUrl(";
    for (const auto& evaluated : chrome().evaluated)
      if (const auto at = evaluated.script.rfind(hook); at != std::string::npos) {
        const auto start = at + hook.size();
        d.set_url = evaluated.script.substr(start, evaluated.script.find(");", start) - start);
        // Shown only when the page on screen is the browser's own in place of the address's.
        if (d.set_url.ends_with(",\"\"")) d.set_url.resize(d.set_url.size() - 3);
      }
    d.title = tab_display_title(tab());
    d.window_title = native_of(state().window).title;
    const std::size_t before = tab_view(id_).deliveries.size();
    handle_chrome_message(state(), "site-info:10");
    const auto& deliveries = tab_view(id_).deliveries;
    if (deliveries.size() > before && deliveries.back().first == "site-info") {
      const std::string html = nlohmann::json::parse(deliveries.back().second)["html"];
      const std::string open = "<div class=\"title\">";
      const auto at = html.find(open) + open.size();
      d.panel = html.substr(at, html.find("</div>", at) - at);
    }
    return d;
  }

  static constexpr char kPlain[] = "http://plain.example/";
};

// The bar may show what a load of the shell's is for while it is under way;
// the chip, the titles and the site panel describe the document on screen
// until another commits, and a tab that has shown none vouches for nothing.
TEST_F(DocumentOnScreenTest, TheChipTitlesAndPanelDescribeOnlyTheDocumentOnScreen) {
  const std::string on_plain = "\"http://plain.example/\"";
  const Described plain_page{"", "Plain page", "Plain page \u2014 Velmorin",
                             "Not secure \u00b7 plain.example"};
  const auto with_bar = [](Described d, const std::string& bar, const std::string& chip) {
    d.set_url = bar + "," + chip;
    return d;
  };
  struct Case {
    const char* what;
    std::function<void()> then;
    Described expected;
  };
  const Case cases[] = {
      {"a typed https address under way over a plain page", [&] { type("https://typed.example/"); },
       with_bar(plain_page, "\"https://typed.example/\"", on_plain)},
      {"about:settings under way over a web page", [&] { type("about:settings"); },
       // No panel at all: queued, it would open over the settings page.
       with_bar({"", "Plain page", "Plain page \u2014 Velmorin", ""}, "\"about:settings\"", on_plain)},
      {"a typed address given up",
       [&] {
         type("https://typed.example/");
         stop_current_load("https://typed.example/");
       },
       with_bar(plain_page, on_plain, on_plain)},
      {"a typed address given up that starts after all",
       [&] {
         type("https://typed.example/");
         const std::uint64_t generation = tab().webview->load_generation();
         stop_current_load("https://typed.example/");
         post(user_event::LoadResumed{"https://typed.example/", id_, generation});
       },
       with_bar(plain_page, "\"https://typed.example/\"", on_plain)},
      {"a typed address committed",
       [&] {
         type("https://typed.example/");
         commit(id_, "https://typed.example/");
         post(user_event::TitleChanged{"Typed page", id_});
       },
       {"\"https://typed.example/\",\"https://typed.example/\"", "Typed page", "Typed page \u2014 Velmorin",
        "Secure connection \u00b7 typed.example"}},
      {"about:settings in",
       [&] {
         type("about:settings");
         commit(id_, "about:blank");
         tab_view(id_).post_load("about:blank", true);
         run();
       },
       {"\"about:settings\",\"about:settings\"", "Settings", "Settings \u2014 Velmorin", "Velmorin page"}},
      {"a typed https address under way over a QEV site",
       [&] {
         show_qev_site();
         type("https://typed.example/");
       },
       {"\"https://typed.example/\",\"qev://shop\"", "Shop", "Shop \u2014 Velmorin", "QEV \u00b7 shop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_plain_page();
    ASSERT_EQ(described(), with_bar(plain_page, on_plain, on_plain));
    c.then();
    EXPECT_EQ(described(), c.expected);
  }

  // The panel over the QEV site under a typed load is that site's, reached
  // through the registry; its buttons act on the page on screen as well.
  start_on_plain_page();
  show_qev_site();
  type("https://typed.example/");
  const std::size_t before = tab_view(id_).deliveries.size();
  handle_chrome_message(state(), "site-info:10");
  ASSERT_GT(tab_view(id_).deliveries.size(), before);
  EXPECT_NE(tab_view(id_).deliveries.back().second.find("shop.example \u00b7 192.0.2.7:710"),
            std::string::npos);
  start_on_plain_page();
  type("https://typed.example/");
  tab_view(id_).post_shell_message("site-act:https", kPlain);
  run();
  EXPECT_EQ(tab().url, "https://plain.example/") << "the plain page's https address loads";
}

// The page on screen that renames itself while a load of the shell's is
// under way renames the tab; the load keeps its own title for when its
// document is in: none for a typed address, the site's for a QEV page.
TEST_F(DocumentOnScreenTest, ThePageOnScreenRenamesTheTabWhileALoadIsUnderWay) {
  struct Case {
    const char* what;
    std::function<void()> start_load;
    std::string load_url;  // as the engine commits it
    std::string named_once_in;
  };
  const Case cases[] = {
      {"a typed address", [&] { type("https://typed.example/"); }, "https://typed.example/", "typed.example"},
      {"about:settings", [&] { type("about:settings"); }, "about:blank", "Settings"},
      {"a QEV site's page", [&] { write_qev_site(); }, "about:blank", "Shop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_plain_page();
    c.start_load();
    post(user_event::TitleChanged{"Plain, renamed", id_});
    EXPECT_EQ(tab_display_title(tab()), "Plain, renamed");
    commit(id_, c.load_url);
    tab_view(id_).post_load(c.load_url, true);
    run();
    EXPECT_EQ(tab_display_title(tab()), c.named_once_in);
  }
}

// The browser's own page written in place of the page at an address (a load
// that failed, the HTTPS-only notice, the report of a QEV name that could not
// be looked up) names the address in the bar, but the chip and the panel say
// what happened, also while a load of the shell's is under way over it; the
// next document of a site's own, or a page of the browser's written over it,
// is described again.
TEST_F(DocumentOnScreenTest, APageTheBrowserWroteInPlaceOfAnAddressVouchesForNothing) {
  static constexpr char kFailed[] = "https://failed.example/";
  const auto wrongly_named = static_cast<CertificateProblems>(CertificateProblem::UnknownIssuer) |
                             static_cast<CertificateProblems>(CertificateProblem::WrongSite);
  const auto failed = [&](WebLoadError kind, CertificateProblems problems) {
    return [this, kind, problems] {
      post(user_event::TabRequestEvent{tab_request::LoadFailed{kFailed, kind, problems}, id_});
    };
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string address;
    std::string chip;
    std::string panel;
  };
  const Case cases[] = {
      {"a certificate not trusted", failed(WebLoadError::BadCertificate, wrongly_named), kFailed,
       "certificate", "Certificate not trusted \u00b7 failed.example"},
      {"a host that refused", failed(WebLoadError::Refused, 0), kFailed, "unreached",
       "Not reached \u00b7 failed.example"},
      {"a host not found", failed(WebLoadError::NotFound, 0), kFailed, "unreached",
       "Not reached \u00b7 failed.example"},
      {"the HTTPS-only notice",
       [&] {
         post(user_event::HttpsOnlyStop{"http://stopped.example/", id_});
       },
       "http://stopped.example/", "stopped", "Stopped \u00b7 stopped.example"},
      {"a QEV name that could not be looked up",
       [&] {
         tab().load_serial = ++state().nav_serial;
         user_event::QevLookupFailed event;
         event.name = "nowhere";
         event.console_line = "lookup qev://nowhere";
         event.outcome = RegistryUnreachable{"timed out", "refused"};
         event.serial = tab().load_serial;
         event.tab = id_;
         post(std::move(event));
       },
       "qev://nowhere", "unreached", "Not reached \u00b7 nowhere"},
  };
  const auto written_in = [&](const std::function<void()>& write) {
    write();
    commit(id_, "about:blank");
    tab_view(id_).post_load("about:blank", true);
    run();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_plain_page();
    written_in(c.write);
    const std::string address = "\"" + c.address + "\"";
    const std::string on_screen = address + "," + address + ",\"" + c.chip + "\"";
    Described d = described();
    EXPECT_EQ(d.set_url, on_screen);
    EXPECT_EQ(d.panel, c.panel);

    type("https://typed.example/");
    d = described();
    EXPECT_EQ(d.set_url, "\"https://typed.example/\"," + address + ",\"" + c.chip + "\"")
        << "under way over the browser's page";
    EXPECT_EQ(d.panel, c.panel);

    commit(id_, "https://typed.example/");
    d = described();
    EXPECT_EQ(d.set_url, "\"https://typed.example/\",\"https://typed.example/\"");
    EXPECT_EQ(d.panel, "Secure connection \u00b7 typed.example");

    start_on_plain_page();
    written_in(c.write);
    written_in([&] { show_about_page(state(), id_, "about:settings"); });
    d = described();
    EXPECT_EQ(d.set_url, "\"about:settings\",\"about:settings\"") << "the settings page as the browser's own";
    EXPECT_EQ(d.panel, "Velmorin page");
  }
}

// A site panel asked for before the document it would sit over is ready
// waits for it, and reaches only the document it describes: never the
// browser's own page on its way over a web page, nor a page that replaced
// the one it describes before that one was ready.
TEST_F(DocumentOnScreenTest, ASitePanelReachesOnlyTheDocumentItDescribes) {
  constexpr char kRestored[] = "https://restored.example/";
  struct Case {
    const char* what;
    std::function<void()> before_asking;
    std::function<void()> after_asking;
    int panels_shown;
  };
  const auto first_page_in_not_ready = [&] {
    const CreatedTab created = create_content_webview(state(), std::string(kRestored), false);
    ASSERT_TRUE(created.created);
    id_ = created.id;
    commit(id_, kRestored);
    ASSERT_FALSE(tab().ready);
  };
  const Case cases[] = {
      {"about:settings asked for over a web page, then in",
       [&] {
         start_on_plain_page();
         type("about:settings");
       },
       [&] {
         commit(id_, "about:blank");
         tab_view(id_).post_load("about:blank", true);
         run();
       },
       0},
      {"a web page in but not ready, replaced by the page's own navigation", first_page_in_not_ready,
       [&] {
         commit(id_, "https://elsewhere.example/");
         tab_view(id_).post_load("https://elsewhere.example/", true);
         run();
       },
       0},
      {"a web page in but not ready, then ready", first_page_in_not_ready,
       [&] {
         tab_view(id_).post_load(kRestored, true);
         run();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!shell_.state) start({"about:newtab"});
    c.before_asking();
    const std::size_t before = tab_view(id_).deliveries.size();
    handle_chrome_message(state(), "site-info:10");
    c.after_asking();
    ASSERT_TRUE(tab().ready);
    const auto& deliveries = tab_view(id_).deliveries;
    const auto panels =
        std::count_if(deliveries.begin() + static_cast<std::ptrdiff_t>(before), deliveries.end(),
                      [](const auto& delivery) { return delivery.first == "site-info"; });
    EXPECT_EQ(panels, c.panels_shown);
    EXPECT_TRUE(std::none_of(tab().pending_shell_data.begin(), tab().pending_shell_data.end(),
                             [](const ShellScriptData& data) { return data.channel == "site-info"; }))
        << "left waiting for a later page";
  }
}

// A tab that has shown no document yet (restored from the last session, say)
// is named by the load it waits for, but nothing vouches for it: the chip
// gets no address and no panel opens.
TEST_F(DocumentOnScreenTest, ATabThatHasShownNoDocumentVouchesForNothing) {
  start({"about:newtab"});
  const CreatedTab created = create_content_webview(state(), std::string("https://restored.example/"), false);
  ASSERT_TRUE(created.created);
  id_ = created.id;
  ASSERT_TRUE(tab().shown.url.empty());
  EXPECT_EQ(described(), (Described{"\"https://restored.example/\",\"\"", "restored.example",
                                    "restored.example \u2014 Velmorin", ""}));
  // Its first load stopped: the same.
  stop_current_load("https://restored.example/");
  EXPECT_EQ(described(), (Described{"\"https://restored.example/\",\"\"", "restored.example",
                                    "restored.example \u2014 Velmorin", ""}));
}

// However the shell's own load comes to nothing (stopped, refused by the
// page it was to replace, turned into a download), the tab names the page it
// still shows, with that page's title and history: also when the load was
// the HTTPS-only notice written in place of the page's own navigation.
TEST_F(ShownDocumentTest, AShellLoadThatEndsWithoutADocumentGivesTheTabBack) {
  struct Case {
    const char* what;
    Load load;
    std::string stopped_url;
  };
  const Case cases[] = {
      {"a typed address", Load::Typed, "https://third.example/"},
      {"a page of the browser's own", Load::BrowsersOwnPage, "about:blank"},
      {"back", Load::Back, kFirst},
      {"the HTTPS-only notice", Load::HttpsOnlyNotice, "about:blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_two_pages();
    const std::uint64_t serial = tab().load_serial;
    start_load(c.load);
    ASSERT_NE(tab().url, kSecond) << "the load shows its address while under way";
    stop_current_load(c.stopped_url);
    EXPECT_EQ(tab().url, kSecond);
    EXPECT_EQ(tab().title, std::string("Title of ") + kSecond);
    EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond}));
    EXPECT_EQ(tab().history.index, 2u);
    EXPECT_FALSE(tab().history.skip_next) << "the next page would not be listed";
    EXPECT_FALSE(tab().loading);
    EXPECT_EQ(tab().load_serial, serial);
    EXPECT_TRUE(tab().shell_page_secret.empty()) << "the web page on screen is no page of the browser's";
    EXPECT_FALSE(tab().https_stop_url);
    EXPECT_TRUE(tab().pending_scripts.empty());
    // The next page is listed as usual.
    navigate_tab_to(state(), id_, "https://fourth.example/", std::nullopt);
    commit(id_, "https://fourth.example/");
    EXPECT_EQ(history(),
              (std::vector<std::string>{"about:newtab", kFirst, kSecond, "https://fourth.example/"}));
  }
}

// A load of the shell's taken for stopped that the engine starts after all
// (it was only slow) is named again with all it had, and a page of the
// browser's own gets what was queued for it once in; a report from before a
// later load of the shell's changes nothing.
TEST_F(ShownDocumentTest, AShellLoadGivenUpThatStartsAfterAllIsNamedAgain) {
  struct Case {
    const char* what;
    Load load;
    std::string engine_url;  // as the engine names the load
  };
  const Case cases[] = {
      {"a typed address", Load::Typed, "https://third.example/"},
      {"a page of the browser's own", Load::BrowsersOwnPage, "about:blank"},
      {"the HTTPS-only notice", Load::HttpsOnlyNotice, "about:blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_two_pages();
    start_load(c.load);
    const bool browsers_page = tab().shell_page_pending;
    // What waits for a page of the browser's own: a script, data for the
    // shell's scripts and a toast.
    if (browsers_page) {
      eval_in_tab(state().window.tabs, id_, "queued()");
      deliver_to_tab(state().window.tabs, id_, ShellScriptData{"queued", "data"});
      show_toast_in_tab(state(), id_, "queued toast");
      ASSERT_FALSE(tab().pending_scripts.empty());
    }
    const std::string url = tab().url;
    const auto history_under_way = history();
    const auto https_stop_url = tab().https_stop_url;
    const auto queued = tab().pending_scripts;
    const bool loading = tab().loading;
    const std::uint64_t generation = tab().webview->load_generation();
    stop_current_load(c.engine_url);
    ASSERT_EQ(tab().url, kSecond);

    const auto written = tab_view(id_).loaded_html.size();
    post(user_event::LoadResumed{c.engine_url, id_, generation});
    EXPECT_EQ(tab().url, url);
    EXPECT_EQ(tab().loading, loading);
    EXPECT_EQ(history(), history_under_way);
    EXPECT_EQ(tab().https_stop_url, https_stop_url);
    EXPECT_EQ(tab().pending_scripts, queued);
    EXPECT_EQ(tab().shell_page_pending, browsers_page);
    if (browsers_page) {
      // Whoever's about:blank started, the browser's page is written over it.
      ASSERT_EQ(tab_view(id_).loaded_html.size(), written + 1) << "the page was not written again";
      EXPECT_NE(tab().webview->load_generation(), generation);
      EXPECT_FALSE(tab().shell_page_secret.empty());
      EXPECT_NE(shell_page(id_).find(tab().shell_page_secret), std::string::npos)
          << "the page written again is not sealed with the tab's secret";
    } else {
      EXPECT_EQ(tab_view(id_).loaded_html.size(), written);
    }

    commit(id_, c.engine_url);
    tab_view(id_).post_load(c.engine_url, true);
    run();
    EXPECT_EQ(tab().url, url);
    EXPECT_FALSE(tab().loading);
    EXPECT_TRUE(tab().ready);
    EXPECT_TRUE(tab().pending_scripts.empty()) << "what was queued never ran";
    if (browsers_page) {
      EXPECT_TRUE(tab().pending_shell_data.empty()) << "what was queued never reached the page";
      ASSERT_FALSE(tab_view(id_).deliveries.empty());
      EXPECT_EQ(tab_view(id_).deliveries.back(), (std::pair<std::string, std::string>{"queued", "data"}));
      ASSERT_FALSE(native_of(state().window).toasts.empty());
      EXPECT_EQ(native_of(state().window).toasts.back(), "queued toast");
    }
    // Gone back from the committed document: nothing of the load comes back.
    stop_current_load("https://fourth.example/");
    post(user_event::LoadResumed{"https://fourth.example/", id_, tab().webview->load_generation()});
    EXPECT_EQ(tab().url, url);
    EXPECT_FALSE(tab().loading);
  }

  start_on_two_pages();
  const std::uint64_t given_up = tab().webview->load_generation();
  type("https://third.example/");
  stop_current_load("https://third.example/");
  type("https://fourth.example/");
  post(user_event::LoadResumed{"https://third.example/", id_, given_up});
  EXPECT_EQ(tab().url, "https://fourth.example/") << "a load the shell started since was replaced";
}

// A page's own document that commits after the shell gave a load up is what
// the tab shows: a late start of the given-up load brings nothing of it back.
TEST_F(ShownDocumentTest, ALateResumeAfterAPagesOwnDocumentChangesNothing) {
  const Load loads[] = {Load::Typed, Load::BrowsersOwnPage};
  for (const Load load : loads) {
    SCOPED_TRACE(load == Load::Typed ? "a typed address" : "a page of the browser's own");
    start_on_two_pages();
    start_load(load);
    const std::string engine_url = load == Load::Typed ? "https://third.example/" : "about:blank";
    const std::uint64_t generation = tab().webview->load_generation();
    stop_current_load(engine_url);
    const auto written = tab_view(id_).loaded_html.size();
    tab_view(id_).post_load("https://elsewhere.example/", false);
    tab_view(id_).post_commit("https://elsewhere.example/landed");
    run();
    ASSERT_EQ(tab().url, "https://elsewhere.example/landed");

    post(user_event::LoadResumed{engine_url, id_, generation});
    EXPECT_EQ(tab().url, "https://elsewhere.example/landed");
    EXPECT_FALSE(tab().title);
    EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond,
                                                   "https://elsewhere.example/landed"}));
    EXPECT_EQ(tab_view(id_).loaded_html.size(), written) << "a page of the browser's was written again";
    EXPECT_TRUE(tab().shell_page_secret.empty());
  }
}

// Once a load comes back, the bar and the spinner say so at once.
TEST_F(ShownDocumentTest, AResumedLoadReachesTheChrome) {
  start_on_two_pages();
  select_tab(state(), id_);
  type("https://third.example/");
  const std::uint64_t generation = tab().webview->load_generation();
  stop_current_load("https://third.example/");
  // However long the frames have grown, the last has ended.
  platform_.fake_loop().advance(std::chrono::seconds(1));
  take_chrome_scripts();
  post(user_event::LoadResumed{"https://third.example/", id_, generation});
  pass_a_frame();
  std::string scripts;
  for (const std::string& script : take_chrome_scripts()) scripts += script;
  EXPECT_NE(scripts.find("__setUrl(\"https://third.example/\""), std::string::npos) << scripts;
  EXPECT_NE(scripts.find("__setLoading(true)"), std::string::npos) << scripts;
}

TEST_F(ShownDocumentTest, APageOfTheBrowsersOwnComesBackWithItsSecretWhenALoadFromItStops) {
  start({kFirst});
  show_about_page(state(), id_, "about:settings");
  commit(1, "about:blank");
  const std::string secret = tab().shell_page_secret;
  ASSERT_FALSE(secret.empty());
  type("https://third.example/");
  stop_current_load("https://third.example/");
  EXPECT_EQ(tab().url, "about:settings");
  EXPECT_EQ(tab().shell_page_secret, secret) << "the settings page could speak no more";
}

// A tab that never showed a document, as one restored from the last session,
// keeps its address and history when its first load is stopped.
TEST_F(ShownDocumentTest, ATabThatNeverShowedADocumentKeepsWhatItHad) {
  start_on_two_pages();
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  ASSERT_TRUE(created.created);
  id_ = created.id;
  tab().history = NavHistory{{{NavEntryKind::Web, kFirst}, {NavEntryKind::Web, kSecond}}, 1, false};
  tab().shown = {};
  navigate_tab_to(state(), id_, kSecond, std::nullopt);
  stop_current_load(kSecond);
  EXPECT_EQ(tab().url, kSecond);
  EXPECT_EQ(history(), (std::vector<std::string>{kFirst, kSecond}));
  EXPECT_FALSE(tab().loading);
}

// A page's own navigation names nothing until its document commits, and a
// stop of it leaves the tab as it was.
TEST_F(ShownDocumentTest, APageStartedLoadShowsNothingUntilItCommits) {
  start_on_two_pages();
  tab_view(id_).post_load("https://elsewhere.example/", false);
  run();
  EXPECT_EQ(tab().url, kSecond);
  stop_current_load("https://elsewhere.example/");
  EXPECT_EQ(tab().url, kSecond);
  EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond}));

  tab_view(id_).post_load("https://elsewhere.example/", false);
  tab_view(id_).post_commit("https://elsewhere.example/landed");
  run();
  EXPECT_EQ(tab().url, "https://elsewhere.example/landed");
  EXPECT_FALSE(tab().title) << "the last page's title is not the new one's";
  EXPECT_EQ(history(),
            (std::vector<std::string>{"about:newtab", kFirst, kSecond, "https://elsewhere.example/landed"}));
}

// What the engine reported before the shell's latest load belongs to a load
// that load replaced: the tab keeps naming the new one.
TEST_F(ShownDocumentTest, ReportsFromBeforeTheShellsLatestLoadChangeNothing) {
  start_on_two_pages();
  const std::uint64_t before = tab().webview->load_generation();
  type("https://third.example/");
  post(user_event::LoadStopped{"https://old.example/", id_, before});
  post(user_event::NavigationCommitted{"https://old.example/", id_, before});
  EXPECT_EQ(tab().url, "https://third.example/");
  EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond}));
  commit(id_, "https://third.example/");
  EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond, "https://third.example/"}));
}

// A download takes back only a load of the shell's still under way to its
// address; a page that downloads anything, its own address too, stays.
TEST_F(ShownDocumentTest, ADownloadTakesBackOnlyTheTabsOwnPendingLoad) {
  struct Case {
    const char* what;
    const char* typed;  // the shell's own load before the download, if any
    std::string download;
  };
  const Case cases[] = {
      {"a typed address that turns out a file", "https://files.example/a.zip", "https://files.example/a.zip"},
      {"a page that downloads another address", nullptr, "https://files.example/b.zip"},
      {"a page that downloads its own address", nullptr, kSecond},
      {"a page that downloads what it was before", nullptr, kFirst},
      {"a page that downloads while a typed address loads", "https://third.example/",
       "https://files.example/c.zip"},
  };
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_two_pages();
    if (c.typed) type(c.typed);
    post(user_event::DownloadStarted{++id, c.download, "/tmp/x", id_});
    const bool typed_goes_on = c.typed && c.download != c.typed;
    EXPECT_EQ(tab().url, typed_goes_on ? std::string(c.typed) : std::string(kSecond));
    EXPECT_EQ(tab().loading, typed_goes_on);
    EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond}));
    EXPECT_EQ(tab().history.index, 2u);
  }
}

// A page process stuck in a script holds up every load asked of it. While the
// user's address waits there, the bar names it and the tab loads; once the
// engine says the process stopped answering, the tab ends it and starts the
// same load again, once, keeping all the load said.
TEST_F(ShownDocumentTest, APageProcessThatHoldsUpATypedLoadIsEndedAndTheLoadStartedAgainOnce) {
  start_on_two_pages();
  FakeWebView& view = tab_view(id_);
  type("https://third.example/");
  run();
  const std::uint64_t serial = tab().load_serial;
  const std::size_t loads = view.loaded_urls.size();
  ASSERT_EQ(tab().url, "https://third.example/");
  view.post_unresponsive();
  run();
  EXPECT_EQ(view.ended_processes, 1);
  ASSERT_EQ(view.loaded_urls.size(), loads + 1);
  EXPECT_EQ(view.loaded_urls.back(), "https://third.example/");
  EXPECT_EQ(tab().url, "https://third.example/");
  EXPECT_TRUE(tab().loading);
  EXPECT_EQ(tab().load_serial, serial);
  EXPECT_EQ(tab().shown.url, kSecond) << "nothing of the new site is on screen yet";
  // The new process answers no better, or the engine says so again: the
  // load goes on as it is.
  view.post_unresponsive();
  run();
  EXPECT_EQ(view.ended_processes, 1);
  EXPECT_EQ(view.loaded_urls.size(), loads + 1);
  commit(id_, "https://third.example/");
  EXPECT_EQ(history(), (std::vector<std::string>{"about:newtab", kFirst, kSecond, "https://third.example/"}));
}

// Only the user's load waiting for its document ends a process; the report
// comes with the view's load generation, and one from before a later load
// of the shell's is stale.
TEST_F(ShownDocumentTest, NoOtherLoadEndsAPageProcessThatStoppedAnswering) {
  struct Case {
    const char* what;
    std::function<void()> before;  // the report is posted after this
    std::function<void()> after;   // and handled after this
  };
  const auto nothing = [] {};
  const auto typed = [this] {
    type("https://third.example/");
    run();
  };
  const Case cases[] = {
      {"no load under way", nothing, nothing},
      {"a page's own navigation", [this] { tab_view(id_).navigate_from_page("https://p.example/"); },
       nothing},
      {"a typed load that committed",
       [&] {
         typed();
         commit(id_, "https://third.example/");
       },
       nothing},
      {"a typed load that ended without a document",
       [&] {
         typed();
         stop_current_load("https://third.example/");
       },
       nothing},
      {"a typed load that failed",
       [&] {
         typed();
         tab_view(id_).post_load_failed("https://third.example/", WebLoadError::Refused);
         run();
       },
       nothing},
      {"a page of the browser's own", [this] { show_about_page(state(), id_, "about:settings"); }, nothing},
      {"a report from before a later load of the user's", typed,
       [this] { navigate_tab_to(state(), id_, "https://fourth.example/", std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_on_two_pages();
    FakeWebView& view = tab_view(id_);
    c.before();
    view.post_unresponsive();
    c.after();
    const std::size_t loads = view.loaded_urls.size();
    run();
    EXPECT_EQ(view.ended_processes, 0);
    EXPECT_EQ(view.loaded_urls.size(), loads);
  }
}

// A new tab a page opened loads what the page asked for: that load never
// ends a page process, though the user's next one in that tab may.
TEST_F(ShownDocumentTest, ALoadAPageAskedForInANewTabEndsNoPageProcess) {
  start_on_two_pages();
  tab_view(id_).post_new_window("https://opened.example/", true);
  run();
  std::uint32_t opened = 0;
  for (const Tab& t : state().window.tabs) opened = std::max(opened, t.id);
  ASSERT_NE(opened, id_);
  FakeWebView& view = tab_view(opened);
  ASSERT_EQ(view.loaded_urls, std::vector<std::string>{"https://opened.example/"});
  view.post_unresponsive();
  run();
  EXPECT_EQ(view.ended_processes, 0);
  EXPECT_EQ(view.loaded_urls.size(), 1u);

  navigate_tab_to(state(), opened, "https://typed.example/", std::nullopt);
  view.post_unresponsive();
  run();
  EXPECT_EQ(view.ended_processes, 1);
  EXPECT_EQ(view.loaded_urls.back(), "https://typed.example/");
}

}  // namespace
}  // namespace velmorin
