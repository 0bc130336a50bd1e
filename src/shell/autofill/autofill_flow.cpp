/*
 * Carries autofill messages from a page to the password manager and its answers back. A message
 * that passes the origin gate becomes a focus, a fill, a connect or a dismiss; the first two start
 * a worker with its own copies and a shared hold on the bridge, so that no worker touches
 * ShellState. The worker's result returns as an event to the UI thread, which checks the tab and
 * its origin again before anything reaches the page, since the tab may have navigated meanwhile.
 * The tab's autofill state links the two halves through its pending focus and its fill request
 * number.
 */
#include "shell/autofill/autofill_flow.h"

#include <string>
#include <utility>

#include "base/overloaded.h"
#include "base/thread.h"
#include "passwords/autofill_replies.h"
#include "passwords/lockwen_sign_ins.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"

namespace velmorin {

namespace {

void deliver_to_autofill_script(ShellState& state, std::uint32_t tab_id, const std::string& data) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (tab && tab->webview) tab->webview->deliver_to_shell_script(std::string(kAutofillChannel), data);
}

// The bridge is dereferenced without a check on the worker; handle_autofill_message has already
// turned away messages when there is none.
void start_suggest_thread(ShellState& state, std::string address, std::string origin, std::uint32_t tab_id) {
  start_worker([proxy = state.proxy, bridge = state.lockwen, address = std::move(address),
                origin = std::move(origin), tab_id]() mutable {
    user_event::LockwenSuggestions done;
    done.result.result = lockwen_suggest(*bridge, address);
    done.origin = std::move(origin);
    done.tab = tab_id;
    (void)proxy.post(std::move(done));
  });
}

void start_fill_thread(ShellState& state, FillRequest request, std::string address, std::uint32_t tab_id,
                       std::uint32_t req) {
  start_worker([proxy = state.proxy, bridge = state.lockwen, request = std::move(request),
                address = std::move(address), tab_id, req]() mutable {
    user_event::LockwenFill done;
    // Fields, origin and request number travel with the result, so the UI thread can check and
    // deliver it without the original request.
    done.result.fields = request.fields;
    done.result.result = lockwen_fill(*bridge, request.item, address);
    done.origin = std::move(request.origin);
    done.tab = tab_id;
    done.request = req;
    // A post that fails drops the event, and with it the fill data is wiped.
    (void)proxy.post(std::move(done));
  });
}

void on_focus(ShellState& state, Tab& tab, const GatedAutofillMsg& gated, const autofill_msg::Focus& focus) {
  const auto fields = classify_login_fields(focus.fields, focus.focused);
  if (!fields) return;
  // A lookup starts only when the queue asks for one. Its result answers whichever focus is
  // pending on arrival, which need not be the one that started it.
  if (queue_autofill_focus(tab.autofill, PendingFocus{*fields, gated.origin, focus.req}))
    start_suggest_thread(state, gated.address, gated.origin, tab.id);
}

void on_fill(ShellState& state, Tab& tab, const GatedAutofillMsg& gated, const autofill_msg::Fill& fill) {
  auto request = take_fill_request(tab.autofill, fill.token, fill.pick, gated.origin, AutofillClock::now());
  if (!request) return;
  // Only the latest fill counts: if request 5 follows request 4 before an answer is in, the result
  // for 4 no longer matches and is dropped, and the one for 5 is delivered.
  tab.autofill.fill_req = fill.req;
  start_fill_thread(state, std::move(*request), gated.address, tab.id, fill.req);
}

}  // namespace

std::optional<TabAutofillOrigin> get_tab_autofill_origin(const ShellState& state, std::uint32_t tab_id) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || !tab->webview) return std::nullopt;
  // The conversation a tab once held is kept for going back to it; only what
  // the tab shows now decides.
  if (tab->qev_target || tab->qev_app || tab->https_stop_url || shows_shell_written_page(*tab))
    return std::nullopt;
  // The document on screen, not a load under way: a page must never be
  // offered the sign-ins of the site the user is typing.
  std::string address = tab->webview->document_url();
  // Derived from the very string that is returned, so address and origin describe the same
  // document.
  auto origin = https_origin_of_url(address);
  if (!origin) return std::nullopt;
  return TabAutofillOrigin{std::move(address), std::move(*origin)};
}

void handle_autofill_message(ShellState& state, std::uint32_t tab_id, std::string_view sender_address,
                             std::string_view text) {
  // The gate gets a callback rather than a value, so the tab's origin is looked up only when the
  // gate asks for it.
  auto gated =
      pass_autofill_origin_gate(text, sender_address, [&] { return get_tab_autofill_origin(state, tab_id); });
  if (!gated || !state.lockwen) return;
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  std::visit(Overloaded{
                 [&](const autofill_msg::Focus& focus) { on_focus(state, *tab, *gated, focus); },
                 [&](const autofill_msg::Fill& fill) { on_fill(state, *tab, *gated, fill); },
                 [&](const autofill_msg::Connect& connect) {
                   // A page can't start a pairing at will: without a token the tab accepts, the
                   // message does nothing. The tab id lets a successful pairing come back here.
                   if (take_autofill_token(tab->autofill, connect.token))
                     start_lockwen_pairing(state, true, tab_id);
                 },
                 [&](const autofill_msg::Dismiss& dismiss) {
                   // Kept for the whole shell rather than this tab, so one dismissal counts for
                   // other tabs too, until a pairing succeeds and clears it.
                   if (take_autofill_token(tab->autofill, dismiss.token))
                     state.autofill.connect_declined = true;
                 },
             },
             gated->msg);
}

void handle_lockwen_suggestions(ShellState& state, user_event::LockwenSuggestions& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab || !tab->autofill.pending) return;
  // Moving out of an optional leaves it engaged, so the reset is needed: without it the next
  // result would be matched with a moved-from focus. The focus is used up even if an origin check
  // below fails.
  const PendingFocus focus = std::move(*tab->autofill.pending);
  tab->autofill.pending.reset();
  // Two separate checks: the pending focus may come from another origin than the lookup, and the
  // tab may have left that origin since.
  if (focus.origin != event.origin) return;
  const auto now_showing = get_tab_autofill_origin(state, event.tab);
  if (!now_showing || now_showing->origin != event.origin) return;
  const std::string reply = send_autofill_suggestions(state.autofill, tab->autofill, focus,
                                                      event.result.result, AutofillClock::now());
  deliver_to_autofill_script(state, event.tab, reply);
}

void handle_lockwen_fill(ShellState& state, user_event::LockwenFill& event) {
  // The values go only to the document that picked (a navigation forgets the
  // request) while the tab still shows the origin they were fetched for;
  // otherwise they are wiped with the event.
  Tab* tab = find_tab(state.window.tabs, event.tab);
  // An empty fill_req differs from every number, so a result with no request outstanding stops
  // here too.
  if (!tab || tab->autofill.fill_req != event.request) return;
  // Cleared before the origin check, so a request gets one chance and a repeated event finds
  // nothing to match.
  tab->autofill.fill_req.reset();
  const auto now_showing = get_tab_autofill_origin(state, event.tab);
  if (!now_showing || now_showing->origin != event.origin) return;
  const auto& result = event.result.result;
  if (!result) {
    deliver_to_autofill_script(state, event.tab, send_autofill_error(event.request, result.error()));
    return;
  }
  // Copied within this statement because the view ends with the temporary it belongs to. The copy
  // is a plain string that wouldn't clear itself, hence the wipe after delivery.
  std::string data =
      std::string(send_autofill_fill(event.request, event.origin, event.result.fields, *result).view());
  deliver_to_autofill_script(state, event.tab, data);
  wipe_string(data);
}

}  // namespace velmorin
