#pragma once
// The platform seam: everything the shell asks of the desktop, the window
// toolkit and the web engine. The GTK backend (platform/gtk) implements it for
// the real browser; the fake backend (platform/fake) records calls and lets
// tests inject events.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/credential_store.h"
#include "platform/event_loop.h"
#include "platform/menu.h"
#include "platform/web_engine.h"
#include "platform/webview.h"
#include "platform/window.h"

namespace velmorin {

class Platform {
 public:
  virtual ~Platform() = default;

  // The UI thread's loop; created with the platform.
  virtual EventLoop& loop() = 0;

  virtual Result<std::unique_ptr<Window>> create_window(const WindowOptions& options) = 0;
  virtual Result<std::shared_ptr<WebEngine>> create_web_engine(const WebEngineOptions& options) = 0;

  virtual std::unique_ptr<Menu> create_menu(std::vector<MenuEntry> entries) = 0;
  // The one channel on which every menu's choices arrive.
  virtual MenuChannel& menu_events() = 0;

  // A modal question with Yes and No and a warning icon, over `owner` (the
  // window it is about; none leaves its place to the desktop). Blocks the UI
  // thread until answered; true only for Yes. While it is open the loop holds
  // every posted event and window event (they run afterwards, in order), so
  // no handler re-enters the shell state.
  virtual bool ask_yes_no(const std::string& title, const std::string& text, const Window* owner) = 0;

  // Hands an address to the application registered for its scheme, never
  // through a shell.
  virtual Status open_uri_externally(const std::string& uri) = 0;
  // Shows a file selected in the desktop's file manager (its folder when the
  // file manager cannot select).
  virtual Status show_in_file_manager(const std::string& path) = 0;

  // Starts a program by its argument list (found in PATH; never through a
  // shell) and tells `done` on the UI thread, through the loop's queue, once it
  // has ended: ok for exit status 0, otherwise why not (it could not start, it
  // failed or it was killed). Not waited for.
  virtual void run_program(const std::vector<std::string>& argv, std::function<void(Status)> done) = 0;

  // Reads the text on the desktop's clipboard (what Ctrl+C copied, not the
  // primary selection) and tells `done` on the UI thread, through the loop's
  // queue; none when the clipboard holds no text or it could not be read.
  // Another program owns the clipboard: the answer may be late, or never come.
  virtual void read_clipboard_text(std::function<void(std::optional<std::string>)> done) = 0;

  // The desktop's credential store for the secrets of `service`; none when
  // there is no store (callers then keep their secrets in profile files).
  virtual std::unique_ptr<CredentialStore> open_credential_store(const std::string& service) {
    (void)service;
    return nullptr;
  }
};

}  // namespace velmorin
