// The account page's choice turned into an issuer, the development gate, and
// the picker the page keeps.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>

#include "account/issuers.h"
#include "account_fixture.h"
#include "base/encoding.h"

namespace velmorin {
namespace {

class SignInChoiceTest : public AccountTest {
 protected:
  // The settings hold only the lower-case hex SHA-256 of the development code. The digest is taken
  // over the lower-case spelling, so a typed code must be trimmed and lower-cased before it is
  // hashed, or " OpenSesame " would not match.
  void SetUp() override {
    IdentitySettings settings = identity_settings();
    settings.identity_domain = "arko.test";
    const std::string code = "opensesame";
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
    settings.dev_provider_digest = hex_lower(digest);
    set_identity_settings(settings);
  }
  // Resolves on a fresh state (no Busy left from the last case).
  std::optional<AccountIssuer> resolve(std::string_view choice) {
    // A choice that resolves leaves a Busy status behind, and a Busy status drops the next choice.
    // Without this reset every case after the first successful one would give nothing.
    set_account_status(std::nullopt);
    return resolve_sign_in_choice(choice);
  }
  // Without a status this gives the text of a default AccountStatus instead of reading an empty
  // optional.
  std::string status_text() { return account_page_state().status.value_or(AccountStatus{}).text; }
};

TEST_F(SignInChoiceTest, ChoicesGiveTheirIssuers) {
  const AccountIssuer velmorin{AccountIssuerKind::Velmorin, {}};
  const AccountIssuer sandbox{AccountIssuerKind::Sandbox, {}};
  const AccountIssuer acme{AccountIssuerKind::Org, "acme"};
  struct Case {
    std::string_view choice;
    std::optional<AccountIssuer> issuer;
  } cases[] = {
      {"velmorin", velmorin},
      {"velmorin:", velmorin},             // nothing after the colon
      {"velmorin:wrong-code", velmorin},   // a refused code says nothing
      {"velmorin: OpenSesame ", sandbox},  // trimmed and lower-cased
      {"org:Acme", acme},
      {"org:  HTTPS://Acme.arko.test/ ", acme},
      {"Velmorin", std::nullopt},
      {"velmorinx", std::nullopt},
      {"", std::nullopt},
      {"sandbox", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.choice), c.issuer) << c.choice;
}

// Two refusals are told apart: input that cleans down to nothing asks for a name, and input that
// leaves an unusable name explains the rule. The limit is the 63 characters of a DNS label, so 64
// are refused and 63 pass.
TEST_F(SignInChoiceTest, OrganizationNamesAreCleanedOrRefused) {
  const std::string empty = "Enter your organization's name on arko.test.";
  const std::string bad =
      "That isn't an organization name on arko.test. Use letters, digits and hyphens: the part before "
      ".arko.test "
      "in your organization's address.";
  struct Case {
    std::string choice;
    std::string refusal;
    std::string shown_org;
  } cases[] = {
      {"org:", empty, ""},
      {"org:https://", empty, "https://"},
      {"org:.arko.test", empty, ".arko.test"},
      {"org:-acme", bad, "-acme"},
      {"org: ac me ", bad, "ac me"},
      {"org:acme.example", bad, "acme.example"},
      {"org:" + std::string(64, 'a'), bad, std::string(64, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(resolve(c.choice)) << c.choice;
    const SignInState state = account_page_state();
    ASSERT_TRUE(state.status) << c.choice;
    EXPECT_EQ(state.status->kind, AccountStatusKind::Error);
    EXPECT_EQ(state.status->text, c.refusal) << c.choice;
    EXPECT_EQ(state.picker.org, c.shown_org) << c.choice;
    EXPECT_EQ(state.picker.choice, "org");
  }
  EXPECT_EQ(resolve("org:" + std::string(63, 'b')),
            (AccountIssuer{AccountIssuerKind::Org, std::string(63, 'b')}));
  // A resolved choice sets its progress text at once, before any lookup has answered.
  EXPECT_EQ(status_text(), "Looking up " + std::string(63, 'b') + " on arko.test\u2026");
  EXPECT_EQ(resolve("Velmorin"), std::nullopt);
  EXPECT_EQ(status_text(), "Choose an account to sign in with.");
}

TEST_F(SignInChoiceTest, ABusyStatusDropsTheNextChoice) {
  // The function is called directly, not through resolve(), because that helper clears the very
  // Busy status this test needs.
  ASSERT_TRUE(resolve_sign_in_choice("org:acme"));
  const SignInState before = account_page_state();
  EXPECT_FALSE(resolve_sign_in_choice("velmorin"));
  const SignInState after = account_page_state();
  EXPECT_EQ(after.status, before.status);
  // The dropped choice must leave the picker alone too; otherwise the page would show "velmorin"
  // while "acme" is being looked up.
  EXPECT_EQ(after.picker, before.picker);
}

// An unknown choice falls back to "velmorin" on its own and the organization is kept. A repeated
// key, by contrast, spoils the whole text, so both members fall back to their defaults.
TEST_F(SignInChoiceTest, PickerFileIsReadLeniently) {
  struct Case {
    std::string_view text;
    Picker picker;
  } cases[] = {
      {R"({"choice":"org","org":"acme"})", {"org", "acme"}},
      {R"({"choice":"sandbox","org":"acme"})", {"velmorin", "acme"}},
      {"not json", {"velmorin", ""}},
      {R"({"choice":"org","choice":"org"})", {"velmorin", ""}},
      {"", {"velmorin", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_picker(c.text), c.picker) << c.text;
  EXPECT_EQ(write_picker({"org", "acme"}), "{\n  \"choice\": \"org\",\n  \"org\": \"acme\"\n}");
}

TEST_F(SignInChoiceTest, PageStateLoadsSigninJsonOnce) {
  ASSERT_TRUE(ensure_profile_dir());
  ASSERT_TRUE(write_file_atomically(profile_file("signin.json"), R"({"choice":"org","org":"acme"})"));
  // The file has to be written before this reset: the next call of account_page_state() is the one
  // that reads it. No status comes with the picker, since only the picker is kept in the file.
  reset_sign_in_state();
  EXPECT_EQ(account_page_state().picker, (Picker{"org", "acme"}));
  EXPECT_FALSE(account_page_state().status);
}

TEST_F(SignInChoiceTest, IssuerNamesAndAddresses) {
  const AccountIssuer acme{AccountIssuerKind::Org, "acme"};
  // The organization's name becomes the host label under the identity domain, which is why names
  // are held to the rules for labels. The default issuer uses the product's own label.
  EXPECT_EQ(issuer_base_url(acme), "https://acme.arko.test/oauth");
  EXPECT_EQ(issuer_base_url(AccountIssuer{}), "https://velmorin.arko.test/oauth");
  EXPECT_EQ(issuer_label(acme), "acme on arko.test");
  EXPECT_EQ(issuer_label(AccountIssuer{}), "Velmorin account");
  // An organization has no client id known in advance, so callers have to be ready for an empty
  // optional.
  EXPECT_EQ(issuer_client_id(acme), std::nullopt);
}

}  // namespace
}  // namespace velmorin
