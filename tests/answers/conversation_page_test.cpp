/*
 * Checks the HTML of the conversation page and of the page for targets that are no QEV site, both
 * filled with text that comes from outside the program. The colour choice and the avatar are
 * compared exactly, while whole pages are searched for fragments through contains(). Page tests
 * start from the metadata that site() builds and change one part of it. Escaping is checked from
 * both sides: the raw markup must be absent and its escaped form must stand where it belongs.
 */
#include "answers/conversation_page.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

qev::QevMetadata site(std::string name) {
  qev::QevMetadata metadata;
  metadata.protocol = "qev";
  metadata.version = "0.4";
  metadata.site.name = std::move(name);
  // The table below passes over black and white, and the third entry is no colour, so pages built
  // from this metadata fall back to the default pair #818cf8 and #22d3ee.
  metadata.site.brand = {"#000000", "#ffffff", "nope"};
  return metadata;
}

// Usable colours fill the two tokens in order, and defaults fill what is left. With #fff, #e11d48,
// #0ea5e9 the first is skipped, so the second becomes brand and the third brand_2. A colour that
// repeats the first token is not used twice: the third row gets #22d3ee.
TEST(ConversationPage, BrandTokensTakeUsableColoursInOrder) {
  struct Case {
    qev::QevBrand brand;
    std::string brand_1, brand_2;
  } cases[] = {
      {{"#000000", "#ffffff", "red"}, "#818cf8", "#22d3ee"},
      {{" #e11d48 ", "#000", ""}, "#e11d48", "#22d3ee"},
      {{"#818cf8", "#000", "#818cf8"}, "#818cf8", "#22d3ee"},
      {{"#fff", "#e11d48", "#0ea5e9"}, "#e11d48", "#0ea5e9"},
  };
  for (const auto& c : cases) {
    const BrandTokens tokens = choose_brand_tokens(c.brand);
    EXPECT_EQ(tokens.brand, c.brand_1) << c.brand.primary;
    EXPECT_EQ(tokens.brand_2, c.brand_2) << c.brand.primary;
  }
}

TEST(ConversationPage, AvatarIsAnHttpsLogoOrTheInitial) {
  struct Case {
    std::string name;
    std::optional<std::string> logo;
    std::string avatar;
  } cases[] = {
      {"  \u00e9t\u00e9", {}, "\u00c9"},
      {"\u00dfeta", {}, "SS"},
      {"!?", {}, "Q"},
      {"acme", "http://acme.example/l.png", "A"},
      {"acme", "HTTPS://acme.example/l.png", "A"},
      {"acme", "https://a.example/\"><script>",
       "<img src=\"https://a.example/&quot;&gt;&lt;script&gt;\" alt=\"\" "
       "onerror=\"this.replaceWith(document.createTextNode('A'))\">"},
  };
  for (const auto& c : cases) {
    qev::QevSite s;
    s.name = c.name;
    s.logo = c.logo;
    EXPECT_EQ(render_site_avatar(s), c.avatar) << c.name;
  }
}

TEST(ConversationPage, BadgesFollowTheRegistryListing) {
  const auto page_with = [](std::optional<qev::RegistryListing> listing) {
    return render_qev_conversation_page(site("Acme"), "acme", listing);
  };
  EXPECT_FALSE(contains(page_with(std::nullopt), "class=\"badges\""));
  // The status is matched without regard to case, and a trust badge of blanks counts as none.
  EXPECT_TRUE(contains(page_with(qev::RegistryListing{"ACTIVE", "  "}), "<span class=\"tbadge active\""));
  EXPECT_FALSE(contains(page_with(qev::RegistryListing{"ACTIVE", "  "}), "tbadge trusted"));
  EXPECT_TRUE(contains(page_with(qev::RegistryListing{"", {}}), ">Unknown</span>"));
  EXPECT_TRUE(contains(page_with(qev::RegistryListing{"paused", {}}), ">Paused</span>"));
  EXPECT_TRUE(contains(page_with(qev::RegistryListing{"active", "gold"}), "\">Trusted</span>"));
  EXPECT_TRUE(contains(page_with(qev::RegistryListing{"<b>x", {}}), ">&lt;b&gt;x</span>"));
}

TEST(ConversationPage, SiteTextsAreEscapedAndStartersOnlyWhenListed) {
  qev::QevMetadata metadata = site("</title><script>alert(1)</script>");
  metadata.site.description = "<img src=x onerror=alert(2)>";
  metadata.protocol = "<em>";
  // This must run before capabilities are set below, since it shows that an empty list leaves the
  // starters block out.
  EXPECT_FALSE(contains(render_qev_conversation_page(metadata, "a<b", std::nullopt), "class=\"starters\""));
  metadata.capabilities = {"it's \"open\"?", "<u>"};
  const std::string page = render_qev_conversation_page(metadata, "a<b", std::nullopt);
  EXPECT_FALSE(contains(page, "<script>alert"));
  EXPECT_FALSE(contains(page, "<img src=x"));
  EXPECT_FALSE(contains(page, "<em>"));
  EXPECT_FALSE(contains(page, "<u>"));
  // One line joins protocol, version and the name passed as second argument, so two of its three
  // parts need escaping here.
  EXPECT_TRUE(contains(page, "&lt;em&gt; 0.4 \u00b7 a&lt;b</div>"));
  EXPECT_TRUE(contains(page, "<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"));
  EXPECT_TRUE(contains(page, ">it&#39;s &quot;open&quot;?</button>"));
  EXPECT_TRUE(contains(page, ":root{--brand:#818cf8;--brand-2:#22d3ee;}"));
  EXPECT_TRUE(contains(page, "placeholder=\"Ask &lt;/title&gt;"));
}

TEST(NotQevSitePage, OffersTheWebOnlyForDottedTargets) {
  const std::string dotted = render_not_qev_site_page("shop.example/menu", "refused <&>");
  EXPECT_TRUE(
      contains(dotted, "onclick=\"openUrl('https://shop.example')\">Open https://shop.example on the web"));
  EXPECT_TRUE(contains(dotted, "<pre>refused &lt;&amp;&gt;</pre>"));
  const std::string bare = render_not_qev_site_page("shop", "x");
  EXPECT_FALSE(contains(bare, "on the web"));
  EXPECT_TRUE(contains(bare, ">Try again</button>"));
  // This target has both a dot and markup, so it must come out escaped even where it qualifies for
  // the web offer.
  EXPECT_FALSE(contains(render_not_qev_site_page("<script>.x", "x"), "<script>.x"));
}

}  // namespace
}  // namespace velmorin
