// Autofill in the whole shell on the real engine, on https sign-in pages
// served from loopback with a certificate made for this run (the engine is
// told to trust it for those hosts only), against the project's own Lockwen
// agent, driven with real clicks and key presses. What the person sees in the
// page is compared with the same list or note drawn by a reference page of
// the same site, so the test reads the shell's closed list only as pixels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "e2e/screen_input.h"
#include "in_process_shell.h"
#include "passwords/agent_peer.h"
#include "passwords/agent_socket.h"
#include "passwords/lockwen_bridge.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_web_engine.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/startup.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/window_layout.h"
#include "test_support/loopback_http_server.h"
#include "test_support/loopback_https_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 60s;

// A part of the page, in the page's pixels.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The two fields of the sign-in form sit at fixed places; the list of a
// field is drawn 4 pixels below it, with its shadow, in the area under it.
struct FieldPlace {
  const char* id;
  int top;
  // The field is 36 high with its border; its focus ring reaches 3 more.
  Area under() const { return {0, top + 41, 440, 215}; }
  int center_y() const { return top + 15; }
};
constexpr FieldPlace kUser{"user", 40};
constexpr FieldPlace kPassword{"pw", 300};
constexpr int kFieldCenterX = 190;

// Every page of the test draws a square far from its fields, once it has
// loaded, in a colour taken from the number its address ends with ("?n"):
// once the screen shows that colour, it shows that page whole.
constexpr Area kMarker{1000, 10, 40, 40};
// Pages shown one after the other get colours far apart.
std::uint32_t marker_colour(int n) {
  const std::uint32_t red = n * 53 % 256, blue = n * 101 % 256;
  return red << 16 | (255 - red) << 8 | blue;
}
const std::string kMarkerHtml =
    "<div id=\"marker\" style=\"position:absolute;left:1000px;top:10px;width:40px;height:40px\"></div>"
    "<script>addEventListener('load',function(){var n=+location.search.slice(1)||0,r=n*53%256;"
    "document.getElementById('marker').style.background='rgb('+r+','+(255-r)+','+n*101%256+')';});</script>";

// The form as every page of the test holds it. The page tells its server
// what its own listeners see once the password field changes.
std::string sign_in_form(const std::string& title) {
  return "<!doctype html><title>" + title + "</title><body style=\"margin:0;background:#fff\">" +
         kMarkerHtml +
         "<form onsubmit=\"return false\">"
         "<input id=\"user\" type=\"email\" autocomplete=\"username\" "
         "style=\"position:absolute;left:40px;top:40px;width:300px;height:30px\">"
         "<input id=\"pw\" type=\"password\" autocomplete=\"current-password\" "
         "style=\"position:absolute;left:40px;top:300px;width:300px;height:30px\"></form>"
         "<script>var u=document.getElementById('user'),p=document.getElementById('pw');"
         "p.addEventListener('change',function(){fetch('/seen?'+encodeURIComponent(u.value)+'&'+"
         "encodeURIComponent(p.value))});</script>";
}

// A page with this script tells its server of each field that takes the focus ("/focused?<id>").
const std::string kFocusReport =
    "<script>addEventListener('focusin',function(e){fetch('/focused?'+e.target.id)})</script>";

// The shell's list style, as its script carries it.
std::string list_style_expression() {
  const std::string script = build_content_shell_script();
  const auto start = script.find("var CSS = ");
  const auto end = script.find(";\n", start);
  if (start == std::string::npos || end == std::string::npos) return "''";
  return script.substr(start + 10, end - start - 10);
}

// The same form with the list or note a person should see under one of its
// fields, built as the shell's script builds it (but open to the test), at
// the place the shell's script puts it. The page asks for /drawn once it is.
std::string reference_page(const FieldPlace& field, const JsonValue& rows, const std::string& note) {
  return sign_in_form("reference") + "<script>var CSS = " + list_style_expression() +
         ";(function(field,rows,note){"
         "function make(tag,cls,text){var e=document.createElement(tag);if(cls)e.setAttribute('class',cls);"
         "if(text!==undefined)e.textContent=text;return e}"
         "var el=document.getElementById(field);el.focus();"
         "var host=document.createElement('velmorin-lockwen'),root=host.attachShadow({mode:'open'});"
         "root.appendChild(make('style','',CSS));var box=make('div','b');box.setAttribute('role','listbox');"
         "box.appendChild(make('div','h','Lockwen'));"
         "rows.forEach(function(r){var b=make('button','r');b.setAttribute('type','button');"
         "b.setAttribute('role','option');b.appendChild(make('div','t',r[0]));"
         "if(r[1])b.appendChild(make('div','u',r[1]));box.appendChild(b)});"
         "if(note)box.appendChild(make('div','n',note));root.appendChild(box);"
         "if(rows.length||note)document.documentElement.appendChild(host);"
         "var r=el.getBoundingClientRect(),w=Math.min(380,Math.max(260,r.width));"
         "host.setAttribute('style','all:initial;position:fixed;z-index:2147483647;left:'+"
         "Math.max(4,Math.min(r.left,innerWidth-w-4))+'px;top:'+(r.bottom+4)+'px;width:'+w+'px');"
         "})(" +
         JsonValue(field.id).dump() + "," + rows.dump() + "," + JsonValue(note).dump() + ");</script>";
}

// What the page area of the window showed, 8-bit RGB rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // The share of an area's pixels close to a colour (0xRRGGBB).
  double share_near(const Area& area, std::uint32_t colour) const {
    if (width < area.x + area.width || height < area.y + area.height) return 0;
    int near = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const int shift[3] = {16, 8, 0};
        bool close = true;
        for (int c = 0; c < 3; ++c)
          close = close && std::abs(rgb[at + c] - int(colour >> shift[c] & 0xff)) <= 8;
        near += close;
      }
    return double(near) / (area.width * area.height);
  }
};

// The pixels of an area that differ between two pictures of the same page
// (any channel by more than a little); every pixel when one is missing.
int differing_pixels(const Picture& a, const Picture& b, const Area& area) {
  if (a.width != b.width || a.height != b.height || a.width < area.x + area.width ||
      a.height < area.y + area.height)
    return area.width * area.height;
  int differing = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.rgb[at + c] - b.rgb[at + c]) > 24) {
          ++differing;
          break;
        }
    }
  return differing;
}

// The same drawing, but for a few pixels of anti-aliasing.
constexpr int kSameDrawing = 12;

struct SignIn {
  std::string item, title, username, password;
};

class HttpsAutofill : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_test_certificate(certs_.path(), {"127.0.0.1", "127.0.0.2"}, &certificate_))
        << "the openssl tool could not make a certificate";
    site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.1");
    other_site_ = std::make_unique<LoopbackHttpsServer>(certificate_, "127.0.0.2");
    site_->pages().set_answer("/login", {.body = sign_in_form("Sign in")});

    // The pairing's key stays in the profile, and the browser finds the
    // agent where it looks on a desktop: under the runtime folder's fixed name.
    ASSERT_TRUE(use_fresh_profile(home_.path()));
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("VELMORIN_NO_KEYSTORE", "1", 1);

    const std::string site = site_->origin().substr(std::string("https://").size());
    sign_ins_ = {{"it-1", "Mail", "ada@example.com", "first-pass"}, {"it-2", "Work", "ada2", "p\"w<2"}};
    JsonValue vault = JsonValue::array();
    for (const SignIn& s : sign_ins_)
      vault.push_back({{"item", s.item},
                       {"title", s.title},
                       {"username", s.username},
                       {"password", s.password},
                       {"site", site}});
    // The other site's own, which no page of the first may be offered.
    vault.push_back({{"item", "it-bank"},
                     {"title", "Bank"},
                     {"username", "ada-bank"},
                     {"password", "bank-pass"},
                     {"site", other_site_->origin().substr(std::string("https://").size())}});
    ASSERT_TRUE(write_file_atomically(vault_.path() / "vault.json", vault.dump()));
    good_agent_ = std::make_unique<AgentPeer>(
        std::vector<std::string>{"--vault", (vault_.path() / "vault.json").string()});
    ASSERT_TRUE(good_agent_->started());
    use_agent(*good_agent_);

    ASSERT_NO_FATAL_FAILURE(start_shell());
    // Every event goes to the shell; the test also counts the agent's list answers.
    state().proxy.set_handler([this](UserEvent event) {
      if (std::holds_alternative<user_event::LockwenSuggestions>(event.kind)) ++list_answers_;
      route_user_event(state(), std::move(event));
    });

    ASSERT_NO_FATAL_FAILURE(lay_out_window());
    ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
    // This run's certificate is trusted for the two test sites and nothing else.
    ASSERT_NO_FATAL_FAILURE(trust_certificate_for(certificate_.certificate, {"127.0.0.1", "127.0.0.2"}));

    // Paired with the agent, as a click on about:settings would leave it.
    start_lockwen_pairing(state(), false, 0);
    ASSERT_TRUE(run_until([&] { return !state().autofill.pairing_code; }));
    ASSERT_TRUE(std::holds_alternative<lockwen_status::Note>(state().autofill.lockwen_status))
        << "the pairing failed";
  }

  Tab& tab() { return *find_tab(state().window.tabs, state().window.active_tab); }

  // The browser reaches this agent from its next call on.
  void use_agent(const AgentPeer& agent) {
    const auto link = runtime_.path() / default_lockwen_socket_path().filename();
    const auto next = runtime_.path() / "next-link";
    std::filesystem::remove(next);
    std::filesystem::create_symlink(agent.socket_path(), next);
    std::filesystem::rename(next, link);
  }

  // The agent's calls of one kind, each as the body it was sent.
  static std::vector<JsonValue> calls(const AgentPeer& agent, const std::string& op) {
    std::vector<JsonValue> found;
    for (const std::string& line : agent.log_lines()) {
      const auto entry = parse_json_strict(line);
      if (!entry || !entry->contains("body")) continue;
      auto body = parse_json_strict((*entry)["body"].get<std::string>());
      if (body && (*body)["op"] == op) found.push_back(std::move(*body));
    }
    return found;
  }

  // The page's reports of what its fields hold.
  int fills_seen() const {
    const auto targets = site_->pages().requests();
    return static_cast<int>(std::count_if(targets.begin(), targets.end(),
                                          [](const std::string& t) { return t.starts_with("/seen"); }));
  }

  // Shows the address (with "?n" added) in a new active tab and waits
  // until the screen shows its page.
  void show(const std::string& address, const std::string& title) {
    const int n = ++pages_shown_;
    const std::string url = address + "?" + std::to_string(n);
    shown_url_ = url;
    // Each page in a tab of its own, as a person opening it would.
    ASSERT_TRUE(create_content_webview(state(), url, false).created);
    ASSERT_TRUE(run_until([&] { return tab().url == url && !tab().loading && tab().title == title; }))
        << "the tab did not show " << url << ": " << tab().url;
    if (!window_) {
      ASSERT_TRUE(run_until([&] {
        window_ = e2e::window_position(display_.name(), title + " \u2014 Velmorin");
        return window_.has_value();
      })) << "no browser window";
    }
    ASSERT_TRUE(watch_screen(
        [&](const Picture& now) { return now.share_near(kMarker, marker_colour(n)) > 0.9; }, kWait))
        << "the screen does not show " << url;
  }

  // A real click and real key presses, in the page's pixels.
  void click_page(int x, int y) {
    const Rect content = compute_window_layout(layout_input_of(state().window)).tab;
    ASSERT_EQ(e2e::run_xdotool(display_.name(),
                               {"mousemove", "--sync", std::to_string(window_->first + int(content.x) + x),
                                std::to_string(window_->second + int(content.y) + y), "click", "1"}),
              0);
  }
  void click_field(const FieldPlace& field) { click_page(kFieldCenterX, field.center_y()); }
  void press(const std::string& key) { ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", key}), 0); }

  // What the screen shows of the page now.
  std::optional<Picture> snapshot() {
    const Rect content = compute_window_layout(layout_input_of(state().window)).tab;
    Picture picture{int(content.width), int(content.height), {}};
    picture.rgb = e2e::screen_area_rgb(display_.name(), window_->first + int(content.x),
                                       window_->second + int(content.y), picture.width, picture.height);
    if (picture.rgb.empty()) return std::nullopt;
    return picture;
  }
  // Runs the loop until a picture of the page passes the check. A picture
  // takes a while: they are taken a tenth of a second apart, so that the
  // loop keeps handling input and drawing in between.
  bool watch_screen(const std::function<bool(const Picture&)>& check, std::chrono::milliseconds limit) {
    auto next = std::chrono::steady_clock::now();
    return run_until(
        [&] {
          if (std::chrono::steady_clock::now() < next) return false;
          next = std::chrono::steady_clock::now() + 100ms;
          const auto now = snapshot();
          return now && check(*now);
        },
        limit);
  }
  // The page once two pictures in a row agree in this area (a focused
  // field's caret blinks outside it).
  Picture settled_snapshot(const Area& area) {
    std::optional<Picture> last;
    Picture now;
    watch_screen(
        [&](const Picture& picture) {
          const bool same = last && differing_pixels(picture, *last, area) == 0;
          last = now = picture;
          return same;
        },
        20s);
    return now;
  }

  // How the page looks with this list or note under the field, drawn by a reference page.
  Picture reference(const FieldPlace& field, const std::vector<SignIn>& rows, const std::string& note = {}) {
    JsonValue shown = JsonValue::array();
    for (const SignIn& s : rows) shown.push_back({s.title, s.username});
    site_->pages().set_answer("/reference", {.body = reference_page(field, shown, note)});
    show(site_->url("/reference"), "reference");
    return settled_snapshot(field.under());
  }
  Picture bare_form(const FieldPlace& field) { return reference(field, {}, {}); }

  // Waits until the area under the field looks as in one of the references
  // (the least difference seen is told back).
  bool shows(const FieldPlace& field, const std::vector<Picture>& expected, std::chrono::milliseconds limit,
             int* least_difference) {
    return watch_screen(
        [&](const Picture& now) {
          *least_difference = field.under().width * field.under().height;
          for (const Picture& one : expected)
            *least_difference = std::min(*least_difference, differing_pixels(now, one, field.under()));
          return *least_difference <= kSameDrawing;
        },
        limit);
  }
  bool shows(const FieldPlace& field, const Picture& expected, std::chrono::milliseconds limit,
             int* least_difference) {
    return shows(field, std::vector<Picture>{expected}, limit, least_difference);
  }

  TempDir home_;
  TempDir runtime_;
  TempDir certs_;
  TempDir vault_;
  TestCertificate certificate_;
  LoopbackHttpServer plain_;
  std::unique_ptr<LoopbackHttpsServer> site_;
  std::unique_ptr<LoopbackHttpsServer> other_site_;
  std::vector<SignIn> sign_ins_;
  std::unique_ptr<AgentPeer> good_agent_;
  std::optional<std::pair<int, int>> window_;
  int pages_shown_ = 0;
  std::string shown_url_;
  int list_answers_ = 0;
};

TEST_F(HttpsAutofill, FocusingTheUserNameOffersTheAgentsSignInsAndAPickFillsBoth) {
  const Picture list = reference(kUser, sign_ins_);
  const Picture blank = bare_form(kUser);
  ASSERT_GT(differing_pixels(list, blank, kUser.under()), 1000) << "the reference list is not drawn";

  show(site_->url("/login"), "Sign in");
  click_field(kUser);
  int difference = 0;
  EXPECT_TRUE(shows(kUser, list, 20s, &difference))
      << "the agent's sign-ins are not shown under the field (" << difference << " pixels differ)";
  // The agent was asked for the page's own address.
  const auto asked = calls(*good_agent_, "suggest");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["origin"], shown_url_);

  // The second row, by the keys a person would use.
  press("Down");
  press("Down");
  press("Return");
  ASSERT_TRUE(run_until([&] { return site_->pages().request_count("/seen?ada2&p%22w%3C2") == 1; }))
      << "the page's fields did not take the second sign-in";
  EXPECT_TRUE(shows(kUser, blank, 10s, &difference))
      << "the list stayed (" << difference << " pixels differ)";
  const auto filled = calls(*good_agent_, "fill");
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0]["item"], "it-2");
  EXPECT_EQ(filled[0]["origin"], shown_url_);
}

TEST_F(HttpsAutofill, NothingIsOfferedOnAnHttpPageOrFromAnotherOriginsFrame) {
  // The same form on plain http, clicked as on the https site. The page
  // tells its server of each focused field, so that the clicks have surely
  // landed there before the next page comes.
  plain_.set_answer("/login", {.body = sign_in_form("Plain") + kFocusReport});
  show(plain_.url("/login"), "Plain");
  click_field(kUser);
  click_field(kPassword);
  ASSERT_TRUE(run_until([&] { return plain_.received("/focused?user") && plain_.received("/focused?pw"); }))
      << "the clicks did not reach the http page";

  // An https page whose upper part is a frame of another site holding the
  // same form, with a field of its own below.
  other_site_->pages().set_answer(
      "/inner", {.body = sign_in_form("inner") + kFocusReport +
                         "<script>addEventListener('load',function(){fetch('/ready')})</script>"});
  site_->pages().set_answer(
      "/framed", {.body = "<!doctype html><title>Framed</title><body style=\"margin:0;background:#fff\">"
                          "<iframe src=\"" +
                          other_site_->url("/inner") +
                          "\" style=\"position:absolute;left:0;top:0;width:440px;height:200px;border:0\">"
                          "</iframe>" +
                          kMarkerHtml +
                          "<input id=\"pw\" type=\"password\" "
                          "style=\"position:absolute;left:40px;top:300px;width:300px;height:30px\">"});
  show(site_->url("/framed"), "Framed");
  ASSERT_TRUE(run_until([&] { return other_site_->pages().received("/ready"); })) << "the frame did not load";
  // A list is told by its background. The area under the frame's field is
  // watched from the click on that field until the page's own list is drawn
  // and the page has settled, and must never show one.
  constexpr std::uint32_t kListBackground = 0x111528;
  const Area under_frame_field{0, kUser.top + 41, 440, 200 - (kUser.top + 41)};
  double most_under_frame_field = 0;
  const auto look = [&](const Picture& picture) {
    most_under_frame_field =
        std::max(most_under_frame_field, picture.share_near(under_frame_field, kListBackground));
    return most_under_frame_field >= 0.01;
  };
  click_field(kUser);  // in the other site's frame
  ASSERT_TRUE(run_until([&] { return other_site_->pages().received("/focused?user"); }))
      << "the click did not reach the frame's field";
  // An offer for it would be drawn within moments, before another field asks.
  EXPECT_FALSE(watch_screen(look, 5s)) << "a list was drawn under the frame's field";

  // The page's own field is offered the sign-ins: the channel works, and no
  // call came before this one.
  click_field(kPassword);
  ASSERT_TRUE(run_until([&] { return calls(*good_agent_, "suggest").size() == 1 && tab().autofill.offer; }))
      << "the page's own field was offered nothing";
  EXPECT_TRUE(watch_screen(
      [&](const Picture& picture) {
        look(picture);
        return picture.share_near({40, kPassword.top + 45, 300, 60}, kListBackground) > 0.5;
      },
      20s))
      << "no list under the page's own field";
  look(settled_snapshot(under_frame_field));
  EXPECT_LT(most_under_frame_field, 0.01) << "a list was drawn under the frame's field";
  const auto asked = calls(*good_agent_, "suggest");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["origin"], shown_url_);
  EXPECT_EQ(list_answers_, 1);
  ASSERT_TRUE(tab().autofill.offer);
  EXPECT_EQ(tab().autofill.offer->origin, site_->origin());
}

// The user types the address of another site whose server is slow, so the
// sign-in page stays on screen: its field is offered its own site's sign-ins
// and a pick fills it with its own; the other site's are never asked for.
TEST_F(HttpsAutofill, WhileAnotherSiteLoadsThePageOnScreenIsOfferedOnlyItsOwnSignIns) {
  const Picture list = reference(kUser, sign_ins_);
  LoopbackHttpServer::Answer slow{.body = sign_in_form("Bank")};
  // Longer than the whole test on a loaded machine: the bank's page must never
  // arrive while the page on screen is being filled, nor its load time out.
  slow.delay = 10min;
  slow.trickle_head = true;
  other_site_->pages().set_answer("/bank-login", slow);

  show(site_->url("/login"), "Sign in");
  const std::string typed = other_site_->url("/bank-login");
  navigate_tab(state(), tab().id, typed);
  ASSERT_TRUE(run_until([&] { return other_site_->pages().received("/bank-login"); })) << "the load never left";
  click_field(kUser);
  int difference = 0;
  EXPECT_TRUE(shows(kUser, list, 20s, &difference))
      << "the page's own sign-ins are not shown under the field (" << difference << " pixels differ)";
  ASSERT_TRUE(run_until([&] { return tab().autofill.offer.has_value(); }, 20s)) << "nothing was offered";
  EXPECT_EQ(tab().autofill.offer->origin, site_->origin());
  const auto asked = calls(*good_agent_, "suggest");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["origin"], shown_url_);

  press("Down");
  press("Return");
  EXPECT_TRUE(run_until([&] { return site_->pages().received("/seen?ada%40example.com&first-pass"); }))
      << "the page's fields did not take its own sign-in";
  const auto filled = calls(*good_agent_, "fill");
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0]["item"], "it-1");
  EXPECT_EQ(filled[0]["origin"], shown_url_);
  // All the while the user's load was under way: named in the bar, or, on a
  // machine too slow to start it within seconds, given up for the page on
  // screen. Never another site's address over this page.
  const bool names_load = tab().url == typed && tab().loading;
  EXPECT_TRUE(names_load || tab().url == shown_url_) << "the tab shows " << tab().url;
}

// A faulty agent in the good one's place, and what the person is told of it
// after "Lockwen could not be reached: " (some faults in more than one way).
struct AgentFault {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> said;
};

// Asking a faulty agent for the list leaves the page quiet; a pick says why
// in the list's place, the note goes, and the page is offered sign-ins again.
class HttpsAutofillFaults : public HttpsAutofill {
 protected:
  void SetUp() override {
    HttpsAutofill::SetUp();
    if (HasFatalFailure()) return;
    // Short enough that a slow agent is given up on within the test.
    LockwenSetup setup = state().lockwen->setup();
    setup.time_limits.suggest = 5s;
    setup.time_limits.fill = 5s;
    state().lockwen = std::make_shared<LockwenBridge>(std::move(setup));
  }

  // How each fault's note looks, drawn by the reference page; each draws
  // differently, so that a wrong one would not pass for another.
  std::vector<std::vector<Picture>> notes_of(const std::vector<AgentFault>& faults) {
    std::vector<std::vector<Picture>> notes;
    for (const AgentFault& fault : faults) {
      notes.emplace_back();
      for (const std::string& said : fault.said)
        notes.back().push_back(reference(kPassword, {}, "Lockwen could not be reached: " + said));
    }
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
      EXPECT_GT(differing_pixels(notes[i][0], notes[i + 1][0], kPassword.under()), 100) << faults[i].name;
    return notes;
  }

  void expect_faults_shown(const std::vector<AgentFault>& faults) {
    const Picture list = reference(kPassword, sign_ins_);
    const Picture quiet_user = bare_form(kUser);
    const Picture quiet_password = bare_form(kPassword);
    const std::vector<std::vector<Picture>> notes = notes_of(faults);
    if (HasFailure()) return;

    show(site_->url("/login"), "Sign in");
    int difference = 0;
    for (std::size_t i = 0; i < faults.size(); ++i) {
      const AgentFault& fault = faults[i];
      SCOPED_TRACE(fault.name);
      AgentPeer agent(fault.args);
      ASSERT_TRUE(agent.started());
      // Running as another user, the agent still writes its log in its folder.
      std::filesystem::permissions(agent.folder(), std::filesystem::perms::all);

      // Listing: the answer comes and nothing is shown.
      use_agent(agent);
      const int answers = list_answers_;
      click_field(kUser);
      ASSERT_TRUE(run_until([&] { return list_answers_ > answers; }, 30s)) << "the list was never answered";
      EXPECT_TRUE(shows(kUser, quiet_user, 5s, &difference)) << difference << " pixels differ";

      // The good agent lists; the faulty one is asked for the pick.
      use_agent(*good_agent_);
      click_field(kPassword);
      ASSERT_TRUE(shows(kPassword, list, 20s, &difference)) << "no list (" << difference << " pixels differ)";
      use_agent(agent);
      press("Down");
      press("Return");
      EXPECT_TRUE(shows(kPassword, notes[i], 20s, &difference))
          << "the note does not say \"" << fault.said[0] << "\" (" << difference << " pixels differ)";
      // The note closes by itself, and nothing was filled.
      EXPECT_TRUE(shows(kPassword, quiet_password, 10s, &difference)) << difference << " pixels differ";
      EXPECT_EQ(fills_seen(), 0);
    }

    // Usable: the good agent's list comes back, and its pick fills the page.
    use_agent(*good_agent_);
    click_field(kUser);
    ASSERT_TRUE(run_until([&] { return tab().autofill.offer.has_value(); }, 20s))
        << "no list after the faults";
    press("Down");
    press("Return");
    EXPECT_TRUE(run_until([&] { return site_->pages().received("/seen?ada%40example.com&first-pass"); }))
        << "the page was not filled after the faults";
  }
};

// An agent that hangs up at once may be gone before the request is written
// or only before the answer is read, which the person is told in two ways.
TEST_F(HttpsAutofillFaults, ABusyOrHangingUpAgentShowsItsMessageAndLeavesThePageUsable) {
  expect_faults_shown({
      {"busy", {"--mode", "busy"}, {"Lockwen's socket stayed busy"}},
      {"hang-up", {"--mode", "hang-up"}, {"Lockwen closed the connection", std::strerror(EPIPE)}},
  });
}

// Apart from the others: its time limits make it a long case on a busy machine.
TEST_F(HttpsAutofillFaults, ASlowAgentShowsItsMessageAndLeavesThePageUsable) {
  expect_faults_shown({{"slow", {"--mode", "slow", "--delay", "8"}, {"Lockwen did not answer in time"}}});
}

TEST_F(HttpsAutofillFaults, AnAgentOfAnotherUserShowsItsMessageAndLeavesThePageUsable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the agent as another user";
  expect_faults_shown(
      {{"another user", {"--as-uid", "65534"}, {"Lockwen's socket belongs to another user"}}});
}

}  // namespace
}  // namespace velmorin
