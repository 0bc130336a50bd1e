/*
 * Turns what was typed or chosen into an issuer, and an issuer into the addresses and names a
 * sign-in needs. resolve_sign_in_choice parses the choice and marks the shared state Busy;
 * resolve_issuer then gives the endpoints, from a fixed pattern for the development provider and
 * from the host's discovery document for the rest. The small issuer_* functions work from the
 * issuer's kind, and where they name a host or client id they read the settings in force, so those
 * follow a settings change.
 */
#include "account/issuers.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <array>

#include "account/identity_config.h"
#include "account/sign_in_state.h"
#include "base/encoding.h"
#include "base/json.h"
#include "base/unicode.h"
#include "profile/audit_log.h"

namespace velmorin {
namespace {

// The organization name after "org:" cleaned into a slug, or the refusal text.
std::expected<std::string, std::string> clean_org_name(std::string_view typed, std::string_view domain) {
  // The order matters: the slash must go before the domain suffix can match at the end. With the
  // domain arko.id, "Acme.arko.id/" becomes "acme.arko.id/", then "acme.arko.id", then "acme".
  std::string text = ascii_lower(trim_unicode_whitespace(typed));
  if (text.size() >= 8 && text.starts_with("https://")) text.erase(0, 8);
  if (text == "https://") text.clear();
  if (text.ends_with('/')) text.pop_back();
  // The leading dot keeps a name that merely ends in the domain's letters, such as "myarko.id",
  // from being cut; it then fails the slug check on its dot.
  const std::string suffix = fmt::format(".{}", domain);
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  if (text.empty()) return std::unexpected(fmt::format("Enter your organization's name on {}.", domain));
  if (!is_valid_org_slug(text))
    return std::unexpected(fmt::format(
        "That isn't an organization name on {0}. Use letters, digits and hyphens: the part before .{0} in "
        "your organization's address.",
        domain));
  return text;
}

Result<IssuerEndpoints> discover(const std::string& slug, const IdentitySettings& settings) {
  const std::string base = fmt::format("https://{}.{}", slug, settings.identity_domain);
  const std::string host = fmt::format("{}.{}", slug, settings.identity_domain);
  const std::string expected_issuer = base + "/oauth";
  const std::string address = expected_issuer + "/.well-known/openid-configuration";

  // Set inside the lambda so that a 404 can be told from other failures once only the Result is
  // left.
  bool missing = false;
  // A lambda, so that every early return comes out at one place and the audit entry below covers
  // success and failure alike.
  auto attempt = [&]() -> Result<IssuerEndpoints> {
    auto client = identity_client(address, std::chrono::seconds(15));
    if (!client) return std::unexpected(client.error());
    auto response = client->send(HttpRequest{"GET", address, {}, {}});
    if (!response) return std::unexpected(response.error());
    if (response->status() == 404) {
      missing = true;
      return fail("no such organization");
    }
    if (response->status() != 200) return fail(fmt::format("HTTP {}", response->status()));
    auto body = response->read_body();
    if (!body) return std::unexpected(body.error());
    auto discovery = read_discovery(*body);
    if (!discovery) return fail(fmt::format("not a discovery document: {}", discovery.error().message));
    std::string_view issuer = discovery->issuer;
    while (issuer.ends_with('/')) issuer.remove_suffix(1);
    // The document must name the issuer it was asked for; only trailing slashes are forgiven.
    if (issuer != expected_issuer)
      return fail(fmt::format("{} answered for another issuer ({})", host, discovery->issuer));
    for (const std::string* endpoint : {&discovery->authorization_endpoint, &discovery->token_endpoint}) {
      // The slash closes the host name: without it, a longer host name that begins with this one
      // would match too.
      if (!endpoint->starts_with(base + "/"))
        return fail(fmt::format("{} named a sign-in endpoint on another host ({})", host, *endpoint));
    }
    // The account address isn't read from the document but built on the same base.
    return IssuerEndpoints{discovery->authorization_endpoint, discovery->token_endpoint,
                           fmt::format("{}/api/v1/me/?app={}", base, kProductSlug)};
  };
  auto result = attempt();
  const std::string outcome = result    ? std::string("found")
                              : missing ? std::string("no such organization")
                                        : fmt::format("failed, {}", result.error().message);
  append_audit_entry("arko", fmt::format("Looked up {} on {} (GET {}): {}", slug, settings.identity_domain,
                                         address, outcome));
  if (result) return result;
  if (missing)
    return fail(
        fmt::format("There's no organization called {0} on {1}. Check the name: it's the part before "
                    ".{1} in your organization's address.",
                    slug, settings.identity_domain));
  return fail(fmt::format("Couldn't reach {}: {}", host, result.error().message));
}

}  // namespace

Result<Discovery> read_discovery(std::string_view text) {
  Discovery discovery;
  const std::array fields{
      JsonField{"issuer", json_take(discovery.issuer), true},
      JsonField{"authorization_endpoint", json_take(discovery.authorization_endpoint), true},
      JsonField{"token_endpoint", json_take(discovery.token_endpoint), true},
  };
  // The fields above are tied to `discovery`, which leaves this function only if the parse
  // succeeded.
  if (auto read = parse_json_record(text, fields, RecordForm::ObjectOnly); !read)
    return std::unexpected(read.error());
  return discovery;
}

std::string_view issuer_kind_word(const AccountIssuer& issuer) {
  // No default case, so compilers that check enum switches can point at a kind added later;
  // Velmorin takes the shared return at the end.
  switch (issuer.kind) {
    case AccountIssuerKind::Org:
      return "org";
    case AccountIssuerKind::Sandbox:
      return "sandbox";
    case AccountIssuerKind::Velmorin:
      break;
  }
  return "velmorin";
}

std::string issuer_slug(const AccountIssuer& issuer) {
  if (issuer.kind == AccountIssuerKind::Org) return issuer.org;
  // A product account restored from another host keeps that host's label, so its lookups go back
  // there.
  if (issuer.kind == AccountIssuerKind::Velmorin && !issuer.org.empty()) return issuer.org;
  return std::string(kProductSlug);
}

std::string issuer_host(const AccountIssuer& issuer) {
  const IdentitySettings settings = identity_settings();
  if (issuer.kind == AccountIssuerKind::Sandbox) return settings.dev_provider_host;
  return fmt::format("{}.{}", issuer_slug(issuer), settings.identity_domain);
}

std::string issuer_label(const AccountIssuer& issuer) {
  const IdentitySettings settings = identity_settings();
  switch (issuer.kind) {
    case AccountIssuerKind::Org:
      return fmt::format("{} on {}", issuer.org, settings.identity_domain);
    case AccountIssuerKind::Sandbox:
      return settings.dev_provider_name + " (development)";
    case AccountIssuerKind::Velmorin:
      break;
  }
  return "Velmorin account";
}

std::string issuer_base_url(const AccountIssuer& issuer) {
  // For Org and product accounts this is the same text discover expects as the issuer.
  return fmt::format("https://{}/oauth", issuer_host(issuer));
}

std::optional<std::string> issuer_client_id(const AccountIssuer& issuer) {
  const IdentitySettings settings = identity_settings();
  switch (issuer.kind) {
    case AccountIssuerKind::Velmorin:
      return settings.production_client_id;
    case AccountIssuerKind::Sandbox:
      return settings.dev_client_id;
    case AccountIssuerKind::Org:
      break;
  }
  // begin_authorization turns this into its "isn't available" refusal.
  return std::nullopt;
}

bool is_valid_org_slug(std::string_view slug) {
  // 63 is the longest DNS label. Upper case is refused, so callers must lower the text first, as
  // clean_org_name does.
  if (slug.empty() || slug.size() > 63 || slug.front() == '-' || slug.back() == '-') return false;
  for (char c : slug)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool is_dev_provider_code(std::string_view text) {
  // The digest in the settings has to be taken over the code in this form, trimmed and in lower
  // case; a code typed with capitals or spaces around it still matches.
  const std::string code = ascii_lower(trim_unicode_whitespace(text));
  if (code.empty()) return false;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
  return hex_lower(digest) == identity_settings().dev_provider_digest;
}

// Nothing comes back in two cases: a sign-in is already Busy, which leaves the state untouched, or
// the choice was refused, which sets an Error status. An issuer comes back with the status set to
// Busy, which blocks further choices until another status replaces it, as begin_authorization does
// on each way out.
std::optional<AccountIssuer> resolve_sign_in_choice(std::string_view choice) {
  const std::string domain = identity_settings().identity_domain;
  return with_sign_in_state([&](SignInState& state) -> std::optional<AccountIssuer> {
    if (state.status && state.status->kind == AccountStatusKind::Busy) return std::nullopt;
    // Without a colon, find gives npos and the whole choice is the kind. The picker remembers a
    // known kind even when the choice is refused below.
    const std::string_view kind = choice.substr(0, choice.find(':'));
    if (kind == "org" || kind == "velmorin") state.picker.choice = std::string(kind);

    std::optional<AccountIssuer> issuer;
    std::string refusal = "Choose an account to sign in with.";
    if (choice == "velmorin") {
      issuer = AccountIssuer{AccountIssuerKind::Velmorin, {}};
    } else if (choice.size() > 8 && choice.starts_with("velmorin:")) {
      // The text after "velmorin:" is tried as the development code; if it doesn't match, the
      // ordinary product account is used and no error is shown.
      issuer = is_dev_provider_code(choice.substr(9)) ? AccountIssuer{AccountIssuerKind::Sandbox, {}}
                                                      : AccountIssuer{AccountIssuerKind::Velmorin, {}};
    } else if (choice.starts_with("org:")) {
      auto slug = clean_org_name(choice.substr(4), domain);
      if (slug)
        issuer = AccountIssuer{AccountIssuerKind::Org, *slug};
      else
        refusal = slug.error();
    }
    if (!issuer) {
      // A refused organization name stays in the picker as typed, only trimmed; an accepted one is
      // kept as its cleaned slug.
      state.status = AccountStatus{AccountStatusKind::Error, refusal};
      if (choice.starts_with("org:"))
        state.picker.org = std::string(trim_unicode_whitespace(choice.substr(4)));
      return std::nullopt;
    }
    if (issuer->kind == AccountIssuerKind::Org) {
      state.picker.org = issuer->org;
      state.status = AccountStatus{AccountStatusKind::Busy,
                                   fmt::format("Looking up {} on {}\u2026", issuer->org, domain)};
    } else {
      state.status = AccountStatus{AccountStatusKind::Busy, "Starting sign-in\u2026"};
    }
    return issuer;
  });
}

Result<IssuerEndpoints> resolve_issuer(const AccountIssuer& issuer) {
  const IdentitySettings settings = identity_settings();
  // No request is made for the development provider: its addresses follow a fixed pattern, so a
  // wrong host shows up only when one of them is used.
  if (issuer.kind == AccountIssuerKind::Sandbox) {
    const std::string base = fmt::format("https://{}/oauth", settings.dev_provider_host);
    return IssuerEndpoints{
        base + "/authorize/", base + "/token/",
        fmt::format("https://{}/api/v1/me/?app={}", settings.dev_provider_host, kProductSlug)};
  }
  return discover(issuer_slug(issuer), settings);
}

}  // namespace velmorin
