#pragma once
// One frameless browser window: its native window, the chrome and console
// webviews, the snap flyout while open, and its tabs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview.h"
#include "platform/window.h"
#include "shell/core/tab.h"

namespace velmorin {

struct BrowserWindow {
  // Declared first so that it is destroyed last: every webview below is a
  // child of it and must go before it.
  std::unique_ptr<Window> native_window;

  std::vector<Tab> tabs;  // strip order
  std::string find_text;
  std::unique_ptr<WebView> chrome;
  std::unique_ptr<WebView> console;
  // What the console panel is given before its page can take it (the
  // start-up tabs start before it); none once the page is ready.
  std::optional<std::vector<std::string>> console_backlog = std::vector<std::string>{};
  std::unique_ptr<WebView> snap_flyout;
  bool snap_over_button = false;
  bool snap_over_flyout = false;
  bool snap_by_keyboard = false;
  bool fullscreen = false;
  std::optional<bool> pushed_maximized;  // unset forces the first push
  bool pushed_fullscreen = false;
  bool pushed_console = false;
  std::optional<bool> chrome_shown;  // unset until first applied
  bool sync_pending = false;
  // What pages changed since the chrome last heard (mark_tab_changed), and
  // whether the frame that holds their next changes back is still running.
  bool strip_stale = false;
  bool active_tab_stale = false;
  bool chrome_frame_running = false;
  int busy_chrome_frames = 0;  // frames in a row that ended with changes to send
  std::optional<std::uint32_t> page_fullscreen_tab;
  double width = 0;  // inner size, logical pixels
  double height = 0;
  std::uint32_t id = 0;
  std::uint32_t active_tab = 0;  // 0 until a tab is activated
  bool is_private = false;
  bool shell_pages_loaded = false;  // the chrome and console pages (load_shell_pages)
  bool chrome_ready = false;
  bool focus_address_when_ready = false;  // a new empty window: the user types an address first
  // The window this one was opened from, which holds the keys typed for this
  // one's address field until the field has the focus.
  std::optional<std::uint32_t> keys_from_window;
  // The field has taken the opener's keys once; the opener, which still had
  // the keyboard, holds the rest until the keyboard leaves it.
  bool opener_hands_over = false;
  // The tab an address typed in the bar went to, whose page takes the
  // keyboard once the chrome answers question `ask` (see page_keyboard.h),
  // and the chrome's latest click when it was asked.
  struct PageKeyboardWait {
    std::uint32_t tab = 0;
    std::uint64_t ask = 0;
    std::uint64_t chrome_click = 0;
  };
  std::optional<PageKeyboardWait> page_keyboard_wait;
  std::uint64_t page_keyboard_asks = 0;
  // The new tab whose page the keys typed since it came to the front wait
  // for, held by the window until its document is in (see page_keyboard.h),
  // and the number of that wait.
  std::optional<std::uint32_t> keys_wait_for_tab;
  std::uint64_t new_tab_key_waits = 0;
  bool keys_kept_for_field = false;  // held from give_keys_to_address_field until release_kept_keys
  // A new-window key came among the keys typed for the field: what was
  // typed after it is the window it opens, which takes these first (then
  // what this window holds).
  bool typing_for_opened = false;
  std::vector<WindowKeyPressed> typed_for_opened;
  // Keys typed for the field behind a paste whose text has not come from the
  // clipboard yet (the read numbered paste_reads): they wait for it.
  std::vector<WindowKeyPressed> typed_behind_paste;
  bool paste_waiting = false;
  std::uint32_t paste_reads = 0;
  bool find_open = false;
  bool console_open = false;
  bool fullscreen_before_page = false;
  // A new tab whose view and page wait until the chrome has drawn it
  // (shell/tabs/new_tab_start.h); the views shown stay as they are meanwhile.
  std::optional<std::uint32_t> held_tab;
  // Where the chrome draws its new-tab button, in the chrome page's pixels;
  // the window answers clicks there itself (Window::set_press_area).
  std::optional<Rect> new_tab_area;
};

}  // namespace velmorin
