/*
 * Checks the static page that lists the keyboard shortcuts. The rendered table is read back into
 * pairs of label and keys, and each pair is compared with a plain list after the key cap tags are
 * stripped. Since stripping hides how the keys are split into caps, a separate test compares the
 * exact markup of two rows.
 */
#include "pages/shortcuts_page.h"

#include <gtest/gtest.h>

#include <regex>

namespace velmorin {
namespace {

// The table's rows as (label cell, keys cell).
std::vector<std::pair<std::string, std::string>> table_rows(const std::string& html) {
  std::vector<std::pair<std::string, std::string>> rows;
  // The groups match as little as possible, because a greedy one would run on into later rows.
  // They cannot simply stop at "<", since the keys cell is full of key cap tags. A dot does not
  // match a line break, so each row has to stay on one line.
  const std::regex row("<tr><td>(.*?)</td><td>(.*?)</td></tr>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it)
    rows.emplace_back((*it)[1], (*it)[2]);
  return rows;
}

std::string without_kbd(std::string text) {
  // Each tag is erased until no more are found. Every pass shortens the text, so the loop ends.
  for (const std::string_view tag : {"<kbd>", "</kbd>"})
    for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag)) text.erase(at, tag.size());
  return text;
}

TEST(ShortcutsPage, TheTableHasTheRowsInOrder) {
  const std::string html = render_shortcuts_page();
  const auto rows = table_rows(html);
  // The order counts as well as the content. The minus in the zoom row and the arrows are the
  // typographic characters, not their ASCII lookalikes.
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"New tab", "Ctrl + T"},
      {"New window", "Ctrl + N"},
      {"New private window", "Ctrl + Shift + N"},
      {"Reopen closed tab", "Ctrl + Shift + T"},
      {"Close tab", "Ctrl + W"},
      {"Next / previous tab", "Ctrl + Tab \u00b7 Ctrl + Shift + Tab"},
      {"Go to tab 1\u20138 / last tab", "Ctrl + 1 \u2026 Ctrl + 8 \u00b7 Ctrl + 9"},
      {"Focus the address bar", "Ctrl + L"},
      {"Ask the QEV site (focus composer)", "Ctrl + K \u00b7 /"},
      {"Back", "Alt + \u2190"},
      {"Forward", "Alt + \u2192"},
      {"Reload", "Ctrl + R \u00b7 F5"},
      {"Find in page", "Ctrl + F"},
      {"Undo / redo typing", "Ctrl + Z \u00b7 Ctrl + Shift + Z \u00b7 Ctrl + Y"},
      {"Print", "Ctrl + P"},
      {"Bookmark this page", "Ctrl + D"},
      {"History", "Ctrl + H"},
      {"Downloads", "Ctrl + J"},
      {"Settings", "Ctrl + ,"},
      {"Zoom in / out / reset", "Ctrl + + \u00b7 Ctrl + \u2212 \u00b7 Ctrl + 0"},
      {"Developer console", "F12"},
      {"Full screen", "F11"},
      {"This page", "Ctrl + /"},
  };
  // The loop below indexes both lists with one counter, so a different length has to stop the test
  // first.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, expected[i].first) << "row " << i + 1;
    EXPECT_EQ(without_kbd(rows[i].second), expected[i].second) << "row " << i + 1;
    // Labels carry no markup; key caps are the only markup in the key cells.
    EXPECT_EQ(rows[i].first.find('<'), std::string::npos);
    // With the key caps removed, any "<" still left would be other markup.
    EXPECT_EQ(without_kbd(rows[i].second).find('<'), std::string::npos);
  }
}

TEST(ShortcutsPage, EachKeyIsOneKeyCap) {
  // Index 19 counts from zero and is the zoom row, where "+" is both a key and the separator. Only
  // the key is wrapped in a cap, which the stripped text "Ctrl + +" cannot show. A row added above
  // it shifts both this index and possibly the one below.
  EXPECT_EQ(
      render_shortcut_keys(shortcut_rows()[19]),
      "<kbd>Ctrl</kbd> + <kbd>+</kbd> \u00b7 <kbd>Ctrl</kbd> + <kbd>\u2212</kbd> \u00b7 <kbd>Ctrl</kbd> + "
      "<kbd>0</kbd>");
  EXPECT_EQ(render_shortcut_keys(shortcut_rows()[2]), "<kbd>Ctrl</kbd> + <kbd>Shift</kbd> + <kbd>N</kbd>");
}

TEST(ShortcutsPage, TheDocumentIsStaticWithItsHeading) {
  const std::string html = render_shortcuts_page();
  EXPECT_NE(html.find("<title>Keyboard shortcuts</title>"), std::string::npos);
  // The match runs from the body tag to the first table row, so nothing can slip in between the
  // heading and the table.
  EXPECT_NE(html.find("<body class=\"\"><div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 "
                      "class=\"page\">Keyboard shortcuts</h1><table class=\"keys\"><tr>"),
            std::string::npos);
  // The table is already in the markup, so the page passes no data to its script.
  EXPECT_EQ(html.find("<script>window.__DATA="), std::string::npos);
  EXPECT_NE(html.find("</table><p>On a keyboard whose letters are not Latin"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
