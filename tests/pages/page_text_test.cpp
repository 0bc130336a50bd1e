/*
 * Checks the small text helpers behind the pages: inline markup, paragraph splitting, hex color
 * parsing and the choice of brand colors. Nearly all cases are tables of input and exact output,
 * so a new edge case is one more row.
 */
#include "pages/page_text.h"

#include <gtest/gtest.h>

#include "pages/brand_colors.h"

namespace velmorin {
namespace {

TEST(RenderInlineMarkup, PairsMarkersAfterEscaping) {
  // Each kind of marker is paired by itself, left to right, and one without a partner stays as
  // typed. Bold and code do not look at each other, so overlapping pairs give overlapping tags.
  struct Case {
    std::string_view text;
    std::string_view html;
  } cases[] = {
      {"a **b** c", "a <strong>b</strong> c"},
      {"a **b", "a **b"},
      {"**a** **b", "<strong>a</strong> **b"},
      {"x < `y`", "x &lt; <code>y</code>"},
      {"1 * 2", "1 * 2"},
      {"`a **b** c`", "<code>a <strong>b</strong> c</code>"},
      {"`a **b` c**", "<code>a <strong>b</code> c</strong>"},
      {"`x` `y", "<code>x</code> `y"},
      {"<b>'&\"", "&lt;b&gt;&#39;&amp;&quot;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render_inline_markup(c.text), c.html) << c.text;
}

TEST(RenderParagraphs, SplitsAtBlankLines) {
  // A single newline becomes a line break, a run of them ends the paragraph however long it is,
  // and paragraphs with nothing but whitespace are dropped.
  struct Case {
    std::string_view text;
    std::string_view html;
  } cases[] = {
      {"one\ntwo\n\n\n\nthree", "<p class=\"text\">one<br>two</p><p class=\"text\">three</p>"},
      {"\n\n", ""},
      {"  x  ", "<p class=\"text\">x</p>"},
      {" \t\n ", ""},
      {"a\r\n\r\nb", "<p class=\"text\">a\r<br>\r<br>b</p>"},  // a carriage return is not special
      {"**a**\n\n`b`", "<p class=\"text\"><strong>a</strong></p><p class=\"text\"><code>b</code></p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_paragraphs(c.text), c.html) << c.text;
}

TEST(ParseHexColor, AcceptedForms) {
  EXPECT_EQ(parse_hex_color("#ABC"), (RgbColor{0xAA, 0xBB, 0xCC}));
  // Short forms double each digit, so "a" becomes 0xAA. A fourth digit, or a fourth pair in the
  // long form, is accepted but left out of the result.
  EXPECT_EQ(parse_hex_color("#abcd"), (RgbColor{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(parse_hex_color("#a1b2c3"), (RgbColor{0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(parse_hex_color("#A1B2C3FF"), (RgbColor{0xA1, 0xB2, 0xC3}));
  for (const char* bad : {"", "abc", "#", "#ab", "#abcde", "#ggg", "#+1234",
                          "#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", " #abc", "#abcdef0"})
    EXPECT_EQ(parse_hex_color(bad), std::nullopt) << bad;
}

// Collects every color the picker yields. The same position is passed to each call and carries the
// progress through the list, and an empty result ends the loop.
std::vector<std::string> usable(std::vector<std::string> colors) {
  std::vector<std::string> out;
  std::size_t position = 0;
  while (auto color = next_usable_brand_color(colors, position)) out.push_back(*color);
  return out;
}

TEST(NextUsableBrandColor, KeepsMidLuminanceColorsAsWritten) {
  // Black and white are dropped in both short and long form, and "bad" is skipped without ending
  // the search. Surrounding whitespace is trimmed, although parse_hex_color itself rejects a
  // leading space, and "#abc" is returned unexpanded.
  EXPECT_EQ(usable({"#000000", "#818cf8", "#ffffff", "bad", " #22d3ee\n", "#abc", "#FFF"}),
            (std::vector<std::string>{"#818cf8", "#22d3ee", "#abc"}));
  EXPECT_TRUE(usable({}).empty());
}

}  // namespace
}  // namespace velmorin
