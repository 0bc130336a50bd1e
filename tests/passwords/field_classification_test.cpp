// Judging sign-in forms from their fields' descriptions.
#include "passwords/field_classification.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Builds small lists of described form fields and checks how they are judged as a sign-in form.
// Single fields are tested first: how likely one is to hold the user name, from 0 to 3, and
// whether it takes a one-time code or a current password. The classifier then combines these
// judgements with visibility and the focused index to name the account, password and code fields,
// or gives nothing when the focus is not on a sign-in. The helpers yield visible fields unless
// told otherwise, so a case spells out only what matters to it.
AutofillField field(std::string type, std::string label = "", std::string ac = "", std::string name = "",
                    bool vis = true) {
  AutofillField f;
  f.type = std::move(type);
  f.label = std::move(label);
  f.ac = std::move(ac);
  f.name = std::move(name);
  f.vis = vis;
  return f;
}

AutofillField search_box() {
  return field("search", "Search");
}
AutofillField email() {
  return field("email", "E-mail");
}
// With no autocomplete value the field counts as a current password; passing new-password turns it
// into one that must not be filled.
AutofillField password(std::string ac = "") {
  return field("password", "Password", std::move(ac));
}
AutofillField plain(std::string label) {
  return field("text", std::move(label));
}

using Fields = std::vector<AutofillField>;
constexpr std::optional<std::size_t> none = std::nullopt;

TEST(RateUsernameField, Rules) {
  struct Case {
    AutofillField f;
    // 3 needs username or email as a whole autocomplete word, in any case and split at Unicode
    // spaces too: "section-login username" scores 3, "usernames" only 1. 2 comes from the email
    // type or a sign-in word in the label, 1 is a text or phone field with no such hint, and 0
    // rules a field out. "Street address" scores 0, but "Username or e-mail address" keeps its 2.
    // The name q marks a search box only in lower case.
    int rating;
  } cases[] = {
      {field("checkbox", "user"), 0},
      {field("password", "user"), 0},
      {field("", "user"), 2},
      {field("tel", "Phone"), 1},
      {field("text", "user", "", "q"), 0},
      {field("text", "user", "", "Q"), 2},
      {field("text", "Search your account"), 0},
      {field("text", "", "section-login username"), 3},
      {field("text", "", "EMAIL"), 3},
      {field("text", "", "section-login\xE2\x80\x83username"), 3},
      {field("text", "Nick", "nickname"), 1},
      {field("text", "", "usernames"), 1},
      {field("email", "Company e-mail"), 2},
      {field("email", "Street"), 2},
      {field("text", "Username or e-mail address"), 2},
      {field("text", "Street address"), 0},
      {field("text", "First name"), 1},
      {field("text", "Enter the 2FA code"), 0},
      {field("text", "", "one-time-code"), 0},
      {field("text", "LOGIN"), 2},
      {field("text", "Newsletter e-mail"), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rate_username_field(c.f), c.rating)
        << c.f.type << " / " << c.f.label << " / " << c.f.ac << " / " << c.f.name;
}

TEST(OneTimeCodeField, Rules) {
  struct Case {
    AutofillField f;
    // The type is checked first, so an email or password field is refused even with a clear code
    // hint. Words have to stand apart from ASCII letters before them: x2fa fails, while otp after
    // an é passes. PIN or Code alone is too vague, but PIN2 and SMS code are enough.
    bool code;
  } cases[] = {
      {field("text", "", "one-time-code"), true},
      {field("number", "Enter the 6-digit code from your authenticator"), true},
      {field("email", "", "one-time-code"), false},
      {field("password", "OTP"), false},
      {field("text", "PIN2"), true},
      {field("text", "2FA code"), true},
      {field("text", "PIN"), false},
      {field("text", "x2fa"), false},
      {field("text", "mfa_token"), true},
      {field("text", "\xC3\xA9otp"), true},
      {field("tel", "SMS code"), true},
      {field("", "Verification_Code"), true},
      {field("text", "Code"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_one_time_code_field(c.f), c.code) << c.f.type << " / " << c.f.label;
}

TEST(CurrentPasswordField, NewPasswordIsNotCurrent) {
  EXPECT_TRUE(is_current_password_field(password()));
  EXPECT_TRUE(is_current_password_field(password("current-password")));
  EXPECT_FALSE(is_current_password_field(password("new-password")));
  // The autocomplete value is split into words and compared without regard to case, so a section
  // prefix does not hide new-password.
  EXPECT_FALSE(is_current_password_field(password("section-x NEW-PASSWORD")));
  // The type decides here, not the label: a plain text field labelled Password is no password
  // field.
  EXPECT_FALSE(is_current_password_field(field("text", "Password")));
}

TEST(ClassifyLoginFields, Forms) {
  AutofillField hidden_password = password();
  // Hidden fields are normally left out, but the focused one is kept even when hidden, so the same
  // form gives a password in one case and none in another.
  hidden_password.vis = false;
  AutofillField code_field = field("text", "", "one-time-code");
  struct Case {
    std::string what;
    Fields fields;
    // An index into the full list, hidden fields included. One equal to the list's size gives no
    // result.
    std::size_t focused;
    // No value means the focus is on something that must not be filled, such as a new password or
    // a box after the password. Otherwise the order is account, password, code. The best-rated
    // field before the password wins and a tie goes to the later one: "First name" rates 1 and
    // e-mail 2, so e-mail is taken. A focused possible account beats both rules, as with Nick.
    // Without a password, e-mail is enough on its own but a field labelled Name is not.
    std::optional<LoginFields> expected;
  } cases[] = {
      {"search box skipped", {search_box(), email(), password()}, 2, LoginFields{1, 2, none}},
      {"likely account nearest the password",
       {plain("First name"), email(), password()},
       2,
       LoginFields{1, 2, none}},
      {"two possible accounts: the later one",
       {plain("First name"), plain("Last name"), password()},
       2,
       LoginFields{1, 2, none}},
      {"focused possible account wins", {plain("Nick"), email(), password()}, 0, LoginFields{0, 2, none}},
      {"focus on the account", {email(), password()}, 0, LoginFields{0, 1, none}},
      {"sign-up form, focus on e-mail",
       {email(), password("new-password"), password("new-password")},
       0,
       std::nullopt},
      {"sign-up form, focus on password",
       {email(), password("new-password"), password("new-password")},
       1,
       std::nullopt},
      {"change form, focus on current",
       {password("current-password"), password("new-password")},
       0,
       LoginFields{none, 0, none}},
      {"change form, focus on new",
       {password("current-password"), password("new-password")},
       1,
       std::nullopt},
      {"hidden password ignored", {email(), hidden_password}, 0, LoginFields{0, none, none}},
      {"hidden password, focus on text labelled Name", {plain("Name"), hidden_password}, 0, std::nullopt},
      {"focused hidden password still counts", {email(), hidden_password}, 1, LoginFields{0, 1, none}},
      {"no password, e-mail focused", {email()}, 0, LoginFields{0, none, none}},
      {"no password, Name focused", {plain("Name")}, 0, std::nullopt},
      {"code step", {code_field}, 0, LoginFields{none, none, 0}},
      {"code next to password, focus on code", {email(), password(), code_field}, 2, LoginFields{0, 1, 2}},
      {"remember-me box after the password", {email(), password(), plain("Remember me")}, 2, std::nullopt},
      {"focus past the end", {email(), password()}, 2, std::nullopt},
      {"empty list", {}, 0, std::nullopt},
      {"code field never taken as account", {field("text", "OTP"), password()}, 1, LoginFields{none, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_login_fields(c.fields, c.focused), c.expected) << c.what;
}

TEST(ClassifyLoginFields, VisibleIndicesAndCandidates) {
  // Field 1 is hidden and field 4 follows the password, one reason each for being left out below.
  Fields fields{email(), field("text", "user", "", "", false), plain("Login"), password(), plain("After")};
  // With the focus on hidden field 1 all five indices stay; with the focus on field 0 that index
  // drops out.
  EXPECT_EQ(collect_visible_field_indices(fields, 1), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  auto visible = collect_visible_field_indices(fields, 0);
  EXPECT_EQ(visible, (std::vector<std::size_t>{0, 2, 3, 4}));
  // Only fields ahead of the password can be its account, so 0 and 2 remain and 4 is dropped
  // although it is visible text.
  EXPECT_EQ(collect_username_candidates(visible, 3, fields), (std::vector<std::size_t>{0, 2}));
}

TEST(ClassifyLoginFields, FocusBeyondTheCutNamesNoField) {
  // 80 is the number of fields the message parser keeps, while the focused index it passes on can
  // be larger.
  Fields fields(80, plain("x"));
  // The first two fields form a complete sign-in, so the missing result can only come from the
  // focus, at the first index past the end and further out.
  fields[0] = email();
  fields[1] = password();
  EXPECT_FALSE(classify_login_fields(fields, 80));
  EXPECT_FALSE(classify_login_fields(fields, 90));
}

}  // namespace
}  // namespace velmorin
