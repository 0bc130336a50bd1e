// Addresses and typed text from pages and users: the scheme rules never hand
// another program an address with a blank, a control or a quoting character,
// and no text puts markup into the error or not-an-address page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/unicode.h"
#include "pages/notice_pages.h"
#include "pages/url_schemes.h"

namespace {

// The markup of a page rendered for an empty input: any other text may only
// add escaped characters, so the count of "<" stays the same.
std::size_t count_tags(const std::string& html) {
  std::size_t n = 0;
  for (char c : html) n += c == '<';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const SchemeClass scheme_class = classify_url_scheme(text);
  if (const auto* external = std::get_if<scheme_class::External>(&scheme_class)) {
    if (text.size() > 2048 || !is_valid_utf8(text) || external->scheme.empty()) std::abort();
    std::size_t pos = 0;
    while (pos < text.size()) {
      const char32_t c = next_code_point(text, pos);
      if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_whitespace(c) || c == '"' || c == '<' ||
          c == '>' || c == '\\' || c == '^' || c == '`')
        std::abort();
    }
  }
  const std::string shown = shorten_url_for_prompt(text);
  if (is_valid_utf8(text) && !is_valid_utf8(shown)) std::abort();

  static const std::size_t error_tags = count_tags(render_load_error_page("", LoadErrorKind::Other));
  static const std::size_t typed_tags = count_tags(render_not_an_address_page(""));
  if (count_tags(render_load_error_page(text, LoadErrorKind::Other)) != error_tags) std::abort();
  if (count_tags(render_not_an_address_page(text)) != typed_tags) std::abort();
  return 0;
}
