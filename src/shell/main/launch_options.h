#pragma once
// The command line as launch options, and the product-link tests on start addresses.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorin {

struct LaunchOptions {
  std::vector<std::string> start_urls;  // every accepted address, in command-line order
  bool new_instance = false;            // skip the single-instance hand-off
};

// The arguments after the program's own path.
std::vector<std::string> collect_start_args(int argc, const char* const* argv);

// Reads "--new-instance" ("--" ends the options; other options are skipped) and
// every other argument as a start address: qev://, https://, http:// and
// velmorin://pair addresses as given, file: addresses with the scheme in lower
// case, and local paths (relative ones only when they exist) as file:// addresses.
// Never fails: what it cannot use is skipped.
LaunchOptions parse_launch_options(std::span<const std::string> args);
// The same, with relative paths taken from `current_dir` (empty: relative paths are skipped).
LaunchOptions parse_launch_options(std::span<const std::string> args,
                                   const std::filesystem::path& current_dir);

// (product links, other addresses), copies in input order.
std::pair<std::vector<std::string>, std::vector<std::string>> split_pairing_links(
    std::span<const std::string> urls);

}  // namespace velmorin
