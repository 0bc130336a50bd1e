// Pairing the real browser with the password manager from about:settings,
// against the project's own Lockwen agent: a real click on "Connect Lockwen"
// shows the code to compare while the agent holds the request, and the
// section then says the browser is paired. Where each part of the section
// sits is read from the same page laid out at the content area's size.

#include <gtest/gtest.h>

#include <regex>

#include "base/files.h"
#include "base/json.h"
#include "browser_in_use.h"
#include "pages/settings_page.h"
#include "passwords/agent_peer.h"
#include "passwords/agent_socket.h"
#include "passwords/lockwen_bridge.h"
#include "passwords/lockwen_pairing.h"
#include "passwords/passwords_settings.h"
#include "privacy/list_update.h"
#include "profile/prefs.h"
#include "shell/core/default_browser_check.h"
#include "shell/default_browser/default_browser_query.h"
#include "shell/default_browser/default_browser_status.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kContentTop = 84;  // the chrome's bars end here

// The light theme's danger colours (border and text), which only the
// Disconnect button of the section wears.
constexpr std::uint32_t kDangerLine = 0xdc2626;
constexpr std::uint32_t kDangerText = 0xb91c1c;

class PasswordPairing : public BrowserInUse {
 protected:
  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }
  int content_height() const { return window_.height - kContentTop; }

  // The browser finds the agent where it looks for it on a desktop: the
  // agent's socket under the runtime folder's fixed name. Its key stays in
  // the profile folder, never in the keyring of the person running the tests.
  void point_browser_at(const AgentPeer& agent) {
    std::filesystem::create_symlink(agent.socket_path(),
                                    runtime_.path() / default_lockwen_socket_path().filename());
    extra_env_ = {{"XDG_RUNTIME_DIR", runtime_.path().string()}, {"VELMORIN_NO_KEYSTORE", "1"}};
  }

  // The settings page as the browser writes it, with this Passwords section.
  // This copy of the browser is not installed, so the Default browser row is
  // the one that says so.
  std::string settings_page(const std::string& passwords_section) {
    const auto prefs = deserialize_prefs(read_file(profile() / "prefs.json").value_or(""));
    EXPECT_TRUE(prefs) << "no prefs.json";
    const std::string default_browser_row = render_default_browser_row_html(
        default_browser_status_text(DefaultBrowserState::Unregistered, std::nullopt, DefaultBrowserCheck{}));
    const std::string list_host = default_list_sources().list_host;
    return render_settings_page({.prefs = prefs.value_or(Prefs{}),
                                 .permissions = {},
                                 .profile_dir = profile(),
                                 .list_host = list_host,
                                 .default_browser_row = default_browser_row,
                                 .passwords_section = passwords_section});
  }

  // Where a part of the page sits in the window's screen, laid out from the same HTML.
  std::optional<ControlBox> on_screen(const std::string& html, const std::string& selector) {
    auto box = chrome_layout().page_box(html, selector, kWindowWidth, content_height());
    if (!box) return std::nullopt;
    box->x += window_.x;
    box->y += window_.y + kContentTop;
    return box;
  }

  double danger_share(const ControlBox& box) {
    const Screenshot shot = take_screenshot(screen_.display());
    if (shot.width == 0) return 0;
    return shot.share_near(box.x, box.y, box.width, box.height, kDangerLine, 40) +
           shot.share_near(box.x, box.y, box.width, box.height, kDangerText, 40);
  }

  // The share of a box's pixels unlike its top-left corner: the ink drawn in it.
  double ink_share(const ControlBox& box) {
    const Screenshot shot = take_screenshot(screen_.display());
    if (shot.width == 0) return 0;
    const std::uint32_t ground = shot.pixel(box.x, box.y);
    return 1.0 - shot.share_near(box.x, box.y, box.width, box.height, ground, 24);
  }

  // The code of the pairing the agent was asked for, once it was.
  std::optional<std::string> asked_code(const AgentPeer& agent) {
    std::optional<std::string> code;
    wait_until(
        [&] {
          const auto lines = agent.log_lines();
          if (lines.empty()) return false;
          const auto entry = parse_json_strict(lines.front());
          if (!entry || !entry->contains("body")) return false;
          const auto body = parse_json_strict((*entry)["body"].get<std::string>());
          if (body && (*body)["op"] == "pair") code = (*body)["code"].get<std::string>();
          return true;
        },
        60s);
    return code;
  }

  // The start of the agent identity the browser has pinned in its profile, once it has.
  std::optional<std::string> kept_key_prefix() {
    LockwenBridge bridge({.profile_dir = profile(), .key_store = nullptr, .time_limits = {}});
    return lockwen_paired_key_prefix(bridge);
  }

  TempDir runtime_;
};

TEST_F(PasswordPairing, ARealClickOnConnectShowsTheCodeAndEndsPaired) {
  // The agent holds its answer, as a person comparing the code would, until
  // the test has seen the code on the page.
  const auto compared = runtime_.path() / "code-compared";
  AgentPeer agent({"--mode", "slow", "--delay", "300", "--hold-until", compared.string()});
  ASSERT_TRUE(agent.started());
  point_browser_at(agent);
  ASSERT_NO_FATAL_FAILURE(open_browser("\"theme\": \"light\"", {}, "Velmorin"));
  type_into_address_bar("about:settings", 1);
  ASSERT_TRUE(wait_for_window_title("Settings \u2014 Velmorin")) << window_title();

  const std::string unpaired = settings_page(render_passwords_settings(AutofillState{}, std::nullopt));
  const auto connect = on_screen(unpaired, "#lockwen button");
  ASSERT_TRUE(connect) << "the settings page has no Connect Lockwen button";
  // The page is drawn once its button is, and opening it asks the agent nothing.
  ASSERT_TRUE(wait_until([&] { return ink_share(*connect) > 0.05; }, 30s))
      << "the settings page is not drawn";
  EXPECT_TRUE(agent.log_lines().empty()) << agent.log_lines().front();
  EXPECT_LT(danger_share(*connect), 0.01) << "the section already offers to disconnect";

  ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(connect->center_x()),
                                         std::to_string(connect->center_y()), "click", "1"}),
            0);
  const auto code = asked_code(agent);
  ASSERT_TRUE(code) << "the agent was not asked to pair";
  EXPECT_TRUE(std::regex_match(*code, std::regex("[0-9]{3} [0-9]{3}"))) << *code;

  // While the agent holds the request, the section shows the code in its large type.
  AutofillState pairing;
  pairing.pairing_code = *code;
  const std::string while_pairing = settings_page(render_passwords_settings(pairing, std::nullopt));
  const auto shown_code = on_screen(while_pairing, "#lockwen .lkw-code");
  ASSERT_TRUE(shown_code) << "the section lays out no code";
  // The code's block spans the panel; its seven characters fill the start of it.
  ControlBox code_start = *shown_code;
  code_start.width = std::min(code_start.width, 160);
  double ink = 0;
  EXPECT_TRUE(wait_until(
      [&] {
        ink = ink_share(code_start);
        return ink > 0.1;
      },
      60s))
      << "the code is not drawn while the agent holds the request (ink " << ink << ")";
  EXPECT_FALSE(kept_key_prefix()) << "paired before the agent answered";
  ASSERT_TRUE(write_file_atomically(compared, ""));

  // The agent's yes ends it: the browser keeps the pairing, and the section says so.
  std::optional<std::string> key_prefix;
  ASSERT_TRUE(wait_until(
      [&] {
        key_prefix = kept_key_prefix();
        return key_prefix.has_value();
      },
      30s))
      << "the browser kept no pairing";
  // The agent's identity (its default, 5f repeated) is the one pinned.
  EXPECT_EQ(*key_prefix, "5f5f5f5f5f5f");
  const auto state = parse_json_strict(read_file(agent.state_path()).value_or(""));
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["clients"].size(), 1u) << state->dump();

  AutofillState paired;
  paired.lockwen_status = lockwen_status::Note{lockwen_paired_note(true)};
  const std::string after = settings_page(render_passwords_settings(paired, key_prefix));
  const auto disconnect = on_screen(after, "#lockwen button.danger");
  ASSERT_TRUE(disconnect) << "the paired section lays out no Disconnect button";
  EXPECT_TRUE(wait_until([&] { return danger_share(*disconnect) > 0.05; }, 30s))
      << "the section does not show the browser paired";
}

}  // namespace
}  // namespace velmorin::e2e
