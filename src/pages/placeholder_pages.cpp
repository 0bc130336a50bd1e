/*
 * Writes small self-contained pages with a heading and one line of text, sharing a single template
 * with its styles inside. Each renderer only chooses the heading and passes plain text; the
 * template does the escaping, so callers must not escape beforehand.
 */
#include "pages/placeholder_pages.h"

#include <array>

#include "base/escape.h"
#include "pages/tab_titles.h"

namespace velmorin {

namespace {

// A placeholder page in the shell's own style.
std::string placeholder_page(std::string_view heading, std::string_view text) {
  // The dark colours are the default, and the light ones apply only once the html element carries
  // data-theme=light. The paragraph may break inside a word because a long address has no spaces
  // to break at.
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape_html(heading) +
         "</title><style>html{color-scheme:dark light}body{font:15px "
         "system-ui,sans-serif;margin:0;display:grid;"
         "place-items:center;min-height:100vh;background:#07080f;color:#e6ebf4}"
         "html[data-theme=light] body{background:#f6f7fb;color:#0f172a}"
         "main{max-width:560px;padding:32px;text-align:center}h1{font-weight:600;font-size:22px}"
         "p{opacity:.75;word-break:break-all}</style></head><body><main><h1>" +
         escape_html(heading) + "</h1><p>" + escape_html(text) + "</p></main></body></html>";
}

}  // namespace

// The heading is the title the tab itself would get for this address, so the two agree.
std::string render_about_page(std::string_view about_url) {
  // TODO(about pages): the real renderers; a plain placeholder until then.
  return placeholder_page(tab_title_for_url(about_url), about_url);
}

std::string render_not_an_address_page(std::string_view text) {
  // TODO(not-an-address page): the offers (search, ask, look up) come later.
  return placeholder_page("Not an address", text);
}

std::string render_load_error_page(std::string_view url, WebLoadError kind) {
  // The order must follow the numbers of WebLoadError, as the kind is used as the index.
  static constexpr std::array<std::string_view, 5> headings{
      "This site can\u2019t be found", "This site took too long to answer", "This site refused to connect",
      "This site\u2019s certificate is not trusted", "This page couldn\u2019t be loaded"};
  const auto index = static_cast<std::size_t>(kind);
  // Kind 1 gives "This site took too long to answer"; a number past 4 gets the general last
  // heading.
  return placeholder_page(headings[index < headings.size() ? index : 4], url);
}

}  // namespace velmorin
