// The settings page: every control reflects the settings, and every outside
// text (origins, the custom search address, the profile path) is escaped.

#include "pages/settings_page.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/escape.h"
#include "page_html.h"
#include "pages/setting_row.h"

namespace velmorin {
namespace {

// Fills in everything a test does not care about. The two ready-made fragments are empty elements
// with ids, so a test can find where they land in the page.
std::string render(const Prefs& prefs, std::span<const PermissionAnswer> permissions = {},
                   const std::filesystem::path& profile = "/home/user/.local/share/Velmorin") {
  return render_settings_page({.prefs = prefs,
                               .permissions = permissions,
                               .profile_dir = profile,
                               .list_host = "lists.example",
                               .default_browser_row = "<div id=\"default-browser\"></div>",
                               .passwords_section = "<section class=\"group\" id=\"pw\"></section>"});
}

// The pressed buttons of a segmented control, by their values.
std::vector<std::string> pressed_values(const std::string& fragment) {
  std::vector<std::string> values;
  // The pattern depends on the attribute order and on nothing else being in the tag, so a change
  // to the button markup makes it match nothing.
  const std::regex button("<button data-value=\"([^\"]*)\" aria-pressed=\"true\">");
  for (auto it = std::sregex_iterator(fragment.begin(), fragment.end(), button); it != std::sregex_iterator();
       ++it)
    values.push_back((*it)[1]);
  return values;
}

TEST(SettingsPage, EverySwitchShowsItsSettingAndIsLabelledByItsKey) {
  Prefs prefs = default_prefs();
  // These two are set by hand, so the table below does not depend on their defaults. The other
  // rows do, and a changed default needs its row changed.
  prefs.qev_history = true;
  prefs.https_only = false;
  const std::string html = render(prefs);
  const std::pair<std::string_view, bool> switches[] = {
      {"restore_session", true},
      {"warn_on_close", true},
      {"qev_first", true},
      {"qev_history", true},
      {"web_search", false},
      {"https_only", false},
      {"block_trackers", true},
      {"block_ads", true},
      {"tracker_list_updates", true},
      {"block_third_party_cookies", true},
      {"reject_cookie_banners", true},
      {"strip_tracking_params", true},
      {"clear_on_exit", false},
      {"clear_history_on_exit", true},
      {"clear_site_data_on_exit", true},
  };
  for (const auto& [key, on] : switches) {
    // The whole button is compared, which ties the state, the key and the label together. A switch
    // that showed another setting's state would not match.
    const std::string expected = std::string("<button class=\"switch\" role=\"switch\" aria-checked=\"") +
                                 (on ? "true" : "false") + "\" data-pref=\"" + std::string(key) +
                                 "\" aria-label=\"" + std::string(key) + "\"></button>";
    EXPECT_EQ(count_of(html, expected), 1u) << key;
  }
  // The total has to equal the table's size, so a switch added to the page without a row here
  // fails the test.
  EXPECT_EQ(count_of(html, "class=\"switch\""), std::size(switches));
}

TEST(SettingsPage, SegmentedChoicesPressOnlyAnExactMatch) {
  struct Case {
    std::string theme, engine;
    std::vector<std::string> theme_pressed, engine_pressed;
  };
  // The last case uses "DuckDuckGo", which is the button's visible label but not its value
  // "duckduckgo". Matching ignores neither case nor the difference between the two, so no button
  // is pressed.
  const Case cases[] = {
      {"light", "brave", {"light"}, {"brave"}},
      {"system", "custom", {"system"}, {"custom"}},
      {"Light", "DuckDuckGo", {}, {}},  // not byte for byte: nothing pressed
  };
  for (const Case& c : cases) {
    Prefs prefs = default_prefs();
    prefs.theme = c.theme;
    prefs.search_engine = c.engine;
    EXPECT_EQ(pressed_values(render_theme_buttons(prefs)), c.theme_pressed) << c.theme;
    EXPECT_EQ(pressed_values(render_search_engine_buttons(prefs)), c.engine_pressed) << c.engine;
  }
  // Pins the order, values and labels of the buttons, and that the default engine is the pressed
  // one.
  EXPECT_EQ(render_search_engine_buttons(default_prefs()),
            "<button data-value=\"duckduckgo\" aria-pressed=\"true\">DuckDuckGo</button>"
            "<button data-value=\"brave\" aria-pressed=\"false\">Brave Search</button>"
            "<button data-value=\"startpage\" aria-pressed=\"false\">Startpage</button>"
            "<button data-value=\"custom\" aria-pressed=\"false\">Custom</button>");
}

TEST(SettingsPage, SearchRowsAreNestedAndTheCustomAddressIsEscaped) {
  Prefs prefs = default_prefs();
  prefs.search_engine = "custom";
  // The quote and bracket would end the value attribute and open a script if they were not
  // escaped. The "%s" has to come through untouched.
  prefs.search_custom = "https://s.example/?q=%s&x=\"><script>alert(1)</script>";
  const std::string html = render(prefs);
  // Web search is off in the default settings, so its nested rows start hidden.
  EXPECT_TRUE(contains(html, "<div class=\"nested\" data-parent=\"web_search\" hidden>"));
  // This row starts hidden too, even though the custom engine is chosen.
  EXPECT_TRUE(contains(html, "<div class=\"nested\" data-when=\"search_engine:custom\" hidden>"));
  EXPECT_TRUE(contains(html,
                       "data-pref=\"search_custom\" value=\"https://s.example/?q=%s&amp;x=&quot;&gt;"
                       "&lt;script&gt;alert(1)&lt;/script&gt;\""));
  EXPECT_FALSE(contains(html, "<script>alert"));
}

TEST(SettingsPage, PermissionsAreSortedAndTheirOriginsEscapedInTextAndMessage) {
  // The answers are deliberately out of order, and one origin appears twice with different kinds.
  // The last origin holds every character that matters in HTML or in a quoted script string.
  const PermissionAnswer answers[] = {
      {"https://b.example", PermissionKind::Location, true},
      {"https://a.example:8443", PermissionKind::Camera, false},
      {"https://b.example", PermissionKind::Camera, false},
      {"https://a.example", PermissionKind::Notifications, true},
      {"https://q.example/'\"&<x>", PermissionKind::Clipboard, true},
  };
  const std::string html = render(default_prefs(), answers);
  const std::regex name("<div class=\"name\">(https://[^<]*)</div><div class=\"help\">([^<]*)</div>");
  std::vector<std::string> rows;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), name); it != std::sregex_iterator(); ++it)
    rows.push_back(std::string((*it)[1]) + " | " + std::string((*it)[2]));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "https://a.example | Notifications: allowed",
                      "https://a.example:8443 | Camera: blocked",
                      "https://b.example | Camera: blocked",
                      "https://b.example | Location: allowed",
                      "https://q.example/&#39;&quot;&amp;&lt;x&gt; | Clipboard: allowed",
                  }));
  // The message literal decodes (HTML, then script) to the origin as stored.
  EXPECT_TRUE(contains(html, "onclick=\"send(" +
                                 quote_js_attr_string("perm-forget:clipboard|https://q.example/'\"&<x>") +
                                 ")\">Forget</button>"));
  // A star in place of a kind and origin stands for all the answers.
  EXPECT_TRUE(contains(html, "onclick=\"send('perm-forget:*')\">Forget all</button>"));
  // The hint for an empty list must go away once there is an answer, and the next check shows it
  // with none.
  EXPECT_FALSE(contains(html, "No site has asked yet."));
  EXPECT_TRUE(contains(render(default_prefs()), " No site has asked yet."));
}

TEST(SettingsPage, OtherAreasFragmentsSitInPlaceAndThePathsAreEscaped) {
  // Both "&" and "<" are allowed in Linux directory names, so a path needs escaping like any other
  // outside text.
  const std::string html = render(default_prefs(), {}, "/home/a&b/<Velmorin>");
  const auto default_browser = html.find("<div id=\"default-browser\"></div>");
  const auto passwords = html.find("<section class=\"group\" id=\"pw\"></section>");
  const auto appearance = html.find("<h2>Appearance</h2>");
  // Stops here if the fragment is missing, since the order checks below would then mean little.
  ASSERT_NE(default_browser, std::string::npos);
  EXPECT_LT(default_browser, passwords);
  EXPECT_LT(passwords, appearance);
  // The preferences path is the profile directory with "prefs.json" added, and both are escaped.
  EXPECT_TRUE(contains(
      html,
      "Profile: /home/a&amp;b/&lt;Velmorin&gt;<br>Preferences: /home/a&amp;b/&lt;Velmorin&gt;/prefs.json"));
  // The version is written out, so raising it means changing this line as well.
  EXPECT_TRUE(contains(html, "<div class=\"name\">Velmorin 0.14.0 \u00b7 Linux \u00b7 WebKitGTK</div>"));
  EXPECT_TRUE(contains(html, "from <code>lists.example</code> once a week"));
}

// The one row builder of every settings panel: a control beside the text
// block or a field under the help, the name always escaped.
TEST(SettingRow, NameIsTextHelpAndControlAreMarkupPlacedBesideOrUnder) {
  constexpr std::string_view control = "<button class=\"switch\"></button>";
  // The control follows the closed text block by default, which puts it beside the text. The help
  // goes in as markup, so callers have to escape outside text in it themselves.
  EXPECT_EQ(setting_row("A & <b>", "<code>x</code>", control),
            "<div class=\"setting\"><div class=\"text\"><div class=\"name\">A &amp; &lt;b&gt;</div>"
            "<div class=\"help\"><code>x</code></div></div><button class=\"switch\"></button></div>");
  // Placed under, the control moves inside the text block, after the help.
  EXPECT_EQ(setting_row("Field", "help", "<input class=\"field\">", ControlPlace::Under),
            "<div class=\"setting\"><div class=\"text\"><div class=\"name\">Field</div>"
            "<div class=\"help\">help</div><input class=\"field\"></div></div>");
  // Without a control nothing is added, not even an empty element.
  EXPECT_EQ(setting_row("Bare", "only help"),
            "<div class=\"setting\"><div class=\"text\"><div class=\"name\">Bare</div>"
            "<div class=\"help\">only help</div></div></div>");
}

}  // namespace
}  // namespace velmorin
