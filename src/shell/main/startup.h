#pragma once
// The browser's main routine: start-up in its fixed order, the shell state,
// the long-lived threads, and the event loop that then owns the UI thread.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/core/user_event.h"
#include "shell/main/launch_options.h"

namespace velmorin {

class MenuChannel;
class Platform;
struct ShellState;

// Start-up up to the event loop: profile folder, the engine's data lock, the
// store, the first window, the settings, the shell state, the blocker lists
// and the start-up tabs. Fails only when the first window cannot be built.
struct AssembledShell {
  std::unique_ptr<ShellState> state;
  std::shared_ptr<void> held_resources;  // the data-folder lock, released at exit
};
// Events posted through `proxy` before the loop runs wait for it.
Result<AssembledShell> assemble_shell(Platform& platform, const LaunchOptions& options,
                                      const ShellProxy& proxy);
// The same with a proxy of its own onto the platform's loop.
Result<AssembledShell> assemble_shell(Platform& platform, const LaunchOptions& options);

// The whole run: start-up, the background threads, then the event loop until
// the user quits. Gives the exit code, or the error of building the first window.
Result<int> browser_main(Platform& platform, const std::vector<std::string>& args);

// Forwards every menu choice as a MenuCommand until the channel closes or the loop ends.
void run_menu_forwarder_thread(MenuChannel& channel, ShellProxy proxy);

}  // namespace velmorin
