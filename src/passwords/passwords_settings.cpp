/*
 * Builds the HTML of one settings section as a string and changes no state itself. A single row is
 * chosen from the autofill state and the optional key prefix: a running pairing code comes first,
 * then an existing pairing, and the offer to connect when there is neither. The buttons do nothing
 * but call the page's script functions with an action name.
 */
#include "passwords/passwords_settings.h"

#include "base/escape.h"
#include "pages/setting_row.h"

namespace velmorin {

namespace {

constexpr std::string_view kExplanation =
    "Lockwen, your password manager, fills sign-ins on https sites for you: click the account or password "
    "field "
    "and pick one. Nothing is filled until you pick, and Velmorin never keeps a password.";

// The help text carries tags of its own, so the values taken from the state and the key prefix are
// escaped one by one before they are joined to it.
std::string passwords_row(const AutofillState& state, const std::optional<std::string>& key_prefix) {
  if (state.pairing_code) {
    return setting_row("Connecting to Lockwen",
                       "Lockwen asks <b>Pair a browser?</b> Check that it shows this same code, then confirm "
                       "there.<div class=\"lkw-code\" style=\"font:600 30px ui-monospace,Consolas,monospace;"
                       "letter-spacing:.12em;margin:10px 0 2px\">" +
                           escape_html(*state.pairing_code) + "</div>");
  }
  if (key_prefix) {
    std::string help = std::string(kExplanation) + " Paired with Lockwen key <code>" +
                       escape_html(*key_prefix) + "\u2026</code>.";
    // The status is a variant and get_if gives null for any other alternative, so a Failed status
    // shows no text while a pairing exists.
    if (const auto* note = std::get_if<lockwen_status::Note>(&state.lockwen_status))
      help += "<br>" + escape_html(note->text);
    return setting_row(
        "Lockwen is connected", help,
        "<button class=\"chip danger\" onclick=\"arm(this,'lkw-disconnect')\">Disconnect</button>");
  }
  std::string help = std::string(kExplanation) + " Connect once: Lockwen asks you to confirm.";
  if (const auto* failed = std::get_if<lockwen_status::Failed>(&state.lockwen_status))
    help += "<br><b>" + escape_html(failed->text) + "</b>";
  return setting_row("Lockwen", help,
                     "<button class=\"chip\" onclick=\"send('lkw-connect')\">Connect Lockwen</button>");
}

}  // namespace

std::string render_passwords_settings(const AutofillState& state,
                                      const std::optional<std::string>& key_prefix) {
  return "<section class=\"group\" id=\"lockwen\"><h2>Passwords</h2><div class=\"panel\">\n  " +
         passwords_row(state, key_prefix) + "\n</div></section>";
}

// Takes the same meaning of true as the result of store_lockwen_pairing: the record went to the
// file.
std::string lockwen_paired_note(bool key_in_file) {
  return std::string("Its key is kept in ") +
         (key_in_file ? "a file readable only by you" : "the system keyring") + ".";
}

}  // namespace velmorin
