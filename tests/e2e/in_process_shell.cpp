/*
 * Runs the browser shell inside a test process and lets tests drive it. start_shell builds the
 * display, the GTK platform and the shell in that order, and the other helpers work on the state
 * it leaves in shell_. use_fresh_profile only sets environment variables and writes files, so it
 * belongs before the shell is assembled. Waits go through run_until, which turns the platform's
 * loop until a condition holds.
 */
#include "in_process_shell.h"

#include <cstdlib>
#include <utility>

#include "base/files.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_web_engine.h"
#include "shell/main/event_router.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "start_wait.h"

namespace velmorin::e2e {

// A failed assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
// otherwise they would go on to state() with no shell behind it.
void InProcessShellTest::start_shell(const std::function<void()>& before_assembly) {
  std::string why;
  ASSERT_TRUE(display_.start(&why)) << why;
  ::setenv("GSK_RENDERER", "cairo", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  // Made after the two variables above are set: GTK reads GSK_RENDERER when it picks a renderer,
  // so setting it later could have no effect.
  auto platform = make_gtk_platform();
  ASSERT_TRUE(platform) << platform.error().message;
  platform_ = std::move(*platform);
  if (before_assembly) before_assembly();
  // On the new-tab page: a start without addresses would look up the
  // product's answers site, whose answer lands at no fixed point of a test.
  auto assembled = assemble_shell(*platform_, LaunchOptions{{"about:newtab"}, false});
  ASSERT_TRUE(assembled) << assembled.error().display();
  shell_ = std::move(*assembled);
  // The handler finds the state through shell_ at each event, so shell_ has to be filled first.
  state().proxy.set_handler([this](UserEvent event) { route_user_event(state(), std::move(event)); });
}

bool InProcessShellTest::use_fresh_profile(const std::filesystem::path& home, const std::string& list_source) {
  ::setenv("LOCALAPPDATA", home.c_str(), 1);
  ::setenv("VELMORIN_LIST_SOURCE", list_source.c_str(), 1);
  const std::filesystem::path profile = home / "Velmorin";
  return create_dirs(profile) &&
         write_file_atomically(profile / "prefs.json", R"({"warn_on_close": false, "https_only": false})");
}

// release() gives up ownership without running a destructor, so the members destroyed after this
// hold nothing. state() must not be used from here on.
void InProcessShellTest::TearDown() {
  (void)shell_.state.release();
  (void)platform_.release();
}

bool InProcessShellTest::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return run_loop_until(*platform_, done, limit);
}

// The slot for the answer is shared with the callback, as the answer may come after the ten
// seconds, when this function has already returned.
std::string InProcessShellTest::evaluate(WebView& view, ScriptWorld world, const std::string& script) {
  auto answer = std::make_shared<std::optional<Result<std::string>>>();
  view.evaluate_script(script, world, [answer](Result<std::string> result) { *answer = std::move(result); });
  if (!run_until([&] { return answer->has_value(); }, std::chrono::seconds(10)) || !**answer) return {};
  return ***answer;
}

// Returns without waiting for the page to load. EXPECT is used because a fatal assertion cannot
// stand in a function that returns a value.
std::uint32_t InProcessShellTest::open_tab(const std::string& url) {
  const CreatedTab created = create_content_webview(state(), std::nullopt, false);
  EXPECT_TRUE(created.created);
  navigate_tab_to(state(), created.id, url, std::nullopt);
  return created.id;
}

Tab* InProcessShellTest::tab(std::uint32_t id) { return find_tab(state().window.tabs, id); }

void InProcessShellTest::lay_out_window() {
  Window& window = *state().window.native_window;
  Size size{};
  ASSERT_TRUE(run_until(
      [&] {
        size = window.inner_size_physical();
        return size.width > 200 && size.height > 200;  // mapped, not the 1-pixel start
      },
      start_wait(std::chrono::seconds(60))))
      << "the window never got its size";
  handle_window_event(state(), WindowEvent{window.id(), WindowResized{static_cast<int>(size.width),
                                                                      static_cast<int>(size.height)}});
}

void InProcessShellTest::wait_for_address_field() {
  const BrowserWindow& window = state().window;
  ASSERT_TRUE(run_until([&] { return window.chrome_ready && !window.focus_address_when_ready; },
                        start_wait(std::chrono::seconds(60))))
      << "the chrome page is not drawn";
}

// Null when the engine is not the GTK one, which the callers below check before they use the
// session.
WebKitNetworkSession* InProcessShellTest::profile_session() {
  auto* engine = dynamic_cast<GtkWebEngineImpl*>(state().web_context.get());
  return engine ? engine->session(false) : nullptr;
}

void InProcessShellTest::route_through_proxy(const std::string& proxy_url,
                                             const std::vector<std::string>& direct) {
  WebKitNetworkSession* session = profile_session();
  ASSERT_TRUE(session);
  std::vector<const char*> ignored;
  for (const std::string& host : direct) ignored.push_back(host.c_str());
  // WebKit reads the hosts up to a null pointer; without direct hosts the list is that null alone.
  // The other pointers lead into the strings of `direct`, which outlives the call.
  ignored.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy_url.c_str(), ignored.data());
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

void InProcessShellTest::trust_certificate_for(const std::filesystem::path& certificate_file,
                                               const std::vector<std::string>& hosts) {
  WebKitNetworkSession* session = profile_session();
  ASSERT_TRUE(session);
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(certificate_file.c_str(), &error);
  // A file that cannot be read or parsed gives a null certificate and fills `error`.
  ASSERT_TRUE(certificate) << (error ? error->message : "no certificate");
  for (const std::string& host : hosts)
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, host.c_str());
  g_object_unref(certificate);
}

}  // namespace velmorin::e2e
