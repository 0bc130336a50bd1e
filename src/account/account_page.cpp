/*
 * Builds the HTML of the account page, either for a signed-in account or for choosing how to sign
 * in. render_account_page picks one of two body builders and wraps the result in the common page
 * shell. The signed-out body is static markup plus a script: the markup starts with its optional
 * parts hidden, and the script reveals those that fit the current choice. The two are tied
 * together by element ids and data attributes, so a change to one side needs the same change in
 * the other. User input leaves the page as text messages through window.send, such as
 * "sign-in:org:acme". Text from the account or the sign-in state is escaped where it enters the
 * markup.
 */
#include "account/account_page.h"

#include <fmt/format.h>

#include <algorithm>

#include "account/identity_config.h"
#include "account/issuers.h"
#include "base/escape.h"
#include "base/unicode.h"
#include "pages/page_shell.h"
#include "pages/setting_row.h"

namespace velmorin {
namespace {

constexpr std::string_view kExampleEmail = "you@example.com";

// Gives the first character of the name in upper case, or nothing for an empty name.
// next_code_point moves pos past one whole code point, so "élan" is cut after the two bytes of "é"
// and not in the middle of it. Escaping comes last because the character may be one such as "<".
std::string avatar_of(std::string_view name) {
  if (name.empty()) return {};
  std::size_t pos = 0;
  next_code_point(name, pos);
  return escape_html(to_upper_unicode(name.substr(0, pos)));
}

std::string signed_in_body(const AccountState& account, std::string_view sync_section) {
  // A display name made only of white space would leave a blank heading, so the email stands in
  // for it. The trimmed text serves only for this test; the name is shown as stored.
  const std::string name =
      trim_unicode_whitespace(account.display_name).empty() ? account.email : account.display_name;
  // Either the superadmin flag or the "velmorin:admin" permission is enough for the badge, which
  // is display only here.
  const bool admin = account.superadmin ||
                     std::ranges::find(account.permissions, "velmorin:admin") != account.permissions.end();
  return fmt::format(
      "<div class=\"wrap\"><div class=\"eyebrow\">Arko</div><h1 class=\"page\">Account</h1>"
      "<div class=\"acct\"><div class=\"avatar\">{}</div><div><div "
      "style=\"font-size:18px;font-weight:650\">{} {}"
      "</div><div class=\"desc\" style=\"margin:0\">{}</div></div></div>"
      "<p class=\"desc\" style=\"margin:0\">Signed in with <strong>{}</strong>.</p>"
      "<section class=\"group\"><h2>Permissions</h2><div class=\"perms\">{}</div></section>"
      "<p class=\"desc\" style=\"margin-top:18px\">Your sign-in is remembered in {}.</p>{}"
      "<div style=\"margin-top:26px\"><button class=\"chip danger\" onclick=\"send('sign-out')\">Sign "
      "out</button>"
      "</div></div>",
      avatar_of(name), escape_html(name), admin ? "<span class=\"badge ok\">Admin</span>" : "",
      escape_html(account.email), escape_html(issuer_label(account.issuer)),
      collect_permission_badges(account.permissions), session_storage_label(account.storage), sync_section);
}

// Inserts its arguments without escaping, so callers must pass fixed text or text already escaped.
// The kind ends up in data-choice, which the page script compares with its current choice, so it
// must match the data-for value of the parts it reveals.
std::string choice_button(std::string_view kind, std::string_view checked, std::string_view name,
                          std::string_view help) {
  return fmt::format(
      "<button type=\"button\" class=\"choice\" role=\"radio\" aria-checked=\"{}\" data-choice=\"{}\">"
      "<span class=\"ring\" aria-hidden=\"true\"></span><span class=\"text\"><span class=\"name\">{}</span>"
      "<span class=\"help\">{}</span></span></button>",
      kind == checked ? "true" : "false", kind, name, help);
}

// Returns an empty string when there is no status, so the page then has no element with the id
// "status"; the script tests for that before hiding it.
std::string status_notice(const std::optional<AccountStatus>& status) {
  if (!status) return {};
  std::string_view classes = "notice";
  std::string_view role = "status";
  if (status->kind == AccountStatusKind::Busy) classes = "notice busy";
  // An error also changes the role to "alert", which screen readers announce at once, while
  // "status" waits its turn.
  if (status->kind == AccountStatusKind::Error) {
    classes = "notice error";
    role = "alert";
  }
  return fmt::format("<div class=\"{}\" id=\"status\" role=\"{}\">{}</div>", classes, role,
                     escape_html(status->text));
}

// The picker and the sign-up form. `send` comes from the page script, which
// runs after the body, so it is looked up only when a control is used.
constexpr std::string_view kPickerScript = R"JS(
(function(){
var choice=__CHOICE__;
var q=function(s){return document.querySelectorAll(s);};
var byId=function(i){return document.getElementById(i);};
function sync(){
  q('.choice').forEach(function(b){b.setAttribute('aria-checked',b.getAttribute('data-choice')===choice?'true':'false');});
  q('[data-for]').forEach(function(e){e.hidden=e.getAttribute('data-for')!==choice;});
  byId('go').textContent=choice==='velmorin'?'Sign in':'Continue';
}
function submit(){
  if(choice==='org')window.send('sign-in:org:'+byId('org').value);
  else window.send('sign-in:velmorin:'+byId('email').value);
}
q('.choice').forEach(function(b){b.addEventListener('click',function(){
  var next=b.getAttribute('data-choice');var st=byId('status');
  if(st&&next!==choice)st.hidden=true;
  choice=next;sync();
  byId(choice==='org'?'org':'email').focus();
});});
byId('go').addEventListener('click',submit);
['email','org'].forEach(function(i){byId(i).addEventListener('keydown',function(e){
  if(e.key==='Enter'){e.preventDefault();submit();}
});});
byId('su-open').addEventListener('click',function(e){
  e.preventDefault();var f=byId('su-form');f.hidden=!f.hidden;if(!f.hidden)byId('su-email').focus();
});
byId('su-go').addEventListener('click',function(){
  window.send('sign-up:'+JSON.stringify({email:byId('su-email').value,name:byId('su-name').value}));
});
sync();
})();
)JS";

// Assembles the picker, the status notice, the main button and the sign-up form, in that order,
// and puts the script last. The script runs its sync function immediately and looks elements up by
// id, so the markup must already stand before it.
std::string signed_out_body(const SignInState& sign_in) {
  // Escaped once here because the domain goes into several pieces of markup below, including
  // choice_button, which does not escape.
  const std::string domain = escape_html(identity_settings().identity_domain);
  const std::string& choice = sign_in.picker.choice;
  std::string body =
      "<div class=\"wrap\"><div class=\"eyebrow\">Arko</div><h1 class=\"page\">Account</h1><p "
      "class=\"desc\">Sign "
      "in to unlock account features. Browsing, QEV, history and bookmarks all work without an account.</p>";
  body +=
      "<section class=\"group\"><h2>Sign in with</h2>"
      "<div class=\"panel choices\" role=\"radiogroup\" aria-label=\"Which account\">";
  body +=
      choice_button("velmorin", choice, "Velmorin account", "Free. Your Velmorin profile on every device.");
  // Starts hidden, as does the organization block; sync in the script shows the one whose data-for
  // equals the choice.
  body += "<div class=\"nested\" data-for=\"velmorin\" hidden>" +
          setting_row("Email", "Your Velmorin account's address. You can also enter it on the sign-in page.",
                      fmt::format("<input class=\"field\" id=\"email\" type=\"email\" placeholder=\"{}\" "
                                  "spellcheck=\"false\" autocomplete=\"email\" aria-label=\"Email\">",
                                  kExampleEmail),
                      ControlPlace::Under) +
          "</div>";
  body += choice_button("org", choice, "Your organization on " + domain,
                        "The account your organization gave you on " + domain + ".");
  // The stored organization name is put back into the field, escaped because it sits inside a
  // quoted attribute. The closing tags at the end also close the choices panel and the section
  // opened above.
  body += "<div class=\"nested\" data-for=\"org\" hidden>" +
          setting_row("Organization",
                      fmt::format("Its name on {0}: <code>acme</code> for <code>acme.{0}</code>.", domain),
                      fmt::format("<input class=\"field\" id=\"org\" value=\"{}\" placeholder=\"acme\" "
                                  "spellcheck=\"false\" autocomplete=\"off\" aria-label=\"Organization\">",
                                  escape_html(sign_in.picker.org)),
                      ControlPlace::Under) +
          "</div></div></section>";
  body += status_notice(sign_in.status);
  // Only a Busy status disables the button; after an error it stays usable for another try.
  const bool busy = sign_in.status && sign_in.status->kind == AccountStatusKind::Busy;
  // "Continue" is just the starting label: sync changes it to "Sign in" when the choice is
  // "velmorin".
  body +=
      fmt::format("<div style=\"margin-top:20px\"><button class=\"btn\" id=\"go\"{}>Continue</button></div>",
                  busy ? " disabled" : "");
  body +=
      "<div data-for=\"velmorin\" hidden><p class=\"desc\" style=\"margin-top:14px\">New to Velmorin? "
      "<a href=\"#\" id=\"su-open\">Create a free account</a></p>"
      "<div class=\"panel\" id=\"su-form\" hidden>";
  body += setting_row(
      "Create a free Velmorin account",
      "We email you a code to confirm the address is yours, then you sign in.",
      fmt::format(
          "<input class=\"field\" id=\"su-email\" type=\"email\" placeholder=\"{}\" autocomplete=\"email\" "
          "spellcheck=\"false\" aria-label=\"Email for your Velmorin account\">"
          "<input class=\"field\" id=\"su-name\" placeholder=\"Your name (optional)\" autocomplete=\"name\" "
          "aria-label=\"Your name\" style=\"margin-top:8px\">"
          "<div style=\"margin-top:10px\"><button class=\"chip\" id=\"su-go\">Create account</button></div>",
          kExampleEmail),
      ControlPlace::Under);
  // Closes the form panel, the data-for block and the outer wrap, which has been open since the
  // start of the body.
  body += "</div></div></div>";
  std::string script(kPickerScript);
  // The placeholder stands without quotes in the script, so quote_js_string has to supply them.
  // The 10 is the length of "__CHOICE__"; if the name changes, the search text and this number
  // must change with it, and a failed search would make replace throw std::out_of_range.
  script.replace(script.find("__CHOICE__"), 10, quote_js_string(choice));
  // Applied after the replacement, so the inserted choice is covered as well as the fixed script.
  body += "<script>" + script_for_html_element(script) + "</script>";
  return body;
}

}  // namespace

std::string collect_permission_badges(const std::vector<std::string>& permissions) {
  if (permissions.empty()) return "<span class=\"desc\">No app permissions</span>";
  std::string out;
  for (const auto& permission : permissions) {
    // The separator goes in before every badge except the first, so none trails at the end.
    if (!out.empty()) out += ' ';
    out += "<span class=\"badge run\">" + escape_html(permission) + "</span>";
  }
  return out;
}

// The limit counts links across all windows together, not for each window, and windows without
// addresses add nothing.
std::string render_device_tab_links(const std::vector<std::vector<std::string>>& windows, std::size_t limit) {
  std::string out;
  std::size_t count = 0;
  for (const auto& window : windows) {
    for (const auto& url : window) {
      // Compares before counting up: with a limit of 2 the first two addresses see 0 and 1 and are
      // added, and the third sees 2 and returns. A limit of 0 gives an empty string.
      if (count++ == limit) return out;
      // The address is needed in two forms: as a JavaScript string inside an HTML attribute and as
      // plain visible text. "return false" stops the click from following the "#" link.
      out += fmt::format("<li><a href=\"#\" onclick=\"openUrl({});return false\">{}</a></li>",
                         quote_js_attr_string(url), escape_html(url));
    }
  }
  return out;
}

// A null account selects the signed-out page, where sync_section is unused; otherwise sign_in is
// the unused one.
std::string render_account_page(const AccountState* account, std::string_view sync_section,
                                const SignInState& sign_in) {
  const std::string body = account ? signed_in_body(*account, sync_section) : signed_out_body(sign_in);
  return render_page_shell("Account", "", body);
}

}  // namespace velmorin
