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
#include <string>
#include <variant>
#include <vector>

#include "base/files.h"
#include "in_process_shell.h"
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

 private:
  Platform& real_;
};

class PageTrust : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", home_.path().c_str(), 1);
    const auto profile = home_.path() / "Velmorin";
    ASSERT_TRUE(create_dirs(profile));
    ASSERT_TRUE(write_file_atomically(profile / "prefs.json", R"({"warn_on_close": false, "https_only": false})"));
    ASSERT_TRUE(write_file_atomically(profile / "ad-hiding.json", R"({"hooks.test":[".ad"]})"));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    questions_ = std::make_unique<QuestionRecorder>(*platform_);
    state().platform = questions_.get();
    // Every event goes to the shell; the test also keeps the page messages.
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* message = std::get_if<user_event::PageMessage>(&event.kind))
        page_messages_.push_back(message->body);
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
    const Tab* active = tab(state().window.active_tab);
    ASSERT_TRUE(active);
    const auto window = e2e::window_position(display_.name(), window_title_for(tab_display_title(*active), false));
    ASSERT_TRUE(window);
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

// A page fires links of another application's scheme while the user goes to
// another site. The questions name the page that asked; once the tab is on
// its way to the next site, the page asks nothing more.
TEST_F(PageTrust, TheExternalLinkQuestionNamesTheAskingPageNeverTheOneLoading) {
  proxy_.set_answer("http://hostile.test/", hostile_page("external_links.html"));
  LoopbackHttpServer::Answer bank;
  bank.body = "<!doctype html><title>bank</title>bank";
  bank.delay = 4s;  // long enough for the page to fire its links meanwhile
  proxy_.set_answer("http://bank.test/", bank);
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
  EXPECT_LE(questions_->questions.size(), before + 1) << "a page on its way out asked again";
}

}  // namespace
}  // namespace velmorin
