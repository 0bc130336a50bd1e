/*
 * Picks the account, password and one-time code fields of a sign-in form from the fields'
 * descriptions. classify_login_fields collects the visible indices, judges each of those fields
 * once into a table held by field index, then chooses one field per role from that table. For each
 * role the focused field comes first, and a result is given only when the focused field holds a
 * role itself. The word tests run on texts lower-cased by field_text, while the type is compared
 * as it stands and so must arrive lower-cased.
 */
#include "passwords/field_classification.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/unicode.h"

namespace velmorin {
namespace {

// A match here gives rating 0 before the autocomplete attribute is looked at, so a "newsletter"
// box with autocomplete "email" is still no account field.
constexpr std::array<std::string_view, 6> kNotSignInWords{"search", "captcha",    "coupon",
                                                          "promo",  "newsletter", "subscribe"};
constexpr std::array<std::string_view, 15> kAccountWords{
    "user",   "login",   "logon",   "email",    "e-mail", "mail", "account", "identifier",
    "signin", "sign-in", "sign in", "loginfmt", "userid", "uid",  "member"};
// Consulted after kAccountWords: "email address" is already accepted by "email", while a bare
// "address" is turned down here.
constexpr std::array<std::string_view, 9> kAddressLikeWords{
    "zip", "postal", "city", "street", "address", "comment", "message", "title", "company"};
constexpr std::array<std::string_view, 17> kOneTimeCodePhrases{
    "one-time",     "onetime",           "one time",         "two-factor",        "twofactor",
    "two factor",   "verification code", "verificationcode", "verification_code", "security code",
    "securitycode", "authenticator",     "auth code",        "authcode",          "auth_code",
    "passcode",     "sms code"};
// Too short for a substring search, since "hotpink" contains "otp"; these must equal a whole run
// of letters and digits.
constexpr std::array<std::string_view, 6> kOneTimeCodeTokens{"totp", "pin2", "otp", "2fa", "mfa", "tfa"};

// The lower-cased texts a field is matched on, made once per field.
struct FieldText {
  std::string words;         // name, id, placeholder and label, one blank between each
  std::string autocomplete;  // the autocomplete attribute
};

// The blanks keep two attributes from running together: name "pin" and id "2" give "pin 2", which
// does not hold the token "pin2".
FieldText field_text(const AutofillField& field) {
  return {to_lower_unicode(field.name + " " + field.id + " " + field.ph + " " + field.label),
          to_lower_unicode(field.ac)};
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](std::string_view entry) { return text.find(entry) != std::string_view::npos; });
}

// Explicit ranges do not depend on the locale and, unlike std::isalnum, are defined for the
// negative char values that UTF-8 bytes can have.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Cuts the text into runs of ASCII letters and digits and compares each whole run. "login_otp"
// yields "login" and "otp" and matches; "hotpink" stays one run and does not. Bytes outside ASCII
// act as separators.
bool has_one_time_code_token(std::string_view words) {
  std::size_t pos = 0;
  while (pos < words.size()) {
    while (pos < words.size() && !is_ascii_alphanumeric(words[pos])) ++pos;
    std::size_t start = pos;
    while (pos < words.size() && is_ascii_alphanumeric(words[pos])) ++pos;
    // Trailing separators leave an empty run at the end, which the pos > start test skips.
    if (pos > start && std::find(kOneTimeCodeTokens.begin(), kOneTimeCodeTokens.end(),
                                 words.substr(start, pos - start)) != kOneTimeCodeTokens.end())
      return true;
  }
  return false;
}

// Autocomplete tokens split at Unicode white space.
bool has_autocomplete_token(std::string_view autocomplete, std::string_view wanted) {
  std::size_t pos = 0;
  std::size_t token_start = 0;
  while (pos < autocomplete.size()) {
    // next_code_point moves pos past the character, so its start is kept here; otherwise the token
    // would include the white space, which can be several bytes long.
    std::size_t before = pos;
    char32_t c = next_code_point(autocomplete, pos);
    if (is_unicode_whitespace(c)) {
      // Two white space characters in a row give an empty token, which equals neither of the names
      // asked for.
      if (autocomplete.substr(token_start, before - token_start) == wanted) return true;
      token_start = pos;
    }
  }
  // The last token has no white space after it, so the loop leaves it to be compared here, as with
  // "username" in "section-a username".
  return autocomplete.substr(token_start) == wanted;
}

// A missing type counts as text. The caller names the one further type it accepts: "number" for
// codes, "email" for account names.
bool is_text_like_type(std::string_view type, std::string_view fourth) {
  return type.empty() || type == "tel" || type == "text" || type == fourth;
}

// A password field counts as current unless its autocomplete says otherwise, so one without the
// attribute qualifies. The substring search also finds "new-password" among other tokens.
bool is_current_password(const AutofillField& field, const FieldText& text) {
  return field.type == "password" && text.autocomplete.find("new-password") == std::string::npos;
}

bool is_one_time_code(const AutofillField& field, const FieldText& text) {
  if (!is_text_like_type(field.type, "number")) return false;
  if (text.autocomplete.find("one-time-code") != std::string::npos) return true;
  return has_one_time_code_token(text.words) || contains_any(text.words, kOneTimeCodePhrases);
}

// The order of the tests is the rule: the exclusions at the top beat a declared autocomplete, and
// account words beat address-like ones. For a text field without autocomplete, "user" rates 2,
// "zip" rates 0 and a text with no known word rates 1.
int rate_username(const AutofillField& field, const FieldText& text) {
  if (!is_text_like_type(field.type, "email")) return 0;
  if (is_one_time_code(field, text)) return 0;
  // The whole name has to be "q"; a substring test would turn down each name containing that
  // letter.
  if (field.name == "q") return 0;
  if (contains_any(text.words, kNotSignInWords)) return 0;
  if (has_autocomplete_token(text.autocomplete, "username") ||
      has_autocomplete_token(text.autocomplete, "email"))
    return 3;
  if (field.type == "email") return 2;
  if (contains_any(text.words, kAccountWords)) return 2;
  if (contains_any(text.words, kAddressLikeWords)) return 0;
  // Nothing speaks for or against the field. That is enough beside a password field, but not on a
  // page without one, where classify_login_fields asks for 2.
  return 1;
}

// What classification needs to know of one field.
struct Judged {
  bool current_password = false;
  bool one_time_code = false;
  int rating = 0;
};

Judged judge(const AutofillField& field) {
  FieldText text = field_text(field);
  return {is_current_password(field, text), is_one_time_code(field, text), rate_username(field, text)};
}

// The visible fields before the password that rate above 0, ascending.
template <class RatingOf>
std::vector<std::size_t> username_candidates(std::span<const std::size_t> visible, std::size_t password,
                                             RatingOf rating_of) {
  // "Before" compares positions in the form's field list. The candidates keep the order of
  // visible, so with an ascending input the last one is the nearest to the password.
  std::vector<std::size_t> candidates;
  for (std::size_t i : visible)
    if (i < password && rating_of(i) > 0) candidates.push_back(i);
  return candidates;
}

}  // namespace

bool is_current_password_field(const AutofillField& field) {
  return is_current_password(field, field_text(field));
}

bool is_one_time_code_field(const AutofillField& field) {
  return is_one_time_code(field, field_text(field));
}

int rate_username_field(const AutofillField& field) {
  return rate_username(field, field_text(field));
}

// The focused field is kept even when it is marked invisible. An index past the end adds nothing.
std::vector<std::size_t> collect_visible_field_indices(std::span<const AutofillField> fields,
                                                       std::size_t focused) {
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].vis || i == focused) visible.push_back(i);
  return visible;
}

// Rates the fields afresh through rate_username_field, whereas classify_login_fields passes its
// stored ratings to the same helper. The indices in visible must be valid for fields.
std::vector<std::size_t> collect_username_candidates(std::span<const std::size_t> visible,
                                                     std::size_t password,
                                                     std::span<const AutofillField> fields) {
  return username_candidates(visible, password,
                             [&](std::size_t i) { return rate_username_field(fields[i]); });
}

std::optional<LoginFields> classify_login_fields(std::span<const AutofillField> fields, std::size_t focused) {
  // judged[focused] is read further down, so the index has to be in range; this also turns away an
  // empty form.
  if (focused >= fields.size()) return std::nullopt;
  auto visible = collect_visible_field_indices(fields, focused);
  // Only visible fields (and the focused one) are ever judged; each once.
  std::vector<Judged> judged(fields.size());
  // The table is indexed by field, not by place in visible; entries of hidden fields keep their
  // defaults and hold no role.
  for (std::size_t i : visible) judged[i] = judge(fields[i]);

  bool any_password = false;
  std::optional<std::size_t> first_current_password;
  std::optional<std::size_t> first_code;
  for (std::size_t i : visible) {
    // Goes by type alone, so new-password fields count too; the check after the loop needs that
    // difference.
    if (fields[i].type == "password") any_password = true;
    if (!first_current_password && judged[i].current_password) first_current_password = i;
    if (!first_code && judged[i].one_time_code) first_code = i;
  }
  // Visible password fields that all ask for a new password: a sign-up or change form.
  if (any_password && !first_current_password) return std::nullopt;

  LoginFields result;
  // On a form with two current passwords the focused one wins; otherwise the first in form order
  // is taken.
  result.password = judged[focused].current_password ? std::optional(focused) : first_current_password;
  result.code = judged[focused].one_time_code ? std::optional(focused) : first_code;

  if (result.password) {
    auto candidates =
        username_candidates(visible, *result.password, [&](std::size_t i) { return judged[i].rating; });
    if (std::find(candidates.begin(), candidates.end(), focused) != candidates.end()) {
      result.account = focused;
    } else {
      // Searches backwards for the nearest candidate rated 2 or more, and settles for the nearest
      // rated 1 when there is none. With ratings 2 and 1 at indices 0 and 1 and the password at 2,
      // the account is 0, although 1 is nearer.
      auto strong = std::find_if(candidates.rbegin(), candidates.rend(),
                                 [&](std::size_t i) { return judged[i].rating >= 2; });
      if (strong != candidates.rend())
        result.account = *strong;
      else if (!candidates.empty())
        result.account = candidates.back();
    }
  } else if (judged[focused].rating >= 2) {
    // No password field is visible here, as on a page that asks for the account name first. A
    // rating of 1 is too weak without a password beside it.
    result.account = focused;
  }

  // An empty optional differs from each index, so unfilled roles cannot match. On a change form
  // with focus in the new-password field, the old password is found but the answer is still none.
  if (result.account != focused && result.password != focused && result.code != focused) return std::nullopt;
  return result;
}

}  // namespace velmorin
