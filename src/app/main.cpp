// The program's entry point: the browser on the desktop's toolkit.

#include <cstdio>

#include "platform/gtk/gtk_platform.h"
#include "shell/main/launch_options.h"
#include "shell/main/startup.h"

int main(int argc, char** argv) {
  using namespace velmorin;
  auto platform = make_gtk_platform();
  if (!platform) {
    std::fprintf(stderr, "Error: %s\n", platform.error().display().c_str());
    return 1;
  }
  auto exit_code = browser_main(**platform, collect_start_args(argc, argv));
  if (!exit_code) {
    std::fprintf(stderr, "Error: %s\n", exit_code.error().display().c_str());
    return 1;
  }
  return *exit_code;
}
