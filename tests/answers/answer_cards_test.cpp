/*
 * Checks how a site's answer is turned into HTML for the page and into plain text for a digest.
 * Single blocks go through render_block_card() with the site's origin; whole responses go through
 * the finished or the streaming renderer, which place the same kinds of block in a frame of their
 * own. Since the answer's texts come from outside, the tests look both for markup that must not
 * appear and for exact output where order and wording matter. Each test builds its own response
 * and shares only the constant origin, so they can run in any order.
 */
#include "answers/answer_cards.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

using qev::QevBlock;
using qev::QevResponse;

// The site the answers are taken to come from. Product images are measured against it.
const AnswerOrigin kOrigin{"https://shop.example"};

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A site controls every text of an answer: none may open markup, end an
// attribute or end the script string of a handler.
TEST(AnswerCards, EveryOutsideTextOfEveryKindIsEscaped) {
  // Holds a closing tag, a script, both kinds of quote and an image with a handler, so one text
  // tries every context it may land in.
  const std::string evil = "</div><script>alert(1)</script>\"'&<img src=x onerror=alert(2)>";
  // The apostrophe and bracket try to end the string and call inside an onclick handler; the quote
  // and ">" after them try to end the attribute and the tag.
  const std::string evil_url = "https://x.example/');alert(3);('\"><b>";
  // The hostile text goes into the fields of each kind, since each kind builds its markup
  // separately. The product's image starts with the site's own origin on purpose: it has to pass
  // the origin check to reach the src attribute, where its quote must be escaped. A new block kind
  // needs a row here to be covered.
  const QevBlock blocks[] = {
      qev::TextBlock{evil},
      qev::LinkBlock{evil, evil_url, evil},
      qev::ContactCardBlock{evil, evil, evil, evil_url, evil},
      qev::LocationBlock{evil, evil, {}, {}, {}, {}, {}},
      qev::SuggestionBlock{evil, evil_url},
      qev::SuggestionBlock{evil, std::nullopt},
      qev::FormBlock{evil, evil_url, evil},
      qev::SponsoredBlock{evil, evil, evil_url, evil},
      qev::ProductBlock{evil, evil_url, evil, evil, evil, "https://shop.example/a\"onerror=\"alert(4)", evil},
  };
  QevResponse response;
  response.intent = evil;
  response.suggestions = {evil};
  for (const QevBlock& block : blocks) {
    const std::string card = render_block_card(block, kOrigin);
    EXPECT_FALSE(contains(card, "<script")) << card;
    EXPECT_FALSE(contains(card, "<img src=x")) << card;
    EXPECT_FALSE(contains(card, "<b>")) << card;
    EXPECT_FALSE(contains(card, "\"onerror")) << card;
    // An apostrophe inside a handler's string is escaped, so the string never ends early.
    EXPECT_FALSE(contains(card, "/');alert(3)")) << card;
    // The blocks are also collected, so the renderers below meet them all in one response.
    response.blocks.push_back(block);
  }
  for (const std::string& html : {render_answer_turn(response, 5, kOrigin),
                                  render_streaming_blocks(response, kOrigin), render_error_box(evil)}) {
    EXPECT_FALSE(contains(html, "<script")) << html;
    EXPECT_FALSE(contains(html, "<img src=x")) << html;
    // The escaped form has to be present; otherwise a renderer that simply dropped the text would
    // pass the checks above.
    EXPECT_TRUE(contains(html, "&lt;/div&gt;&lt;script&gt;")) << html;
  }
}

TEST(AnswerCards, EmptyAnswerWithSuggestionsShowsTheEmptyTextAndChipsInOrder) {
  QevResponse response;
  // None of these blocks counts as content: suggestions become chips, the unknown block and the
  // blank text give nothing. That is why the empty text appears although the list has four
  // entries, and the blank intent adds no line either.
  response.blocks = {qev::SuggestionBlock{"Hours", std::nullopt},
                     qev::SuggestionBlock{"Menu", "https://m.example/"}, qev::UnknownBlock{},
                     qev::TextBlock{"  "}};
  response.suggestions = {"Parking", "Prices"};
  response.intent = "   ";
  const std::string html = render_answer_turn(response, 42, kOrigin);
  // Chips from blocks come before those from the response's own list. A suggestion with an address
  // opens it and carries the arrow; one without asks its text as a new question.
  EXPECT_EQ(html,
            "<div class=\"blocks\"><p class=\"text\">The site returned an empty answer.</p></div>"
            "<div class=\"follow\"><div class=\"label\">Follow up</div><div class=\"chips\">"
            "<button class=\"chip\" onclick=\"askText('Hours')\">Hours</button>"
            "<button class=\"chip\" onclick=\"openUrl('https://m.example/')\">Menu \u2197</button>"
            "<button class=\"chip\" onclick=\"askText('Parking')\">Parking</button>"
            "<button class=\"chip\" onclick=\"askText('Prices')\">Prices</button></div></div>"
            "<div class=\"tools\"><button onclick=\"copyTurn(this)\">Copy</button><button "
            "onclick=\"retry(this)\">Ask again</button><span class=\"ms\">42 ms</span></div>");
}

// A display number replaces the raw one, and a contact without either has no row. A currency
// without a price shows no price line. A sponsored block without an address has no button even if
// it names a label, and one with an address but no label gets "Learn more". A place without a name
// is searched by its address, with blanks as "+" and the comma as %2C.
TEST(AnswerCards, OptionalFieldsDecideTheirLines) {
  struct Case {
    QevBlock block;
    std::string_view expected;  // a part the card must hold
    std::string_view absent;    // a part it must not hold; empty for none
  } cases[] = {
      {qev::ContactCardBlock{"A", "+1", "(1)", {}, {}}, "<span>(1)</span>", "+1"},
      {qev::ContactCardBlock{"A", "+1", {}, {}, {}}, "<span>+1</span>", ""},
      {qev::ContactCardBlock{"A", {}, {}, {}, {}}, "<div class=\"link-label\">A</div></div>",
       "class=\"row\""},
      {qev::ProductBlock{"P", "https://p.example/", "9.99", {}, {}, {}, {}},
       "<div class=\"price\">9.99 </div>", ""},
      {qev::ProductBlock{"P", "https://p.example/", {}, "EUR", {}, {}, {}}, "View product", "price"},
      {qev::SponsoredBlock{"S", "t", "https://s.example/", {}}, ">Learn more</button>", ""},
      {qev::SponsoredBlock{"S", "t", {}, "Buy"}, "Sponsored \u00b7 S", "<button"},
      {qev::LocationBlock{{}, "1 Main St, Town", {}, {}, {}, {}, {}}, "/search?query=1+Main+St%2C+Town')",
       "link-label"},
      {qev::LinkBlock{"Menu", "https://m.example/it's", {}}, "openUrl('https://m.example/it\\'s')",
       "class=\"sub\">"},
  };
  for (const auto& c : cases) {
    const std::string card = render_block_card(c.block, kOrigin);
    EXPECT_TRUE(contains(card, c.expected)) << card;
    // An empty part is found in any text, so without this guard the rows that forbid nothing would
    // fail.
    if (!c.absent.empty()) {
      EXPECT_FALSE(contains(card, c.absent)) << card;
    }
  }
}

// The page never fetches an image from a host the answer merely names.
TEST(AnswerCards, ProductImagesOnlyFromTheSitesOwnHttpsOrigin) {
  struct Case {
    std::string image;
    bool shown;
  } cases[] = {
      {"https://shop.example/p.png", true},
      {"https://shop.example.evil.example/p.png", false},
      {"https://shop.example@evil.example/p.png", false},
      {"https://tracker.example/p.png", false},
      {"http://shop.example/p.png", false},
      {"HTTPS://shop.example/p.png", false},
      {"https://shop.example", false},
  };
  for (const auto& c : cases) {
    const std::string card =
        render_block_card(qev::ProductBlock{"P", "https://p.example/", {}, {}, {}, c.image, {}}, kOrigin);
    EXPECT_EQ(contains(card, "<img"), c.shown) << c.image;
  }
  // With no origin to compare against, the image is left out and the rest of the card is still
  // rendered.
  EXPECT_FALSE(contains(
      render_block_card(qev::ProductBlock{"P", "u", {}, {}, {}, "https://x.example/p", {}}, AnswerOrigin{""}),
      "<img"));
}

TEST(AnswerCards, StreamingFormHasNoToolsNoChipsAndAlwaysTheCaret) {
  // Before the first block arrives there is only the caret, not the text for an empty answer,
  // since more may still come.
  QevResponse response;
  EXPECT_EQ(render_streaming_blocks(response, kOrigin),
            "<div class=\"blocks streaming\"><span class=\"caret\" aria-hidden=\"true\"></span></div>");
  // Neither the intent nor the suggestion shows while streaming, and the caret stays behind the
  // last block.
  response.intent = "hours";
  response.blocks = {qev::TextBlock{"Open"}, qev::SuggestionBlock{"More", {}}};
  const std::string html = render_streaming_blocks(response, kOrigin);
  EXPECT_EQ(html,
            "<div class=\"blocks streaming\"><p class=\"text\">Open</p><span class=\"caret\" "
            "aria-hidden=\"true\"></span></div>");
}

TEST(AnswerDigest, TakesOnePiecePerBlockAndCutsByCodePoints) {
  QevResponse response;
  response.intent = "ignored";
  response.suggestions = {"ignored"};
  // Markdown marks are stripped, and pieces are joined by line breaks with no blank line for the
  // skipped suggestion. A product without a price is its name alone, and a place without a name
  // gives its address.
  response.blocks = {qev::TextBlock{"**Hello** `x`"},
                     qev::LinkBlock{"Menu", "/menu", "d"},
                     qev::SuggestionBlock{"skip", {}},
                     qev::SponsoredBlock{"Ads", "Buy", {}, {}},
                     qev::ProductBlock{"Tea", "u", "3", {}, {}, {}, {}},
                     qev::ProductBlock{"Cup", "u", {}, {}, {}, {}, {}},
                     qev::LocationBlock{{}, "Here", {}, {}, {}, {}, {}}};
  EXPECT_EQ(digest_answer_text(response, 1200),
            "Hello x\nMenu (/menu)\n[Sponsored by Ads] Buy\nTea: 3\nCup\nHere");

  // The ellipsis is added on top of the limit: 1300 letters give 1200 and the mark, while exactly
  // 1200 pass unmarked.
  QevResponse long_text;
  long_text.blocks = {qev::TextBlock{std::string(1300, 'a')}};
  EXPECT_EQ(digest_answer_text(long_text, 1200), std::string(1200, 'a') + "\u2026");
  long_text.blocks = {qev::TextBlock{std::string(1200, 'a')}};
  EXPECT_EQ(digest_answer_text(long_text, 1200), std::string(1200, 'a'));
  // Each letter here takes two bytes in UTF-8. A limit of 2 keeps two whole letters, where
  // counting bytes would keep only one.
  long_text.blocks = {qev::TextBlock{"\u00e9\u00e9\u00e9"}};
  EXPECT_EQ(digest_answer_text(long_text, 2), "\u00e9\u00e9\u2026");
}

}  // namespace
}  // namespace velmorin
