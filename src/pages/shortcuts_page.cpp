/*
 * Draws a fixed table of shortcuts as key caps, followed by prose on how keys and focus behave.
 * The page and shortcut_rows read the same constant table, so a change to an entry shows in both.
 * Each row goes through render_shortcut_keys, which splits the combinations into single keys. The
 * table only describes shortcuts; nothing here handles a key press.
 */
#include "pages/shortcuts_page.h"

#include "base/escape.h"
#include "pages/page_shell.h"

namespace velmorin {

namespace {

// The size is written out: an extra entry does not compile, but one too few leaves an empty row at
// the end. Within a row, combinations fill from the front, as rendering stops at the first empty
// one.
constexpr std::array<ShortcutRow, 23> kShortcuts{{
    {"New tab", {"Ctrl T"}},
    {"New window", {"Ctrl N"}},
    {"New private window", {"Ctrl Shift N"}},
    {"Reopen closed tab", {"Ctrl Shift T"}},
    {"Close tab", {"Ctrl W"}},
    {"Next / previous tab", {"Ctrl Tab", "Ctrl Shift Tab"}},
    {"Go to tab 1\u20138 / last tab", {"Ctrl 1", "Ctrl 8", "Ctrl 9"}, true},
    {"Focus the address bar", {"Ctrl L"}},
    {"Ask the QEV site (focus composer)", {"Ctrl K", "/"}},
    {"Back", {"Alt \u2190"}},
    {"Forward", {"Alt \u2192"}},
    {"Reload", {"Ctrl R", "F5"}},
    {"Find in page", {"Ctrl F"}},
    {"Undo / redo typing", {"Ctrl Z", "Ctrl Shift Z", "Ctrl Y"}},
    {"Print", {"Ctrl P"}},
    {"Bookmark this page", {"Ctrl D"}},
    {"History", {"Ctrl H"}},
    {"Downloads", {"Ctrl J"}},
    {"Settings", {"Ctrl ,"}},
    {"Zoom in / out / reset", {"Ctrl +", "Ctrl \u2212", "Ctrl 0"}},
    {"Developer console", {"F12"}},
    {"Full screen", {"F11"}},
    {"This page", {"Ctrl /"}},
}};

// Cuts one combination at its blanks: Ctrl Shift T gives the caps Ctrl, Shift and T with a plus
// between them. Two blanks in a row would produce an empty cap.
void append_combination(std::string& out, std::string_view keys) {
  bool first = true;
  while (!keys.empty()) {
    const auto blank = keys.find(' ');
    const std::string_view key = keys.substr(0, blank);
    if (!first) out += " + ";
    out += "<kbd>" + escape_html(key) + "</kbd>";
    first = false;
    // The last key has no blank after it. npos + 1 wraps to 0, so without the test substr would
    // return the same text and the loop would not end.
    keys = blank == std::string_view::npos ? std::string_view() : keys.substr(blank + 1);
  }
}

}  // namespace

// The span views static storage, so it stays valid for the program's lifetime.
std::span<const ShortcutRow> shortcut_rows() {
  return kShortcuts;
}

std::string render_shortcut_keys(const ShortcutRow& row) {
  std::string out;
  for (std::size_t i = 0; i < row.combinations.size() && !row.combinations[i].empty(); ++i) {
    // The ellipsis joins only the first two combinations of a range row; the third follows a dot.
    // The go-to-tab row gives Ctrl + 1 … Ctrl + 8 · Ctrl + 9.
    if (i > 0) out += row.range && i == 1 ? " \u2026 " : " \u00b7 ";
    append_combination(out, row.combinations[i]);
  }
  return out;
}

std::string render_shortcuts_page() {
  std::string body =
      "<div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 class=\"page\">Keyboard shortcuts</h1>"
      "<table class=\"keys\">";
  for (const ShortcutRow& row : kShortcuts) {
    // The label is plain text and escaped here; the keys come back as finished markup, and a
    // second escape would show their tags as text.
    body += "<tr><td>" + escape_html(row.label) + "</td><td>" + render_shortcut_keys(row) + "</td></tr>";
  }
  body +=
      "</table><p>On a keyboard whose letters are not Latin (Cyrillic, Greek\u2026), a letter "
      "shortcut is the key that has that letter in the keyboard's Latin layout, or on a US keyboard.</p>"
      "<p>A shortcut's Ctrl, Alt or Super never reaches the page: a web page gets a bare Ctrl, Alt or "
      "Super only when the key after it is no shortcut, when it is released alone, when it is held "
      "alone for half a second, or when the pointer presses in the page with it held. A modifier held "
      "over the browser's own buttons or taken to another window (Alt Tab) never reaches the page. "
      "Keys typed right after Ctrl N or Ctrl Shift N go to the new window's address bar with their own "
      "effect there: Ctrl V pastes, Ctrl A selects, Ctrl Z undoes, and Enter waits for them; a second "
      "Ctrl N or Ctrl Shift N among them opens its window, which takes the keys typed after it.</p>"
      "<p>Ctrl or Shift with a click on a link, or a middle click, opens it in a new tab beside the "
      "page; that tab, like one a page opens on your click, takes the keys you type next, even before "
      "its page has come. An address entered in the address bar loads even when the page tries to go "
      "elsewhere as the keyboard comes back to it.</p>"
      "<p>A page that the browser took out of full screen (Esc, F11, Ctrl+L, another tab) gets it "
      "back only after a new click into the page or a new document the user opens (typed, a bookmark, "
      "Reload, Back or Forward, a link), not one the page loads by itself (its own reload too), and "
      "never while the address bar has the keys.</p>"
      "<p>A page opens no print dialog unless its tab is shown in the window that has the keyboard "
      "and the address bar has not. One the user cancelled stays closed to the tab, wherever the page "
      "moves it, until the next click or key in the part of the page that asks (its own Print button "
      "works at once), a page the user loads in the tab, or a minute; the Print command always opens "
      "it.</p>"
      "<p>Back stops at the state of a page last clicked or typed in, not at each state the page adds "
      "by itself: after one click on a page that keeps adding states, Back lands where the click was, "
      "and Back again leaves the page. A page clicked or typed in stays a stop when it later sends "
      "itself on to another page.</p>"
      "</div>";
  return render_page_shell("Keyboard shortcuts", "", body);
}

}  // namespace velmorin
