// Page messages: who may send which, and what each does, on the fake backend.

#include "shell/chrome/page_messages.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "profile/audit_log.h"
#include "shell/core/page_seal.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tabs.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// Who posts a message, from the weakest to the strongest.
enum class From {
  WebPage,           // a web page's own scripts
  PageBlankFrame,    // an about:blank frame a web page made
  PageBlankMain,     // an about:blank document a web page moved its tab to
  PageDataDocument,  // a data: document
  ForgedSeal,        // a seal with a guessed secret
  SealFromFrame,     // the right seal, but posted by a frame
  ShellWorld,        // the shell's own bridge scripts
  ShellDocument,     // a page the shell wrote, in a tab that is not an about: page
  AboutPage,         // a page the shell wrote, in an about: tab
};

enum class Needs { AnyPage, ShellWorld, ShellDocument, AboutPage, Nobody };

bool may_send(From from, Needs needs) {
  switch (needs) {
    case Needs::Nobody:
      return false;
    case Needs::AnyPage:
      return from != From::ShellWorld && from != From::ForgedSeal && from != From::SealFromFrame;
    case Needs::ShellWorld:
      return from == From::ShellWorld;
    case Needs::ShellDocument:
      return from == From::ShellDocument || from == From::AboutPage;
    case Needs::AboutPage:
      return from == From::AboutPage;
  }
  return false;
}

class PageMessagesTest : public ShellTest {
 public:  // the table's checks reach the shell through the fixture
  using ShellTest::platform_;
  using ShellTest::state;
  using ShellTest::tab_view;

  static constexpr std::uint32_t kWebTab = 1;
  static constexpr std::uint32_t kAboutTab = 2;
  static constexpr std::uint32_t kNoticeTab = 3;

  // A web tab, an about: tab and a tab showing the HTTPS-only notice.
  void start_three_tabs() {
    start({"https://web.example/"});
    ASSERT_TRUE(create_content_webview(state(), std::nullopt, false).created);
    ASSERT_TRUE(create_content_webview(state(), std::string("https://stopped.example/"), false).created);
    post(user_event::HttpsOnlyStop{"http://plain.example/", kNoticeTab});
    ASSERT_EQ(find_tab(state().window.tabs, kAboutTab)->url, "about:newtab");
  }

  Tab& tab(std::uint32_t id) {
    Tab* found = find_tab(state().window.tabs, id);
    if (!found) throw std::logic_error("no tab " + std::to_string(id));
    return *found;
  }

  std::uint32_t tab_of(From from) {
    if (from == From::AboutPage) return kAboutTab;
    if (from == From::ShellDocument) return kNoticeTab;
    return kWebTab;
  }

  // Posts the body as the sender would, from its own tab made active first.
  void send(From from, const std::string& body) {
    const std::uint32_t id = tab_of(from);
    activate_tab(state(), id);
    FakeWebView& view = tab_view(id);
    const std::string& secret = tab(from == From::SealFromFrame ? kAboutTab : id).shell_page_secret;
    switch (from) {
      case From::WebPage:
        view.post_message(body, "https://web.example/");
        break;
      case From::PageBlankFrame:
        view.post_message(body, "about:blank", false);
        break;
      case From::PageBlankMain:
        view.post_message(body, "about:blank");
        break;
      case From::PageDataDocument:
        view.post_message(body, "data:text/html,<script>evil()</script>");
        break;
      case From::ForgedSeal:
        view.post_message(seal_page_message(std::string(32, '0'), body), "about:blank");
        break;
      case From::SealFromFrame:
        tab_view(kAboutTab).post_message(seal_page_message(secret, body), "about:blank", false);
        break;
      case From::ShellWorld:
        view.post_shell_message(body, "https://web.example/");
        break;
      case From::ShellDocument:
      case From::AboutPage:
        view.post_message(seal_page_message(secret, body), "about:blank");
        break;
    }
    run();
  }

  bool console_ran(std::string_view script) {
    const auto& evaluated = view_of(state().window.console).evaluated;
    return std::any_of(evaluated.begin(), evaluated.end(), [&](const FakeWebView::Evaluated& e) {
      return e.script.find(script) != std::string::npos;
    });
  }
  bool chrome_ran(std::string_view script) {
    const auto& evaluated = chrome().evaluated;
    return std::any_of(evaluated.begin(), evaluated.end(), [&](const FakeWebView::Evaluated& e) {
      return e.script.find(script) != std::string::npos;
    });
  }
};

TEST_F(PageMessagesTest, EachMessageIsTakenOnlyFromTheSendersAllowedToSendIt) {
  struct Message {
    std::string body;
    Needs needs;
    std::function<bool(PageMessagesTest&, std::uint32_t sender_tab)> took_effect;
  };
  const Message messages[] = {
      // Match counts come from the engine; a page cannot report one.
      {"find-count:7", Needs::Nobody,
       [](PageMessagesTest& t, std::uint32_t) { return t.chrome_ran("__findCount(7)"); }},
      // Blocked pop-ups are the engine's to report, when it asks for a window.
      {"popup-blocked:https://pop.example/", Needs::Nobody,
       [](PageMessagesTest& t, std::uint32_t id) { return !t.tab(id).blocked_popups.empty(); }},
      {"console-log:{\"t\":\"warn\",\"m\":\"hi\"}", Needs::AnyPage,
       [](PageMessagesTest& t, std::uint32_t) { return t.console_ran("__addEntry(\"warn\",\"hi\")"); }},
      // The window takes the shortcuts; no document speaks for the keyboard.
      {"key:newtab", Needs::Nobody,
       [](PageMessagesTest& t, std::uint32_t) { return t.state().window.tabs.size() == 4; }},
      {"key:closetab", Needs::Nobody,
       [](PageMessagesTest& t, std::uint32_t) { return t.state().window.tabs.size() == 2; }},
      // Console results come back from the engine, never as a message.
      {"console-result:{\"ok\":true,\"value\":\"42\"}", Needs::Nobody,
       [](PageMessagesTest& t, std::uint32_t) { return t.console_ran("__shellResult(true,\"42\")"); }},
      {"go:https://moved.example/", Needs::ShellDocument,
       [](PageMessagesTest& t, std::uint32_t id) { return t.tab(id).url == "https://moved.example/"; }},
      {"open:  https://opened.example/ ", Needs::ShellDocument,
       [](PageMessagesTest& t, std::uint32_t id) { return t.tab(id).url == "https://opened.example/"; }},
      {"pref:theme=light", Needs::AboutPage,
       [](PageMessagesTest& t, std::uint32_t) { return t.state().prefs.theme == "light"; }},
      {"clear-audit", Needs::AboutPage,
       [](PageMessagesTest&, std::uint32_t) { return read_audit_entries().empty(); }},
      {"reveal:0", Needs::AboutPage,
       [](PageMessagesTest& t, std::uint32_t) { return !t.platform_.revealed_paths.empty(); }},
      {"default-browser:check", Needs::AboutPage,
       [](PageMessagesTest& t, std::uint32_t id) {
         // The answer waits for the tab's document when it is not there yet.
         const auto& queued = t.tab(id).pending_scripts;
         const auto& evaluated = t.tab_view(id).evaluated;
         const auto answers = [](std::string_view script) {
           return script.find("__defaultBrowser(") != script.npos;
         };
         return std::any_of(queued.begin(), queued.end(), answers) ||
                std::any_of(evaluated.begin(), evaluated.end(),
                            [&](const FakeWebView::Evaluated& e) { return answers(e.script); });
       }},
  };
  const From senders[] = {From::WebPage,          From::PageBlankFrame, From::PageBlankMain,
                          From::PageDataDocument, From::ForgedSeal,     From::SealFromFrame,
                          From::ShellWorld,       From::ShellDocument,  From::AboutPage};
  for (const Message& message : messages) {
    for (const From from : senders) {
      SCOPED_TRACE(message.body + " from sender " + std::to_string(static_cast<int>(from)));
      start_three_tabs();
      state().downloads.push_back({1, "https://files.example/a.zip", "/tmp/a.zip", true, true});
      platform_.revealed_paths.clear();
      append_audit_entry("qev", "a line to clear");
      chrome().evaluated.clear();
      send(from, message.body);
      EXPECT_EQ(message.took_effect(*this, tab_of(from)), may_send(from, message.needs));
      shell_ = {};
    }
  }
}

TEST_F(PageMessagesTest, APageWrittenEarlierSpeaksForItsTabNoMore) {
  start_three_tabs();
  const std::string old_secret = tab(kAboutTab).shell_page_secret;
  show_about_page(state(), kAboutTab, "about:history");
  ASSERT_NE(tab(kAboutTab).shell_page_secret, old_secret);
  tab_view(kAboutTab).post_message(seal_page_message(old_secret, "pref:theme=light"), "about:blank");
  run();
  EXPECT_EQ(state().prefs.theme, "dark");
  // Leaving for a web page takes the secret away altogether.
  tab_view(kAboutTab).navigate_from_page("https://elsewhere.example/");
  run();
  EXPECT_TRUE(tab(kAboutTab).shell_page_secret.empty());
}

TEST_F(PageMessagesTest, TheWrittenPageSealsItsMessagesBeforeItsOwnScriptsRun) {
  start_three_tabs();
  const std::string page = shell_page(kAboutTab);
  const auto seal = page.find("<script>" + shell_page_seal_script(tab(kAboutTab).shell_page_secret));
  ASSERT_NE(seal, std::string::npos) << page.substr(0, 300);
  EXPECT_EQ(page.find("<script"), seal) << "a script of the page runs before the seal";
}

TEST_F(PageMessagesTest, ConsoleLinesComeOnlyFromTheActiveTabAndReadStrictly) {
  start_three_tabs();
  activate_tab(state(), kAboutTab);
  tab_view(kWebTab).post_message("console-log:{\"m\":\"background\"}", "https://web.example/");
  tab_view(kAboutTab).post_message("console-log:{\"t\":5,\"m\":\"x\"}", "https://web.example/");
  tab_view(kAboutTab).post_message("console-log:not json", "https://web.example/");
  run();
  EXPECT_FALSE(console_ran("background"));
  EXPECT_TRUE(console_ran("__addEntry(\"log\",\"x\")"));  // a level that is no string is "log"
}

TEST_F(PageMessagesTest, OnlyAboutPagesOpenLocalFilesAndGoNeedsTheCurrentShellPage) {
  start_three_tabs();
  send(From::ShellDocument, "open:file:///home/u/notes.txt");
  EXPECT_EQ(tab(kNoticeTab).url, "http://plain.example/");
  send(From::AboutPage, "open:file:///home/u/notes.txt");
  EXPECT_EQ(tab(kAboutTab).url, "file:///home/u/notes.txt");
  // The notice may always move its tab; a load-error page only while it is the tab's current page.
  send(From::ShellDocument, "https-allow");
  EXPECT_TRUE(state().https_only->allowed_hosts.contains("plain.example"));
  EXPECT_EQ(tab(kNoticeTab).url, "http://plain.example/");
}

TEST(PageSeal, OnlyTheCurrentSecretFromTheMainBlankDocumentCounts) {
  const std::string secret = make_shell_page_secret();
  ASSERT_EQ(secret.size(), 32u);
  EXPECT_NE(make_shell_page_secret(), secret);
  const std::string sealed = seal_page_message(secret, "pref:theme=light");
  struct Case {
    std::string text;
    std::string frame_url;
    bool main_frame;
    std::string tab_secret;
    std::optional<std::pair<std::string, bool>> read;  // (body, shell document)
  } cases[] = {
      {"pref:theme=light", "https://web.example/", true, secret, {{"pref:theme=light", false}}},
      {"pref:theme=light", "about:blank", true, secret, {{"pref:theme=light", false}}},
      {sealed, "about:blank", true, secret, {{"pref:theme=light", true}}},
      {seal_page_message(secret, ""), "about:blank", true, secret, {{"", true}}},
      {sealed, "about:blank", false, secret, std::nullopt},
      {sealed, "about:blank#x", true, secret, std::nullopt},
      {sealed, "https://web.example/", true, secret, std::nullopt},
      {sealed, "about:blank", true, "", std::nullopt},
      {sealed, "about:blank", true, make_shell_page_secret(), std::nullopt},
      {"shell-page:" + secret, "about:blank", true, secret, std::nullopt},
      {"shell-page:" + secret.substr(1) + ":x", "about:blank", true, secret, std::nullopt},
      {"shell-page:", "about:blank", true, secret, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = read_page_message(c.text, c.frame_url, c.main_frame, c.tab_secret);
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.text << " " << c.frame_url;
    if (read) {
      EXPECT_EQ(std::string(read->body), c.read->first) << c.text;
      EXPECT_EQ(read->shell_document, c.read->second) << c.text;
    }
  }
}

// A page that guesses seals must find every character: a guess that is right
// everywhere but one place, or right only at the end, is refused.
TEST(PageSeal, AGuessWrongInAnyOnePlaceOrLengthIsRefused) {
  const std::string secret = make_shell_page_secret();
  ASSERT_EQ(secret.size(), 32u);
  const auto other_digit = [](char c) { return c == '0' ? '1' : '0'; };
  std::vector<std::pair<std::string, std::string>> guesses;  // (what differs, guess)
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{31}}) {
    std::string guess = secret;
    guess[at] = other_digit(guess[at]);
    guesses.emplace_back("one place at " + std::to_string(at), guess);
  }
  std::string only_last_right(secret.size(), '0');
  for (std::size_t i = 0; i + 1 < secret.size(); ++i) only_last_right[i] = other_digit(secret[i]);
  only_last_right.back() = secret.back();
  guesses.emplace_back("all but the last", only_last_right);
  guesses.emplace_back("upper case", [&] {
    std::string upper = secret;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }());
  guesses.emplace_back("one longer", secret + "0");
  guesses.emplace_back("one shorter", secret.substr(0, secret.size() - 1));
  guesses.emplace_back("empty", "");

  ASSERT_TRUE(read_page_message(seal_page_message(secret, "pref:theme=light"), "about:blank", true, secret));
  for (const auto& [differs, guess] : guesses) {
    if (guess == secret) continue;  // an all-digit secret has no upper case
    EXPECT_FALSE(read_page_message(seal_page_message(guess, "pref:theme=light"), "about:blank", true, secret))
        << differs << ": " << guess;
  }
}

}  // namespace
}  // namespace velmorin
