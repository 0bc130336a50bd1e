#include "shell/main/event_router.h"

#include <algorithm>
#include <utility>

#include "shell/chrome/chrome_messages.h"
#include "shell/window/frame_state.h"
#include "shell/sync/sync_rounds.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tab_events.h"
#include "shell/window/window_layout.h"
#include "shell/window/windows.h"
#include "shell/answers/worker_results.h"

namespace velmorin {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Swaps the window at `index` of `windows` with the current one.
void exchange_into_current(ShellState& state, std::size_t index) {
  std::swap(state.window, state.windows[index]);
}

bool exchange_window_holding_tab(ShellState& state, std::uint32_t tab_id) {
  if (find_tab(state.window.tabs, tab_id)) return true;
  for (std::size_t i = 0; i < state.windows.size(); ++i) {
    if (find_tab(state.windows[i].tabs, tab_id)) {
      if (state.windows[i].id != state.window.id) exchange_into_current(state, i);
      return true;
    }
  }
  return false;
}

bool exchange_window_with_native_id(ShellState& state, WindowId native_id) {
  if (state.window.native_window && state.window.native_window->id() == native_id) return true;
  for (std::size_t i = 0; i < state.windows.size(); ++i) {
    if (state.windows[i].native_window && state.windows[i].native_window->id() == native_id) {
      exchange_into_current(state, i);
      return true;
    }
  }
  return false;
}

void update_logical_size(BrowserWindow& window, int physical_width, int physical_height, double scale) {
  if (!(scale > 0)) scale = 1.0;
  window.width = physical_width / scale;
  window.height = physical_height / scale;
}

}  // namespace

EventTarget event_target(const UserEvent& event) {
  using namespace user_event;
  return std::visit(Overloaded{
                        [](const ChromeMessage& e) {
                          return EventTarget{EventTarget::Window, e.window};
                        },
                        [](const ConsolePanelMessage& e) {
                          return EventTarget{EventTarget::Window, e.window};
                        },
                        [](const ShellPagesDue& e) {
                          return EventTarget{EventTarget::Window, e.window};
                        },
                        [](const PageMessage& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const NavigationStarted& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const PageLoad& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const TitleChanged& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const TabRequestEvent& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const HttpsOnlyStop& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevPage& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevAppUrl& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevFallbackUrl& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevLookupFailed& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevAudit& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevAnswer& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const QevAnswerProgress& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const LockwenSuggestions& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const LockwenFill& e) {
                          return EventTarget{EventTarget::Tab, e.tab};
                        },
                        [](const auto&) {
                          return EventTarget{EventTarget::Focused, 0};
                        },
                    },
                    event.kind);
}

bool make_window_current(ShellState& state, std::uint32_t window_id) {
  if (state.window.id == window_id) return true;
  for (std::size_t i = 0; i < state.windows.size(); ++i) {
    if (state.windows[i].id == window_id) {
      exchange_into_current(state, i);
      return true;
    }
  }
  return false;
}

void handle_window_event(ShellState& state, const WindowEvent& event) {
  if (!exchange_window_with_native_id(state, event.window)) return;
  BrowserWindow& window = state.window;
  std::visit(Overloaded{
                 [&](const WindowResized& resized) {
                   const double scale = window.native_window ? window.native_window->scale_factor() : 1.0;
                   update_logical_size(window, resized.physical_width, resized.physical_height, scale);
                   layout_webviews(state);
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 [&](const WindowMoved&) {
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 // Maximise and fullscreen changes reach the pages like a move.
                 [&](const WindowStateChanged&) {
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 [&](const WindowCloseRequested&) { request_close_window(state); },
                 [&](const WindowFocusChanged& focus) {
                   if (!focus.focused) return;
                   state.focused_window_id = window.id;
                   sync_if_due(state, true);
                 },
                 [&](const WindowScaleChanged& changed) {
                   update_logical_size(window, changed.physical_width, changed.physical_height,
                                       changed.scale);
                   layout_webviews(state);
                 },
             },
             event.kind);
}

void route_user_event(ShellState& state, UserEvent event) {
  if (auto* open = std::get_if<user_event::OpenWindow>(&event.kind)) {
    std::vector<std::string> urls;
    if (open->address) urls.push_back(*open->address);
    open_browser_window(state, open->is_private, urls, 0);
    return;
  }
  if (auto* open = std::get_if<user_event::OpenWindowUrls>(&event.kind)) {
    open_browser_window(state, false, open->addresses, 0);
    return;
  }
  const EventTarget target = event_target(event);
  switch (target.kind) {
    case EventTarget::Window:
      // A message from a window that has closed meanwhile is dropped.
      if (!make_window_current(state, target.id)) return;
      break;
    case EventTarget::Tab:
      // When no window holds the tab the case still runs and finds no tab.
      exchange_window_holding_tab(state, target.id);
      break;
    case EventTarget::Focused:
      make_window_current(state, state.focused_window_id);
      break;
  }
  handle_user_event(state, std::move(event));
}

void handle_user_event(ShellState& state, UserEvent event) {
  using namespace user_event;
  std::visit(Overloaded{
                 [&](ChromeMessage& e) { handle_chrome_message(state, e.body); },
                 [&](ConsolePanelMessage& e) { handle_console_panel_message(state, e.body); },
                 [&](NavigationStarted& e) { handle_navigation_started(state, e); },
                 [&](PageLoad& e) { handle_page_load(state, e); },
                 [&](TitleChanged& e) { handle_title_changed(state, e); },
                 [&](TabRequestEvent& e) { handle_tab_request(state, e); },
                 [&](Tick&) { sync_if_due(state, false); },
                 [&](ShellPagesDue&) { ensure_shell_pages(state); },
                 [&](QevFallbackUrl& e) { handle_qev_fallback_url(state, e); },
                 // TODO(page messages, downloads, commands, https-only stops,
                 // list updates, hand-offs, answers, sign-in, sync and password
                 // manager results): each case arrives with its capability;
                 // until then the event is released unhandled.
                 [&](auto&) {},
             },
             event.kind);
}

}  // namespace velmorin
