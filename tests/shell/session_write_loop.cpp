// Helper of the session tests: writes tabs.json in the folder given, over and
// over with records of changing size, and reports each finished write with one
// byte on standard output, until it is killed.

#include <unistd.h>

#include <string>

#include "shell/session/session_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path profile = argv[1];
  for (std::uint64_t round = 0;; ++round) {
    velmorin::SavedTabs record;
    // From a few bytes to some hundred kilobytes, so writes take visible time.
    for (std::uint64_t i = 0; i < (round * 37) % 4000; ++i)
      record.urls.push_back("https://example.org/" + std::to_string(round) + "/" + std::to_string(i));
    record.active = round % 7;
    if (round % 3 == 0) record.more.push_back(velmorin::SavedTabs{{"https://more.example/"}, 0, {}, 1});
    if (!velmorin::save_session_file(profile, record)) return 1;
    if (::write(STDOUT_FILENO, "w", 1) != 1) return 1;
  }
}
