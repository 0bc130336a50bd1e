#include "shell/downloads/downloads.h"

#include <algorithm>

#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/shown_document.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

constexpr char kDownloadsPage[] = "about:downloads";

void refresh_downloads_page_if_active(ShellState& state) {
  const std::uint32_t active = state.window.active_tab;
  const Tab* tab = find_tab(state.window.tabs, active);
  if (tab && tab->url == kDownloadsPage) show_about_page(state, active, kDownloadsPage, PageFocus::Leave);
}

// A tab sent to a file's address shows no new page: the engine downloads the
// file and keeps the page the tab had, so the tab goes back to naming that
// page, its loading ended.
void keep_tab_on_its_page(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  if (!make_tab_window_current(state, tab_id)) return;
  Tab* tab = find_tab(state.window.tabs, tab_id);
  // Only a load of the shell's to this address, still under way, is taken
  // back: a page that downloads anything, its own address too, stays as it is.
  if (!tab || tab->url != url || tab->shown.url == url) return;
  return_to_shown_document(*tab);
  refresh_chrome_for_tab(state, tab_id);
}

}  // namespace

void handle_download_started(ShellState& state, const user_event::DownloadStarted& event) {
  keep_tab_on_its_page(state, event.tab, event.url);
  state.downloads.push_back(DownloadEntry{event.id, event.url, event.destination, false, false});
  show_status_toast(state, "Downloading " + download_file_name(event.destination) + "\u2026");
}

void handle_download_finished(ShellState& state, const user_event::DownloadFinished& event) {
  const auto entry = std::find_if(state.downloads.rbegin(), state.downloads.rend(),
                                  [&](const DownloadEntry& e) { return e.id == event.id && !e.finished; });
  if (entry != state.downloads.rend()) {
    entry->finished = true;
    entry->succeeded = event.success;
    if (!event.path.empty()) entry->path = event.path;
  }
  const std::string name = download_file_name(event.path);
  show_status_toast(state, event.success ? "Downloaded " + name : "Download failed: " + name);
  refresh_downloads_page_if_active(state);
}

void show_download_in_folder(ShellState& state, std::size_t index) {
  if (index >= state.downloads.size()) return;
  // A desktop without a file manager shows nothing; the page has nothing to say about it.
  ignore_error(state.platform->show_in_file_manager(state.downloads[index].path));
}

}  // namespace velmorin
