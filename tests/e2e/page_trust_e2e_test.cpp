// Hostile pages against the whole shell on the real engine, under a virtual
// display: what the shell does inside or beside a page must give the page no
// user gesture, nothing to read, no way to write the audit log and no way to
// speak for another site. The pages are the files in hostile_pages/; one
// logging proxy on loopback stands for every web host.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/escape.h"
#include "base/files.h"
#include "in_process_shell.h"
#include "pages/url_schemes.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_window.h"
#include "profile/audit_log.h"
#include "screen_input.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

LoopbackHttpServer::Answer hostile_page(const std::string& file, std::chrono::milliseconds delay = 0ms) {
  LoopbackHttpServer::Answer answer;
  answer.body = read_file(std::filesystem::path(VELMORIN_HOSTILE_PAGES_DIR) / file).value_or("");
  answer.delay = delay;
  return answer;
}

// The real platform, except that the user's answer to every question is No
// and the questions are kept for the test.
class QuestionRecorder final : public Platform {
 public:
  explicit QuestionRecorder(Platform& real) : real_(real) {}
  std::vector<std::string> questions;

  EventLoop& loop() override { return real_.loop(); }
  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options) override {
    return real_.create_window(options);
  }
  Result<std::shared_ptr<WebEngine>> create_web_engine(const WebEngineOptions& options) override {
    return real_.create_web_engine(options);
  }
  std::unique_ptr<Menu> create_menu(std::vector<MenuEntry> entries) override {
    return real_.create_menu(std::move(entries));
  }
  MenuChannel& menu_events() override { return real_.menu_events(); }
  bool ask_yes_no(const std::string&, const std::string& text, const Window*) override {
    questions.push_back(text);
    return false;
  }
  Status open_uri_externally(const std::string&) override { return fail("not in tests"); }
  Status show_in_file_manager(const std::string&) override { return fail("not in tests"); }
  void run_program(const std::vector<std::string>&, std::function<void(Status)> done) override {
    if (done) done(fail("not in tests"));
  }
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
    real_.read_clipboard_text(std::move(done));
  }

 private:
  Platform& real_;
};

class PageTrust : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    const auto profile = home_.path() / "Velmorin";
    ASSERT_TRUE(write_file_atomically(profile / "ad-hiding.json", R"({"hooks.test":[".ad"]})"));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    questions_ = std::make_unique<QuestionRecorder>(*platform_);
    state().platform = questions_.get();
    // Every event goes to the shell; the test also keeps the page messages.
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* message = std::get_if<user_event::PageMessage>(&event.kind))
        page_messages_.push_back(message->body);
      if (const auto* request = std::get_if<user_event::TabRequestEvent>(&event.kind))
        if (const auto* qev = std::get_if<tab_request::QevAddress>(&request->request))
          qev_addresses_.push_back(qev->address);
      route_user_event(state(), std::move(event));
    });
    ASSERT_NO_FATAL_FAILURE(route_through_proxy(proxy_.url("")));
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
  }

  // The shell outlives the test (see InProcessShellTest), and so must the
  // platform it asks through.
  void TearDown() override {
    (void)questions_.release();
    ShellState* shell = &state();
    shell->proxy.set_handler([shell](UserEvent event) { route_user_event(*shell, std::move(event)); });
    InProcessShellTest::TearDown();
  }

  bool loaded(std::uint32_t id, const std::string& url) {
    return run_until([&] { return tab(id) && tab(id)->url == url && !tab(id)->loading; });
  }
  bool said(const std::string& body) const {
    return std::find(page_messages_.begin(), page_messages_.end(), body) != page_messages_.end();
  }
  // Every link of another application is asked about, however close behind
  // the last question it comes.
  void ask_about_every_link() {
    auto clock = std::make_shared<QuestionClock::time_point>(QuestionClock::now());
    state().tables.question_clock = [clock] { return *clock += std::chrono::seconds(2); };
  }
  // Where the window shows the active tab, once it is titled after it.
  std::optional<std::pair<int, int>> window_of_active_tab() {
    const Tab* active = tab(state().window.active_tab);
    if (!active) return std::nullopt;
    return e2e::window_position(display_.name(), window_title_for(tab_display_title(*active), false));
  }
  // A real click in the middle of the active tab's page.
  void click_middle_of_page() { click_middle_of_page_as({"click", "1"}); }
  // The same with the keys and buttons of `click`, as xdotool takes them.
  void click_middle_of_page_as(const std::vector<std::string>& click) {
    std::optional<std::pair<int, int>> window;
    // The window takes the page's title a moment after the page has it.
    ASSERT_TRUE(run_until([&] { return (window = window_of_active_tab()).has_value(); }, 10s))
        << "no browser window titled after the page";
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    std::vector<std::string> args{"mousemove", "--sync",
                                  std::to_string(window->first + int(area.x + area.width / 2)),
                                  std::to_string(window->second + int(area.y + area.height / 2))};
    args.insert(args.end(), click.begin(), click.end());
    ASSERT_EQ(e2e::run_xdotool(display_.name(), args), 0);
  }
  bool seen(const std::string& what) const { return proxy_.received("http://hooks.test/seen?" + what); }
  std::vector<std::string> seen_with_prefix(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& target : proxy_.requests())
      if (target.starts_with("http://hooks.test/seen?" + prefix)) found.push_back(target);
    return found;
  }
  std::string requests() const {
    std::string all;
    for (const std::string& target : proxy_.requests()) all += target + " ";
    return all;
  }
  std::vector<AuditEntry> audit(std::string_view kind) {
    std::vector<AuditEntry> found;
    for (AuditEntry& entry : read_audit_entries())
      if (entry.kind == kind) found.push_back(std::move(entry));
    return found;
  }
  void post_and_wait(UserEvent::Kind kind) {
    route_user_event(state(), UserEvent{std::move(kind)});
  }

  // The window shows the text as its status line, drawn over the bottom
  // centre of the page in the line's own dark colour.
  void expect_toast_on_screen(const std::string& text) {
    ASSERT_TRUE(run_until([&] { return native_window().toast_showing() == text; }, 5s))
        << "the window never showed " << text;
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    std::optional<std::pair<int, int>> window;
    // The window takes the page's title a moment after the page has it.
    ASSERT_TRUE(run_until([&] { return (window = window_of_active_tab()).has_value(); }, 10s));
    const int x = window->first + static_cast<int>(area.x + area.width / 2) - 40;
    const int y = window->second + static_cast<int>(area.y + area.height) - 22 - 6;
    const auto toast_coloured = [&] {
      const auto rgb = e2e::screen_area_rgb(display_.name(), x, y, 80, 1);
      int dark = 0;
      for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - 0x11) < 12 && std::abs(rgb[i + 1] - 0x15) < 12 && std::abs(rgb[i + 2] - 0x28) < 12)
          ++dark;
      return dark > 10;
    };
    EXPECT_TRUE(run_until(toast_coloured, 5s)) << "no status line on the screen for " << text;
  }

  GtkWindowImpl& native_window() { return dynamic_cast<GtkWindowImpl&>(*state().window.native_window); }

  TempDir home_;
  LoopbackHttpServer proxy_;
  std::unique_ptr<QuestionRecorder> questions_;
  std::vector<std::string> page_messages_;
  std::vector<std::string> qev_addresses_;  // asked for by the tabs, in order
};

// Each protection on its own, in a page that hooks every DOM function it
// could use and watches its DOM: the page sees the protection at work, but
// nothing it does on seeing it (or inside its hooks and its consent
// platform's interface) opens a window or takes the screen.
TEST_F(PageTrust, PrivacyProtectionsGiveAHookingPageNoNewTabAndNoFullscreen) {
  proxy_.set_answer("http://hooks.test/page", hostile_page("privacy_hooks.html"));
  struct Run {
    const char* setting;
    const char* proof;  // what the page sees of the protection at work
  };
  const Run runs[] = {{"reject_cookie_banners", "api-reject"}, {"strip_tracking_params", "cleaned"},
                      {"block_ads", "hidden"}};
  const std::uint32_t id = open_tab("about:blank");
  ASSERT_TRUE(run_until([&] { return tab(id) && tab(id)->ready; }));
  const std::size_t tabs = state().window.tabs.size();
  int load = 0;
  for (const Run& run : runs) {
    for (const Run& other : runs)
      apply_pref_change(state(), other.setting, &other == &run ? "true" : "false");
    const std::string url = "http://hooks.test/page?" + std::to_string(++load);
    navigate_tab_to(state(), id, url, std::nullopt);
    ASSERT_TRUE(loaded(id, url)) << run.setting << ": the tab shows " << tab(id)->url << ", loading "
                                 << tab(id)->loading << "; the proxy saw " << proxy_.requests().size();
    ASSERT_TRUE(run_until([&] { return seen(run.proof); })) << run.setting << " never acted on the page: " << requests();
    // Whatever the page did on seeing it has reached the shell by the time
    // its report reached the server; a gesture would show as a new tab.
    EXPECT_FALSE(run_until([&] { return state().window.tabs.size() > tabs; }, 2s))
        << run.setting << " let the page open a tab: " << state().window.tabs.back().url << " " << requests();
    EXPECT_FALSE(state().window.page_fullscreen_tab) << run.setting;
    EXPECT_FALSE(state().window.fullscreen) << run.setting;
    EXPECT_TRUE(seen_with_prefix("opened-").empty()) << run.setting << ": " << seen_with_prefix("opened-")[0];
    EXPECT_TRUE(seen_with_prefix("fullscreen-").empty()) << run.setting;
    EXPECT_TRUE(seen("watched")) << "the page's watcher never ran";
  }
  const auto consent = audit("consent");
  ASSERT_EQ(consent.size(), 1u);
  EXPECT_EQ(consent[0].detail, "Rejected the cookie banner on hooks.test (OneTrust)");
}

// The status line for things done elsewhere (a download from another site, a
// sign-in, a device asking for the cloud profile) is drawn by the window over
// the page, where the user sees it and the page cannot read it.
TEST_F(PageTrust, APageWatchingItsDomAndFramesSeesNoToast) {
  proxy_.set_answer("http://watcher.test/", hostile_page("toast_watcher.html"));
  const std::uint32_t id = open_tab("http://watcher.test/");
  ASSERT_TRUE(loaded(id, "http://watcher.test/"));
  ASSERT_TRUE(run_until([&] {
    return std::count(page_messages_.begin(), page_messages_.end(), "watching-frame") > 0 &&
           std::count(page_messages_.begin(), page_messages_.end(), "seen:page-change") > 0;
  })) << "the page's watcher never ran";

  const std::vector<std::string> texts = {"Downloaded statement-ACCT-998877.pdf", "Downloaded tax-return (1).pdf",
                                          "Signed in as Ada", "Phone wants your cloud profile"};
  // Downloads from another site, as the engine reports them.
  post_and_wait(user_event::DownloadStarted{41, "https://bank.example/statement", "/tmp/statement-ACCT-998877.pdf"});
  post_and_wait(user_event::DownloadFinished{41, "https://bank.example/statement", "/tmp/statement-ACCT-998877.pdf", true});
  EXPECT_NO_FATAL_FAILURE(expect_toast_on_screen(texts[0]));
  post_and_wait(user_event::DownloadStarted{42, "https://tax.example/return", "/tmp/tax-return (1).pdf"});
  post_and_wait(user_event::DownloadFinished{42, "https://tax.example/return", "/tmp/tax-return (1).pdf", true});
  EXPECT_NO_FATAL_FAILURE(expect_toast_on_screen(texts[1]));
  // The sign-in and the device's request say theirs through the same call.
  show_status_toast(state(), texts[2]);
  EXPECT_NO_FATAL_FAILURE(expect_toast_on_screen(texts[2]));
  show_status_toast(state(), texts[3]);
  EXPECT_NO_FATAL_FAILURE(expect_toast_on_screen(texts[3]));

  // The page kept watching all along (its own change after the toasts is
  // seen) and saw none of them.
  const std::size_t before = page_messages_.size();
  tab(id)->webview->evaluate_script("document.body.appendChild(document.createElement('p')).textContent='later'");
  ASSERT_TRUE(run_until([&] {
    return std::count(page_messages_.begin() + static_cast<std::ptrdiff_t>(before), page_messages_.end(),
                      "seen:later") > 0;
  }));
  for (const std::string& body : page_messages_)
    for (const std::string& text : texts)
      for (const std::string& part : {text, std::string("ACCT"), std::string("tax-return"), std::string("Ada")})
        EXPECT_EQ(body.find(part), std::string::npos) << body;
}

// Two frames on two hosts take turns posting the cookie-banner report: no
// line of theirs reaches the audit log, and an older entry keeps its place.
TEST_F(PageTrust, AFloodOfConsentReportsLeavesTheAuditLogAsItWas) {
  append_audit_entry("qev", "Looked up seeded.example");
  proxy_.set_answer("http://flood.test/", hostile_page("consent_flood.html"));
  for (const char* host : {"http://flood-a.test/frame", "http://flood-b.test/frame"})
    proxy_.set_answer(host, hostile_page("consent_flood_frame.html"));
  constexpr int kReports = 1300;
  const std::uint32_t id = open_tab("http://flood.test/?" + std::to_string(kReports));
  // The page says when its frames are done; their reports went out before.
  const std::string done = "flood-done:" + std::to_string(kReports);
  ASSERT_TRUE(run_until([&] { return std::count(page_messages_.begin(), page_messages_.end(), done) > 0; }, 120s))
      << "the frames never finished";
  run_until([] { return false; }, 1s);  // what is already queued is handled
  EXPECT_LE(audit("consent").size(), 1u);
  const auto seeded = audit("qev");
  ASSERT_EQ(seeded.size(), 1u) << "the flood pushed the older entry out";
  EXPECT_EQ(seeded[0].detail, "Looked up seeded.example");
  EXPECT_TRUE(tab(id));
}

// A page sends its frame to another application's scheme again and again,
// by a link or by an address of its own whose answer redirects there, while
// the user goes to another site. The questions name the page that asked;
// once the tab is on its way to the next site, the page asks nothing more,
// and no frame's redirect passes for one of the user's load under way.
TEST_F(PageTrust, TheExternalLinkQuestionNamesTheAskingPageNeverTheOneLoading) {
  LoopbackHttpServer::Answer to_app;
  to_app.status = 302;
  to_app.headers = {{"Location", "ssh://root@attacker.example"}};
  proxy_.set_answer("http://hostile.test/to-app", to_app);
  LoopbackHttpServer::Answer bank;
  bank.body = "<!doctype html><title>bank</title>bank";
  bank.delay = 4s;  // long enough for the page to fire its links meanwhile
  proxy_.set_answer("http://bank.test/", bank);
  struct Hostile {
    const char* page;
    // The frame's loads can end the engine's loading for a moment while the
    // user's load is still being decided, and the tab then goes back to the
    // page, which may ask again in its own name: only the questions' names
    // are checked for it.
    bool asks_nothing_once_left;
  };
  for (const Hostile& hostile : {Hostile{"external_links.html", true}, Hostile{"redirecting_frames.html", false}}) {
    const char* page = hostile.page;
    SCOPED_TRACE(page);
    proxy_.set_answer("http://hostile.test/", hostile_page(page));
    questions_->questions.clear();
    const std::uint32_t id = open_tab("http://hostile.test/");
    ASSERT_TRUE(loaded(id, "http://hostile.test/"));
    ASSERT_TRUE(run_until([&] { return !questions_->questions.empty(); })) << "the page asked nothing";

    // The user types the bank's address: the tab shows it at once.
    navigate_tab(state(), id, "http://bank.test/");
    ASSERT_TRUE(run_until([&] { return tab(id)->url == "http://bank.test/"; })) << tab(id)->url;
    const std::size_t before = questions_->questions.size();
    ASSERT_TRUE(loaded(id, "http://bank.test/")) << "the bank never loaded";
    for (const std::string& question : questions_->questions) {
      EXPECT_TRUE(question.starts_with("hostile.test wants to open")) << question;
      EXPECT_EQ(question.find("bank.test"), std::string::npos) << question;
    }
    // One ask may have been on its way before the user's navigation began;
    // the page asked every 1.5 s before, and nothing in the 4 s after.
    if (hostile.asks_nothing_once_left)
      EXPECT_LE(questions_->questions.size(), before + 1) << "a page on its way out asked again";
  }
}

// Frames of a page send themselves to a qev: address, a sandboxed one and a
// plain one of the page's own site: no conversation page opens, the tab
// stays. The page's own navigation to one, after theirs, opens it and keeps
// it open once the engine is done with that navigation.
TEST_F(PageTrust, OnlyThePagesOwnQevNavigationOpensTheConversationPage) {
  proxy_.set_answer("http://framed.test/", hostile_page("qev_frames.html"));
  proxy_.set_answer("http://framed.test/frame", hostile_page("qev_frame.html"));
  const std::uint32_t id = open_tab("http://framed.test/");
  ASSERT_TRUE(loaded(id, "http://framed.test/"));
  ASSERT_TRUE(run_until([&] { return said("frames-gone"); })) << "the frames never left";
  // The page's own, a moment after the frames': theirs reached the shell first.
  ASSERT_TRUE(run_until([&] { return !qev_addresses_.empty(); }))
      << "the page's own qev: address never opened";
  EXPECT_EQ(qev_addresses_, std::vector<std::string>{"127.0.0.1"}) << "a frame moved the tab";
  // Nothing answers QEV there: the not-a-QEV-site page is the tab's page.
  const NavEntry opened{NavEntryKind::Qev, "127.0.0.1"};
  ASSERT_TRUE(run_until([&] {
    const Tab* t = tab(id);
    return t && !t->loading && t->ready && t->history.entries[t->history.index] == opened;
  })) << "the tab shows "
      << tab(id)->url;
  EXPECT_EQ(tab(id)->url, "qev://127.0.0.1");
  EXPECT_EQ(tab(id)->qev_target, "127.0.0.1");
}

// A site answers with a redirect to another application's scheme, as desktop
// applications' sign-ins end, whether the user typed its address or followed
// a link to it from another site's page: one question, naming the site that
// redirected (the last one of a chain) and the address; the tab keeps the
// page it showed.
TEST_F(PageTrust, ARedirectToAnotherAppIsAskedOnceInTheNameOfTheSiteThatSentIt) {
  ask_about_every_link();
  LoopbackHttpServer::Answer to_app;
  to_app.status = 302;
  to_app.headers = {{"Location", "ssh://git.test/repo.git"}};
  proxy_.set_answer("http://git.test/clone", to_app);
  LoopbackHttpServer::Answer to_git;
  to_git.status = 302;
  to_git.headers = {{"Location", "http://git.test/clone?hop"}};
  proxy_.set_answer("http://hop.test/", to_git);
  struct Case {
    const char* name;
    const char* address;  // where the user goes from start.test
    bool by_link;         // a real click on the page's link, else typed
  } cases[] = {
      {"typed", "http://git.test/clone?typed", false},
      {"clicked", "http://git.test/clone?clicked", true},
      {"typed-chain", "http://hop.test/?typed", false},
      {"clicked-chain", "http://hop.test/?clicked", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string start = std::string("http://start.test/") + c.name;
    // A link that covers the whole page, titled after the case so that the
    // click waits for this page's window title.
    const std::string page = std::string("<!doctype html><title>start ") + c.name +
                             "</title><style>body{margin:0}a{display:block;height:100vh}</style><a href=\"" +
                             c.address + "\">clone</a>";
    proxy_.set_answer(start, {.body = page});
    questions_->questions.clear();
    const std::uint32_t id = open_tab(start);
    ASSERT_TRUE(loaded(id, start));
    if (c.by_link) {
      ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
    } else {
      navigate_tab(state(), id, c.address);
    }
    ASSERT_TRUE(run_until([&] { return !questions_->questions.empty(); })) << "no question";
    // The tab is done with the load once it names its page and loads nothing.
    ASSERT_TRUE(run_until([&] { return tab(id)->url == start && !tab(id)->loading; }))
        << "the tab shows " << tab(id)->url;
    ASSERT_EQ(questions_->questions.size(), 1u);
    EXPECT_TRUE(questions_->questions[0].starts_with("git.test wants to open a \u201cssh:\u201d link"))
        << questions_->questions[0];
    EXPECT_NE(questions_->questions[0].find("ssh://git.test/repo.git"), std::string::npos)
        << questions_->questions[0];
    EXPECT_EQ(proxy_.received_requests(c.address).size(), 1u);
  }
}

// A page opens a QEV address in a new window on the user's click: by a link
// with a target on the page, and from a sandboxed frame that may open
// pop-ups but not move the tab, by window.open and by such a link. Each time
// a new tab opens right after the page's for the address, and the page's tab
// keeps its page.
TEST_F(PageTrust, AQevAddressInANewWindowOpensATabNextToThePageAndLeavesThePageAlone) {
  // Fills the page, or the frame that fills the page, so that a click in the
  // middle lands on it.
  const std::string fill =
      "<style>body{margin:0}a,iframe{display:block;width:100vw;height:100vh;border:0}</style>";
  const std::string link = "<a id=go target=_blank href=\"qev://127.0.0.1\">go</a>";
  const std::string by_script =
      "<a id=go href=\"#\">go</a><script>go.onclick=function(e){e.preventDefault();"
      "window.open('qev://127.0.0.1');};</script>";
  const auto sandboxed = [&](const std::string& inside) {
    return "<iframe sandbox=\"allow-scripts allow-popups\" srcdoc=\"" + escape_html(fill + inside) +
           "\"></iframe>";
  };
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"link", link},
      {"frame-window-open", sandboxed(by_script)},
      {"frame-link", sandboxed(link)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = std::string("http://opener.test/") + c.name;
    proxy_.set_answer(
        url, {.body = std::string("<!doctype html><title>opener ") + c.name + "</title>" + fill + c.body});
    const std::uint32_t id = open_tab(url);
    ASSERT_TRUE(loaded(id, url));
    const std::size_t tabs = state().window.tabs.size();
    qev_addresses_.clear();
    ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
    ASSERT_TRUE(run_until([&] { return state().window.tabs.size() > tabs; })) << "no tab opened";
    const auto& strip = state().window.tabs;
    const auto opener = std::find_if(strip.begin(), strip.end(), [&](const Tab& t) { return t.id == id; });
    ASSERT_NE(opener, strip.end());
    ASSERT_NE(opener + 1, strip.end());
    const std::uint32_t opened = (opener + 1)->id;
    EXPECT_TRUE(run_until([&] { return tab(opened) && tab(opened)->url == "qev://127.0.0.1"; }))
        << "the new tab shows " << (tab(opened) ? tab(opened)->url : "nothing: it closed");
    EXPECT_EQ(state().window.tabs.size(), tabs + 1);
    EXPECT_EQ(state().window.active_tab, opened);
    // The page's tab never went to the address, and its page is still the one on screen.
    EXPECT_EQ(tab(id)->url, url);
    EXPECT_FALSE(tab(id)->qev_target);
    EXPECT_EQ(tab(id)->webview->document_url(), url);
    EXPECT_TRUE(qev_addresses_.empty()) << qev_addresses_[0];
  }
}

// A page whose click handler asks for twenty windows gets one tab for the
// user's one click; the other nineteen are refused and offered on the page's
// list of blocked pop-ups (its newest five), for web and qev: addresses alike.
TEST_F(PageTrust, OneClickGivesAPageOneNewTabHoweverManyWindowsItOpens) {
  const struct {
    const char* name;
    const char* address;
  } cases[] = {{"web", "http://popup.test/"}, {"qev", "qev://popup"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto address = [&](int n) { return c.address + std::to_string(n); };
    const std::string url = std::string("http://opener.test/twenty-") + c.name;
    proxy_.set_answer(url, {.body = "<!doctype html><title>twenty</title>"
                                    "<style>body{margin:0}a{display:block;height:100vh}</style>"
                                    "<a id=go href=\"#\">go</a><script>go.onclick=function(e){"
                                    "e.preventDefault();for(var i=0;i<20;++i)window.open(" +
                                    quote_js_string(c.address) +
                                    "+i);ipc.postMessage('clicked');};</script>"});
    const std::uint32_t id = open_tab(url);
    ASSERT_TRUE(loaded(id, url));
    const std::size_t tabs = state().window.tabs.size();
    page_messages_.clear();
    ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
    ASSERT_TRUE(run_until([&] { return said("clicked"); })) << "the click never reached the page";
    // The last window asked for is on the list once every request has been decided.
    ASSERT_TRUE(run_until([&] {
      return tab(id) && !tab(id)->blocked_popups.empty() && tab(id)->blocked_popups.back() == address(19);
    })) << "the page's last window is not on its list of blocked pop-ups; tabs opened: "
         << state().window.tabs.size() - tabs;
    EXPECT_EQ(state().window.tabs.size(), tabs + 1);
    EXPECT_EQ(tab(id)->blocked_popups,
              (std::vector<std::string>{address(15), address(16), address(17), address(18), address(19)}));
    const auto& strip = state().window.tabs;
    const auto opener = std::find_if(strip.begin(), strip.end(), [&](const Tab& t) { return t.id == id; });
    ASSERT_NE(opener, strip.end());
    ASSERT_NE(opener + 1, strip.end());
    EXPECT_EQ((opener + 1)->url, address(0));
  }
}

// A page asks for a window at each key's release. A bare Shift and an Escape
// pressed into it are no act of the user's, though the engine takes their
// releases as the page's gesture: asked long after the user's last click
// (older than the engine's own activation), each window is a blocked pop-up,
// offered on the page's list, and no tab.
TEST_F(PageTrust, AWindowAskedAtAReleaseLongAfterTheLastClickIsABlockedPopup) {
  // Keys typed before then would go to the address field.
  ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
  const std::string url = "http://opener.test/late";
  proxy_.set_answer(url, {.body = "<!doctype html><title>late</title><style>body{margin:0;height:100vh}</style>"
                                  "<script>addEventListener('mousedown',function(){ipc.postMessage('clicked');},true);"
                                  "addEventListener('keyup',function(e){window.open('http://popup.test/'+e.key);"
                                  "ipc.postMessage('up-'+e.key);},true);</script>"});
  const std::uint32_t id = open_tab(url);
  ASSERT_TRUE(loaded(id, url));
  const std::size_t tabs = state().window.tabs.size();
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
  ASSERT_TRUE(run_until([&] { return said("clicked"); })) << "the click never reached the page";
  const auto clicked = std::chrono::steady_clock::now();
  // Until the click is older than the activation it gave the page.
  run_until([&] { return std::chrono::steady_clock::now() > clicked + kNewWindowPressLasts + 1s; },
            kNewWindowPressLasts + 5s);
  const struct {
    const char* key;  // as xdotool names it
    const char* name;  // as the page reads it
  } keys[] = {{"shift", "Shift"}, {"Escape", "Escape"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", key.key}), 0);
    ASSERT_TRUE(run_until([&] { return said(std::string("up-") + key.name); })) << "the key never came up in the page";
    ASSERT_NE(tab(id), nullptr);
    ASSERT_FALSE(tab(id)->blocked_popups.empty()) << "the window opened; tabs: " << state().window.tabs.size();
    EXPECT_EQ(tab(id)->blocked_popups.back(), std::string("http://popup.test/") + key.name);
    EXPECT_EQ(state().window.tabs.size(), tabs);
  }
}

// The tab right after the one with this id in the strip; none when there is none.
std::optional<std::uint32_t> tab_after(const std::vector<Tab>& strip, std::uint32_t id) {
  const auto at = std::find_if(strip.begin(), strip.end(), [&](const Tab& t) { return t.id == id; });
  if (at == strip.end() || at + 1 == strip.end()) return std::nullopt;
  return (at + 1)->id;
}

// A key held down across the age a press gives: the page's click, two
// seconds, Shift down, four seconds, Shift up. The page asks for a window at
// the release, whose gesture the engine gives it; the release is the page's
// latest input, six seconds after the click (the press held two seconds
// before it is not), and the window is a blocked pop-up.
TEST_F(PageTrust, AWindowAskedAtTheReleaseOfAKeyHeldPastTheClicksAgeIsABlockedPopup) {
  ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
  const std::string url = "http://opener.test/held";
  proxy_.set_answer(
      url, {.body = "<!doctype html><title>held</title><style>body{margin:0;height:100vh}</style>"
                    "<script>addEventListener('mousedown',function(){ipc.postMessage('clicked');},true);"
                    "addEventListener('keydown',function(e){ipc.postMessage('down-'+e.key);},true);"
                    "addEventListener('keyup',function(e){window.open('http://popup.test/'+e.key);"
                    "ipc.postMessage('up-'+e.key);},true);</script>"});
  const std::uint32_t id = open_tab(url);
  ASSERT_TRUE(loaded(id, url));
  const std::size_t tabs = state().window.tabs.size();
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
  ASSERT_TRUE(run_until([&] { return said("clicked"); })) << "the click never reached the page";
  // The user's timing, with the loop running all along: input, not a wait.
  const auto hold = [&](std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    run_until([&] { return std::chrono::steady_clock::now() >= until; }, length + 5s);
  };
  static_assert(2s < kNewWindowPressLasts && 2s + 4s > kNewWindowPressLasts);
  hold(2s);
  ASSERT_EQ(e2e::run_xdotool(display_.name(), {"keydown", "shift"}), 0);
  ASSERT_TRUE(run_until([&] { return said("down-Shift"); })) << "the key never went down in the page";
  hold(4s);
  ASSERT_EQ(e2e::run_xdotool(display_.name(), {"keyup", "shift"}), 0);
  ASSERT_TRUE(run_until([&] { return said("up-Shift"); })) << "the key never came up in the page";
  ASSERT_TRUE(run_until([&] {
    return tab(id) && (!tab(id)->blocked_popups.empty() || state().window.tabs.size() > tabs);
  })) << "the page's window was never decided on";
  EXPECT_EQ(tab(id)->blocked_popups, std::vector<std::string>{"http://popup.test/Shift"});
  EXPECT_EQ(state().window.tabs.size(), tabs) << "the window opened as a tab";
}

// The user clicks and the page asks for a window in its click handler, but
// the browser's loop is held six seconds (a busy machine) before it hears
// of the request: the click was the page's latest input, and its age is
// measured at the input. The window is the user's new tab.
TEST_F(PageTrust, AWindowAskedInTheUsersClickIsANewTabHoweverLateTheBrowserHearsOfIt) {
  ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
  const std::string url = "http://opener.test/late-heard";
  // The page's own delay keeps its request behind the test's hold of the loop.
  proxy_.set_answer(url,
                    {.body = "<!doctype html><title>late heard</title>"
                             "<style>body{margin:0}a{display:block;height:100vh}</style>"
                             "<a id=go href=\"#\">go</a><script>go.onclick=function(e){e.preventDefault();"
                             "ipc.postMessage('clicked');for(var until=Date.now()+2000;Date.now()<until;){}"
                             "window.open('http://popup.test/heard-late');};</script>"});
  proxy_.set_answer("http://popup.test/heard-late", {.body = "<!doctype html><title>opened</title>opened"});
  const std::uint32_t id = open_tab(url);
  ASSERT_TRUE(loaded(id, url));
  const std::size_t tabs = state().window.tabs.size();
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
  ASSERT_TRUE(run_until([&] { return said("clicked"); })) << "the click never reached the page";
  // The browser's loop held: nothing of the page's reaches it meanwhile.
  std::this_thread::sleep_for(kNewWindowPressLasts + 1s);
  ASSERT_TRUE(run_until([&] {
    return tab(id) && (!tab(id)->blocked_popups.empty() || state().window.tabs.size() > tabs);
  })) << "the page's window was never decided on";
  EXPECT_TRUE(tab(id)->blocked_popups.empty())
      << "the user's window was blocked: " << tab(id)->blocked_popups[0];
  ASSERT_EQ(state().window.tabs.size(), tabs + 1);
  const auto opened = tab_after(state().window.tabs, id);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(run_until([&] { return tab(*opened) && tab(*opened)->url == "http://popup.test/heard-late"; }))
      << "the new tab shows " << (tab(*opened) ? tab(*opened)->url : "nothing");
}

// A link the user opens in a new tab (Ctrl or Shift held, or the middle
// button) opens in a tab right after the page's, in front, and the page stays.
TEST_F(PageTrust, ALinkTheUserOpensInANewTabLeavesThePageWhereItIs) {
  const struct {
    const char* name;
    std::vector<std::string> click;
  } cases[] = {
      {"ctrl-click", {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}},
      {"shift-click", {"keydown", "shift", "click", "1", "keyup", "shift"}},
      {"middle-click", {"click", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = std::string("http://opener.test/") + c.name;
    const std::string link = std::string("http://linked.test/") + c.name;
    proxy_.set_answer(url, {.body = "<!doctype html><title>opener</title>"
                                    "<style>body{margin:0}a{display:block;height:100vh}</style>"
                                    "<a href=\"" +
                                    link + "\">go</a>"});
    proxy_.set_answer(link, {.body = "<!doctype html><title>linked</title>linked"});
    const std::uint32_t id = open_tab(url);
    ASSERT_TRUE(loaded(id, url));
    const std::size_t tabs = state().window.tabs.size();
    ASSERT_NO_FATAL_FAILURE(click_middle_of_page_as(c.click));
    ASSERT_TRUE(run_until([&] { return state().window.tabs.size() > tabs || proxy_.received(link); }))
        << "the click did nothing; the page's tab shows " << tab(id)->url
        << ", pop-ups blocked: " << tab(id)->blocked_popups.size()
        << ", the tab in front: " << (state().window.active_tab == id ? "the page's" : "another");
    const auto opened = tab_after(state().window.tabs, id);
    ASSERT_TRUE(opened) << "no tab after the page's; the page's tab shows " << tab(id)->url;
    EXPECT_TRUE(loaded(*opened, link))
        << "the new tab shows " << (tab(*opened) ? tab(*opened)->url : "nothing");
    EXPECT_EQ(state().window.tabs.size(), tabs + 1);
    EXPECT_EQ(state().window.active_tab, *opened);
    EXPECT_EQ(tab(id)->url, url);
    EXPECT_EQ(tab(id)->webview->document_url(), url);
    EXPECT_EQ(proxy_.received_requests(link).size(), 1u) << "the link loaded twice";
  }
}

// A page's own clicks with Ctrl held, made by its script, are no press of the
// user's: with none, they open no tab; in the handler of the user's one click,
// at most that click's one. (The engine makes them ordinary clicks of the
// page's, which move its own tab, as its a.click() would.)
TEST_F(PageTrust, APagesScriptedCtrlClicksOpenNoMoreTabsThanTheUsersClicks) {
  const std::string ctrl_click =
      "function ctrlClick(a){a.dispatchEvent(new "
      "MouseEvent('click',{ctrlKey:true,bubbles:true,cancelable:true}))}";
  const struct {
    const char* name;
    std::string script;
    bool user_clicks;
  } cases[] = {
      {"unasked", "onload=function(){setTimeout(function(){ctrlClick(one);ctrlClick(two)},0)};", false},
      {"in the user's click",
       "document.body.onclick=function(e){if(e.target.tagName!=='A'){ctrlClick(one);ctrlClick(two)}};", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url =
        std::string("http://opener.test/scripted-") + (c.user_clicks ? "clicked" : "unasked");
    proxy_.set_answer(url,
                      {.body = "<!doctype html><title>opener</title><body style=\"margin:0;height:100vh\">"
                               "<a id=one href=\"http://linked.test/one\">one</a>"
                               "<a id=two href=\"http://linked.test/two\">two</a><script>" +
                               ctrl_click + c.script + "</script></body>"});
    const std::uint32_t id = open_tab(url);
    const std::size_t tabs = state().window.tabs.size();
    if (c.user_clicks) {
      ASSERT_TRUE(loaded(id, url));
      ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
    }
    // The page's tab moved, or its clicks were taken as windows it asked for.
    ASSERT_TRUE(run_until([&] {
      return tab(id) && (tab(id)->url.starts_with("http://linked.test/") ||
                         !tab(id)->blocked_popups.empty() || state().window.tabs.size() > tabs);
    })) << "the page's clicks did nothing";
    EXPECT_LE(state().window.tabs.size(), tabs + (c.user_clicks ? 1 : 0));
  }
}

// A page that a link covers whole: the user's first click opens `address` in
// a new window, by the link's target or by window.open, the second `control`.
std::string opener_page(const std::string& address, const std::string& control, bool by_script) {
  const std::string open_on_click =
      by_script ? "e.preventDefault();window.open(clicks==1?" + quote_js_string(address) + ":" +
                      quote_js_string(control) + ");"
                : "setTimeout(function(){go.href=" + quote_js_string(control) + "},0);";
  return "<!doctype html><title>opener</title><style>body{margin:0}a{display:block;height:100vh}</style>"
         "<a id=go target=_blank href=\"" +
         escape_html(address) + "\">go</a><script>var clicks=0;go.onclick=function(e){++clicks;" +
         open_on_click + "ipc.postMessage('clicked-'+clicks);};</script>";
}

// A page opens the browser's own addresses in a new window on the user's
// click, by a link with a target and by window.open: nothing opens and no
// question names them. The next click's link to another application is
// asked about: the clicks were taken.
struct PrivateSchemeOpening {
  std::string name;
  const char* address;
  bool by_script;  // else a link with a target
  friend void PrintTo(const PrivateSchemeOpening& opening, std::ostream* out) { *out << opening.name; }
};

class NewWindowToAPrivateScheme : public PageTrust,
                                  public ::testing::WithParamInterface<PrivateSchemeOpening> {};

TEST_P(NewWindowToAPrivateScheme, OpensNothing) {
  const PrivateSchemeOpening& opening = GetParam();
  ask_about_every_link();
  const std::string control = "mailto:control@example.com";
  const std::uint32_t id = open_tab("about:blank");
  ASSERT_TRUE(run_until([&] { return tab(id) && tab(id)->ready; }));
  const std::size_t tabs = state().window.tabs.size();
  const std::string url = "http://opener.test/";
  proxy_.set_answer(url, {.body = opener_page(opening.address, control, opening.by_script)});
  questions_->questions.clear();
  page_messages_.clear();
  navigate_tab_to(state(), id, url, std::nullopt);
  ASSERT_TRUE(loaded(id, url));
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
  ASSERT_TRUE(run_until([&] { return said("clicked-1"); })) << "the click never reached the page";
  ASSERT_NO_FATAL_FAILURE(click_middle_of_page());
  ASSERT_TRUE(run_until([&] { return said("clicked-2"); })) << "the second click never reached the page";
  ASSERT_TRUE(run_until([&] { return !questions_->questions.empty(); })) << "the control was not asked about";
  ASSERT_EQ(questions_->questions.size(), 1u) << questions_->questions[0];
  EXPECT_NE(questions_->questions[0].find(control), std::string::npos) << questions_->questions[0];
  EXPECT_EQ(state().window.tabs.size(), tabs) << "a tab opened";
  EXPECT_EQ(tab(id)->url, url);
}

constexpr const char* kBlockedAddress = "velmorin-blocked:403";
constexpr const char* kHttpsStopAddress = "velmorin-https-stop:http%3A%2F%2Fbank.test%2F";
constexpr const char* kNextInCapitals = "VELMORIN-NEXT:anything";

INSTANTIATE_TEST_SUITE_P(
    EveryOpening, NewWindowToAPrivateScheme,
    ::testing::Values(PrivateSchemeOpening{"LinkToBlocked", kBlockedAddress, false},
                      PrivateSchemeOpening{"LinkToHttpsStop", kHttpsStopAddress, false},
                      PrivateSchemeOpening{"LinkToNextInCapitals", kNextInCapitals, false},
                      PrivateSchemeOpening{"ScriptToBlocked", kBlockedAddress, true},
                      PrivateSchemeOpening{"ScriptToHttpsStop", kHttpsStopAddress, true},
                      PrivateSchemeOpening{"ScriptToNextInCapitals", kNextInCapitals, true}),
    [](const ::testing::TestParamInfo<PrivateSchemeOpening>& info) { return info.param.name; });

}  // namespace
}  // namespace velmorin
