/*
 * Talks to the token and /me endpoints and turns their answers into an account state. Both a new
 * sign-in and a refresh use the same pieces: a form post, a strict reading of the token answer,
 * then a /me request made with the new access token. A refresh starts from the stored session,
 * rebuilds the issuer from it, and saves the result only if the session hasn't changed meanwhile.
 * Concurrent refreshes are folded into one, and the callers that waited get a copy of its outcome.
 */
#include "account/tokens.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "account/identity_config.h"
#include "account/session_store.h"
#include "base/json.h"
#include "profile/percent_encoding.h"
#include "qev/http_status.h"

namespace velmorin {
namespace {

constexpr auto kRequestLimit = std::chrono::seconds(20);
constexpr JsonLimits kAnswerLimits{32, 1u << 20};

// A clock set before 1970 gives 0; casting the negative count to unsigned would give a huge time
// instead.
std::uint64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string status_text(int status) {
  return qev::http_status_text(status);
}

// Appends as it goes, so after an error `out` keeps the items before the bad one: ["a", 3] leaves
// "a". Callers must drop the list when the status is an error.
Status take_string_list(const JsonValue& value, std::vector<std::string>& out) {
  if (!value.is_array()) return json_type_error(value, "a sequence");
  for (const auto& item : value) {
    if (!item.is_string()) return json_type_error(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return ok();
}

// `refused` marks a 403, and the error text is then empty; test it before looking at `value`.
struct MeAnswer {
  std::variant<MeResp, std::string> value;  // the record, or an error text
  bool refused = false;
};

MeAnswer get_me_json(const std::string& url, const std::string& access_token) {
  auto client = identity_client(url, kRequestLimit);
  if (!client) return {fmt::format("/me request failed: {}", client.error().display())};
  HttpRequest request{"GET", url, {{"Authorization", "Bearer " + access_token}}, {}};
  auto response = client->send(request);
  if (!response) return {fmt::format("/me request failed: {}", response.error().display())};
  std::string body = response->read_body().value_or(std::string());
  const int status = response->status();
  // Tested before the general status check so that fetch_me can tell a refusal, which it retries,
  // from other failures, which it doesn't.
  if (status == 403) return {std::string(), true};
  if (status < 200 || status > 299) return {fmt::format("/me {}: {}", status_text(status), body)};
  auto me = read_me_response(body);
  if (!me) return {fmt::format("bad /me response: {}", me.error().message)};
  return {std::move(*me)};
}

// Identity hosts only: a token goes back to the issuer that gave it, whose
// addresses come from the issuer alone, never from a stored text.
Result<AccountIssuer> stored_issuer(const Stored& stored) {
  const IdentitySettings settings = identity_settings();
  if (stored.issuer == "https://" + settings.dev_provider_host + "/oauth")
    return AccountIssuer{AccountIssuerKind::Sandbox, {}};
  const std::string suffix = "." + settings.identity_domain + "/oauth";
  std::string_view text = stored.issuer;
  if (text.starts_with("https://") && text.ends_with(suffix)) {
    std::string_view label = text.substr(8, text.size() - 8 - suffix.size());
    // A slug has no dots or slashes, so just a single label directly under the identity domain
    // gets through.
    if (is_valid_org_slug(label)) {
      // The address alone doesn't tell a product account from an organization, so the stored kind
      // word decides; other words fall through to the general error.
      if (stored.account == "velmorin") return AccountIssuer{AccountIssuerKind::Velmorin, std::string(label)};
      if (stored.account == "org")
        return fail(
            fmt::format("this build has no Velmorin client for {}.{}", label, settings.identity_domain));
    }
  }
  return fail(
      fmt::format("the stored session is for an issuer this build doesn't sign in to ({})", stored.issuer));
}

RefreshOutcome refresh_once() {
  // Must be read before the session is loaded. In the other order, a sign-in between the two steps
  // would pair the old session with the new generation, and the refresh could then overwrite the
  // new session.
  const std::uint64_t generation = session_generation();
  auto loaded = load_session();
  // No stored session is an outcome of its own, not an error text.
  if (!loaded) return std::monostate{};
  const Stored& stored = loaded->first;
  auto issuer = stored_issuer(stored);
  if (!issuer) return issuer.error().message;
  // A product account is refreshed at the host it was stored for; the
  // product's own host is the plain product issuer.
  if (issuer->kind == AccountIssuerKind::Velmorin && issuer->org == kProductSlug) issuer->org.clear();
  auto endpoints = resolve_issuer(*issuer);
  if (!endpoints) return endpoints.error().message;
  const std::string client_id = issuer_client_id(*issuer).value_or(std::string());
  auto answer = post_token_form(
      endpoints->token,
      {{"grant_type", "refresh_token"}, {"refresh_token", stored.refresh_token}, {"client_id", client_id}});
  if (!answer) return fmt::format("token refresh failed: {}", answer.error());
  auto token = parse_token_response(answer->first, answer->second);
  if (!token) return token.error();
  auto account = fetch_me(*issuer, endpoints->me, *token);
  if (!account) return account.error();
  // The answer may carry no new refresh token; the one just used is then kept, because
  // load_session ignores a file record with an empty token.
  if (account->refresh_token.empty()) account->refresh_token = stored.refresh_token;
  Stored record{std::string(issuer_kind_word(account->issuer)), issuer_base_url(account->issuer),
                account->refresh_token};
  // A sign-out or another sign-in while the request ran wins over this refresh.
  auto where = save_session_if_current(record, generation);
  if (!where) return std::string("the session changed while it was being refreshed");
  // Replaces the SessionOnly that fetch_me put there, now that the place is known.
  account->storage = *where;
  return std::move(*account);
}

}  // namespace

// The two optionals keep an absent member apart from an empty or zero one; fetch_me later turns an
// absent lifetime into an expiry of 0.
Result<TokenResp> read_token_response(std::string_view body) {
  TokenResp token;
  std::optional<std::string> refresh;
  std::optional<std::uint64_t> expires;
  const std::array fields{JsonField{"access_token", json_take(token.access_token), true},
                          JsonField{"refresh_token", json_take(refresh)},
                          JsonField{"expires_in", json_take(expires)}};
  if (auto read = parse_json_record(body, fields, RecordForm::ObjectOnly, kAnswerLimits); !read)
    return std::unexpected(read.error());
  token.refresh_token = std::move(refresh);
  token.expires_in = expires;
  return token;
}

std::expected<TokenResp, std::string> parse_token_response(int status, std::string_view body) {
  if (status < 200 || status > 299)
    return std::unexpected(fmt::format("token endpoint {}: {}", status_text(status), body));
  auto token = read_token_response(body);
  if (!token) return std::unexpected(fmt::format("bad token response: {}", token.error().message));
  return std::move(*token);
}

// Two names are accepted for the identifier and for the permissions. They are mapped to one name
// before the duplicate check, so an object with both "sub" and "id" is refused as a duplicate
// `id`. Members with other names are skipped, and the first error is the one returned.
Result<MeResp> read_me_response(std::string_view body) {
  auto value = parse_json_strict(body, kAnswerLimits);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return json_type_error(*value, "a map");
  MeResp me;
  std::set<std::string> seen;
  Status status = ok();
  for_each_member(*value, [&](const std::string& name, const JsonValue& member) {
    // A return leaves just this callback, not the walk, so later members must be passed over to
    // keep the first error.
    if (!status) return;
    std::string field = name == "sub" ? "id" : name == "permissions" ? "arko_permissions" : name;
    static const std::set<std::string> known{
        "id", "email", "display_name", "arko_is_superadmin", "arko_permissions", "app"};
    if (!known.contains(field)) return;
    if (!seen.insert(field).second) {
      status = fail(fmt::format("duplicate field `{}`", field));
      return;
    }
    if (field == "id") {
      // An identifier that isn't a string is kept as its JSON text, so the number 42 becomes "42";
      // null becomes an empty identifier.
      me.id = member.is_string() ? member.get<std::string>()
              : member.is_null() ? std::string()
                                 : write_json_compact(member);
    } else if (field == "email" || field == "display_name") {
      if (!member.is_string())
        status = json_type_error(member, "a string");
      else
        (field == "email" ? me.email : me.display_name) = member.get<std::string>();
    } else if (field == "arko_is_superadmin") {
      if (!member.is_boolean())
        status = json_type_error(member, "a boolean");
      else
        me.superadmin = member.get<bool>();
    } else if (field == "arko_permissions") {
      status = take_string_list(member, me.permissions);
    } else if (!member.is_null()) {  // app
      if (!member.is_object()) {
        status = json_type_error(member, "a map");
        return;
      }
      // Set as soon as "app" is an object, so an object without permissions gives an empty list,
      // while a null "app" leaves it unset.
      me.app_permissions.emplace();
      bool had = false;
      for_each_member(member, [&](const std::string& key, const JsonValue& inner) {
        if (!status || key != "permissions") return;
        if (had)
          status = fail("duplicate field `permissions`");
        else
          status = take_string_list(inner, *me.app_permissions);
        had = true;
      });
    }
  });
  if (!status) return std::unexpected(status.error());
  return me;
}

// Keeps the account's own permissions first and in order, then adds the app's that aren't there
// yet: a, b with b, c gives a, b, c.
std::vector<std::string> merged_permissions(const MeResp& me) {
  std::vector<std::string> out = me.permissions;
  if (me.app_permissions) {
    for (const auto& permission : *me.app_permissions)
      if (std::find(out.begin(), out.end(), permission) == out.end()) out.push_back(permission);
  }
  return out;
}

// Form encoding, which differs from URL escaping in writing a space as "+". Names and values are
// both encoded, byte by byte, so that a "&" or "=" inside a token can't split a field: "a b&c"
// becomes "a+b%26c".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        append_percent_escape(c, out);
    }
    return out;
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += encode(name) + "=" + encode(value);
  }
  return body;
}

// The error side means that no answer arrived. An HTTP error status comes back as a value, and
// parse_token_response judges it.
std::expected<std::pair<int, std::string>, std::string> post_token_form(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
  auto client = identity_client(url, kRequestLimit);
  if (!client) return std::unexpected(client.error().display());
  HttpRequest request{
      "POST", url, {{"Content-Type", "application/x-www-form-urlencoded"}}, form_urlencode(fields)};
  auto response = client->send(request);
  if (!response) return std::unexpected(response.error().display());
  std::string body = response->read_body().value_or(std::string());
  return std::pair{response->status(), std::move(body)};
}

// The first request carries the app query. If it is refused with 403, the address is cut at "?"
// and asked once more, so an account without access to the app can still be read; a second 403 is
// final.
std::expected<AccountState, std::string> fetch_me(const AccountIssuer& issuer, const std::string& me_url,
                                                  const TokenResp& token) {
  MeAnswer answer = get_me_json(me_url, token.access_token);
  if (answer.refused) {
    answer = get_me_json(me_url.substr(0, me_url.find('?')), token.access_token);
    if (answer.refused) return std::unexpected(std::string("/me refused this account"));
  }
  if (auto* error = std::get_if<std::string>(&answer.value)) return std::unexpected(*error);
  const MeResp& me = std::get<MeResp>(answer.value);
  AccountState account;
  account.issuer = issuer;
  account.id = me.id;
  account.email = me.email;
  account.display_name = me.display_name;
  account.permissions = merged_permissions(me);
  account.refresh_token = token.refresh_token.value_or(std::string());
  account.access_token = token.access_token;
  // Turns a lifetime into a moment: 3600 seconds received at time 1000 gives 4600. An expiry of 0
  // means that the answer named no lifetime.
  account.expires_at = token.expires_in ? unix_now() + *token.expires_in : 0;
  account.superadmin = me.superadmin;
  account.storage = SessionStorage::SessionOnly;
  return account;
}

SessionStorage store_account_session(const AccountState& account) {
  if (account.refresh_token.empty()) return SessionStorage::SessionOnly;
  // Starts a new generation, so a refresh still running for the former session can't write over
  // this one.
  return save_new_session(Stored{std::string(issuer_kind_word(account.issuer)),
                                 issuer_base_url(account.issuer), account.refresh_token});
}

RefreshOutcome refresh_access_token() {
  // One refresh at a time: with a rotating refresh token, two at once would
  // spend the same token twice and the second would be refused.
  struct Flight {
    bool done = false;
    RefreshOutcome outcome;
  };
  static std::mutex mutex;
  static std::condition_variable finished;
  static std::shared_ptr<Flight> in_flight;

  std::unique_lock lock(mutex);
  if (in_flight) {
    // The copy keeps this flight alive after in_flight is reset, and makes the wait depend on this
    // flight even if another has started by the time the thread wakes.
    auto flight = in_flight;
    finished.wait(lock, [&] { return flight->done; });
    return flight->outcome;
  }
  auto flight = std::make_shared<Flight>();
  in_flight = flight;
  // Released during the network requests so that other callers can get in and join the flight
  // rather than queue on the mutex.
  lock.unlock();
  RefreshOutcome outcome = refresh_once();
  lock.lock();
  // The outcome is stored before `done` is set, both under the lock, so a woken waiter reads a
  // complete result.
  flight->outcome = outcome;
  flight->done = true;
  // Cleared so that the next call refreshes anew and doesn't receive this finished outcome.
  in_flight.reset();
  finished.notify_all();
  return outcome;
}

}  // namespace velmorin
