#include "shell/core/webview_handlers.h"

#include <variant>

#include "base/unicode.h"
#include "pages/url_schemes.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"

namespace velmorin {

namespace {

// Messages of every document of a content page go out as the same event; the
// world they came from travels with them, so that trust can be checked again
// where they are acted on.
user_event::PageMessage page_message_event(const WebMessage& message, std::uint32_t tab_id,
                                           bool shell_world) {
  return user_event::PageMessage{message.frame_url, message.body,       tab_id,
                                 message.origin,    message.main_frame, shell_world};
}

// The document a navigation or new window comes from, as the engine knows it.
struct AskingDocument {
  std::string url;  // committed
  bool leaving = false;
};

// A qev: address the tab navigates to (only ever the main frame's, see
// WebNavigation) opens there as the QEV address; true when it was one.
bool post_qev_address(const ShellProxy& proxy, std::uint32_t tab_id, const std::string& url) {
  const SchemeClass scheme = classify_url_scheme(url);
  const auto* link = std::get_if<scheme_class::QevLink>(&scheme);
  if (!link) return false;
  proxy.post(user_event::TabRequestEvent{tab_request::QevAddress{link->target}, tab_id});
  return true;
}

// A link of another application's scheme is the shell's: it asks about or
// refuses the link; true when it was one.
// A document already being replaced asks about no more links: its question
// would stand over the page that follows.
bool refer_external_link(const ShellProxy& proxy, std::uint32_t tab_id, const std::string& url,
                         const AskingDocument& from) {
  if (!is_external_or_blocked(classify_url_scheme(url))) return false;
  if (!from.leaving)
    proxy.post(user_event::TabRequestEvent{tab_request::ExternalLink{url, from.url}, tab_id});
  return true;
}

// A plain-http address HTTPS-only mode refuses goes to the tab as its notice;
// true when it did.
bool post_https_only_stop(const ShellProxy& proxy, std::uint32_t tab_id, const HttpsOnlyState* https_only,
                          const std::string& url) {
  if (!https_only || !should_upgrade_to_https(*https_only, url)) return false;
  proxy.post(user_event::HttpsOnlyStop{url, tab_id});
  return true;
}

}  // namespace

bool speaks_for_the_keyboard(std::string_view body) {
  return body.starts_with("key:");
}

bool is_shell_world_message(std::string_view body) {
  return body.starts_with("win:") || body.starts_with("site-act:") || body.starts_with("lkw:") ||
         body.starts_with("consent:");
}

std::string permission_origin_text(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto authority_start = scheme_end + 3;
  const auto authority_end = uri.find_first_of("/?#", authority_start);
  std::string_view authority =
      uri.substr(authority_start, authority_end == std::string_view::npos ? std::string_view::npos
                                                                          : authority_end - authority_start);
  // User information never reaches the prompt: "bank.example@evil.example"
  // must not read as the bank.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return ascii_lower(uri.substr(0, scheme_end)) + "://" + ascii_lower(authority);
}

bool is_from_shell_document(const WebMessage& message) {
  return message.main_frame && message.frame_url == kShellDocumentAddress;
}

WebViewHandlers make_chrome_handlers(const ShellProxy& proxy, std::uint32_t window_id) {
  WebViewHandlers handlers;
  handlers.on_message = [proxy, window_id](const WebMessage& message) {
    if (!is_from_shell_document(message)) return;
    proxy.post(user_event::ChromeMessage{message.body, window_id});
  };
  handlers.on_shell_message = [proxy, window_id](const WebMessage& message) {
    proxy.post(user_event::ChromeMessage{message.body, window_id});
  };
  handlers.on_drop = [proxy, window_id](const std::string& url) {
    proxy.post(user_event::ChromeMessage{"dropped:" + url, window_id});
  };
  return handlers;
}

WebViewHandlers make_console_handlers(const ShellProxy& proxy, std::uint32_t window_id) {
  WebViewHandlers handlers;
  handlers.on_message = [proxy, window_id](const WebMessage& message) {
    if (!is_from_shell_document(message)) return;
    proxy.post(user_event::ConsolePanelMessage{message.body, window_id});
  };
  handlers.on_shell_message = [proxy, window_id](const WebMessage& message) {
    proxy.post(user_event::ConsolePanelMessage{message.body, window_id});
  };
  return handlers;
}

WebViewHandlers make_content_handlers(const ShellProxy& proxy, std::uint32_t tab_id,
                                      std::shared_ptr<HttpsOnlyState> https_only,
                                      std::shared_ptr<FileAccess> file_access) {
  WebViewHandlers handlers;
  handlers.on_message = [proxy, tab_id](const WebMessage& message) {
    // A local file never speaks to the browser, whatever its page scripts did
    // to the guard that the init script installed.
    if (is_file_url(message.frame_url)) return;
    // Window edges, the site panel, autofill and consent are the shell world's
    // to report; the keyboard is nobody's.
    if (is_shell_world_message(message.body) || speaks_for_the_keyboard(message.body)) return;
    proxy.post(page_message_event(message, tab_id, false));
  };
  handlers.on_shell_message = [proxy, tab_id](const WebMessage& message) {
    if (is_file_url(message.frame_url) || !is_shell_world_message(message.body)) return;
    proxy.post(page_message_event(message, tab_id, true));
  };
  handlers.on_navigation = [proxy, tab_id, https_only, file_access](const WebNavigation& navigation) {
    const std::string& url = navigation.url;
    // A server's redirect of the main frame's load asks in the name of the
    // site that sent it, though that load is what replaces the page on screen.
    const AskingDocument from = navigation.redirected_load
                                    ? AskingDocument{*navigation.redirected_load, false}
                                    : AskingDocument{navigation.document_url, navigation.document_leaving};
    if (post_qev_address(proxy, tab_id, url) || refer_external_link(proxy, tab_id, url, from)) return false;
    if (is_file_url(url) && !take_file_navigation_grant(*file_access)) return false;
    // Stopped before anything is sent; the tab shows the notice instead.
    return !post_https_only_stop(proxy, tab_id, https_only.get(), url);
  };
  handlers.on_load = [proxy, tab_id](const WebLoadEvent& load) {
    proxy.post(user_event::PageLoad{load.url, tab_id, load.finished ? 1u : 0u});
  };
  handlers.on_commit = [proxy, tab_id](const WebCommit& commit) {
    proxy.post(user_event::NavigationCommitted{commit.url, tab_id, commit.generation, commit.engine_step,
                                               commit.page_started_without_gesture,
                                               commit.user_acted_on_state_left});
  };
  handlers.on_load_stopped = [proxy, tab_id, https_only](const WebLoadStop& stop) {
    // The page process cancels what HTTPS-only mode refuses; only the main
    // frame's loads end here, so the tab shows the notice for it.
    if (!post_https_only_stop(proxy, tab_id, https_only.get(), stop.url))
      proxy.post(user_event::LoadStopped{stop.url, tab_id, stop.generation});
  };
  handlers.on_load_resumed = [proxy, tab_id](const WebLoadResume& resume) {
    proxy.post(user_event::LoadResumed{resume.url, tab_id, resume.generation});
  };
  handlers.on_request_blocked = [proxy, tab_id](const std::string& url) {
    proxy.post(user_event::TabRequestEvent{tab_request::RequestBlocked{url}, tab_id});
  };
  handlers.on_same_document = [proxy, tab_id](const WebSameDocument& change) {
    proxy.post(user_event::SameDocumentNavigation{change.url, tab_id, change.change, change.steps,
                                                  change.gesture, change.ends_shell_load});
  };
  handlers.on_title = [proxy, tab_id](const std::string& title) {
    proxy.post(user_event::TitleChanged{title, tab_id});
  };
  handlers.on_new_window = [proxy, tab_id](const WebNewWindowRequest& request) {
    // Refused here, where the engine asks, without the user's gesture or
    // with a press too old to be the user asking: the tab offers it on its
    // list of blocked pop-ups, which nothing a page says can add to.
    if (!request.user_gesture || request.user_input_age > kNewWindowPressLasts) {
      proxy.post(user_event::TabRequestEvent{tab_request::PopupBlocked{request.url}, tab_id});
      return;
    }
    if (refer_external_link(proxy, tab_id, request.url, {request.document_url, request.document_leaving}))
      return;
    // Every other address, a qev: one too, is for a new tab next to this one:
    // nothing a page opens in a new window changes its own tab.
    proxy.post(user_event::TabRequestEvent{tab_request::NewWindow{request.url, request.user_inputs}, tab_id});
  };
  handlers.on_permission = [proxy, tab_id](const WebPermissionRequest& request) {
    proxy.post(
        user_event::TabRequestEvent{tab_request::Permission{PermissionRequest{
                                        permission_origin_text(request.url), request.kinds, request.id}},
                                    tab_id});
  };
  handlers.on_fullscreen = [proxy, tab_id](bool on) {
    proxy.post(user_event::TabRequestEvent{tab_request::Fullscreen{on}, tab_id});
  };
  handlers.on_audio = [proxy, tab_id](bool playing) {
    proxy.post(user_event::TabRequestEvent{tab_request::AudioChanged{playing}, tab_id});
  };
  handlers.on_find_count = [proxy, tab_id](std::uint32_t matches) {
    proxy.post(user_event::TabRequestEvent{tab_request::FindCount{matches}, tab_id});
  };
  handlers.on_load_failed = [proxy, tab_id](const WebLoadFailure& failure) {
    // Only a web page gets the error page; a failed load of anything else stays as it is.
    if (!failure.url.starts_with("http://") && !failure.url.starts_with("https://")) return;
    proxy.post(user_event::TabRequestEvent{
        tab_request::LoadFailed{failure.url, failure.kind, failure.certificate_problems}, tab_id});
  };
  handlers.on_unresponsive = [proxy, tab_id](const WebUnresponsive& unresponsive) {
    proxy.post(user_event::TabRequestEvent{tab_request::PageUnresponsive{unresponsive.generation}, tab_id});
  };
  handlers.on_download_started = [proxy, tab_id](const WebDownloadStart& start) {
    proxy.post(user_event::DownloadStarted{start.id, start.url, start.path, tab_id});
  };
  handlers.on_download_finished = [proxy](const WebDownloadEnd& end) {
    proxy.post(user_event::DownloadFinished{end.id, end.url, end.path, end.succeeded});
  };
  return handlers;
}

}  // namespace velmorin
