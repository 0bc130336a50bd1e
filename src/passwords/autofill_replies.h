#pragma once
// What the shell sends back to the autofill script in a page: the answer to
// a focus (a list, a connect offer, a locked row, a note or nothing), a fill
// failure's note, and the fill values. Each is a JSON text the tab's shell
// script receives as data; none is ever run as a script, so the page gets no
// user gesture from it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "passwords/agent_reply.h"
#include "passwords/autofill_state.h"
#include "passwords/lockwen_error.h"
#include "passwords/lockwen_sign_ins.h"
#include "passwords/secret.h"

namespace velmorin {

// The channel the tab's autofill script listens on.
inline constexpr std::string_view kAutofillChannel = "lkw";

// [{"title", "username", "code"}] in list order; the item identifiers stay out.
std::string suggestion_items_to_json(const std::vector<Suggestion>& list);

// {"req": req, "reply": reply} for a reply object given as compact JSON.
std::string autofill_reply_data(std::uint32_t req, std::string_view reply_json);

// The answer to a focus. Drops the tab's offer; stores a new offer for a list
// and a new connect token for a connect offer.
std::string send_autofill_suggestions(const AutofillState& state, AutofillTabState& tab,
                                      const PendingFocus& focus,
                                      const LockwenResult<std::vector<Suggestion>>& result,
                                      AutofillClock::time_point now);

// The note a failed fill shows.
std::string send_autofill_error(std::uint32_t req, const LockwenError& error);
std::string autofill_fill_error_text(const LockwenError& error);

// {"req", "origin", "values": {"a", "p", "c", "u", "w", "k"}}: the field
// indices (-1 for none), the user name, the password and the code (null for
// none). The page checks the origin once more right before it writes.
SecretString send_autofill_fill(std::uint32_t req, std::string_view origin, const LoginFields& fields,
                                const FilledSignIn& sign_in);

}  // namespace velmorin
