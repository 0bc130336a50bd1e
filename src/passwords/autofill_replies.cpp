/*
 * Builds the JSON texts that answer the autofill script and records in the tab's state what the
 * page may ask for next. For a focus, the lookup result selects a reply object, which is then
 * wrapped together with the request number it answers. A token written into a reply is stored in
 * the tab as well, so that a later pick or connect can be matched to it. Fill values take a
 * separate path through SecretString because they hold the password and the code.
 */
#include "passwords/autofill_replies.h"

#include <fmt/core.h>

#include "base/json.h"
#include "base/overloaded.h"

namespace velmorin {

namespace {

std::string reply_json(const JsonValue& reply) {
  return write_json_compact(reply);
}

// The text goes through the JSON writer because it can come from an agent error and hold quotes or
// line breaks.
std::string note_reply(std::string_view text) {
  return reply_json(JsonValue{{"state", "note"}, {"text", std::string(text)}});
}

std::string none_reply() {
  return reply_json(JsonValue{{"state", "none"}});
}

// The caller pastes the result in as a bare number. Index 0 is a real field, which is why the test
// is on the optional and not on its value.
std::string index_text(const std::optional<std::size_t>& index) {
  return index ? std::to_string(*index) : std::string("-1");
}

}  // namespace

std::string suggestion_items_to_json(const std::vector<Suggestion>& list) {
  JsonValue rows = JsonValue::array();
  for (const Suggestion& s : list)
    rows.push_back(JsonValue{{"title", s.title}, {"username", s.username}, {"code", s.code}});
  return write_json_compact(rows);
}

// `reply` goes in without escaping, so it must already be valid JSON. Request 7 with
// {"state":"none"} gives {"req":7,"reply":{"state":"none"}}.
std::string autofill_reply_data(std::uint32_t req, std::string_view reply) {
  return fmt::format("{{\"req\":{},\"reply\":{}}}", req, reply);
}

std::string send_autofill_suggestions(const AutofillState& state, AutofillTabState& tab,
                                      const PendingFocus& focus,
                                      const LockwenResult<std::vector<Suggestion>>& result,
                                      AutofillClock::time_point now) {
  // Done before the result is looked at, so an empty or failed lookup also ends the previous list
  // and its token.
  tab.offer.reset();
  std::string reply;
  if (result && !result->empty()) {
    AutofillOffer offer{focus.fields, new_one_time_token(), focus.origin, {}, now};
    // Rows keep the order of the list sent to the page, because a pick comes back as an index into
    // them: pick 2 must mean the third suggestion on both sides.
    for (const Suggestion& s : *result) offer.rows.push_back(s.item);
    // The token needs no escaping, as it consists of hex digits only.
    reply = fmt::format(R"({{"state":"list","token":"{}","rows":{}}})", offer.token,
                        suggestion_items_to_json(*result));
    // The move comes after the reply has copied the token out of the offer.
    tab.offer = std::move(offer);
  } else if (result) {
    reply = none_reply();
  } else {
    namespace e = lockwen_error;
    const auto connect_offer = [&]() -> std::string {
      // No offer while the person said "Not now" or a pairing already runs.
      if (state.connect_declined || state.pairing_code) return none_reply();
      // Replaces an earlier token, so only the newest connect offer of this tab can be accepted.
      tab.connect_token = new_one_time_token();
      return fmt::format(R"({{"state":"connect","token":"{}"}})", *tab.connect_token);
    };
    reply = std::visit(
        Overloaded{
            [&](const e::NotPaired&) { return connect_offer(); },
            [&](const e::NotBrowser&) { return connect_offer(); },
            [](const e::NotRunning&) { return note_reply("Lockwen is not running"); },
            [](const e::Locked&) {
              return reply_json(JsonValue{{"state", "locked"}, {"text", "Unlock Lockwen to fill"}});
            },
            // The agent's own failures while listing leave the page quiet.
            [](const e::Message&) { return none_reply(); },
            [](const e::Unreachable&) { return none_reply(); },
        },
        result.error());
  }
  return autofill_reply_data(focus.req, reply);
}

std::string autofill_fill_error_text(const LockwenError& error) {
  namespace e = lockwen_error;
  // std::visit needs one return type from all handlers, so those returning a literal name
  // std::string; otherwise they would give a const char*.
  return std::visit(Overloaded{
                        [](const e::NotRunning&) -> std::string {
                          return "Lockwen is not running. Start it, then try again.";
                        },
                        [](const e::NotPaired&) -> std::string {
                          return "Velmorin is not paired with Lockwen. Connect it in Settings.";
                        },
                        [](const e::NotBrowser&) -> std::string {
                          return "Lockwen knows Velmorin, but not as a browser. Remove Velmorin in Lockwen, "
                                 "then connect again.";
                        },
                        [](const e::Locked&) -> std::string { return "Unlock Lockwen to fill"; },
                        [](const e::Message& m) { return m.text; },
                        [](const e::Unreachable& u) { return "Lockwen could not be reached: " + u.text; },
                    },
                    error);
}

std::string send_autofill_error(std::uint32_t req, const LockwenError& error) {
  return autofill_reply_data(req, note_reply(autofill_fill_error_text(error)));
}

SecretString send_autofill_fill(std::uint32_t req, std::string_view origin, const LoginFields& fields,
                                const FilledSignIn& sign_in) {
  SecretString out;
  // Room for every escape up front, so the buffer never moves and leaves a copy behind.
  const std::size_t secrets =
      sign_in.username.size() + sign_in.password.size() + (sign_in.code ? sign_in.code->size() : 0);
  out.reserve(256 + origin.size() * 6 + secrets * 6);
  out.append(fmt::format("{{\"req\":{},\"origin\":", req));
  append_secret_json_string(out, origin);
  // fmt builds an ordinary string that is not wiped, so only keys and indices go through it; the
  // user name, password and code are appended straight to `out`.
  out.append(fmt::format(",\"values\":{{\"a\":{},\"p\":{},\"c\":{},\"u\":", index_text(fields.account),
                         index_text(fields.password), index_text(fields.code)));
  append_secret_json_string(out, sign_in.username.view());
  out.append(",\"w\":");
  append_secret_json_string(out, sign_in.password.view());
  out.append(",\"k\":");
  // A missing code is written as null, which keeps it distinct from an empty string.
  if (sign_in.code)
    append_secret_json_string(out, sign_in.code->view());
  else
    out.append("null");
  out.append("}}");
  return out;
}

}  // namespace velmorin
