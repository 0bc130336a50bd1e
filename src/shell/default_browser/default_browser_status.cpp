/*
 * Turns a state and the remembered press into what the row shows, both as HTML for the first
 * drawing and as a script call for later updates. A recorded hand-off error takes precedence over
 * a running wait, and a wait over the state's standard hint. Both outputs are made from the same
 * DefaultBrowserStatus, whose poll flag starts and stops the timer in the page. That timer sends
 * the check message, whose answer carries the next poll flag, so the loop ends when a flag comes
 * back false.
 */
#include "shell/default_browser/default_browser_status.h"

#include "base/escape.h"
#include "base/json.h"

namespace velmorin {

namespace {

struct StateTexts {
  std::string_view status;
  std::string_view hint;
  bool button = false;
};

// Only Other offers the button: in the default state there is nothing to change, and an
// unregistered copy cannot be chosen yet.
StateTexts texts_for(DefaultBrowserState state) {
  switch (state) {
    case DefaultBrowserState::Default:
      return {"Velmorin is your default browser.", "Links and web pages you open from other apps open here.",
              false};
    case DefaultBrowserState::Other:
      return {"Velmorin isn't your default browser.",
              "Your desktop decides: Make default opens its default-applications settings, where you pick "
              "Velmorin as your web browser (a desktop without them is asked directly).",
              true};
    case DefaultBrowserState::Unregistered:
      break;
  }
  return {"This copy of Velmorin isn't set up as a browser on this device.",
          "Install Velmorin with its package or its build's install step: that installs velmorin.desktop, "
          "which registers it with your desktop as a browser.",
          false};
}

// The wording follows the kind of hand-off, since with xdg-settings no settings window opens for
// the user to pick in.
std::string_view pending_hint(DefaultBrowserHandoff handoff) {
  if (handoff == DefaultBrowserHandoff::XdgSettings) {
    return "Your desktop is being asked to make Velmorin your web browser \u2014 this updates when it has.";
  }
  return "Your desktop's settings are open. Pick Velmorin as your web browser there \u2014 this updates when "
         "you "
         "do.";
}

// Seconds since the press; none when the clock reads before the epoch.
std::optional<std::int64_t> seconds_since_press(const DefaultBrowserCheck& check) {
  const std::int64_t now = check.now();
  if (now < 0) return std::nullopt;
  return now - check.pending_since;
}

// Decides whether the row keeps asking. Zero means no press is being waited on. The wait is over
// once the elapsed time reaches kDefaultBrowserPollSeconds exactly, while an unreadable clock
// leaves it running.
bool pending_and_young(const DefaultBrowserCheck& check) {
  if (check.pending_since == 0) return false;
  const auto elapsed = seconds_since_press(check);
  return !elapsed || *elapsed < kDefaultBrowserPollSeconds;
}

}  // namespace

DefaultBrowserStatus default_browser_status_text(DefaultBrowserState state, std::optional<std::string> hint,
                                                 const DefaultBrowserCheck& check) {
  const StateTexts texts = texts_for(state);
  DefaultBrowserStatus status;
  status.state = default_browser_state_code(state);
  status.status = texts.status;
  // The default state keeps its own hint whatever the caller passes, so a leftover waiting or
  // failure text cannot stand under "is your default browser".
  status.hint = hint && state != DefaultBrowserState::Default ? std::move(*hint) : std::string(texts.hint);
  status.button = texts.button;
  status.poll = state != DefaultBrowserState::Default && pending_and_young(check);
  return status;
}

DefaultBrowserStatus default_browser_status_for(DefaultBrowserState state, const DefaultBrowserCheck& check) {
  if (check.last_handoff_error) {
    // The check is const here, so the wait is ended in a copy. This matters when the settings page
    // is drawn, as that path does not clear the stored pending_since; without it the failure would
    // show while the row went on polling.
    DefaultBrowserCheck settled = check;
    settled.pending_since = 0;
    return default_browser_status_text(state, default_browser_failure_hint(*check.last_handoff_error),
                                       settled);
  }
  if (check.pending_since != 0 && pending_and_young(check)) {
    return default_browser_status_text(state, std::string(pending_hint(check.handoff)), check);
  }
  return default_browser_status_text(state, std::nullopt, check);
}

std::string default_browser_failure_hint(std::string_view reason) {
  return "Couldn't make Velmorin your default browser: " + std::string(reason);
}

std::string push_default_browser_state(const DefaultBrowserStatus& status) {
  JsonValue object = JsonValue::object();
  // These keys are the fields the row's script reads as d.button, d.hint and so on, so a rename
  // has to be made in both places.
  object["button"] = status.button;
  object["hint"] = status.hint;
  object["poll"] = status.poll;
  object["state"] = status.state;
  object["status"] = status.status;
  // The leading test makes the call do nothing on a page where the row's script has not defined
  // the function.
  return "window.__defaultBrowser&&__defaultBrowser(" + write_json_compact(object) + ");";
}

// The texts are escaped because a hint may carry a failure reason; the style rule keeps a hidden
// button hidden even if .chip sets its own display.
std::string render_default_browser_row_html(const DefaultBrowserStatus& status) {
  std::string html =
      "<style>#default-browser .chip[hidden]{display:none}"
      "#default-browser[data-state=\"default\"] .db-status{color:var(--ok)}</style>"
      "<div class=\"setting\" id=\"default-browser\" data-state=\"" +
      escape_html(status.state) + "\"><div class=\"text\"><div class=\"name db-status\" role=\"status\">" +
      escape_html(status.status) + "</div><div class=\"help db-hint\">" + escape_html(status.hint) +
      "</div></div><button class=\"chip\" type=\"button\"" + (status.button ? "" : " hidden") +
      ">Make default</button></div>";
  // The script looks the row up as soon as it runs, so it must follow the markup. A click disables
  // the button until an answer arrives through __defaultBrowser. The timer variable keeps a
  // repeated poll flag from starting a second interval. Checks on focus and on becoming visible
  // pick up a change made after the polling has ended.
  html +=
      "<script>(function(){"
      "var row=document.getElementById('default-browser');"
      "var button=row.querySelector('.chip');var timer=null;"
      "function ask(m){if(typeof send==='function')send(m);}"
      "function watch(on){if(on&&!timer){timer=setInterval(function(){ask('default-browser:check');},700);}"
      "else if(!on&&timer){clearInterval(timer);timer=null;}}"
      "window.__defaultBrowser=function(d){row.setAttribute('data-state',d.state);"
      "row.querySelector('.db-status').textContent=d.status;row.querySelector('.db-hint').textContent=d.hint;"
      "button.hidden=!d.button;button.disabled=false;watch(!!d.poll);};"
      "button.addEventListener('click',function(){button.disabled=true;ask('default-browser:make');});"
      "document.addEventListener('visibilitychange',function(){if(!document.hidden)ask('default-browser:"
      "check');});"
      "window.addEventListener('focus',function(){ask('default-browser:check');});"
      "watch(";
  // A page drawn during a wait starts polling at once, without needing a first message.
  html += status.poll ? "true" : "false";
  html += ");})();</script>";
  return html;
}

}  // namespace velmorin
