// Text that pages and sites control, through the shell's readers: chrome and
// page message bodies through the event router of a shell on the fake
// platform, and addresses through the label, pop-up and query helpers.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "pages/address_input.h"
#include "pages/tab_titles.h"
#include "platform/fake/fake_platform.h"
#include "shell/chrome/context_menus.h"
#include "shell/chrome/message_parsing.h"
#include "shell/core/list_helpers.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/main/event_router.h"
#include "shell/main/startup.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace {

using namespace velmorin;

// Keeps the fake platform next to the shell assembled on a reference to it, so the two share one
// lifetime and address.
struct Shell {
  FakePlatform platform;
  AssembledShell assembled;
};

// Builds the shell on the first call and returns the same one afterwards. Tabs and other state
// therefore carry over between inputs, and a failure may need the earlier inputs to reproduce.
Shell& shell() {
  static Shell* instance = [] {
    // The process id keeps fuzzers running side by side out of each other's directory.
    const auto home =
        std::filesystem::temp_directory_path() / ("velmorin-fuzz-shell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("LOCALAPPDATA", home.c_str(), 1);
    // Static because the exit handler below cannot capture. It is initialised before the handler
    // is registered, so it is destroyed only after the handler has run.
    static const std::filesystem::path profile_home = home;
    std::atexit([] {
      // With an error_code a failed removal is ignored; an exception leaving an exit handler would
      // end in std::terminate.
      std::error_code ignored;
      std::filesystem::remove_all(profile_home, ignored);
    });
    // Never deleted, because the handlers set below keep references to the state for the rest of
    // the process.
    auto* made = new Shell;
    auto assembled = assemble_shell(made->platform, LaunchOptions{{"https://start.example/"}, false});
    if (!assembled) std::abort();
    made->assembled = std::move(*assembled);
    ShellState& state = *made->assembled.state;
    state.proxy.set_handler([&state](UserEvent event) { route_user_event(state, std::move(event)); });
    made->platform.fake_loop().run([&state](const WindowEvent& event) { handle_window_event(state, event); });
    return made;
  }();
  return *instance;
}

void read_addresses(std::string_view text) {
  (void)parse_message_id(text);
  (void)parse_message_index(text);
  (void)split_at_delimiter(text, ':');
  (void)extract_url_authority(text);
  (void)tab_title_for_url(text);
  (void)favicon_url_for(text);
  (void)canonical_about_url(text);
  (void)classify_address_input(text, true);
  (void)insert_page_theme("<html lang=\"en\">", std::string(text));
  std::vector<std::string> popups{"https://a.example/"};
  (void)remember_blocked_popup(popups, text);
  (void)shorten_site_label(text);
  // Whatever the address, an entry stays one short line: "Open " and 60 characters.
  for (const MenuEntry& entry : popups_menu_entries(1, popups))
    if (entry.id.starts_with("popupmenu:open:") &&
        first_code_points(entry.label, 65).size() != entry.label.size())
      std::abort();
  // The loop stops only when no pair is returned, so each call has to consume some of rest; a call
  // that did not would hang here.
  std::string_view rest = text;
  while (next_decoded_query_pair(rest)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the route, so an empty input has none.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Shell& s = shell();
  ShellState& state = *s.assembled.state;
  // The remainder gives every byte a route: 0x06 leaves 2, a page message.
  switch (data[0] % 4) {
    case 0:
      read_addresses(text);
      break;
    case 1:
      // The event owns a copy of the text, since the view points into a buffer that belongs to the
      // fuzzer.
      state.proxy.post(user_event::ChromeMessage{std::string(text), state.window.id});
      break;
    case 2:
      // Posed as coming from the active tab at the address the shell was started with.
      state.proxy.post(user_event::PageMessage{"https://start.example/", std::string(text),
                                               state.window.active_tab, "https://start.example", true});
      break;
    case 3:
      state.proxy.post(user_event::TitleChanged{std::string(text), state.window.active_tab});
      break;
  }
  // Drains the loop before returning, so a crash in a handler is reported against the input that
  // caused it.
  s.platform.fake_loop().run_until_idle();
  // Keep the strip small: the fuzzer may open tabs through messages later on.
  (void)build_tab_list_json(state.window.tabs);
  return 0;
}
