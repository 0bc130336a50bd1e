// What vouches for a site, in the whole shell on the real engine under a
// virtual display: the identity chip and the site panel over the browser's
// own error page, for a load the user typed and for one a page started, and
// the blocked pop-ups menu, which lists only what the engine asked to open.
// The https sites are the project's own on loopback, with certificates made
// for this run that the engine is not told to trust.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/escape.h"
#include "in_process_shell.h"
#include "platform/menu.h"
#include "shell/chrome/context_menus.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/site_info.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "test_support/loopback_http_server.h"
#include "test_support/loopback_https_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 60s;

LoopbackHttpServer::Answer html(std::string body) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = {{"Cache-Control", "no-store"}};
  return answer;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class SiteTrust : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    TestCertificate self_signed, expired, other_host;
    ASSERT_TRUE(make_test_certificate(self_signed_dir_.path(), {"127.0.0.1"}, &self_signed));
    ASSERT_TRUE(make_expired_test_certificate(expired_dir_.path(), {"127.0.0.3"}, &expired));
    // Made for 127.0.0.2, served on 127.0.0.4.
    ASSERT_TRUE(make_test_certificate(other_host_dir_.path(), {"127.0.0.2"}, &other_host));
    self_signed_ = std::make_unique<LoopbackHttpsServer>(self_signed, "127.0.0.1");
    expired_ = std::make_unique<LoopbackHttpsServer>(expired, "127.0.0.3");
    other_host_ = std::make_unique<LoopbackHttpsServer>(other_host, "127.0.0.4");
    {
      LoopbackHttpServer gone;
      closed_port_ = gone.port();
    }

    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ASSERT_NO_FATAL_FAILURE(start_shell());
    state().proxy.set_handler([this](UserEvent event) {
      const auto* message = std::get_if<user_event::PageMessage>(&event.kind);
      const std::optional<std::string> body = message ? std::optional(message->body) : std::nullopt;
      route_user_event(state(), std::move(event));
      if (body) page_messages_.push_back(*body);
    });
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
  }

  // The failing addresses, one per kind of failure.
 public:
  std::string self_signed_url() const { return self_signed_->url("/"); }
  std::string expired_url() const { return expired_->url("/"); }
  std::string other_host_url() const { return other_host_->url("/"); }
  std::string refused_url() const { return "https://127.0.0.1:" + std::to_string(closed_port_) + "/"; }
  std::string unknown_host_url() const { return "https://no-such-host.invalid/"; }

 protected:
  // The tab shows the browser's error page for `url`: its document is in.
  bool shows_error_page(std::uint32_t id, const std::string& url) {
    const Tab& shown = *tab(id);
    return shown.url == url && shown.shown.url == url && shown.ready && !shown.loading &&
           shown.shell_page_html.find("<p class=\"addr\">" + escape_html(url) + "</p>") != std::string::npos;
  }
  // The identity chip's kind and label, as the chrome shows them.
  std::string chip() {
    return evaluate(*state().window.chrome, ScriptWorld::Page,
                    "(function(){var c=document.getElementById('chip');"
                    "return c.className+'|'+c.getAttribute('aria-label');})()");
  }
  // The text of the site panel the shell hands the tab's document when the
  // chip is clicked; empty when none came.
  std::string site_panel(std::uint32_t id) {
    WebView& view = *tab(id)->webview;
    if (!run_until(
            [&] {
              return evaluate(view, ScriptWorld::Shell,
                              "(function(){var h=window.__velmorinShellHandlers,open=h.get('site-info');"
                              "h.set('site-info',function(d){window.__panel=d;return open(d);});return "
                              "true;})()") == "true";
            },
            10s))
      return {};
    toggle_site_info_panel(state(), 40);
    std::string panel;
    run_until(
        [&] {
          panel = evaluate(view, ScriptWorld::Shell,
                           "(function(){if(!window.__panel)return '';var d=document.createElement('div');"
                           "d.innerHTML=JSON.parse(window.__panel).html;d.querySelector('style').remove();"
                           "return d.textContent;})()");
          return panel.size() > 2;
        },
        10s);
    toggle_site_info_panel(state(), 40);  // closed again
    return panel;
  }

  std::vector<std::string> page_messages_;
  TempDir home_;
  TempDir self_signed_dir_;
  TempDir expired_dir_;
  TempDir other_host_dir_;
  std::unique_ptr<LoopbackHttpsServer> self_signed_;
  std::unique_ptr<LoopbackHttpsServer> expired_;
  std::unique_ptr<LoopbackHttpsServer> other_host_;
  int closed_port_ = 0;
  LoopbackHttpServer pages_{"127.0.0.5"};
  LoopbackHttpServer frames_{"127.0.0.6"};
};

// A failed https load, and what the browser says of it: the chip's label and
// what the panel must say.
struct Failure {
  const char* name;
  std::string (SiteTrust::*url)() const;
  const char* chip_label;
  std::vector<const char*> panel_says;
};
void PrintTo(const Failure& failure, std::ostream* out) {
  *out << failure.name;
}

const Failure kFailures[] = {
    {"SelfSigned",
     &SiteTrust::self_signed_url,
     "Site information: Certificate not trusted",
     {"Certificate not trusted", "No authority this system trusts has signed it"}},
    {"Expired",
     &SiteTrust::expired_url,
     "Site information: Certificate not trusted",
     {"Certificate not trusted", "It has expired."}},
    {"WrongHost",
     &SiteTrust::other_host_url,
     "Site information: Certificate not trusted",
     {"Certificate not trusted", "It was issued for another site, not 127.0.0.4"}},
    {"Refused",
     &SiteTrust::refused_url,
     "Site information: Page not reached",
     {"Not reached", "could not be reached"}},
    {"UnknownHost",
     &SiteTrust::unknown_host_url,
     "Site information: Page not reached",
     {"Not reached \u00b7 no-such-host.invalid", "could not be reached"}},
};

class FailedHttpsLoad : public SiteTrust, public ::testing::WithParamInterface<Failure> {};

// Whether the user typed the address or a page sent its tab there, the
// browser's error page stands in its place: the chip shows no lock, and the
// panel says what happened without a word of a secure or verified site.
TEST_P(FailedHttpsLoad, ShowsNoLockAndAPanelThatSaysWhatHappened) {
  const Failure& failure = GetParam();
  const std::string url = (this->*failure.url)();
  // The sender sends once: a page that sent again would cancel its own load
  // while a busy machine is still starting the page process for it.
  pages_.set_answer("/send", html("<!doctype html><title>sender</title><script>onload=function(){"
                                  "setTimeout(function(){location.href=" +
                                  quote_js_string(url) + "},0)}</script>sender"));
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed" : "sent by a page");
    const CreatedTab created = create_content_webview(state(), std::nullopt, false);
    ASSERT_TRUE(created.created);
    const std::uint32_t id = created.id;
    ASSERT_TRUE(run_until([&] { return tab(id)->ready && tab(id)->url == "about:newtab"; }, kWait));
    if (typed)
      navigate_tab(state(), id, url);
    else
      navigate_tab_to(state(), id, pages_.url("/send"), std::nullopt);
    // A typed load that has not started within the browser's give-up time is
    // taken as stopped, and on a very busy machine starting the page process
    // for it can take that long: the user types it again. Only the page in
    // place of a failure is under test here.
    int typed_again = 0;
    ASSERT_TRUE(run_until(
        [&] {
          if (typed && tab(id)->url == "about:newtab" && !tab(id)->loading && typed_again++ < 3)
            navigate_tab(state(), id, url);
          return shows_error_page(id, url);
        },
        kWait))
        << "no error page: the tab shows " << tab(id)->url << (tab(id)->loading ? ", loading" : "")
        << (tab(id)->ready ? "" : ", not ready") << ", on screen " << tab(id)->shown.url;
    ASSERT_EQ(state().window.active_tab, id);

    const std::string expected_chip = "\"chip failed|" + std::string(failure.chip_label) + "\"";
    std::string seen;
    run_until(
        [&] {
          seen = chip();
          return seen == expected_chip;
        },
        5s);
    EXPECT_EQ(seen, expected_chip);
    const std::string panel = site_panel(id);
    for (const char* said : failure.panel_says) EXPECT_NE(panel.find(said), std::string::npos) << panel;
    for (const char* vouching : {"secure", "verified"})
      EXPECT_EQ(lower(panel).find(vouching), std::string::npos) << panel;
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedHttpsLoad, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                           return std::string(info.param.name);
                         });

// The pop-ups menu lists what the engine asked to open without the user and
// the browser refused: a frame of another site that says a pop-up was
// blocked adds nothing. Each entry shows the address it would open, so two
// pop-ups of one site read apart, without the user name and password in
// front of the host; a host too long for the label keeps the end that names
// its site.
TEST_F(SiteTrust, OnlyRefusedPopupsAreListedAndEachShowsItsAddressWithoutTheUserName) {
  const std::string forged = "popup-blocked:" + pages_.url("/phish");
  const std::string host = "127.0.0.5:" + std::to_string(pages_.port());
  const std::string phish =
      "http://accounts.bank.example.secure-signin-session-0000000000:hunter2@" + host + "/phish";
  const std::string offer = "http://" + host + "/offer?id=2";
  // Refused before any request: the name never needs to resolve.
  const std::string lure =
      "http://www.bank.example.com.secure-login.verify-account-session-0123456789.evil.test/login";
  frames_.set_answer("/frame",
                     html("<!doctype html><script>try{window.ipc.postMessage(" + quote_js_string(forged) +
                          ")}catch(e){}parent.postMessage('said','*');</script>frame"));
  pages_.set_answer(
      "/top", html("<!doctype html><title>top</title><script>addEventListener('message',function(e){"
                   "if(e.data==='said')setTimeout(function(){window.open(" +
                   quote_js_string(phish) + ");window.open(" + quote_js_string(offer) + ");window.open(" +
                   quote_js_string(lure) + ")},0);});</script><iframe src=\"" +
                   escape_html(frames_.url("/frame")) + "\"></iframe>"));
  const std::uint32_t id = open_tab(pages_.url("/top"));
  ASSERT_TRUE(run_until(
      [&] {
        return std::find(page_messages_.begin(), page_messages_.end(), forged) != page_messages_.end() &&
               tab(id)->blocked_popups.size() == 3;
      },
      kWait))
      << "the frame never spoke, or the page's pop-ups were never refused";
  EXPECT_EQ(tab(id)->blocked_popups, (std::vector<std::string>{phish, offer, lure}));
  const std::vector<MenuEntry> entries = popups_menu_entries(id, tab(id)->blocked_popups);
  std::vector<std::string> labels;
  for (const MenuEntry& entry : entries)
    if (entry.id.starts_with("popupmenu:open:")) labels.push_back(entry.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Open \u2026secure-login.verify-account-session-0123456789.evil.test",
                                      "Open " + host + "/offer?id=2", "Open " + host + "/phish"}));
}

}  // namespace
}  // namespace velmorin
