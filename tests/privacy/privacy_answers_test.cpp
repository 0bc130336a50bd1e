// The stop page, the cookie-banner reports and the engine's start arguments.

#include <gtest/gtest.h>

#include "base/files.h"
#include "privacy/cookie_banners.h"
#include "privacy/engine_args.h"
#include "privacy/https_stop_page.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The address is shown exactly as given, but the heading and the buttons use the host alone, in
// lower case and without the port: Plain.Example:8080 becomes plain.example.
TEST(HttpsStopPage, NamesTheHostAndOffersTheThreeWaysOn) {
  const std::string page = render_https_stop_page("HTTP://Plain.Example:8080/a?b=1");
  EXPECT_TRUE(contains(page, "<title>Not secure</title>"));
  EXPECT_TRUE(contains(page, "<h1>plain.example isn't using a secure connection</h1>"));
  EXPECT_TRUE(contains(page, "<p class=\"url\">HTTP://Plain.Example:8080/a?b=1</p>"));
  EXPECT_TRUE(contains(page, "onclick=\"send('https-try')\">Try https://plain.example</button>"));
  EXPECT_TRUE(contains(page, "onclick=\"send('https-allow')\">Continue to the http:// page</button>"));
  EXPECT_TRUE(contains(page, "onclick=\"send('go:about:settings')\">HTTPS-only settings</button>"));
  EXPECT_TRUE(contains(page, "\u201cContinue\u201d allows plain.example over http until you quit Velmorin."));
}

// Markup characters in the host and in the path must both come out as entities. The forbidden text
// includes alert(1), so a script element of the page's own would not trip the check.
TEST(HttpsStopPage, AHostileAddressStaysText) {
  const std::string page = render_https_stop_page("http://a<b&c.example/<script>alert(1)</script>\"'");
  EXPECT_FALSE(contains(page, "<script>alert(1)"));
  EXPECT_TRUE(contains(page, "a&lt;b&amp;c.example isn't using"));
  EXPECT_TRUE(contains(page, "&lt;script&gt;alert(1)&lt;/script&gt;"));
}

// Prefix and name are compared byte for byte: another case, a trailing blank or line feed, or text
// before the prefix gives no label at all.
TEST(ConsentToolLabel, OnlyTheExactNameOfAKnownPlatform) {
  for (std::string_view label : kConsentPlatforms)
    EXPECT_EQ(consent_tool_label("consent:" + std::string(label)), label);
  for (const char* message : {"consent:onetrust", "consent:Other", "consent:", "consent:OneTrust ",
                              "Consent:OneTrust", "consent:OneTrust\n", "xconsent:OneTrust"})
    EXPECT_EQ(consent_tool_label(message), std::nullopt) << message;
  EXPECT_EQ(format_cookie_banner_notice("shop.example", "Cookie Notice"),
            "Rejected the cookie banner on shop.example (Cookie Notice)");
}

// When no other process holds the data, the setting wins and replaces the flag file. Otherwise the
// file wins and the setting is ignored: " true\n" counts as true after trimming, while a missing
// file or "TRUE" counts as false.
TEST(CookieDecision, TheSettingRulesUnlessAnotherProcessHoldsTheEngineData) {
  struct Case {
    bool setting;
    bool held_elsewhere;
    std::optional<std::string> flag_before;
    bool decision;
  };
  const Case cases[] = {
      {true, false, std::nullopt, true}, {false, false, "true", false},     {true, true, "false", false},
      {false, true, " true\n", true},    {true, true, std::nullopt, false}, {true, true, "TRUE", false},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the flag written by one from deciding the next.
    TempDir dir;
    const auto flag = dir.path() / kCookieFlagFile;
    // Without a value no file is written, which is how the missing-flag cases arise.
    if (c.flag_before) {
      ASSERT_TRUE(write_file_atomically(flag, *c.flag_before));
    }
    EXPECT_EQ(decide_third_party_cookie_blocking(dir.path(), c.setting, c.held_elsewhere), c.decision);
    // The file must end up holding exactly the decision, so " true\n" is rewritten as "true". The
    // fallback text equals neither value, so an unreadable file fails too.
    EXPECT_EQ(read_file(flag).value_or("<missing>"), c.decision ? "true" : "false");
  }
}

TEST(BrowserArgs, CookieBlockingAddsItsFeatureAtTheEnd) {
  const std::string plain = browser_args_for(false);
  EXPECT_EQ(plain,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  // The first switch and its blank take 63 characters, the second switch 42.
  EXPECT_EQ(plain.size(), 105u);
  EXPECT_EQ(browser_args_for(true), plain + " --enable-features=ForceThirdPartyCookieBlockingEnabled");
}

}  // namespace
}  // namespace velmorin
