// The page processes' decision is the privacy engine's: registrable sites,
// not host families, decide what counts as another site.

#include <gtest/gtest.h>

#include "platform/request_filter.h"

namespace velmorin {
namespace {

TEST(PageProcessDecider, JudgesRequestsAsTheEngineDoes) {
  RequestFilterRules rules;
  rules.hosts = {"tracker.example", "ads.example.co.uk"};
  rules.path_rules = {{"pixel.example", "/tr"}};
  const auto decider = make_request_decider(rules);
  struct Case {
    const char* request;
    const char* page;
    bool blocked;
  };
  const Case cases[] = {
      {"https://cdn.tracker.example/a.js", "https://news.example/", true},
      // A listed name at the end of another name without a dot is another host.
      {"https://notracker.example/a.js", "https://news.example/", false},
      {"https://badads.example.co.uk/x.js", "https://news.example/", false},
      {"https://tracker.example/a.js", "https://www.tracker.example/", false},
      // Another host of the page's own registrable site is first party.
      {"https://ads.example.co.uk/x.js", "https://www.example.co.uk/", false},
      {"https://ads.example.co.uk/x.js", "https://www.other.co.uk/", true},
      {"https://pixel.example/TR/1.gif", "https://news.example/", true},
      {"https://pixel.example/other.gif", "https://news.example/", false},
      {"https://tracker.example/a.js", "about:blank", true},
      {"data:text/plain,tracker.example", "https://news.example/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decider->blocks(c.request, c.page), c.blocked) << c.request;
  EXPECT_FALSE(make_request_decider({})->blocks("https://tracker.example/", "https://news.example/"));
}

}  // namespace
}  // namespace velmorin
