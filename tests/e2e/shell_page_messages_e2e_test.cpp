// A hostile web page posts the shell's own messages (shortcuts, window
// commands, the settings page's requests) from its main document, from
// frames and from blank, data: and blob: documents it makes: the browser keeps
// running with all its tabs and its settings unchanged.

#include <gtest/gtest.h>

#include "base/files.h"
#include "shell/session/session_file.h"
#include "shell_e2e_support.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin::e2e {
namespace {

using std::chrono::seconds;

// Every message a page must not be able to send, posted from `win`.
constexpr char kPostAll[] =
    "function postAll(w){['key:closetab','key:quit','key:newwindow','win:close',"
    "'console-result:{\"ok\":true,\"value\":\"forged\"}','pref:theme=light','clear-history',"
    "'go:about:settings','open:https://forged.example/','reload'].forEach(function(m){"
    "try{w.ipc.postMessage(m);}catch(e){}});}";

std::string hostile_page() {
  return std::string("<!doctype html><title>hostile</title><script>") + kPostAll +
         "postAll(window);"
         // A blank frame of the page's own origin, driven from outside.
         "var blank=document.createElement('iframe');document.documentElement.appendChild(blank);"
         "postAll(blank.contentWindow);"
         // data: and blob: documents that post for themselves.
         "var inner='<script>'+postAll.toString()+'postAll(window);<\\/script>';"
         "var data=document.createElement('iframe');data.src='data:text/html,'+encodeURIComponent(inner);"
         "document.documentElement.appendChild(data);"
         "var blob=document.createElement('iframe');"
         "blob.src=URL.createObjectURL(new Blob([inner],{type:'text/html'}));"
         "document.documentElement.appendChild(blob);"
         "setTimeout(function(){fetch('/done');},500);</script>";
}

class PageMessagesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(screen_.display(), nullptr) << "Xvfb did not start";
    server_.set_answer("/hostile", {.body = hostile_page()});
    server_.set_answer("/other", {.body = "<!doctype html><title>other</title>"});
    server_.set_answer("/done", {.body = "done"});
    server_.set_answer("/after", {.body = "<!doctype html><title>after</title>"});
    ASSERT_TRUE(create_dirs(profile()));
    ASSERT_TRUE(
        write_file_atomically(profile() / "prefs.json", R"({"warn_on_close": false, "theme": "dark"})"));
  }

  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }
  std::map<std::string, std::string> env() const { return browser_env(screen_, home_.path()); }
  std::optional<std::vector<std::string>> saved_urls() {
    auto text = read_file(profile() / "tabs.json");
    if (!text) return std::nullopt;
    auto record = deserialize_saved_tabs(*text);
    if (!record) return std::nullopt;
    return record->urls;
  }

  PrivateDisplay screen_{1400, 900};
  LoopbackHttpServer server_;
  TempDir home_;
};

TEST_F(PageMessagesE2E, AHostilePageCannotCloseQuitOrSpeakForTheShell) {
  ChildProcess browser({VELMORIN_BINARY, server_.url("/hostile"), server_.url("/other")}, env());
  ASSERT_TRUE(server_.wait_for_request("/done", seconds(60))) << "the hostile page never finished posting";
  // A hand-off after the posts: once its tab is saved, the loop has handled what came before.
  ChildProcess second({VELMORIN_BINARY, server_.url("/after")}, env());
  ASSERT_TRUE(wait_until([&] { return !second.running(); }, seconds(30)));
  const std::vector<std::string> all{server_.url("/hostile"), server_.url("/other"), server_.url("/after")};
  EXPECT_TRUE(wait_until([&] { return saved_urls() == all; }, seconds(30))) << "tabs were closed or opened";
  EXPECT_TRUE(browser.running());
  const auto prefs = read_file(profile() / "prefs.json");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->find("light"), std::string::npos) << *prefs;
  EXPECT_FALSE(server_.received("/forged"));
  // The user can still close it, and it ends cleanly.
  ASSERT_TRUE(click_browser_close_button(screen_));
  ASSERT_TRUE(wait_until([&] { return !browser.running(); }, seconds(30))) << "the browser did not quit";
  EXPECT_EQ(browser.exit_status(), 0);
}

}  // namespace
}  // namespace velmorin::e2e
