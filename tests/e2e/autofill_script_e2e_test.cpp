// The in-page autofill script in a real webview, driven with real clicks and
// key presses: what it reports of a sign-in form, how a pick and the values
// travel, and the pages and frames where it must stay silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "e2e/real_webview.h"
#include "e2e/screen_input.h"
#include "shell/tabs/tabs.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

constexpr char kTitle[] = "autofill script test";

// A sign-in form at a fixed place; the page records what its own listeners see.
const std::string kForm =
    "<!doctype html><body style=\"margin:0\"><form>"
    "<input id=\"user\" type=\"email\" autocomplete=\"username\" value=\"typed-secret\" "
    "style=\"position:absolute;left:40px;top:40px;width:300px;height:30px\">"
    "<input id=\"pw\" type=\"password\" autocomplete=\"current-password\" "
    "style=\"position:absolute;left:40px;top:300px;width:300px;height:30px\">"
    "</form><script>window.seen=[];['input','change'].forEach(function(t){"
    "document.addEventListener(t,function(e){seen.push(t+':'+e.target.id)},true)});</script>";

class AutofillScript : public ::testing::Test {
 protected:
  void SetUp() override {
    WebViewOptions options;
    options.bounds = Rect{0, 0, 800, 600};
    options.scripts.push_back(UserScript{build_content_shell_script(), ScriptWorld::Shell, false});
    WebViewHandlers handlers;
    handlers.on_shell_message = [this](const WebMessage& m) {
      if (m.body.starts_with("lkw:")) sent_.push_back(m.body.substr(4));
    };
    handlers.on_load = [this](const WebLoadEvent& load) {
      if (load.finished) loaded_ = load.url;
    };
    auto opened = e2e::open_real_webview(kTitle, options, std::move(handlers));
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
    ASSERT_TRUE(run_loop_until(
        *real_.platform,
        [&] {
          window_ = e2e::window_position(real_.display->name(), kTitle);
          return window_.has_value();
        },
        30s));
  }

  bool load(const std::string& html, const std::string& base_url) {
    loaded_.reset();
    real_.view->load_html(html, base_url);
    return run_loop_until(
        *real_.platform, [&] { return loaded_ == base_url; }, 60s);
  }

  void click_at(int x, int y) {
    ASSERT_EQ(
        e2e::run_xdotool(real_.display->name(), {"mousemove", "--sync", std::to_string(window_->first + x),
                                                 std::to_string(window_->second + y), "click", "1"}),
        0);
  }
  void press(const std::string& key) { ASSERT_EQ(e2e::run_xdotool(real_.display->name(), {"key", key}), 0); }

  // The next message the script sends, read as JSON.
  std::optional<JsonValue> next_message() {
    const std::size_t before = sent_.size();
    if (!run_loop_until(
            *real_.platform, [&] { return sent_.size() > before; }, 20s))
      return std::nullopt;
    return parse_json_strict(sent_.back()).value();
  }

  std::string eval(const std::string& script) {
    auto result = e2e::evaluate_and_wait(real_, script, 20s);
    if (!result || !*result) return "<failed>";
    return **result;
  }
  // Waits until a page expression gives the expected JSON text.
  bool page_shows(const std::string& script, const std::string& expected) {
    return run_loop_until(
        *real_.platform, [&] { return eval(script) == expected; }, 20s);
  }

  void deliver(const std::string& data) { real_.view->deliver_to_shell_script("lkw", data); }

  std::vector<std::string> sent_;
  std::optional<std::string> loaded_;
  std::optional<std::pair<int, int>> window_;
  e2e::RealWebView real_;
};

TEST_F(AutofillScript, AClickedFieldIsDescribedAndAPickedSignInIsWritten) {
  ASSERT_TRUE(load(kForm, "https://login.test/"));
  click_at(100, 55);
  auto focus = next_message();
  ASSERT_TRUE(focus) << "no focus message";
  EXPECT_EQ((*focus)["op"], "focus");
  EXPECT_EQ((*focus)["focused"], 0);
  ASSERT_EQ((*focus)["fields"].size(), 2u);
  EXPECT_EQ((*focus)["fields"][1]["type"], "password");
  EXPECT_EQ((*focus)["fields"][0]["ac"], "username");
  // Attributes only: what the person typed never leaves the page.
  EXPECT_EQ(sent_.back().find("typed-secret"), std::string::npos);
  const int req = (*focus)["req"];

  // Clicking the same field again sends nothing new.
  click_at(120, 55);

  deliver(R"({"req":)" + std::to_string(req) +
          R"(,"reply":{"state":"list","token":"tok1","rows":[{"title":"Mail","username":"ada","code":false},)"
          R"({"title":"Work","username":"ada2","code":false}]}})");
  // The list is the shell's own element, out of the page's reach.
  ASSERT_TRUE(page_shows("document.getElementsByTagName('velmorin-lockwen').length", "1"));
  EXPECT_EQ(eval("document.getElementsByTagName('velmorin-lockwen')[0].shadowRoot"), "null");

  // Up from no highlight goes to the last row; Enter picks it.
  press("Up");
  press("Return");
  auto fill = next_message();
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->dump(), R"({"op":"fill","req":)" + std::to_string(req) + R"(,"token":"tok1","pick":1})");
  EXPECT_EQ(sent_.size(), 2u) << "the second click on the current field sent a message";

  // Values for another origin are not written.
  deliver(R"({"req":)" + std::to_string(req) +
          R"(,"origin":"https://evil.test","values":{"a":0,"p":1,"c":-1,"u":"x","w":"y","k":null}})");
  ASSERT_TRUE(page_shows("document.getElementsByTagName('velmorin-lockwen').length", "0"));
  EXPECT_EQ(eval("document.getElementById('pw').value"), "\"\"");

  // The page's own origin: both fields take their values, with the events frameworks need.
  click_at(100, 315);
  auto second = next_message();
  ASSERT_TRUE(second);
  const int req2 = (*second)["req"];
  EXPECT_GT(req2, req);
  deliver(R"({"req":)" + std::to_string(req2) +
          R"(,"origin":"https://login.test","values":{"a":0,"p":1,"c":-1,"u":"ada","w":"p\"w<","k":null}})");
  ASSERT_TRUE(page_shows("document.getElementById('pw').value", "\"p\\\"w<\""));
  EXPECT_EQ(eval("document.getElementById('user').value"), "\"ada\"");
  EXPECT_EQ(eval("seen.join(',')"), "\"input:user,change:user,input:pw,change:pw\"");
}

TEST_F(AutofillScript, NothingIsOfferedOnHttpOrInAnotherOriginsFrameOrWithoutAPerson) {
  ASSERT_TRUE(load(kForm, "http://login.test/"));
  click_at(100, 55);
  // The click has landed on this page before the next one comes: on a busy
  // machine it could otherwise reach the next page and take its focus.
  ASSERT_TRUE(page_shows("document.activeElement.id", "\"user\"")) << "the click did not reach the http page";
  // A second page proves the channel works; the http page sent nothing before it.
  const std::string framed =
      "<!doctype html><body style=\"margin:0\">"
      "<iframe style=\"position:absolute;left:0;top:0;width:400px;height:200px;border:0\" "
      "src=\"data:text/html,<body style='margin:0'><input type='password' "
      "style='position:absolute;left:40px;top:40px;width:300px;height:30px'>\"></iframe>"
      "<iframe id=\"own\" style=\"position:absolute;left:0;top:250px;width:400px;height:200px;border:0\">"
      "</iframe>"
      "<input id=\"late\" type=\"password\" style=\"position:absolute;left:500px;top:40px;width:200px\">"
      "<script>document.getElementById('own').contentDocument.body.innerHTML="
      "'<input type=password style=\"position:absolute;left:40px;top:40px;width:300px;height:30px\">';"
      "setTimeout(function(){document.getElementById('late').focus();},300);</script>";
  ASSERT_TRUE(load(framed, "https://login.test/"));
  ASSERT_TRUE(page_shows("document.activeElement.id", "\"late\""));  // focused by the page alone
  click_at(100, 55);                                                 // the other origin's frame
  click_at(100, 305);                                                // the page's own frame
  auto focus = next_message();
  ASSERT_TRUE(focus) << "the same-origin frame's field sent nothing";
  // One message in all: none from the http page, the page's own focus or the other origin's frame.
  ASSERT_EQ(sent_.size(), 1u) << sent_.front();
  EXPECT_EQ((*focus)["fields"].size(), 1u);
  EXPECT_EQ((*focus)["fields"][0]["type"], "password");
}

}  // namespace
}  // namespace velmorin
