/*
 * Acts on the text messages that pages send, with the set of commands depending on who is
 * speaking. handle_page_message first has the message checked and unwrapped, then describes its
 * sender and offers the body to up to three handlers: one for any page, one for documents the
 * shell wrote, one for about: pages. The first two report whether they know the command, and a
 * known one goes no further even when its sender was refused. A body that no handler knows does
 * nothing.
 */
#include "shell/chrome/page_messages.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/escape.h"
#include "base/json.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "pages/address_input.h"
#include "privacy/https_only.h"
#include "profile/audit_log.h"
#include "profile/file_urls.h"
#include "profile/site_permissions.h"
#include "shell/account/sign_in.h"
#include "shell/answers/qev_question.h"
#include "shell/autofill/autofill_flow.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/chrome/context_menus.h"
#include "shell/chrome/message_parsing.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/page_seal.h"
#include "shell/core/shell_state.h"
#include "shell/default_browser/default_browser.h"
#include "shell/downloads/downloads.h"
#include "shell/privacy/consent_answers.h"
#include "shell/privacy/https_only_wiring.h"
#include "shell/sync/sync_messages.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/page_tools.h"
#include "shell/tabs/site_info.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

// What the sender may ask for.
struct Sender {
  std::uint32_t tab = 0;
  // A view into the message being handled, so a Sender must not outlive it.
  std::string_view page_url;
  bool shell_world = false;     // the shell's own bridge scripts
  bool shell_document = false;  // an internal page the shell wrote
  bool about_tab = false;       // such a page in a tab that shows an about: address
};

// The argument after an exact prefix.
std::optional<std::string_view> argument_of(std::string_view body, std::string_view prefix) {
  // A prefix with nothing after it still matches: "go:" gives an empty argument, not none.
  if (!body.starts_with(prefix)) return std::nullopt;
  return body.substr(prefix.size());
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses leftovers such as the "x" in "12x", as well as values beyond 64 bits. A leading minus
  // is accepted, a plus is not.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The string member of a JSON object, when there is one of that type.
std::optional<std::string> string_member(const JsonValue& object, const char* name) {
  // A member of another type counts as missing, so a number under "m" falls back to the caller's
  // default.
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void run_in_console(ShellState& state, const std::string& script) {
  if (state.window.console) state.window.console->evaluate_script(script);
}

void add_console_entry(ShellState& state, const Sender& sender, std::string_view json) {
  // The console follows the active tab; entries from other tabs are dropped, not kept for later.
  if (sender.tab != state.window.active_tab) return;
  auto value = parse_json_strict(json);
  if (!value || !value->is_object()) return;
  // Both members are optional: {"m":"hi"} is added as a "log" entry with the text "hi".
  const std::string level = string_member(*value, "t").value_or("log");
  const std::string text = string_member(*value, "m").value_or("");
  // Quoting turns the page's text into string literals; without it, that text would run as script
  // in the console. The `&&` skips the call while the console page has not defined the function.
  run_in_console(
      state, "window.__addEntry&&__addEntry(" + quote_js_string(level) + "," + quote_js_string(text) + ");");
}

// "ask:<number>:<question>" from an answers page.
void ask_question(ShellState& state, const Sender& sender, std::string_view argument) {
  // Only the first colon separates, so "3:open at 10:30?" is question 3 with its own colon intact.
  const auto parts = split_at_delimiter(argument, ':');
  if (!parts) return;
  const auto number = parse_message_id(parts->first);
  const std::string_view question = trim_unicode_whitespace(parts->second);
  if (!number || question.empty()) return;
  start_qev_question(state, sender.tab, *number, std::string(question));
}

void open_target(ShellState& state, const Sender& sender, std::string_view argument) {
  const std::string target(trim_unicode_whitespace(argument));
  if (target.starts_with("qev://")) {
    std::string_view site = std::string_view(target).substr(6);
    while (site.ends_with('/')) site.remove_suffix(1);
    if (state.hooks.open_qev_address) state.hooks.open_qev_address(state, sender.tab, std::string(site));
  } else if (target.starts_with("https://") || target.starts_with("http://")) {
    navigate_tab_to(state, sender.tab, target, std::nullopt);
  } else if (sender.about_tab && is_file_url(target)) {
    navigate_tab_to(state, sender.tab, target, std::nullopt);
  }
}

void leave_https_notice(ShellState& state, const Sender& sender, bool allow_http) {
  const Tab* tab = find_tab(state.window.tabs, sender.tab);
  // The stopped address exists only while the notice applies, so these two commands do nothing
  // from other shell pages.
  if (!tab || !tab->https_stop_url) return;
  // Copied, because navigating can change the tab this field belongs to.
  const std::string stopped = *tab->https_stop_url;
  if (!allow_http) {
    navigate_tab_to(state, sender.tab, https_url_from_http(stopped), std::nullopt);
    return;
  }
  // The host is allowed before the navigation, or the same http address would be stopped again.
  allow_http_host_everywhere(state, stopped);
  navigate_tab_to(state, sender.tab, stopped, std::nullopt);
}

void go_to(ShellState& state, const Sender& sender, std::string_view text) {
  // Only whether a value comes back matters here; the empty text passed in still counts as a yes.
  const bool may_move = sender.about_tab || page_may_navigate_tab({}, state.window.tabs, sender.tab);
  if (may_move) navigate_tab(state, sender.tab, std::string(text));
}

void clear_history(ShellState& state, const Sender& sender) {
  (void)clear_visits(state.storage);
  // The page that asked is shown again without the deleted visits. When the tab's address is not a
  // known about: address, the history page takes its place.
  const Tab* tab = find_tab(state.window.tabs, sender.tab);
  const auto canonical = tab ? canonical_about_url(tab->url) : std::nullopt;
  show_about_page(state, sender.tab, canonical ? std::string(*canonical) : "about:history");
  show_status_toast(state, "History cleared");
}

void reveal_download(ShellState& state, std::string_view argument) {
  const auto index = parse_message_index(argument);
  // Text that is not a plain index is ignored; it does not fall back to the first download.
  if (index) show_download_in_folder(state, *index);
}

// Any page: the injected scripts' reports and the shell world's bridges.
bool handle_any_page_message(ShellState& state, const Sender& sender, std::string_view body) {
  // The sender is checked inside each branch, not in its condition. A "win:" message from the
  // page's own world is thus dropped but still counts as handled, and the later handlers never see
  // it.
  if (auto arg = argument_of(body, "win:")) {
    if (sender.shell_world)
      handle_window_message(state, std::string(*arg), WindowMessageSource::from_tab(sender.tab));
  } else if (auto arg = argument_of(body, "console-log:")) {
    // Open to any page, unlike the other branches here, as it only adds text to the console.
    add_console_entry(state, sender, *arg);
  } else if (auto arg = argument_of(body, "site-act:")) {
    // The site panel's buttons answer through the tab's shell-world script;
    // the page under the panel cannot press them.
    if (sender.shell_world) act_on_site_info(state, sender.tab, std::string(*arg));
  } else if (body.starts_with("consent:")) {
    // Only the shell's cookie-banner script reports: a page's own reports
    // would write the audit log for it.
    if (sender.shell_world) record_consent_answer(state, sender.tab, sender.page_url, body);
  } else if (auto arg = argument_of(body, "lkw:")) {
    // The autofill script lives in the shell world: a page cannot speak for it.
    if (sender.shell_world) handle_autofill_message(state, sender.tab, sender.page_url, *arg);
  } else {
    return false;
  }
  return true;
}

// An internal page of any kind: answers pages, error pages, notices, about: pages.
bool handle_shell_document_message(ShellState& state, const Sender& sender, std::string_view body) {
  // Reached only for shell documents. Each command acts on the sender's own tab, which need not be
  // the active one.
  if (auto arg = argument_of(body, "ask:")) {
    ask_question(state, sender, *arg);
  } else if (auto arg = argument_of(body, "open:")) {
    open_target(state, sender, *arg);
  } else if (body == "reload") {
    reload_tab(state, sender.tab);  // the page that asks, not whichever tab is active
  } else if (body == "https-try") {
    leave_https_notice(state, sender, false);
  } else if (body == "https-allow") {
    leave_https_notice(state, sender, true);
  } else if (auto arg = argument_of(body, "go:")) {
    go_to(state, sender, *arg);
  } else {
    return false;
  }
  return true;
}

// The about: pages only.
void handle_about_page_message(ShellState& state, const Sender& sender, std::string_view body) {
  // Split at the first "=", so a preference's value may itself contain one.
  if (auto arg = argument_of(body, "pref:")) {
    if (auto parts = split_at_delimiter(*arg, '=')) apply_pref_change(state, parts->first, parts->second);
  } else if (auto arg = argument_of(body, "perm-forget:")) {
    forget_site_permission(*arg);
    // The page was written before the change, so it is shown again to drop the forgotten
    // permission; clearing the audit log below does the same.
    show_about_page(state, sender.tab, "about:settings");
  } else if (body == "clear-audit") {
    clear_audit_log();
    show_about_page(state, sender.tab, "about:audit");
  } else if (body == "clear-history") {
    clear_history(state, sender);
  } else if (auto arg = argument_of(body, "delete-visit:")) {
    // Visit ids are signed 64-bit numbers, hence the separate parser. The page is not shown again
    // after a single deletion.
    if (auto id = parse_i64(*arg)) (void)delete_visit(state.storage, *id);
  } else if (auto arg = argument_of(body, "remove-bookmark:")) {
    (void)delete_bookmark(state.storage, trim_unicode_whitespace(*arg));
    refresh_chrome_state(state);
  } else if (auto arg = argument_of(body, "reveal:")) {
    reveal_download(state, *arg);
  } else if (auto arg = argument_of(body, "sign-in:")) {
    start_sign_in(state, *arg);
  } else if (auto arg = argument_of(body, "sign-up:")) {
    start_sign_up(state, *arg);
  } else if (body == "sign-out") {
    sign_out(state);
  } else if (body.starts_with("sync-")) {
    // Gets the whole body, prefix included, unlike the commands above that pass on only their
    // argument.
    handle_sync_message(state, body);
  } else if (body == "lkw-connect") {
    start_lockwen_pairing(state, false, sender.tab);
  } else if (body == "lkw-disconnect") {
    disconnect_lockwen(state);
  } else if (auto arg = argument_of(body, "default-browser:")) {
    // The script that may come back runs in the page that asked, which shows the outcome without
    // being written anew.
    if (auto script = make_default_browser(state, *arg)) eval_in_tab(state.window.tabs, sender.tab, *script);
  }
}

}  // namespace

void handle_page_message(ShellState& state, const user_event::PageMessage& message) {
  // Null when the tab is not in the current window. The secret compared is then empty, and the
  // sender cannot count as an about: page.
  const Tab* tab = find_tab(state.window.tabs, message.tab);
  const auto read = read_page_message(message.body, message.page_url, message.main_frame,
                                      tab ? std::string_view(tab->shell_page_secret) : std::string_view());
  if (!read) {
    // Sealed, yet not by the page the shell last wrote into this tab: a page
    // imitating the shell's, or one of its pages already replaced.
    trace_warning("velmorin_shell::page_messages",
                  "a sealed message from " + message.page_url + " in tab " + std::to_string(message.tab) +
                      " was refused; the tab shows " + (tab ? tab->url : std::string("nothing")));
    return;
  }
  Sender sender;
  sender.tab = message.tab;
  sender.page_url = message.page_url;
  sender.shell_world = message.shell_world;
  // Comes from the checked message, not from anything the body says about itself. The about: flag
  // below needs this and a tab that shows an about: address.
  sender.shell_document = read->shell_document;
  sender.about_tab = read->shell_document && tab && tab->url.starts_with("about:");
  // The order runs from the widest audience to the narrowest, and each step also ends the handling
  // for senders that do not qualify for the next. An ordinary page therefore stops here, and an
  // error or answers page one line further down.
  if (handle_any_page_message(state, sender, read->body) || !sender.shell_document) return;
  if (handle_shell_document_message(state, sender, read->body) || !sender.about_tab) return;
  handle_about_page_message(state, sender, read->body);
}

}  // namespace velmorin
