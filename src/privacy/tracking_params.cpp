/*
 * Removes known tracking parameters from web addresses, and builds the page script that does the
 * same to links. Both work from the same two tables, so an entry added there reaches the native
 * code and the script together. An address is split into base, query and fragment, each query part
 * is judged by its decoded name, and the parts that stay are joined again in their original order
 * and spelling.
 */
#include "privacy/tracking_params.h"

#include "base/encoding.h"

#include <algorithm>
#include <vector>

#include "base/json.h"
#include "base/unicode.h"
#include "privacy/link_cleaner_script.h"

namespace velmorin {

// Entries must be lower case, since names are lower-cased before an exact comparison.
const std::array<std::string_view, 37> kTrackingParamNames = {
    "fbclid",      "gclid",      "gclsrc",        "dclid",
    "gbraid",      "wbraid",     "msclkid",       "yclid",
    "ysclid",      "ttclid",     "twclid",        "li_fat_id",
    "igshid",      "igsh",       "epik",          "srsltid",
    "rb_clickid",  "wickedid",   "_gl",           "mc_cid",
    "mc_eid",      "_hsenc",     "_hsmi",         "__hssc",
    "__hstc",      "__hsfp",     "hsctatracking", "mkt_tok",
    "vero_id",     "vero_conv",  "ml_subscriber", "ml_subscriber_hash",
    "oly_anon_id", "oly_enc_id", "_openstat",     "__s",
    "s_cid"};

const std::array<std::string_view, 1> kTrackingParamPrefixes = {"utm_"};

namespace {

// Percent escapes decoded ("+" stays), read as UTF-8 with bad bytes replaced, ASCII lower-cased.
std::string decoded_param_name(std::string_view name) {
  std::string bytes;
  bytes.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must lie inside the name, so a cut-off escape such as "%5" is copied as it
    // stands.
    if (name[i] == '%' && i + 2 < name.size()) {
      int high = hex_digit_value(name[i + 1]), low = hex_digit_value(name[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%5F" this is 5 * 16 + 15 = 95, the underscore, so "utm%5Fsource" is recognised as
        // "utm_source".
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += name[i];
  }
  return ascii_lower(to_valid_utf8(bytes));
}

std::string json_string_array(auto const& texts) {
  JsonValue array = JsonValue::array();
  for (auto text : texts) array.push_back(std::string(text));
  return write_json_compact(array);
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contained the placeholder could
  // not cause an endless loop.
  for (auto pos = text.find(placeholder); pos != std::string::npos;
       pos = text.find(placeholder, pos + value.size()))
    text.replace(pos, placeholder.size(), value);
}

}  // namespace

// An empty part has an empty name, matches nothing and counts as kept; strip_tracking_params
// leaves it out itself.
bool is_kept_query_param(std::string_view part) {
  std::string name = decoded_param_name(part.substr(0, part.find('=')));
  if (std::find(kTrackingParamNames.begin(), kTrackingParamNames.end(), name) != kTrackingParamNames.end())
    return false;
  return std::none_of(kTrackingParamPrefixes.begin(), kTrackingParamPrefixes.end(),
                      [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::optional<std::string> strip_tracking_params(std::string_view url) {
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://"))
    return std::nullopt;
  // The fragment is split off first, because a "?" after "#" does not start a query.
  auto hash = url.find('#');
  std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : url.substr(hash);
  std::string_view before_fragment = url.substr(0, hash);
  auto question = before_fragment.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view base = before_fragment.substr(0, question);
  std::string_view query = before_fragment.substr(question + 1);

  std::vector<std::string_view> kept;
  bool removed = false;
  std::size_t start = 0;
  while (true) {
    auto amp = query.find('&', start);
    std::string_view part =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (is_kept_query_param(part)) {
      if (!part.empty()) kept.push_back(part);
    } else {
      removed = true;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  // No value means there is nothing to change, so an address with only empty parts, such as
  // "?a=1&&b=2", is not rewritten.
  if (!removed) return std::nullopt;

  std::string cleaned(base);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The "?" is written only with the first kept part: "/p?id=5&utm_source=x#top" becomes
    // "/p?id=5#top", and without the id it would be "/p#top".
    cleaned += i == 0 ? '?' : '&';
    cleaned += kept[i];
  }
  cleaned += fragment;
  return cleaned;
}

std::string build_link_cleaner_script() {
  std::string script(kLinkCleanerScript);
  // The arrays replace the bare placeholders as JSON, which the script reads as array literals.
  replace_all(script, "__NAMES__", json_string_array(kTrackingParamNames));
  replace_all(script, "__PREFIXES__", json_string_array(kTrackingParamPrefixes));
  return script;
}

}  // namespace velmorin
