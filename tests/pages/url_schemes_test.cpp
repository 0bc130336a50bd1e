#include "pages/url_schemes.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using namespace scheme_class;

TEST(ClassifyUrlScheme, ByTable) {
  const std::string long_mailto = "mailto:" + std::string(2041, 'a');  // 2,048 bytes
  struct Case {
    std::string url;
    SchemeClass expected;
  } cases[] = {
      {"mailto:someone", External{"mailto"}},
      {"MAILTO:x", External{"mailto"}},
      {"ms-settings:privacy", External{"ms-settings"}},
      {"zoommtg://join?id=1", External{"zoommtg"}},
      {"web+coffee:order", External{"web+coffee"}},
      {long_mailto, External{"mailto"}},
      {long_mailto + "a", Blocked{"mailto"}},
      {"qev://shop/", QevLink{"shop"}},
      {"QEV:shop", QevLink{"shop"}},
      {"qev://Shop.Example/menu//", QevLink{"Shop.Example/menu"}},
      {"qev:///", Blocked{"qev"}},
      {"qev:", Blocked{"qev"}},
      {"c:\\temp\\a.txt", Blocked{"c"}},
      {"1abc:foo", Web{}},
      {":foo", Web{}},
      {"example.com", Web{}},
      {"a b:c", Web{}},
      {"http://x", Web{}},
      {"HTTPS://x", Web{}},
      {"javascript:alert(1)", Web{}},
      {"JavaScript:alert(1)", Web{}},
      {"data:text/html,<b>", Web{}},
      {"view-source:http://x", Web{}},
      {"about:blank", Web{}},
      {"blob:https://x/1", Web{}},
      {"vbscript:x", Blocked{"vbscript"}},
      {"ms-msdt:anything", Blocked{"ms-msdt"}},
      {"Search-MS:query", Blocked{"search-ms"}},
      {"shell:startup", Blocked{"shell"}},
      {"chrome-extension://abc", Blocked{"chrome-extension"}},
      {"intent://x#Intent;end", Blocked{"intent"}},
      {"telnet:host", Blocked{"telnet"}},
      // What another program's command line or URL parser could take apart.
      {"mailto:a b", Blocked{"mailto"}},
      {"mailto:a<b", Blocked{"mailto"}},
      {"mailto:a`b", Blocked{"mailto"}},
      {"mailto:a\"b", Blocked{"mailto"}},
      {"mailto:a\\b", Blocked{"mailto"}},
      {"mailto:a^b", Blocked{"mailto"}},
      {"mailto:a>b", Blocked{"mailto"}},
      {"mailto:a\tb", Blocked{"mailto"}},
      {"mailto:a\x7f"
       "b",
       Blocked{"mailto"}},
      {"mailto:a\u0085b", Blocked{"mailto"}},
      {"mailto:a\u00a0b", Blocked{"mailto"}},
      {"mailto:a\u3000b", Blocked{"mailto"}},
      {"mailto:a\xff", Blocked{"mailto"}},
      {std::string("mailto:a\0b", 10), Blocked{"mailto"}},
      {"mailto:caf\u00e9", External{"mailto"}},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_url_scheme(c.url), c.expected) << c.url;
}

TEST(ShortenUrlForPrompt, CutsAt160CharactersNeverInsideOne) {
  const std::string ascii160(160, 'a');
  EXPECT_EQ(shorten_url_for_prompt(ascii160), ascii160);
  EXPECT_EQ(shorten_url_for_prompt(std::string(200, 'a')), ascii160 + "\u2026");
  // Two- and four-byte characters count as one each and stay whole.
  std::string accents;
  for (int i = 0; i < 161; ++i) accents += "\u00e9";
  EXPECT_EQ(shorten_url_for_prompt(accents), accents.substr(0, 320) + "\u2026");
  std::string emoji = std::string(159, 'a');
  emoji += "\U0001F600\U0001F600";
  EXPECT_EQ(shorten_url_for_prompt(emoji), std::string(159, 'a') + "\U0001F600\u2026");
  EXPECT_EQ(shorten_url_for_prompt(std::string(159, 'a') + "\U0001F600"),
            std::string(159, 'a') + "\U0001F600");
}

TEST(ExternalLinkQuestion, NamesTheSiteTheSchemeAndTheAddress) {
  EXPECT_EQ(kExternalLinkQuestionTitle, "Open in another app?");
  EXPECT_EQ(
      external_link_question("This page", "mailto", "mailto:someone"),
      "This page wants to open a \u201cmailto:\u201d link in another app:\n\nmailto:someone\n\nOpen it?");
  const std::string long_url = "mailto:" + std::string(300, 'x');
  EXPECT_EQ(external_link_question("shop.example", "mailto", long_url),
            "shop.example wants to open a \u201cmailto:\u201d link in another app:\n\n" +
                long_url.substr(0, 160) + "\u2026\n\nOpen it?");
  EXPECT_EQ(blocked_scheme_notice("ms-msdt"), "Velmorin doesn't open \u201cms-msdt:\u201d links");
}

TEST(ExternalLinkQuestion, AtMostOneQuestionPerOneAndAHalfSeconds) {
  using namespace std::chrono_literals;
  const QuestionClock::time_point t0{10s};
  struct Case {
    std::optional<QuestionClock::time_point> last;
    QuestionClock::time_point now;
    bool may_ask;
  } cases[] = {
      {std::nullopt, t0, true}, {t0, t0 + 1s, false}, {t0, t0 + 1499ms, false},
      {t0, t0 + 1500ms, true},  {t0, t0 + 2s, true},  {t0, t0 - 1ms, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_ask_about_external_link(c.last, c.now), c.may_ask)
        << (c.now - t0).count() << " after, first " << !c.last;
  }
}

}  // namespace
}  // namespace velmorin
