// The program's entry point. Today it reads its launch options and makes sure
// the profile folder exists; the window and the shell come with the platform
// and shell layers.

#include <cstdio>

#include "profile/profile_dir.h"
#include "shell/launch_options.h"

int main(int argc, char** argv) {
  using namespace velmorin;
  LaunchOptions options = parse_launch_options(collect_start_args(argc, argv));
  auto profile = ensure_profile_dir();
  if (!profile) {
    std::fprintf(stderr, "Error: %s\n", profile.error().display().c_str());
    return 1;
  }
  std::printf("profile folder: %s\n", profile->c_str());
  for (const auto& url : options.start_urls) std::printf("start address: %s\n", url.c_str());
  std::printf("No browser window yet: this build reads its launch options and profile folder only.\n");
  return 0;
}
