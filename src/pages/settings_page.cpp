/*
 * Turns the stored preferences and a few ready-made fragments into one HTML document.
 * render_settings_page joins the panels in display order, and the panels are built from the inside
 * out: switch tables become setting rows, dependent rows go into nested blocks, and section wraps
 * the result. Escaping is split: setting_row escapes the name, while whoever builds help or a
 * control escapes the data in it. A click is tied back to its setting through the data-pref key or
 * the message its control carries.
 */
#include "pages/settings_page.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/escape.h"
#include "base/unicode.h"
#include "pages/page_shell.h"
#include "pages/setting_row.h"
#include "pages/version_info.h"
#include "profile/search.h"

namespace velmorin {

namespace {

// Returning false keeps the click from following the # address, so go() alone navigates. Being
// markup, the link belongs in help text; as a row's name it would be escaped and show its tags.
constexpr std::string_view kAuditLink =
    "<a href=\"#\" onclick=\"go('about:audit');return false\">What Velmorin sent</a>";

// The heading is placed as markup, so a caller writes it already escaped, as with the ampersand in
// the startup heading.
std::string section(std::string_view heading, std::string_view rows) {
  return "<section class=\"group\"><h2>" + std::string(heading) + "</h2><div class=\"panel\">" +
         std::string(rows) + "</div></section>";
}

// The attributes are glued straight onto the class attribute, so a non-empty value must begin with
// a blank. Blocks that depend on a setting are written hidden whatever that setting holds, with
// data-parent or data-when naming it.
std::string nested(std::string_view attributes, std::string_view rows) {
  return "<div class=\"nested\"" + std::string(attributes) + ">" + std::string(rows) + "</div>";
}

// The key and the member pointer must name the same preference: the member decides how the switch
// is drawn, the key is what it carries in data-pref. A mismatch still compiles. help owns its text
// because some entries are joined at run time.
struct SwitchRow {
  std::string_view key;
  bool Prefs::*member;
  std::string_view label;
  std::string help;
};

// Reads the value through the member pointer, so one function draws any bool of Prefs. The key
// goes into two attributes unescaped and has to stay a plain identifier.
std::string switch_row(const Prefs& prefs, const SwitchRow& row) {
  const bool on = prefs.*row.member;
  const std::string control = "<button class=\"switch\" role=\"switch\" aria-checked=\"" +
                              std::string(on ? "true" : "false") + "\" data-pref=\"" + std::string(row.key) +
                              "\" aria-label=\"" + std::string(row.key) + "\"></button>";
  return setting_row(row.label, row.help, control);
}

std::string switch_rows(const Prefs& prefs, std::span<const SwitchRow> rows) {
  std::string out;
  for (const SwitchRow& row : rows) out += switch_row(prefs, row);
  return out;
}

std::string pressed(bool on) {
  return on ? "true" : "false";
}

// The stored URL is free text inside a quoted attribute, so it is escaped; a quote in it would
// otherwise end the value early.
std::string custom_search_row(const Prefs& prefs) {
  return setting_row("Custom search URL",
                     "An http(s) URL with <code>%s</code> where the query goes, e.g. a SearXNG instance. "
                     "<span class=\"saved\">Saved</span>",
                     "<input class=\"field\" data-pref=\"search_custom\" value=\"" +
                         escape_html(prefs.search_custom) +
                         "\" spellcheck=\"false\" placeholder=\"https://search.example/search?q=%s\">",
                     ControlPlace::Under);
}

// Two levels of nesting mirror two conditions: the engine row depends on web_search, and the
// custom URL row inside it also on the engine being custom. Hiding the outer block therefore hides
// the URL row too, whichever engine is chosen.
std::string search_section(const Prefs& prefs) {
  const SwitchRow web_search{"web_search", &Prefs::web_search, "Search the web from the address bar",
                             "Off: text that isn't an address or a QEV name stays in Velmorin and isn't sent "
                             "anywhere. On: it goes to the "
                             "search engine you choose, and so does a single word with no QEV site."};
  const std::string engine_row = setting_row(
      "Search engine", "Where that text goes.",
      "<div class=\"seg\" data-pref=\"search_engine\">" + render_search_engine_buttons(prefs) + "</div>");
  return section("Search", switch_row(prefs, web_search) +
                               nested(" data-parent=\"web_search\" hidden",
                                      engine_row + nested(" data-when=\"search_engine:custom\" hidden",
                                                          custom_search_row(prefs))));
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a label; such a kind would get the empty text.
std::string_view permission_label(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::Camera:
      return "Camera";
    case PermissionKind::Microphone:
      return "Microphone";
    case PermissionKind::Location:
      return "Location";
    case PermissionKind::Notifications:
      return "Notifications";
    case PermissionKind::Clipboard:
      return "Clipboard";
  }
  return "";
}

// The answers arrive as a read-only view in the store's order, so they are copied before sorting.
// With none, the row gets an extra sentence and neither the Forget all button nor a list.
std::string site_permission_block(std::span<const PermissionAnswer> permissions) {
  constexpr std::string_view help =
      "When a site asks for your camera, microphone, location, notifications or what you copied, Velmorin "
      "asks you "
      "and remembers the answer for that site. Forget one and the site asks again.";
  if (permissions.empty())
    return setting_row("Site permissions", std::string(help) + " No site has asked yet.");
  std::vector<PermissionAnswer> sorted(permissions.begin(), permissions.end());
  // Keeps a site's answers together: an answer for a.example comes before one for b.example
  // whatever their kinds, and the kind's text only orders answers of the same origin.
  std::ranges::sort(sorted, [](const PermissionAnswer& a, const PermissionAnswer& b) {
    if (a.origin != b.origin) return a.origin < b.origin;
    return permission_kind_text(a.kind) < permission_kind_text(b.kind);
  });
  return setting_row("Site permissions", help,
                     "<button class=\"chip danger\" onclick=\"send('perm-forget:*')\">Forget all</button>") +
         nested("", render_site_permission_rows(sorted));
}

std::string privacy_section(const SettingsPageInputs& inputs) {
  const Prefs& prefs = inputs.prefs;
  const std::string audit_link(kAuditLink);
  // clear_on_exit has to stay the last entry: the nested block with the on-exit choices is
  // appended right after these rows and would otherwise sit under the wrong switch. Help is
  // markup, so the list host is escaped here while the audit link is added as it is.
  const SwitchRow rows[] = {
      {"https_only", &Prefs::https_only, "HTTPS-only mode",
       "Stop plain <code>http://</code> pages before anything is sent and offer the secure version. Local "
       "addresses "
       "(localhost, <code>*.local</code>, IP addresses) are never stopped."},
      {"block_trackers", &Prefs::block_trackers, "Block trackers",
       "Third-party requests to known tracking domains are blocked in every tab."},
      {"block_ads", &Prefs::block_ads, "Block ads",
       "Ads from known ad networks are blocked in every tab, and the empty boxes they leave on sites "
       "EasyList knows "
       "are hidden."},
      {"tracker_list_updates", &Prefs::tracker_list_updates, "Update the lists weekly",
       "Download EasyPrivacy (trackers) and EasyList (ads) from <code>" + escape_html(inputs.list_host) +
           "</code> once a week, only the ones switched on above (logged in " + audit_link +
           "). Off: a small built-in list is used, and no ad boxes are hidden."},
      {"block_third_party_cookies", &Prefs::block_third_party_cookies, "Block third-party cookies",
       "Sites you visit keep their own cookies, but other sites embedded in their pages (ads, social "
       "buttons, "
       "trackers) can't set or read theirs. A change takes effect when Velmorin restarts."},
      {"reject_cookie_banners", &Prefs::reject_cookie_banners, "Reject cookie banners",
       "When a site asks you to accept cookies through a common consent tool (OneTrust, Cookiebot, Didomi, "
       "Usercentrics and others), Velmorin answers <i>reject</i> for you and the banner goes away. It never "
       "accepts, and it leaves banners it doesn't recognize alone. Each answer is noted in " +
           audit_link + "."},
      {"strip_tracking_params", &Prefs::strip_tracking_params, "Remove tracking from links",
       "Ads, newsletters and social posts add codes to links that follow you to the site "
       "(<code>fbclid</code>, "
       "<code>gclid</code>, <code>utm_source</code> and similar). Velmorin takes them off links in pages, "
       "and off "
       "addresses you open, before anything is sent. The rest of the address stays as it was."},
      {"clear_on_exit", &Prefs::clear_on_exit, "Clear data when Velmorin closes",
       "Choose below what is wiped on exit."},
  };
  const SwitchRow on_exit[] = {
      {"clear_history_on_exit", &Prefs::clear_history_on_exit, "Browsing history",
       "Pages and QEV sites you've visited."},
      {"clear_site_data_on_exit", &Prefs::clear_site_data_on_exit, "Cookies and site data",
       "Signs you out of websites, including the in-app Arko session."},
  };
  std::string body = switch_rows(prefs, rows);
  body += nested(" data-parent=\"clear_on_exit\" hidden", switch_rows(prefs, on_exit));
  body += site_permission_block(inputs.permissions);
  body +=
      setting_row("What Velmorin sent",
                  "Every request the browser itself made \u2014 QEV lookups, QEV-first checks, Arko sign-in, "
                  "tracker-list downloads. No telemetry.",
                  "<button class=\"chip\" onclick=\"go('about:audit')\">Open the log</button>");
  body += setting_row(
      "History", "Every page and QEV site you've opened on this device.",
      "<button class=\"chip danger\" onclick=\"arm(this,'clear-history')\">Clear history now</button>");
  return section("Privacy", body);
}

std::string about_section(const std::filesystem::path& profile_dir) {
  // Paths are bytes on this system; a name that is not UTF-8 is shown with replacement marks.
  const std::string profile = escape_html(to_valid_utf8(profile_dir.string()));
  // The file name is joined to the path first; the whole is then converted and only after that
  // escaped, so the escaping works on valid UTF-8.
  const std::string prefs_file = escape_html(to_valid_utf8((profile_dir / "prefs.json").string()));
  const std::string name = "Velmorin " + std::string(kProductVersion) + " \u00b7 " +
                           std::string(kPlatformName) + " \u00b7 " + std::string(kEngineName);
  // Written out because the help needs the extra path class, which setting_row cannot add.
  // Escaping the name is therefore done here.
  return section(
      "About this install",
      "<div class=\"setting\"><div class=\"text\"><div class=\"name\">" + escape_html(name) +
          "</div><div class=\"help path\">Profile: " + profile + "<br>Preferences: " + prefs_file +
          "</div></div><button class=\"chip\" onclick=\"send('go:about:version')\">What's new</button>"
          "</div>");
}

}  // namespace

// Only an exact match is pressed, so a stored theme outside the three values leaves each button
// unpressed.
std::string render_theme_buttons(const Prefs& prefs) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kThemes{
      {{"system", "System"}, {"dark", "Dark"}, {"light", "Light"}}};
  std::string out;
  for (const auto& [value, label] : kThemes) {
    out += "<button data-value=\"" + std::string(value) + "\" aria-pressed=\"" +
           pressed(prefs.theme == value) + "\">" + std::string(label) + "</button>";
  }
  return out;
}

// The raw values are compared and only the output is escaped; comparing an escaped id with the
// stored one would miss an id with a special character.
std::string render_search_engine_button(std::string_view value, std::string_view label,
                                        std::string_view current) {
  return "<button data-value=\"" + escape_html(value) + "\" aria-pressed=\"" + pressed(value == current) +
         "\">" + escape_html(label) + "</button>";
}

// Custom is added by hand after the listed engines. Its value must stay the same word that the
// data-when condition of the custom URL row names.
std::string render_search_engine_buttons(const Prefs& prefs) {
  std::string out;
  for (const SearchEngine& engine : search_engines())
    out += render_search_engine_button(engine.id, engine.label, prefs.search_engine);
  return out + render_search_engine_button("custom", "Custom", prefs.search_engine);
}

std::string render_site_permission_rows(std::span<const PermissionAnswer> answers) {
  std::string out;
  for (const PermissionAnswer& answer : answers) {
    // The message names both the kind and the origin, since one origin can have several answers;
    // the star form in site_permission_block stands for all of them.
    const std::string message =
        "perm-forget:" + std::string(permission_kind_text(answer.kind)) + "|" + answer.origin;
    const std::string help =
        std::string(permission_label(answer.kind)) + ": " + (answer.allow ? "allowed" : "blocked");
    // The origin is passed raw because setting_row escapes it, and a second escape would show
    // entities. The message sits in a script string inside an HTML attribute, so it needs quoting
    // for both layers; quote_js_attr_string also supplies the string's own quotes.
    out += setting_row(
        answer.origin, help,
        "<button class=\"chip\" onclick=\"send(" + quote_js_attr_string(message) + ")\">Forget</button>");
  }
  return out;
}

std::string render_settings_page(const SettingsPageInputs& inputs) {
  const Prefs& prefs = inputs.prefs;
  std::string body =
      "<div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 class=\"page\">Settings</h1>"
      "<p class=\"desc\">Stored on this device only. Nothing here is sent anywhere.</p>";
  // The default browser fragment is a row and gets a section around it here, while the passwords
  // fragment is added bare and so has to bring its own section.
  body += section("Default browser", inputs.default_browser_row);
  body += inputs.passwords_section;
  body += section(
      "Appearance",
      setting_row("Theme", "Applies to Velmorin and QEV pages. Websites choose their own look.",
                  "<div class=\"seg\" data-pref=\"theme\">" + render_theme_buttons(prefs) + "</div>"));
  const SwitchRow startup[] = {
      {"restore_session", &Prefs::restore_session, "Reopen tabs from last time",
       "Restore the tabs that were open when you last closed Velmorin."},
      {"warn_on_close", &Prefs::warn_on_close, "Confirm before closing",
       "Ask before closing a window with open tabs."},
  };
  body += section("Startup &amp; tabs", switch_rows(prefs, startup));
  const SwitchRow qev[] = {
      {"qev_first", &Prefs::qev_first, "Try QEV first for bare hostnames",
       "Typing <code>news.example</code> checks for a QEV site (1.5 s) before opening the web page. Explicit "
       "<code>https://</code> and <code>qev://</code> addresses are never affected, and a single word like "
       "<code>omberly</code> is always a QEV name."},
      {"qev_history", &Prefs::qev_history, "Remember the conversation",
       "Send your earlier questions and the site's answers in this conversation with each new question, so "
       "follow-ups like <i>and on Sunday?</i> work. Only to sites that say they support it; never across "
       "sites."},
  };
  body += section("QEV", switch_rows(prefs, qev));
  body += search_section(prefs);
  body += privacy_section(inputs);
  body += about_section(inputs.profile_dir);
  body += "</div>";
  return render_page_shell("Settings", "", body);
}

}  // namespace velmorin
