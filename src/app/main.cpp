// The program's entry point: the browser on the desktop's toolkit.

#include <cstdio>
#include <cstdlib>

#include "account/identity_settings_from_env.h"
#include "account/session_store.h"
#include "platform/gtk/gtk_platform.h"
#include "qev/settings_from_env.h"
#include "shell/main/launch_options.h"
#include "shell/main/startup.h"

int main(int argc, char** argv) {
  using namespace velmorin;
  qev::apply_qev_settings_from_environment();
  apply_identity_settings_from_environment();
  auto platform = make_gtk_platform();
  if (!platform) {
    std::fprintf(stderr, "Error: %s\n", platform.error().display().c_str());
    return 1;
  }
  // Without a Secret Service the account keeps its session in a profile file.
  if (auto store = (*platform)->open_credential_store("Velmorin")) install_credential_store(std::move(store));
  auto exit_code = browser_main(**platform, collect_start_args(argc, argv));
  if (!exit_code) {
    std::fprintf(stderr, "Error: %s\n", exit_code.error().display().c_str());
    return 1;
  }
  // Worker threads (list downloads, lookups, sync rounds) may still be inside
  // the network and TLS libraries; running the exit handlers under them can
  // crash. Everything the browser keeps is on disk by now.
  std::fflush(nullptr);
  std::_Exit(*exit_code);
}
