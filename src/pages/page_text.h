#pragma once
// Text for the pages the browser writes itself: the inline markup of answer
// texts and release notes, and paragraphs of a block of text.

#include <string>
#include <string_view>

namespace velmorin {

// HTML for one run of text: escaped, then "**" pairs become <strong> and
// backtick pairs <code>. An unpaired last marker stays literal.
std::string render_inline_markup(std::string_view text);

// Paragraphs split at blank lines ("\n\n"), trimmed, empty ones dropped; each
// is inline markup with its remaining line feeds as <br>, wrapped as <p class="text">.
std::string render_paragraphs(std::string_view text);

}  // namespace velmorin
