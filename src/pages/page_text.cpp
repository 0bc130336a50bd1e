/*
 * Turns plain text with a few markers into HTML. Text is escaped first and tags are added
 * afterwards, an order that keeps typed tags visible as text and the added ones working.
 * Paragraphs are cut and trimmed before the inline markup runs, so a marker pair cannot reach
 * across a blank line.
 */
#include "pages/page_text.h"

#include "base/escape.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

// Replaces the 1st, 3rd, ... occurrence of `marker` with `open` and the 2nd,
// 4th, ... with `close`; with an odd count the last opening stays the marker.
std::string pair_markers(std::string_view text, std::string_view marker, std::string_view open,
                         std::string_view close) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  std::size_t count = 0;
  // A position in `out`, not in `text`: the two drift apart as tags replace markers.
  std::size_t last_open_at = std::string::npos;
  for (std::size_t at; (at = text.find(marker, from)) != std::string_view::npos; from = at + marker.size()) {
    out += text.substr(from, at - from);
    if (count % 2 == 0) {
      last_open_at = out.size();
      out += open;
    } else {
      out += close;
    }
    ++count;
  }
  out += text.substr(from);
  // Undoes the last opening when nothing closed it. "a **b** c **d" has three markers, so the
  // third goes back to "**" and only b is bold. Nothing but plain text follows that opening, so
  // earlier pairs are untouched.
  if (count % 2 == 1) out.replace(last_open_at, open.size(), marker);
  return out;
}

}  // namespace

std::string render_inline_markup(std::string_view text) {
  // The tags of the first pass contain no backtick, so the second cannot split them.
  std::string bold = pair_markers(escape_html(text), "**", "<strong>", "</strong>");
  return pair_markers(bold, "`", "<code>", "</code>");
}

std::string render_paragraphs(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  // `from` may equal the size when the text ends in a blank line; substr then gives an empty piece
  // and the loop ends.
  while (from <= text.size()) {
    std::size_t at = text.find("\n\n", from);
    std::string_view piece =
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    piece = trim_unicode_whitespace(piece);
    if (!piece.empty()) {
      std::string html = render_inline_markup(piece);
      std::string with_breaks;
      // Line feeds are replaced after the markup, since a <br> added earlier would be escaped and
      // shown as text.
      for (char c : html) {
        if (c == '\n')
          with_breaks += "<br>";
        else
          with_breaks += c;
      }
      out += "<p class=\"text\">" + with_breaks + "</p>";
    }
    if (at == std::string_view::npos) break;
    from = at + 2;
  }
  return out;
}

}  // namespace velmorin
