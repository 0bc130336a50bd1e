// The privacy protections in the whole shell on the real engine, under a
// virtual display. One logging proxy on loopback stands for every web host
// (so any host name reaches it, and it records each request it would have
// sent on); the block lists are the real EasyPrivacy and EasyList, served by
// a loopback list host to the browser's own weekly update. Settings are
// switched with real clicks on about:settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/escape.h"
#include "base/files.h"
#include "in_process_shell.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_web_engine.h"
#include "privacy/filter_list.h"
#include "privacy/real_lists.h"
#include "privacy/seed_list.h"
#include "profile/audit_log.h"
#include "profile/prefs.h"
#include "screen_input.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/startup.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 60s;

LoopbackHttpServer::Answer html(std::string body,
                                std::vector<std::pair<std::string, std::string>> headers = {}) {
  LoopbackHttpServer::Answer answer;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

// The first host of a list that the built-in seed does not hold (nor any
// parent domain of it), so that only the downloaded list can block it.
std::string host_only_in(const std::vector<std::string>& hosts, const std::set<std::string>& avoid) {
  const std::set<std::string> seed(kSeedBlockEntries.begin(), kSeedBlockEntries.end());
  for (const std::string& host : hosts) {
    if (avoid.contains(host) || std::count(host.begin(), host.end(), '.') != 1) continue;
    if (!seed.contains(host)) return host;
  }
  return {};
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

class PrivacyProtections : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    auto privacy = read_real_list("easyprivacy.txt");
    auto ads = read_real_list("easylist.txt");
    if (!privacy || !ads) GTEST_SKIP() << "the EasyList package is not installed";
    tracker_ = host_only_in(parse_blocked_hosts(*privacy), {});
    ad_host_ = host_only_in(parse_blocked_hosts(*ads), {tracker_});
    ASSERT_FALSE(tracker_.empty());
    ASSERT_FALSE(ad_host_.empty());
    lists_.set_answer("/easylist/easyprivacy.txt", html(*privacy));
    lists_.set_answer("/easylist/easylist.txt", html(*ads));

    ASSERT_TRUE(use_fresh_profile(home_.path(), "http://127.0.0.1:" + std::to_string(lists_.port())));

    ASSERT_NO_FATAL_FAILURE(start_shell());
    // Every event goes to the shell; the test also counts the blocked
    // requests and the navigations each tab reports.
    state().proxy.set_handler([this](UserEvent event) {
      if (const auto* request = std::get_if<user_event::TabRequestEvent>(&event.kind);
          request && std::holds_alternative<tab_request::RequestBlocked>(request->request))
        ++blocked_reports_[request->tab];
      if (const auto* committed = std::get_if<user_event::NavigationCommitted>(&event.kind))
        ++navigations_[committed->tab];
      if (hold_https_stops_ && std::holds_alternative<user_event::HttpsOnlyStop>(event.kind)) {
        held_https_stops_.push_back(std::move(event));
        return;
      }
      route_user_event(state(), std::move(event));
    });
    // Every page request of the profile's session goes through the proxy.
    ASSERT_NO_FATAL_FAILURE(route_through_proxy(proxy_.url("")));
  }

  // The window's own events reach the shell as in the program's loop, so
  // that the tabs are laid out at the window's size.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
    return run_loop_until(*platform_, done, limit,
                          [this](const WindowEvent& event) { handle_window_event(state(), event); });
  }

  // The tab shows this address and has finished loading it: a navigation
  // started before that can be overtaken by the earlier one's commit.
  bool loaded(std::uint32_t id, const std::string& url) {
    return run_until([&] { return tab(id)->url == url && !tab(id)->loading; });
  }

  // Where a control of the page in a tab sits on the screen: the window's
  // place, the tab's place in the window and the control's place in the page
  // as drawn (scrolled into view first); none while any of them is unknown.
  std::optional<std::pair<int, int>> on_screen(std::uint32_t id, const std::string& selector) {
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    tab(id)->webview->evaluate_script(
        "(function(){var e=document.querySelector(" + quote_js_string(selector) +
            ");if(!e)return null;e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
            "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()",
        ScriptWorld::Shell, [answer](Result<std::string> result) { *answer = std::move(result); });
    if (!run_until([&] { return answer->has_value(); }, 10s) || !**answer) return std::nullopt;
    int x = 0, y = 0;
    if (std::sscanf((**answer)->c_str(), "\"%d,%d\"", &x, &y) != 2) return std::nullopt;
    // The window takes the page's title a moment after the page has it.
    std::optional<std::pair<int, int>> window;
    if (!run_until(
            [&] {
              window =
                  e2e::window_position(display_.name(), window_title_for(tab_display_title(*tab(id)), false));
              return window.has_value();
            },
            10s))
      return std::nullopt;
    const Rect area = compute_window_layout(layout_input_of(state().window)).tab;
    return std::pair{window->first + static_cast<int>(area.x) + x,
                     window->second + static_cast<int>(area.y) + y};
  }

  // Clicks a switch of about:settings with the mouse and waits until the
  // shell holds the setting the click asked for.
  void click_switch(std::uint32_t settings, const std::string& key, bool Prefs::*setting, bool on) {
    const std::string selector = "button.switch[data-pref=\"" + key + "\"]";
    std::optional<std::pair<int, int>> at;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!(at = on_screen(settings, selector)) && std::chrono::steady_clock::now() < deadline)
      run_until([] { return false; }, 100ms);  // the page is still coming in
    ASSERT_TRUE(at) << "the settings page shows no " << key << " switch";
    // No --sync: a control scrolled to the middle can sit where the pointer
    // already is, and the move would never be seen.
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"mousemove", std::to_string(at->first),
                                                 std::to_string(at->second), "click", "1"}),
              0);
    ASSERT_TRUE(run_until([&] { return state().prefs.*setting == on; }))
        << "clicking the " << key << " switch did not turn it " << (on ? "on" : "off");
  }

  std::vector<AuditEntry> audit(std::string_view kind) {
    std::vector<AuditEntry> found;
    for (AuditEntry& entry : read_audit_entries())
      if (entry.kind == kind) found.push_back(std::move(entry));
    return found;
  }

  // Waits until the browser's own update has written both lists and applied them.
  void wait_for_list_update() {
    ASSERT_TRUE(run_until([&] { return audit("lists").size() == 2; }, 60s)) << "no list update";
    for (const AuditEntry& line : audit("lists"))
      EXPECT_TRUE(line.detail.starts_with("Updated the")) << line.detail;
  }

  // A first-party page that reaches for the listed hosts in four ways, and
  // for its own and an unlisted host; each load uses its own query so that no
  // cache answers for the network.
  std::string tracked_page() const {
    const std::string tracker = "http://" + tracker_;
    const std::string ads = "http://" + ad_host_;
    return "<!doctype html><title>news</title><script>"
           "var n=location.search.slice(1);"
           "function add(tag,src){var "
           "e=document.createElement(tag);e.src=src+'?'+n;document.body.appendChild(e);}"
           "addEventListener('DOMContentLoaded',function(){"
           "add('script','" +
           tracker + "/t.js');add('img','" + ads +
           "/banner.gif');"
           "add('iframe','" +
           tracker +
           "/frame.html');"
           "fetch('" +
           ads +
           "/beacon?'+n,{mode:'no-cors'}).catch(function(){});"
           "add('img','/own.gif');add('script','http://cdn.unlisted.test/lib.js');});"
           "</script><body></body>";
  }
  std::vector<std::string> listed_targets(const std::string& n) const {
    return {"http://" + tracker_ + "/t.js?" + n, "http://" + ad_host_ + "/banner.gif?" + n,
            "http://" + tracker_ + "/frame.html?" + n, "http://" + ad_host_ + "/beacon?" + n};
  }
  bool proxy_saw_none_of(const std::vector<std::string>& targets) const {
    return std::none_of(targets.begin(), targets.end(),
                        [&](const std::string& t) { return proxy_.received(t); });
  }
  bool proxy_saw_all_of(const std::vector<std::string>& targets) const {
    return std::all_of(targets.begin(), targets.end(),
                       [&](const std::string& t) { return proxy_.received(t); });
  }
  // The page's own image and the unlisted script: the page has run its requests.
  bool page_ran(const std::string& n) const {
    return proxy_.received("http://news.test/own.gif?" + n) &&
           proxy_.received("http://cdn.unlisted.test/lib.js?" + n);
  }

  std::string tracker_;
  std::string ad_host_;
  std::map<std::uint32_t, int> blocked_reports_;
  std::map<std::uint32_t, int> navigations_;
  // While set, HTTPS-only stops are kept from the shell, which would
  // otherwise load the stop page over anything the navigation let go.
  bool hold_https_stops_ = false;
  std::vector<UserEvent> held_https_stops_;
  TempDir home_;
  LoopbackHttpServer lists_;
  LoopbackHttpServer proxy_;
};

TEST_F(PrivacyProtections, ListedThirdPartyRequestsNeverLeaveAndTheSettingsSwitchEveryTab) {
  wait_for_list_update();
  proxy_.set_answer("http://news.test/page", html(tracked_page()));
  const std::uint32_t first = open_tab("http://news.test/page?1");
  const std::uint32_t second = open_tab("http://news.test/page?2");
  for (const std::string n : {"1", "2"}) {
    ASSERT_TRUE(run_until([&] { return page_ran(n); })) << "page " << n << " never ran";
    // The page's requests were made; the listed four were answered in the
    // engine and counted for their tab.
    ASSERT_TRUE(
        run_until([&] { return tab(first)->blocked_requests >= 4 && tab(second)->blocked_requests >= 4; }));
    EXPECT_TRUE(proxy_saw_none_of(listed_targets(n))) << joined(proxy_.requests());
  }
  ASSERT_TRUE(loaded(first, "http://news.test/page?1") && loaded(second, "http://news.test/page?2"));
  EXPECT_EQ(tab(first)->blocked_requests, 4u);

  // The page loads itself again, which keeps its address: the count is the
  // new page's, not the sum of both.
  ASSERT_TRUE(run_until([&] { return blocked_reports_[first] == 4; }));
  tab(first)->webview->evaluate_script("location.reload()", ScriptWorld::Page, nullptr);
  ASSERT_TRUE(run_until([&] { return blocked_reports_[first] == 8; }))
      << "the reloaded page's requests were not all blocked: " << blocked_reports_[first];
  ASSERT_TRUE(loaded(first, "http://news.test/page?1"));
  EXPECT_EQ(tab(first)->blocked_requests, 4u);
  EXPECT_EQ(proxy_.request_count("http://news.test/page?1"), 2);
  EXPECT_TRUE(proxy_saw_none_of(listed_targets("1"))) << joined(proxy_.requests());

  // Both switches clicked off on about:settings: every tab, loading its page
  // again (each load under a new query, so that no cache stands in for the
  // network), lets them through.
  const CreatedTab settings = create_content_webview(state(), std::string("about:settings"), false);
  ASSERT_TRUE(settings.created);
  ASSERT_NO_FATAL_FAILURE(click_switch(settings.id, "block_trackers", &Prefs::block_trackers, false));
  ASSERT_NO_FATAL_FAILURE(click_switch(settings.id, "block_ads", &Prefs::block_ads, false));
  navigate_tab_to(state(), first, "http://news.test/page?3", std::nullopt);
  navigate_tab_to(state(), second, "http://news.test/page?4", std::nullopt);
  ASSERT_TRUE(run_until([&] {
    return proxy_saw_all_of(listed_targets("3")) && proxy_saw_all_of(listed_targets("4"));
  })) << "a tab kept its filter after blocking was switched off: "
      << joined(proxy_.requests());
  ASSERT_TRUE(loaded(first, "http://news.test/page?3") && loaded(second, "http://news.test/page?4"));
  EXPECT_EQ(tab(first)->blocked_requests, 0u);
  EXPECT_EQ(tab(second)->blocked_requests, 0u);

  // Both clicked on again: every tab is filtered again.
  ASSERT_NO_FATAL_FAILURE(click_switch(settings.id, "block_trackers", &Prefs::block_trackers, true));
  ASSERT_NO_FATAL_FAILURE(click_switch(settings.id, "block_ads", &Prefs::block_ads, true));
  navigate_tab_to(state(), first, "http://news.test/page?5", std::nullopt);
  navigate_tab_to(state(), second, "http://news.test/page?6", std::nullopt);
  ASSERT_TRUE(run_until([&] { return page_ran("5") && page_ran("6"); }));
  ASSERT_TRUE(loaded(first, "http://news.test/page?5") && loaded(second, "http://news.test/page?6"));
  ASSERT_TRUE(run_until([&] {
    return tab(first)->blocked_requests == 4 && tab(second)->blocked_requests == 4;
  })) << "blocked after switching on: "
      << tab(first)->blocked_requests << ", " << tab(second)->blocked_requests;
  for (const std::string n : {"5", "6"})
    EXPECT_TRUE(proxy_saw_none_of(listed_targets(n))) << joined(proxy_.requests());
  const auto saved = deserialize_prefs(read_file(home_.path() / "Velmorin" / "prefs.json").value_or(""));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->block_trackers && saved->block_ads);
}

TEST_F(PrivacyProtections, AFrameThatReloadsItselfLeavesTheTabsPageAsItWas) {
  wait_for_list_update();
  proxy_.set_answer("http://news.test/outer",
                    html("<img src='http://" + tracker_ + "/pixel.gif'><iframe src='/inner'></iframe>"));
  proxy_.set_answer("http://news.test/inner", html("inner"));
  const std::uint32_t id = open_tab("http://news.test/outer");
  ASSERT_TRUE(run_until([&] { return proxy_.received("http://news.test/inner"); }));
  ASSERT_TRUE(loaded(id, "http://news.test/outer"));
  ASSERT_TRUE(run_until([&] { return blocked_reports_[id] == 1; }));
  const int navigations = navigations_[id];
  const std::size_t history = tab(id)->history.entries.size();

  tab(id)->webview->evaluate_script("frames[0].location.reload()", ScriptWorld::Page, nullptr);
  ASSERT_TRUE(run_until([&] { return proxy_.request_count("http://news.test/inner") == 2; }));
  // The frame's own load told the shell of no navigation: the address, the
  // history and what the shell counts for the page stay.
  ASSERT_TRUE(loaded(id, "http://news.test/outer"));
  EXPECT_EQ(navigations_[id], navigations);
  EXPECT_EQ(tab(id)->blocked_requests, 1u);
  EXPECT_EQ(tab(id)->history.entries.size(), history);
  EXPECT_EQ(tab(id)->url, "http://news.test/outer");
}

TEST_F(PrivacyProtections, AnHttpPageIsStoppedBeforeItsServerHearsOfIt) {
  apply_pref_change(state(), "https_only", "true");
  proxy_.set_answer("http://plain.test/page", html("<!doctype html>plain"));
  // The navigation itself must be refused, not merely replaced by the stop
  // page a moment later: the stop reaches the shell only after a request let
  // go would have reached the proxy, with ample time on a busy machine too.
  hold_https_stops_ = true;
  const std::uint32_t id = open_tab("http://plain.test/page");
  ASSERT_TRUE(run_until([&] { return !held_https_stops_.empty(); })) << "the navigation was not stopped";
  EXPECT_FALSE(run_until([&] { return proxy_.received("http://plain.test/page"); }, std::chrono::seconds(10)))
      << "the stopped page's request reached its server";
  hold_https_stops_ = false;
  for (UserEvent& stop : held_https_stops_) route_user_event(state(), std::move(stop));
  held_https_stops_.clear();

  ASSERT_TRUE(run_until([&] { return tab(id)->https_stop_url.has_value(); }));
  EXPECT_EQ(tab(id)->url, "http://plain.test/page");
  EXPECT_EQ(*tab(id)->https_stop_url, "http://plain.test/page");
  // The stop page is up (a shell-written page carries its seal) and nothing went out.
  ASSERT_TRUE(run_until([&] { return !tab(id)->shell_page_secret.empty(); }));
  EXPECT_FALSE(proxy_.received("http://plain.test/page"));

  // Switched off, the next http navigation goes through without a restart.
  apply_pref_change(state(), "https_only", "false");
  navigate_tab_to(state(), id, "http://plain.test/page", std::nullopt);
  EXPECT_TRUE(run_until([&] { return proxy_.received("http://plain.test/page"); }));
}

// Consent banners of four platforms, each on its own host: through the
// reject button, through the platform's interface, through a reject button
// found by its text, and a banner that only appears a while after the load.
// Every page also holds an accept button that must never be pressed.
TEST_F(PrivacyProtections, CookieBannersAreAnsweredRejectOncePerHost) {
  const std::string report = "function r(w){fetch('/clicked?'+w)}";
  const std::string accept = "<button id='accept' onclick=\"r('accept')\">Accept all</button>";
  proxy_.set_answer("http://onetrust.test/",
                    html("<script>" + report + "</script><div id='onetrust-banner-sdk'>" + accept +
                         "<button id='onetrust-reject-all-handler' onclick=\"r('reject')\">"
                         "Reject All</button></div>"));
  proxy_.set_answer("http://cookiebot.test/",
                    html("<script>" + report +
                         "window.Cookiebot={submitCustomConsent:function(a,b,c){r('api-'+a+b+c)}};"
                         "</script><div id='CybotCookiebotDialog'>" +
                         accept + "</div>"));
  proxy_.set_answer(
      "http://quantcast.test/",
      html("<script>" + report + "</script><div class='qc-cmp2-container'>" + accept +
           "<button onclick=\"r('long')\">Reject all cookies and more text than forty characters"
           "</button><button onclick=\"r('rejectx')\">Rejection letters</button>"
           "<button onclick=\"r('reject')\">Reject all</button></div>"));
  proxy_.set_answer(
      "http://usercentrics.test/",
      html("<script>" + report +
           "setTimeout(function(){var d=document.createElement('div');d.id='usercentrics-root';"
           "document.body.appendChild(d);window.UC_UI={isConsentRequired:function(){return true},"
           "denyAllConsents:function(){r('api-deny')},acceptAllConsents:function(){r('accept')},"
           "closeCMP:function(){r('closed')}};},2500);</script><body>" +
           accept + "</body>"));
  for (const char* host : {"onetrust", "cookiebot", "quantcast", "usercentrics"})
    open_tab("http://" + std::string(host) + ".test/");

  // The interface's two reports are fetched at once and may arrive in either order.
  ASSERT_TRUE(run_until([&] {
    return proxy_.received("http://onetrust.test/clicked?reject") &&
           proxy_.received("http://cookiebot.test/clicked?api-falsefalsefalse") &&
           proxy_.received("http://quantcast.test/clicked?reject") &&
           proxy_.received("http://usercentrics.test/clicked?closed") &&
           proxy_.received("http://usercentrics.test/clicked?api-deny") && audit("consent").size() >= 4;
  })) << "not every banner was answered";
  for (const std::string target :
       {"http://onetrust.test/clicked?accept", "http://cookiebot.test/clicked?accept",
        "http://quantcast.test/clicked?accept", "http://quantcast.test/clicked?long",
        "http://quantcast.test/clicked?rejectx", "http://usercentrics.test/clicked?accept"})
    EXPECT_FALSE(proxy_.received(target)) << target;

  std::multiset<std::string> details;
  for (const AuditEntry& entry : audit("consent")) details.insert(entry.detail);
  EXPECT_EQ(details,
            (std::multiset<std::string>{"Rejected the cookie banner on onetrust.test (OneTrust)",
                                        "Rejected the cookie banner on cookiebot.test (Cookiebot)",
                                        "Rejected the cookie banner on quantcast.test (Quantcast)",
                                        "Rejected the cookie banner on usercentrics.test (Usercentrics)"}));
}

// A page that keeps telling itself it came back from the engine's cache, as
// if shown again, for its whole life or for its first seconds only: such a
// return makes the shell's scripts ask anew, and a page's own word for it
// must not cost them the answer they were given.
TEST_F(PrivacyProtections, ABannerIsAnsweredOnAPageThatFiresItsOwnReturnsFromTheCache) {
  struct Case {
    std::string host;
    int firing_ms;  // how long the page fires them, from its start
  };
  const Case cases[] = {{"reshown-always.test", 20000}, {"reshown-early.test", 3000}};
  for (const Case& c : cases) {
    proxy_.set_answer(
        "http://" + c.host + "/",
        html("<!doctype html><script>function r(w){fetch('/clicked?'+w)}var until=Date.now()+" +
             std::to_string(c.firing_ms) +
             ";(function fire(){if(Date.now()>until)return;"
             "dispatchEvent(new PageTransitionEvent('pageshow',{persisted:true}));setTimeout(fire,1);})();"
             "</script><div id='onetrust-banner-sdk'><button id='accept' onclick=\"r('accept')\">Accept all"
             "</button><button id='onetrust-reject-all-handler' onclick=\"r('reject')\">Reject All</button>"
             "</div>"));
    open_tab("http://" + c.host + "/");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // Lost, the answer never comes, also once the page has stopped firing:
    // a busy machine may take its time.
    EXPECT_TRUE(run_until([&] { return proxy_.received("http://" + c.host + "/clicked?reject"); }, 90s))
        << "the banner was not answered";
    EXPECT_FALSE(proxy_.received("http://" + c.host + "/clicked?accept"));
  }
}

TEST_F(PrivacyProtections, AFramedSitesCookieIsNotStoredWhileCrossSiteCookiesAreBlocked) {
  EXPECT_EQ(read_file(home_.path() / "Velmorin" / "webview2-cookie-flag").value_or(""), "true");
  proxy_.set_answer("http://host-a.test/", html("<iframe src='http://cookie-b.test/framed'></iframe>"));
  proxy_.set_answer("http://cookie-b.test/framed", html("framed", {{"Set-Cookie", "framed=1; Path=/"}}));
  proxy_.set_answer("http://cookie-b.test/first", html("first", {{"Set-Cookie", "own=1; Path=/"}}));
  proxy_.set_answer("http://cookie-b.test/check",
                    html("<script>fetch('/report?'+encodeURIComponent(document.cookie))</script>"));

  const std::uint32_t id = open_tab("http://host-a.test/");
  ASSERT_TRUE(run_until([&] { return proxy_.received("http://cookie-b.test/framed"); }));
  ASSERT_TRUE(loaded(id, "http://host-a.test/"));
  navigate_tab_to(state(), id, "http://cookie-b.test/first", std::nullopt);
  ASSERT_TRUE(loaded(id, "http://cookie-b.test/first"));
  navigate_tab_to(state(), id, "http://cookie-b.test/check", std::nullopt);
  ASSERT_TRUE(run_until([&] {
    const auto requests = proxy_.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const std::string& t) { return t.starts_with("http://cookie-b.test/report?"); });
  })) << joined(proxy_.requests());
  // The site's own cookie is kept; the one it set inside another site's page is not.
  EXPECT_TRUE(proxy_.received("http://cookie-b.test/report?own%3D1"));
}

}  // namespace
}  // namespace velmorin
