/*
 * Renders the report for each kind of failed name lookup and checks its headings, steps, buttons
 * and raw error text. The failure value picks the wording, while the looked-up name and an
 * optional search address feed the buttons. The registry link is built from the process-wide QEV
 * settings, so the fixture sets a known address before each test and puts the old settings back
 * afterwards.
 */
#include "answers/lookup_report.h"

#include <gtest/gtest.h>

#include "qev/config.h"

namespace velmorin {
namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class LookupReport : public ::testing::Test {
 protected:
  // Saves the whole settings object and changes one field of a copy. TearDown runs even after a
  // failed assertion, so later tests in the process don't inherit the example registry.
  void SetUp() override {
    saved_ = qev::qev_settings();
    qev::QevSettings settings = saved_;
    settings.registry_base_url = "https://registry.example/registry";
    qev::set_qev_settings(settings);
  }
  void TearDown() override { qev::set_qev_settings(saved_); }

 private:
  qev::QevSettings saved_;
};

TEST_F(LookupReport, NoRecordOffersTheWebFirstAndTryAgainLast) {
  const std::string page = render_qev_lookup_report("shop", NoRegistryRecord{"no <host> & none"},
                                                    "https://search.example/?q=shop");
  EXPECT_TRUE(contains(page, "<h1>shop has no QEV site set up</h1>"));
  // The whole actions block is matched as one string, which fixes the order of the buttons as well
  // as their classes. The name shop has no dot, so the web address becomes shop.com.
  EXPECT_TRUE(contains(
      page,
      "<div class=\"actions\"><button class=\"btn\" onclick=\"go('https://shop.com')\">Open shop.com "
      "on the web</button><button class=\"chip\" "
      "onclick=\"go('https://registry.example/providers?q=shop')\">Look up shop on QEVProto</button>"
      "<button class=\"chip\" onclick=\"go('https://search.example/?q=shop')\">Search the web for "
      "shop</button><button class=\"chip ghost\" onclick=\"send('reload')\">Try again</button></div>"));
  EXPECT_TRUE(contains(page, "<pre>no &lt;host&gt; &amp; none</pre>"));
  // Without a search address the search button is left out, not shown with an empty target.
  EXPECT_FALSE(
      contains(render_qev_lookup_report("shop", NoRegistryRecord{"x"}, std::nullopt), "Search the web"));
}

// Each row lists fragments that tell its failure from the others. In the first row the web button
// uses the registered shop.example, not the typed name shop. The last field of
// RegisteredNotAnswering decides whether "key pinned" follows the address: with false, as in the
// Unreadable row, the list item closes right after it.
TEST_F(LookupReport, EachFailureKindSaysWhatWasTried) {
  struct Case {
    QevLookup failure;
    std::vector<std::string_view> parts;
  } cases[] = {
      {RegisteredNotAnswering{"shop.example", "503 <x>", "192.0.2.1", EndpointFailure::ErrorStatus, 503,
                              true},
       {"<h1>shop\u2019s QEV site isn\u2019t answering</h1>",
        "<li class=\"ok\"><span class=\"mark\" aria-hidden=\"true\">\u2713</span><span>Found <b>shop</b> in "
        "the "
        "QEVProto registry: <code>shop.example</code> at <code>192.0.2.1</code>, key pinned</span></li>",
        "Asked its QEV site on port 710: it answered with an error (503)",
        "<div class=\"actions\"><button class=\"btn\" onclick=\"send('reload')\">Try again</button>",
        "go('https://shop.example')", "<pre>503 &lt;x&gt;</pre>"}},
      {RegisteredNotAnswering{"shop", "none", std::nullopt, EndpointFailure::NoAddress, 0, false},
       {"but its record lists no address for the site", "doesn't say where the site is",
        "go('https://shop.com')"}},
      {RegisteredNotAnswering{"shop", "tls", "192.0.2.1", EndpointFailure::NoAnswer, 0, true},
       {"Asked its QEV site on port 710: no answer", "didn't reply"}},
      {RegisteredNotAnswering{"shop", "json", "192.0.2.1", EndpointFailure::Unreadable, 0, false},
       {"couldn't be read as a QEV site", "<code>192.0.2.1</code></span>"}},
      {RegistryUnreachable{"timed out", "no host"},
       {"<h1>Couldn\u2019t look up shop</h1>", "Reached the QEVProto registry: no",
        "<pre>Registry: timed out\nDirect: no host</pre>"}},
      // The program's own missing key: said as such, never as an outage or a tampered answer.
      {NoRegistryKey{"registry public key must be 32 bytes", "no host"},
       {"<h1>Couldn\u2019t look up shop</h1>", "has no key for the QEVProto registry",
        "Velmorin has no registry key to check it with",
        "Checked <code>shop</code> directly on the QEV port (710): nothing answered",
        "<pre>Registry: registry public key must be 32 bytes\nDirect: no host</pre>"}},
      {RegistryTampered{"signature mismatch"},
       {"couldn\u2019t be trusted</h1>", "didn't try the name anywhere else", "<pre>signature mismatch</pre>",
        "<li class=\"no\">"}},
  };
  for (const auto& c : cases) {
    const std::string page = render_qev_lookup_report("shop", c.failure, std::nullopt);
    // The expectation doesn't stop the loop, so one run reports each missing fragment together
    // with the page it was sought in.
    for (std::string_view part : c.parts) EXPECT_TRUE(contains(page, part)) << part << "\n" << page;
  }
  // A missing key is a fault of the program, so the report must not borrow words from the
  // unreachable or tampered reports. The rows above can't show this, as they check only for text
  // that is present.
  const std::string keyless = render_qev_lookup_report("shop", NoRegistryKey{"x", "y"}, std::nullopt);
  for (std::string_view wrong : {"couldn't be reached", "trusted", "tamper", "internet connection"})
    EXPECT_FALSE(contains(keyless, wrong)) << wrong;
  // Only the name-not-found report has no asked line about the direct name.
  EXPECT_FALSE(contains(render_qev_lookup_report("shop", RegistryTampered{"x"}, std::nullopt), "directly"));
}

// The address passes through two readers: the browser decodes the attribute, then runs it as
// script. An apostrophe written just as an HTML entity would be decoded first and end the script
// string, so it gets a backslash: it's becomes it\'s. The label is plain HTML and needs only
// entities.
TEST_F(LookupReport, ButtonsQuoteAddressesAsScriptStrings) {
  EXPECT_EQ(render_go_button("chip", "https://x.example/?q=it's", "<b>"),
            "<button class=\"chip\" onclick=\"go('https://x.example/?q=it\\'s')\">&lt;b&gt;</button>");
}

}  // namespace
}  // namespace velmorin
