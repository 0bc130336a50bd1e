// The privacy protections' shell side against the fake engine: the lists
// handed to the page processes, setting changes in every tab, the per-tab
// blocked count, cookie-banner reports and the scripts run after a load.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/files.h"
#include "privacy/ad_hiding.h"
#include "privacy/blocker_engine.h"
#include "privacy/tracking_params.h"
#include "profile/audit_log.h"
#include "shell/chrome/commands.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/assets.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/tabs/tabs.h"
#include "shell/window/quitting.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// A list file of `count` hosts under `suffix`, as the update writes it.
std::string host_list(int count, const std::string& suffix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + ("h" + std::to_string(i) + "." + suffix);
  return text;
}

bool has_host(const RequestFilterRules& rules, std::string_view host) {
  return std::find(rules.hosts.begin(), rules.hosts.end(), host) != rules.hosts.end();
}

std::vector<AuditEntry> entries_of_kind(std::string_view kind) {
  std::vector<AuditEntry> found;
  for (AuditEntry& entry : read_audit_entries())
    if (entry.kind == kind) found.push_back(std::move(entry));
  return found;
}

class PrivacyWiring : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(create_dirs(profile_dir()));
    ASSERT_TRUE(write_file_atomically(profile_dir() / "trackers.txt", host_list(100, "tracker.example")));
    ASSERT_TRUE(write_file_atomically(profile_dir() / "ads.txt", host_list(100, "ads.example")));
    ASSERT_TRUE(write_file_atomically(profile_dir() / "ad-hiding.json", "{}"));
    // Fresh lists: no download starts, and only the test's own updates are audited.
    reset_hiding_map();
  }

  FakeWebEngine& engine() { return static_cast<FakeWebEngine&>(*state().web_context); }
  const RequestFilterRules& rules_in_force() { return engine().rules_set.back(); }

  std::vector<FakeWebView*> every_tab_view() {
    std::vector<FakeWebView*> views;
    for (Tab& tab : state().window.tabs) views.push_back(&view_of(tab.webview));
    for (BrowserWindow& window : state().windows)
      for (Tab& tab : window.tabs) views.push_back(&view_of(tab.webview));
    return views;
  }
  bool every_tab_attached(bool attached) {
    const auto views = every_tab_view();
    return !views.empty() && std::all_of(views.begin(), views.end(),
                                         [&](FakeWebView* v) { return v->filter_attached == attached; });
  }
};

TEST_F(PrivacyWiring, StartHandsTheSeedAndBothListsToThePageProcesses) {
  start({"https://one.example/"});
  ASSERT_FALSE(engine().rules_set.empty());
  const RequestFilterRules& rules = rules_in_force();
  EXPECT_TRUE(has_host(rules, "doubleclick.net"));  // seed
  EXPECT_TRUE(has_host(rules, "h42.tracker.example"));
  EXPECT_TRUE(has_host(rules, "h42.ads.example"));
  EXPECT_FALSE(rules.path_rules.empty());  // the seed's host-plus-path entries
  EXPECT_TRUE(tab_view(1).filter_attached);
}

TEST(BlockerRulesFromEntries, TrimsLowerCasesAndSplitsPathRules) {
  const std::vector<std::string> entries = {" Tracker.Example ", "pixel.example/TR", "", "host.example/",
                                            "\t"};
  const RequestFilterRules rules = blocker_rules_from_entries(entries);
  EXPECT_EQ(rules.hosts, (std::vector<std::string>{"tracker.example"}));
  EXPECT_EQ(rules.path_rules, (std::vector<std::pair<std::string, std::string>>{{"pixel.example", "/tr"},
                                                                                {"host.example", "/"}}));
  std::vector<std::string> many(kMaxBlockerEntries + 5, "x.example");
  many.back() = "late.example";
  EXPECT_FALSE(has_host(blocker_rules_from_entries(many), "late.example"));
}

TEST_F(PrivacyWiring, BlockingSettingsAttachAndDetachEveryTabOfEveryWindow) {
  start({"https://one.example/", "https://two.example/"});
  run_command(state(), "newwindow");
  run();
  ASSERT_FALSE(state().windows.empty());
  ASSERT_TRUE(every_tab_attached(true));
  const auto rule_sets = engine().rules_set.size();

  // One list off: rebuilt without it, every tab stays attached.
  apply_pref_change(state(), "block_ads", "false");
  EXPECT_TRUE(every_tab_attached(true));
  ASSERT_EQ(engine().rules_set.size(), rule_sets + 1);
  EXPECT_TRUE(has_host(rules_in_force(), "h1.tracker.example"));
  EXPECT_FALSE(has_host(rules_in_force(), "h1.ads.example"));

  // Both off: every tab detached and no rule left in any page process.
  apply_pref_change(state(), "block_trackers", "false");
  EXPECT_TRUE(every_tab_attached(false));
  EXPECT_TRUE(rules_in_force().empty());

  // A refused value changes nothing.
  const auto before = engine().rules_set.size();
  apply_pref_change(state(), "block_ads", "maybe");
  EXPECT_EQ(engine().rules_set.size(), before);
  EXPECT_TRUE(every_tab_attached(false));

  // Either one back on: every tab attached again, with that list's rules.
  apply_pref_change(state(), "block_ads", "true");
  EXPECT_TRUE(every_tab_attached(true));
  EXPECT_TRUE(has_host(rules_in_force(), "h1.ads.example"));
  EXPECT_FALSE(has_host(rules_in_force(), "h1.tracker.example"));
  EXPECT_TRUE(load_prefs().block_ads);
}

TEST_F(PrivacyWiring, QuittingDropsTheBlockerFromEveryTabOfEveryWindow) {
  start({"https://one.example/", "https://two.example/"});
  run_command(state(), "newwindow");
  run();
  ASSERT_FALSE(state().windows.empty());
  ASSERT_TRUE(every_tab_attached(true));
  ASSERT_FALSE(rules_in_force().empty());

  shutdown_browser(state());
  EXPECT_TRUE(every_tab_attached(false));
  EXPECT_TRUE(rules_in_force().empty());
}

TEST_F(PrivacyWiring, BlockedRequestsAreCountedPerTabAndPerPage) {
  start({"https://one.example/", "https://two.example/"});
  for (int i = 0; i < 3; ++i) tab_view(1).handlers().on_request_blocked("https://h1.tracker.example/p.gif");
  tab_view(2).handlers().on_request_blocked("https://h1.ads.example/ad.js");
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_requests, 3u);
  EXPECT_EQ(find_tab(state().window.tabs, 2)->blocked_requests, 1u);

  ASSERT_TRUE(tab_view(1).navigate_from_page("https://one.example/next"));
  run();
  EXPECT_EQ(find_tab(state().window.tabs, 1)->blocked_requests, 0u);
  EXPECT_EQ(find_tab(state().window.tabs, 2)->blocked_requests, 1u);
}

TEST_F(PrivacyWiring, ACookieBannerAnswerIsRecordedOncePerHostAndTab) {
  start({"https://shop.example/", "https://news.example/"});
  tab_view(1).post_shell_message("consent:OneTrust", "https://shop.example/");
  ASSERT_TRUE(tab_view(1).navigate_from_page("https://shop.example/again"));
  tab_view(1).post_shell_message("consent:Didomi", "https://shop.example/again");  // same host, same tab
  tab_view(1).post_shell_message("consent:onetrust", "https://news.example/");     // not a platform's name
  tab_view(1).post_shell_message("consent:Klaro", "about:blank");                  // no web host
  tab_view(2).post_shell_message("consent:Cookie Notice", "https://NEWS.example:8443/");
  run();
  const auto consent = entries_of_kind("consent");
  ASSERT_EQ(consent.size(), 2u);
  EXPECT_EQ(consent[0].detail, "Rejected the cookie banner on shop.example (OneTrust)");
  EXPECT_EQ(consent[1].detail, "Rejected the cookie banner on news.example (Cookie Notice)");
  EXPECT_EQ(find_tab(state().window.tabs, 1)->consent_host, "shop.example");

  const CreatedTab hidden = create_content_webview(state(), "https://shop.example/", true);
  ASSERT_TRUE(hidden.created);
  tab_view(hidden.id).post_shell_message("consent:Osano", "https://shop.example/");
  run();
  const auto after = entries_of_kind("consent");
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].detail, "Rejected the cookie banner on a site in a private tab (Osano)");
}

// A page that posts the cookie-banner report itself, from frames of two hosts
// taking turns, writes nothing: only the shell's script reports, and that at
// most once per page load, so older entries keep their place in the log.
TEST_F(PrivacyWiring, APageFloodingConsentReportsCannotPushOlderEntriesOut) {
  start({"https://host-a.example/"});
  append_audit_entry("qev", "Looked up shop.example");
  for (int i = 0; i < 1300; ++i) {
    const bool a = i % 2 == 0;
    tab_view(1).post_message("consent:OneTrust", a ? "https://host-a.example/" : "https://host-b.example/",
                             a);
  }
  run();
  EXPECT_TRUE(entries_of_kind("consent").empty());
  ASSERT_EQ(entries_of_kind("qev").size(), 1u);

  // The shell's own script reports once per page load, whichever host it names.
  for (const char* host : {"https://host-a.example/", "https://host-b.example/", "https://host-a.example/"})
    tab_view(1).post_shell_message("consent:OneTrust", host);
  run();
  ASSERT_EQ(entries_of_kind("consent").size(), 1u);
  ASSERT_TRUE(tab_view(1).navigate_from_page("https://host-b.example/"));
  tab_view(1).post_shell_message("consent:Didomi", "https://host-b.example/");
  tab_view(1).post_shell_message("consent:Klaro", "https://host-c.example/");
  run();
  const auto consent = entries_of_kind("consent");
  ASSERT_EQ(consent.size(), 2u);
  EXPECT_EQ(consent[1].detail, "Rejected the cookie banner on host-b.example (Didomi)");
  EXPECT_EQ(entries_of_kind("qev").size(), 1u);
}

// A page that answers its own banner and reloads itself under two host names
// in turn writes a line for each host once, then no more that day, in this
// tab or any other; a day later each host writes once again.
TEST_F(PrivacyWiring, EachHostWritesOneConsentLineADay) {
  using namespace std::chrono_literals;
  const std::string by_number = "http://127.0.0.1:8080/", by_name = "http://localhost:8080/";
  start({by_number});
  std::chrono::steady_clock::time_point now{1000h};
  state().tables.consent_clock = [&] { return now; };
  const auto load_and_answer = [&](std::uint32_t tab, const std::string& url) {
    ASSERT_TRUE(tab_view(tab).navigate_from_page(url));
    tab_view(tab).post_shell_message("consent:OneTrust", url);
    run();
  };
  const auto details = [] {
    std::vector<std::string> found;
    for (const AuditEntry& entry : entries_of_kind("consent")) found.push_back(entry.detail);
    return found;
  };
  const std::string number_line = "Rejected the cookie banner on 127.0.0.1 (OneTrust)";
  const std::string name_line = "Rejected the cookie banner on localhost (OneTrust)";

  for (int load = 0; load < 60; ++load) {
    load_and_answer(1, load % 2 ? by_name : by_number);
    now += 3s;
  }
  EXPECT_EQ(details(), (std::vector<std::string>{number_line, name_line}));
  const CreatedTab other = create_content_webview(state(), by_name, false);
  ASSERT_TRUE(other.created);
  now += 23h;
  load_and_answer(other.id, by_name);
  load_and_answer(1, by_number);
  EXPECT_EQ(details().size(), 2u);

  // A day after each host's line, that host writes again: the number first,
  // its line having come a load before the name's.
  now += 1h - 3s * 60;
  load_and_answer(1, by_number);
  load_and_answer(other.id, by_name);
  EXPECT_EQ(details(), (std::vector<std::string>{number_line, name_line, number_line}));
  now += 3s;
  load_and_answer(other.id, by_name);
  EXPECT_EQ(details(), (std::vector<std::string>{number_line, name_line, number_line, name_line}));
}

// The protections start on data handed to the tab's shell-world script: no
// script is run in the page, which would lend it a user action.
TEST_F(PrivacyWiring, AFinishedWebPageStartsBannerCleanerAndHidingWithoutRunningScriptInIt) {
  ASSERT_TRUE(write_file_atomically(profile_dir() / "ad-hiding.json", R"({"shop.example":[".ad-box"]})"));
  start({"https://m.shop.example/"});
  const auto finish = [&](const std::string& url) {
    tab_view(1).evaluated.clear();
    tab_view(1).deliveries.clear();
    tab_view(1).post_load(url, true);
    run();
    EXPECT_TRUE(tab_view(1).evaluated.empty()) << tab_view(1).evaluated.front().script;
    return tab_view(1).deliveries;
  };
  using Deliveries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(finish("https://m.shop.example/"),
            (Deliveries{{"consent", ""}, {"clean-links", ""}, {"hide-ads", ".ad-box{display:none!important}\n"}}));

  // Each setting off drops its part only.
  apply_pref_change(state(), "reject_cookie_banners", "false");
  apply_pref_change(state(), "block_ads", "false");
  ASSERT_TRUE(tab_view(1).navigate_from_page("https://m.shop.example/2"));
  run();
  EXPECT_EQ(finish("https://m.shop.example/2"), (Deliveries{{"clean-links", ""}}));

  // The tab's shell-world script holds a receiver for each, and the page
  // world only the bridge to a consent platform's own interface.
  const std::string shell_script = build_content_shell_script();
  for (const std::string channel : {"'consent'", "'clean-links'", "'hide-ads'"})
    EXPECT_NE(shell_script.find("window.ipc.on(" + channel), std::string::npos) << channel;
  EXPECT_NE(shell_script.find(build_link_cleaner_script()), std::string::npos);
  EXPECT_NE(shell_script.find(embedded_asset("consent_banners.js")), std::string::npos);
  const std::string page_script = build_content_init_script();
  EXPECT_EQ(page_script.find(embedded_asset("consent_banners.js")), std::string::npos);
  EXPECT_NE(page_script.find(embedded_asset("consent_page_bridge.js")), std::string::npos);
}

TEST_F(PrivacyWiring, AFinishedListUpdateIsAuditedAndAppliedAtOnce) {
  start({"https://one.example/"});
  ASSERT_TRUE(write_file_atomically(profile_dir() / "trackers.txt", host_list(120, "fresh.example")));
  const auto before = engine().rules_set.size();
  post(user_event::BlockListsUpdated{
      BlockerListUpdate{{"Updated the tracker list from lists.test (EasyPrivacy): 120 domains"}, true}});
  const auto lists = entries_of_kind("lists");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].detail, "Updated the tracker list from lists.test (EasyPrivacy): 120 domains");
  ASSERT_EQ(engine().rules_set.size(), before + 1);
  EXPECT_TRUE(has_host(rules_in_force(), "h110.fresh.example"));

  // A failed update is only audited.
  post(user_event::BlockListsUpdated{
      BlockerListUpdate{{"Couldn't update the ad list from lists.test: x"}, false}});
  EXPECT_EQ(entries_of_kind("lists").size(), 2u);
  EXPECT_EQ(engine().rules_set.size(), before + 1);
}

}  // namespace
}  // namespace velmorin
