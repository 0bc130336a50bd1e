/*
 * Checks the escaping for each place where text enters a page: HTML, a script string inside a
 * double-quoted attribute, a script string literal, and a whole script inside its element.
 */
#include "base/escape.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmorin {
namespace {

TEST(EscapeHtml, EscapesTheFiveCharactersOnly) {
  EXPECT_EQ(escape_html(""), "");
  EXPECT_EQ(escape_html("a<b>&'\""), "a&lt;b&gt;&amp;&#39;&quot;");
  EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_html("ä\t\x01/"), "ä\t\x01/");
}

// Script escapes come first, then HTML entities, as the browser undoes them in the reverse order.
// Tabs and line breaks become spaces, so the text doesn't survive exactly.
TEST(QuoteJsAttrString, SafeInsideADoubleQuotedAttribute) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"", "''"},
      {"'\\\t\"", "'\\'\\\\ &quot;'"},
      {"a\nb\rc", "'a b c'"},
      {"<&>", "'&lt;&amp;&gt;'"},
      {"\f\v\u2028", "'\f\v\u2028'"},  // kept unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(quote_js_attr_string(c.text), c.quoted) << c.text;
}

// Unlike the attribute form, this keeps control characters as escapes. It leaves </script> alone;
// script_for_html_element deals with that.
TEST(QuoteJsString, EscapesAsAScriptLiteral) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"", R"("")"},
      {"\"\\\n", R"("\"\\\n")"},
      {"\t\r", R"("\t\r")"},
      {"\u2028x\u2029", R"("\u2028x\u2029")"},
      {"\x1b\b\f", R"("\u001b\u0008\u000c")"},
      {std::string_view("\0", 1), R"("\u0000")"},
      {"</script>'\x7f ä", "\"</script>'\x7f ä\""},
      {"\xff", "\"\xEF\xBF\xBD\""},  // ill-formed UTF-8 is repaired
  };
  for (const auto& c : cases) EXPECT_EQ(quote_js_string(c.text), c.quoted) << c.text;
}

TEST(QuoteJsString, ReadsBackAsJson) {
  std::string text;
  // Covers each ASCII character, NUL included, and lets a JSON parser confirm that nothing was
  // lost.
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  text += "\u2028\u2029ä€😀";
  EXPECT_EQ(nlohmann::json::parse(quote_js_string(text)).get<std::string>(), text);
}

}  // namespace
// Every "<" of a script of the browser's own stands inside a string literal,
// where \u003c means the same; nothing else changes.
TEST(ScriptForHtmlElement, NoMarkupCanEndTheElement) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(f("</script><script>x()</script>");)", R"(f("\u003c/script>\u003cscript>x()\u003c/script>");)"},
      {R"(f("<!--");)", R"(f("\u003c!--");)"},
      {R"(f("a\\<b", {"k":"<"});)", R"(f("a\\\u003cb", {"k":"\u003c"});)"},
      {"f(1);", "f(1);"},
      {"", ""},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(script_for_html_element(script), expected) << script;
}

}  // namespace velmorin
