// What a content webview's engine events become: the user events the shell
// acts on, and the navigations it lets go ahead.

#include <chrono>
#include <variant>

#include "base/overloaded.h"
#include "shell/core/webview_handlers.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// One line per event, enough to tell kinds and payloads apart.
std::string describe(const UserEvent& event) {
  namespace ue = user_event;
  namespace tr = tab_request;
  const auto request_text = [](const TabRequest& request) {
    return std::visit(
        Overloaded{
            [](const tr::Fullscreen& r) { return std::string("fullscreen ") + (r.on ? "on" : "off"); },
            [](const tr::QevAddress& r) { return "qev " + r.address; },
            [](const tr::ExternalLink& r) { return "external " + r.url; },
            [](const tr::NewWindow& r) { return "new-window " + r.url; },
            [](const tr::Permission& r) { return "permission " + r.request.origin; },
            [](const tr::PermissionQueue&) { return std::string("permission-queue"); },
            [](const tr::AudioChanged& r) { return std::string("audio ") + (r.audible ? "on" : "off"); },
            [](const tr::LoadFailed& r) {
              return "load-failed " + r.url + " " + std::to_string(static_cast<int>(r.kind)) +
                     (r.certificate_problems ? " problems " + std::to_string(r.certificate_problems) : "");
            },
            [](const tr::FindCount& r) { return "find-count " + std::to_string(r.matches); },
            [](const tr::RequestBlocked& r) { return "request-blocked " + r.url; },
            [](const tr::PopupBlocked& r) { return "popup-blocked " + r.url; },
            [](const tr::PageUnresponsive& r) { return "unresponsive " + std::to_string(r.generation); },
        },
        request);
  };
  return std::visit(Overloaded{
                        [](const ue::NavigationCommitted& e) { return "committed " + e.url; },
                        [](const ue::LoadStopped& e) { return "stopped " + e.url; },
                        [](const ue::HttpsOnlyStop& e) { return "https-stop " + e.url; },
                        [](const ue::PageLoad& e) { return "load " + std::to_string(e.phase) + " " + e.url; },
                        [](const ue::TitleChanged& e) { return "title " + e.title; },
                        [&](const ue::TabRequestEvent& e) { return request_text(e.request); },
                        [](const ue::DownloadStarted& e) {
                          return "download " + std::to_string(e.id) + " " + e.url + " " + e.destination;
                        },
                        [](const ue::DownloadFinished& e) {
                          return "downloaded " + std::to_string(e.id) + " " + e.url + " " + e.path +
                                 (e.success ? " ok" : " failed");
                        },
                        [](const ue::PageMessage& e) { return "message " + e.body; },
                        [](const auto&) { return std::string("other"); },
                    },
                    event.kind);
}

class WebviewEventsTest : public ShellTest {
 protected:
  // Starts with one web tab and records, from then on, what its webview posts.
  void start_recording() {
    start({"https://docs.example/"});
    ShellState& s = state();
    s.https_only->enabled = true;
    s.proxy.set_handler([this](UserEvent event) { events.push_back(describe(event)); });
  }
  std::vector<std::string> take_events() {
    run();
    return std::exchange(events, {});
  }
  std::vector<std::string> events;
};

TEST_F(WebviewEventsTest, EachNavigationIsAllowedOrRefusedAndReportedAsItsKind) {
  start_recording();
  struct Case {
    std::string url;
    bool allowed;
    std::vector<std::string> posted;
  } cases[] = {
      // Allowed navigations are heard of again only as the engine reports them.
      {"https://a.example/x", true, {"load 0 https://a.example/x", "committed https://a.example/x"}},
      {"about:blank", true, {"load 0 about:blank", "committed about:blank"}},
      // Stopped before any request leaves; loopback hosts are exempt.
      {"http://plain.example/", false, {"https-stop http://plain.example/"}},
      {"http://127.0.0.1:8080/", true, {"load 0 http://127.0.0.1:8080/", "committed http://127.0.0.1:8080/"}},
      {"qev://answers.example/", false, {"qev answers.example"}},
      {"mailto:someone@example.com", false, {"external mailto:someone@example.com"}},
      {"vbscript:msgbox(1)", false, {"external vbscript:msgbox(1)"}},
      // No grant: refused without a word.
      {"file:///etc/passwd", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tab_view(1).navigate_from_page(c.url), c.allowed) << c.url;
    EXPECT_EQ(take_events(), c.posted) << c.url;
  }
}

TEST_F(WebviewEventsTest, WithHttpsOnlyOffAPlainAddressLoads) {
  start_recording();
  state().https_only->enabled = false;
  EXPECT_TRUE(tab_view(1).navigate_from_page("http://plain.example/"));
  EXPECT_EQ(take_events(),
            (std::vector<std::string>{"load 0 http://plain.example/", "committed http://plain.example/"}));
}

// A load that ended without a document is the HTTPS-only stop where the mode
// refuses its address (the page process refused it), else just a stop.
TEST_F(WebviewEventsTest, ALoadEndedWithoutADocumentIsAStopOrTheHttpsOnlyNotice) {
  start_recording();
  FakeWebView& view = tab_view(1);
  view.post_load_stopped("http://plain.example/a");
  view.post_load_stopped("http://127.0.0.1:8080/");
  view.post_load_stopped("https://a.example/");
  EXPECT_EQ(take_events(), (std::vector<std::string>{"https-stop http://plain.example/a",
                                                     "stopped http://127.0.0.1:8080/", "stopped https://a.example/"}));
}

TEST_F(WebviewEventsTest, EngineEventsBecomeTabRequestsAndPageEvents) {
  start_recording();
  FakeWebView& view = tab_view(1);
  view.post_new_window("https://popup.example/", false);  // no gesture: refused, and offered on the tab
  view.post_new_window("https://wanted.example/", true);
  view.post_fullscreen(true);
  view.post_audio(true);
  view.post_audio(false);
  view.post_find_count(12);
  view.post_unresponsive();
  view.post_load_failed("https://gone.example/", WebLoadError::NotFound);
  view.post_load_failed("http://slow.example/", WebLoadError::TimedOut);
  view.post_load_failed("https://forged.example/", WebLoadError::BadCertificate, 9);
  view.post_load_failed("file:///missing.txt", WebLoadError::NotFound);  // only web pages get the error page
  view.post_title("Docs");
  view.post_load("https://docs.example/", true);
  view.post_download_started(7, "https://docs.example/a.zip", "/home/u/Downloads/a.zip");
  view.post_download_finished(7, "https://docs.example/a.zip", "", false);
  EXPECT_EQ(take_events(), (std::vector<std::string>{
                               "popup-blocked https://popup.example/",
                               "new-window https://wanted.example/",
                               "fullscreen on",
                               "audio on",
                               "audio off",
                               "find-count 12",
                               "unresponsive " + std::to_string(view.generation),
                               "load-failed https://gone.example/ 0",
                               "load-failed http://slow.example/ 1",
                               "load-failed https://forged.example/ 3 problems 9",
                               "title Docs",
                               "load 1 https://docs.example/",
                               "download 7 https://docs.example/a.zip /home/u/Downloads/a.zip",
                               "downloaded 7 https://docs.example/a.zip  failed",
                           }));
}

// What a page opens in a new window goes to a new tab, a qev: address too;
// only another application's link is asked about, never the page's own tab.
TEST_F(WebviewEventsTest, ANewWindowIsANewTabUnlessItIsAnotherApplicationsLink) {
  start_recording();
  struct Case {
    const char* url;
    bool user_gesture;
    std::vector<std::string> posted;
  } cases[] = {
      {"https://wanted.example/", true, {"new-window https://wanted.example/"}},
      {"qev://answers.example/", true, {"new-window qev://answers.example/"}},
      {"qev:weather", true, {"new-window qev:weather"}},  // the tab operation opens nothing for it
      {"mailto:someone@example.com", true, {"external mailto:someone@example.com"}},
      {"vbscript:msgbox(1)", true, {"external vbscript:msgbox(1)"}},
      {"qev://answers.example/", false, {"popup-blocked qev://answers.example/"}},
      {"mailto:someone@example.com", false, {"popup-blocked mailto:someone@example.com"}},
  };
  for (const Case& c : cases) {
    tab_view(1).post_new_window(c.url, c.user_gesture);
    EXPECT_EQ(take_events(), c.posted) << c.url << (c.user_gesture ? " clicked" : " unasked");
  }
}

// A page's window asked with the engine's gesture is the user's only while
// the press it comes with is as recent as the engine's own activation: a
// release of a key, a bare modifier or an Escape long after the page's last
// click gives the engine's gesture but is no act of the user's. An older one
// is a blocked pop-up, for a tab and for another application's link alike.
TEST_F(WebviewEventsTest, ANewWindowOnAnOldPressIsABlockedPopup) {
  start_recording();
  using std::chrono::milliseconds;
  struct Case {
    const char* url;
    milliseconds age;
    std::vector<std::string> posted;
  } cases[] = {
      {"https://wanted.example/", milliseconds(0), {"new-window https://wanted.example/"}},
      {"https://wanted.example/", kNewWindowPressLasts, {"new-window https://wanted.example/"}},
      {"https://late.example/", kNewWindowPressLasts + milliseconds(1), {"popup-blocked https://late.example/"}},
      {"https://late.example/", milliseconds(12000), {"popup-blocked https://late.example/"}},
      {"https://never.example/", milliseconds::max(), {"popup-blocked https://never.example/"}},  // no press
      {"mailto:late@example.com", milliseconds(12000), {"popup-blocked mailto:late@example.com"}},
  };
  for (const Case& c : cases) {
    tab_view(1).user_input_age = c.age;
    tab_view(1).post_new_window(c.url, true);
    EXPECT_EQ(take_events(), c.posted) << c.url << " " << c.age.count() << " ms after the press";
  }
}

TEST_F(WebviewEventsTest, APermissionRequestNamesTheLowerCasedOriginWithoutUserInformation) {
  start_recording();
  tab_view(1).post_permission("HTTPS://Bank.Example@Evil.Example:8443/path?q#f", {WebPermissionKind::Camera});
  EXPECT_EQ(take_events(), std::vector<std::string>{"permission https://evil.example:8443"});
}

TEST(PermissionOriginText, KeepsSchemeAndHostAndPortOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://Cam.EXAMPLE/Path?x=1#y", "https://cam.example"},
      {"http://cam.example:8080", "http://cam.example:8080"},
      {"https://user:pw@cam.example/", "https://cam.example"},
      {"https://a@b@cam.example/", "https://cam.example"},
      {"https://cam.example/@evil.example", "https://cam.example"},
      {"https://user@/", ""},
      {"https:///path", ""},
      {"cam.example/path", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(permission_origin_text(uri), origin) << uri;
}

}  // namespace
}  // namespace velmorin
