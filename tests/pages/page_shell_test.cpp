/*
 * Checks the frame that the built-in pages share: head, styles, body, optional page data and page
 * script, in that order. The expected document is built from the same assets the renderer uses, so
 * editing a stylesheet or the script does not break these tests, but moving one does. The main
 * concern is the data literal, which sits inside a script element and must survive both the HTML
 * parser and a JSON parse. Hostile texts are therefore sent through the whole page, cut out again
 * with data_literal_in() and parsed back.
 */
#include "pages/page_shell.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/page_assets.h"

namespace velmorin {
namespace {

// The data script's text between "window.__DATA=" and ";</script>".
std::string data_literal_in(const std::string& html) {
  const auto start = html.find("<script>window.__DATA=");
  // Without a data script the result is empty, which the caller asserts against before it parses.
  if (start == std::string::npos) return {};
  const auto from = start + std::string_view("<script>window.__DATA=").size();
  const auto end = html.find(";</script>", from);
  return html.substr(from, end - from);
}

TEST(PageShell, TheDocumentHasTheFixedHeadBodyAndScriptInOrder) {
  const std::string html = render_page_shell("Title", "newtab private", "<p id=b>body</p>");
  const std::string head =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Title</title>\n<style>";
  ASSERT_TRUE(html.starts_with(head));
  // The shared stylesheet comes first, so rules of equal weight in about.css override it.
  const std::string styles = std::string(page_asset("design.css")) + std::string(page_asset("about.css"));
  // The document is checked in three consecutive slices, head, styles and the rest, so no byte
  // between them goes unchecked.
  EXPECT_EQ(html.substr(head.size(), styles.size()), styles);
  const std::string after_styles =
      "</style></head>\n<body class=\"newtab private\"><p id=b>body</p><script>" +
      std::string(page_asset("about.js")) + "</script></body></html>";
  EXPECT_EQ(html.substr(head.size() + styles.size()), after_styles);
  // The page writer finds the start tag by its exact text.
  EXPECT_EQ(html.find("<html lang=\"en\">"), std::string_view("<!DOCTYPE html>").size());
}

TEST(PageShell, TheTitleIsEscapedAndTheBodyIsNot) {
  // The title tries to close its own element and start a script, while the body holds a tag and an
  // entity that must pass through without being escaped a second time.
  const std::string html =
      render_page_shell("a < b & \"c\" </title><script>x()</script>", "", "<b>&amp;</b>");
  EXPECT_NE(
      html.find("<title>a &lt; b &amp; &quot;c&quot; &lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;</title>"),
      std::string::npos);
  EXPECT_NE(html.find("<body class=\"\"><b>&amp;</b><script>"), std::string::npos);
}

TEST(PageShell, WithoutPageDataThereIsNoDataScript) {
  EXPECT_EQ(render_page_shell("t", "", "<div id=\"list\"></div>").find("<script>window.__DATA="),
            std::string::npos);
}

// Hostile titles and addresses in list data cannot end the data script, open
// a comment the HTML parser would act on, or break out of a string; the page
// reads every text back unchanged.
TEST(PageShell, PageDataCannotBreakOutOfItsScript) {
  // Each text attacks a different layer: the end of the script element, in several spellings, the
  // comment state of the HTML parser, the quotes and backslashes of a string, line separators, and
  // bytes that are not valid UTF-8.
  const std::string hostile[] = {
      "</script><script>alert(1)</script>",
      "<!--<script>",
      "</SCRIPT >",
      "\"quoted\" and 'single' \\ backslash",
      "javascript:alert(document.cookie)",
      "line\u2028separator\u2029and\nnewline",
      "<\\/script>",
      "\xff\xfe broken utf-8",
  };
  for (const std::string& text : hostile) {
    // The text is used both inside an item and at the top level, so nested strings are covered
    // too.
    nlohmann::json data = {
        {"kind", "history"},
        {"items", nlohmann::json::array({{{"url", text}, {"title", text}, {"id", 1}, {"ts", 0}}})},
        {"empty", text}};
    const std::string html = render_page_shell("History", "", "<div id=\"list\"></div>", &data);
    const std::string literal = data_literal_in(html);
    ASSERT_FALSE(literal.empty()) << text;
    // With no "<" at all in the literal, neither a closing script tag nor a comment opener can be
    // formed, whatever its case or spacing.
    EXPECT_EQ(literal.find('<'), std::string::npos) << text;
    // Exactly the two scripts of the page: the data and the page script.
    std::size_t scripts = 0;
    for (auto at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
      ++scripts;
    EXPECT_EQ(scripts, 2u) << text;
    const nlohmann::json back = nlohmann::json::parse(literal);
    // Broken bytes cannot make the round trip. Each of the two becomes one replacement character,
    // three bytes in UTF-8, and the rest of the text stays.
    if (text.starts_with("\xff")) {
      EXPECT_EQ(back["empty"], "\xef\xbf\xbd\xef\xbf\xbd broken utf-8");
    } else {
      EXPECT_EQ(back, data) << text;
    }
  }
}

TEST(PageShell, PageDataIsCompactJson) {
  const nlohmann::json data = {
      {"kind", "audit"}, {"items", nlohmann::json::array()}, {"empty", "No <entries>"}};
  // Keys come out in alphabetical order because the JSON object type sorts them, not in the order
  // written above. Only "<" is escaped; ">" stays as it is.
  EXPECT_EQ(page_data_literal(data), "{\"empty\":\"No \\u003centries>\",\"items\":[],\"kind\":\"audit\"}");
}

}  // namespace
}  // namespace velmorin
