#pragma once
// Whether a focused form field belongs to a sign-in, and which fields hold
// the account name, the current password and a one-time code. Only the
// fields' descriptions are judged, never their values.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "passwords/autofill_message.h"

namespace velmorin {

struct LoginFields {
  std::optional<std::size_t> account;
  std::optional<std::size_t> password;
  std::optional<std::size_t> code;
  bool operator==(const LoginFields&) const = default;
};

// Takes the fields after the message cuts (types lower-cased) and the focused index.
std::optional<LoginFields> classify_login_fields(std::span<const AutofillField> fields, std::size_t focused);

// 0 not an account field, 1 possible, 2 likely, 3 declared by its autocomplete attribute.
int rate_username_field(const AutofillField& field);
bool is_current_password_field(const AutofillField& field);
bool is_one_time_code_field(const AutofillField& field);
// The visible fields and the focused one, ascending.
std::vector<std::size_t> collect_visible_field_indices(std::span<const AutofillField> fields,
                                                       std::size_t focused);
// The visible fields before the password that rate above 0, ascending.
std::vector<std::size_t> collect_username_candidates(std::span<const std::size_t> visible,
                                                     std::size_t password,
                                                     std::span<const AutofillField> fields);

}  // namespace velmorin
