/*
 * Puts three separate things under test: the decider built from host and path rules, the text form
 * that carries those rules, and the reading of a browser argument string into engine options. One
 * decider answers a whole table of request and page addresses. The rules are encoded and decoded
 * again to see which entries survive, and each argument string is applied to fresh options so that
 * no case sees another's result.
 */
#include "platform/request_filter.h"

#include <gtest/gtest.h>

#include "platform/web_engine.h"

namespace velmorin {
namespace {

TEST(DefaultRequestDecider, BlocksListedHostsOnlyForOtherHostsPages) {
  RequestFilterRules rules;
  rules.hosts = {"tracker.test", "localhost"};
  // A path rule matches from the start of the path and ignores case: "/tr" blocks /TRACK on
  // a.pixel.test, but not /a/tr.
  rules.path_rules = {{"pixel.test", "/tr"}};
  const auto decider = make_request_decider(rules);
  struct Case {
    const char* request;
    const char* page;
    bool blocked;
  };
  const Case cases[] = {
      {"https://tracker.test/a.js", "https://news.test/", true},
      {"https://sub.TRACKER.test./a.js", "https://news.test/", true},
      {"https://user:pw@x@tracker.test:8443/", "https://news.test/", true},
      {"https://tracker.test/a.js", "https://tracker.test/page", false},
      {"https://tracker.test/a.js", "https://cdn.tracker.test/", false},
      {"https://cdn.tracker.test/a.js", "https://tracker.test/", false},
      {"https://nottracker.test/a.js", "https://news.test/", false},
      {"https://tracker.testing/a.js", "https://news.test/", false},
      // A host that merely ends with another one's name is not of its family.
      {"https://tracker.test/a.js", "https://nottracker.test/", true},
      {"https://cdn.tracker.test/a.js", "https://xcdn.tracker.test/", true},
      {"https://notpixel.test/tr", "https://news.test/", false},
      {"https://tracker.test/a.js", "about:blank", true},
      {"data:text/plain,tracker.test", "https://news.test/", false},
      {"https://pixel.test/tr?x=1", "https://news.test/", true},
      {"https://a.pixel.test/TRACK", "https://news.test/", true},
      {"https://pixel.test/a/tr", "https://news.test/", false},
      {"http://localhost:8000/track.gif", "http://127.0.0.1:8000/page", true},
      {"http://[::1]/x", "https://news.test/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decider->blocks(c.request, c.page), c.blocked) << c.request << " on " << c.page;
  }
  // Empty rules still give a decider that can be called; it lets the request through.
  EXPECT_FALSE(make_request_decider({})->blocks("https://tracker.test/", "https://news.test/"));
}

TEST(RequestFilterRulesWire, RoundTripsAndLeavesOutEntriesThatCannotTravel) {
  RequestFilterRules rules;
  // A host with a space, a line break or a slash is dropped whole, so "evil\nhost" does not come
  // back as two hosts. The others keep their order.
  rules.hosts = {"tracker.test", "ads.test", "bad host", "evil\nhost", "", "a/b"};
  // A path must begin with a slash and hold no space; "/" alone is enough.
  rules.path_rules = {{"pixel.test", "/tr"}, {"pixel.test", "/"}, {"x.test", "no-slash"}, {"y.test", "/a b"}};
  const auto decoded = decode_request_filter_rules(encode_request_filter_rules(rules));
  EXPECT_EQ(decoded.hosts, (std::vector<std::string>{"tracker.test", "ads.test"}));
  EXPECT_EQ(decoded.path_rules,
            (std::vector<std::pair<std::string, std::string>>{{"pixel.test", "/tr"}, {"pixel.test", "/"}}));
  EXPECT_TRUE(decode_request_filter_rules("").empty());
  EXPECT_TRUE(decode_request_filter_rules("\n\n/orphan\n").empty());
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

TEST(BrowserArgs, OnlyTheTwoSwitchesThisEngineKnowsTakeEffect) {
  struct Case {
    const char* args;
    bool cookies_blocked;
    bool autoplay;
  };
  // A feature counts only as a whole name in the comma-separated list of --enable-features:
  // between A and B it is found, with an X at its end it is not.
  const Case cases[] = {
      {"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required "
       "--enable-features=ForceThirdPartyCookieBlockingEnabled",
       true, true},
      {"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
       "--autoplay-policy=no-user-gesture-required",
       false, true},
      {"--enable-features=A,ForceThirdPartyCookieBlockingEnabled,B", true, false},
      {"--disable-features=ForceThirdPartyCookieBlockingEnabled", false, false},
      {"--enable-features=ForceThirdPartyCookieBlockingEnabledX", false, false},
      {"--autoplay-policy=user-gesture-required", false, false},
  };
  for (const Case& c : cases) {
    WebEngineOptions options;  // both switches start on
    // Because both options start on, a false result shows that the call cleared an option whose
    // switch was missing.
    apply_browser_args(c.args, options);
    EXPECT_EQ(options.block_third_party_cookies, c.cookies_blocked) << c.args;
    EXPECT_EQ(options.autoplay_without_gesture, c.autoplay) << c.args;
  }
}

}  // namespace
}  // namespace velmorin
