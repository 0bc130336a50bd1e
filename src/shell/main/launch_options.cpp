/*
 * Turns command-line arguments into launch options and start addresses. Each argument outside the
 * options is trimmed, unquoted and then tried as a known address, a file: address and a local
 * path, in that order; the first form that fits decides. What fits none gives no address and no
 * error.
 */
#include "shell/main/launch_options.h"

#include <array>

#include "base/unicode.h"
#include "pages/address_input.h"
#include "profile/file_urls.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;

// Place-holders a launcher left unexpanded.
constexpr std::array<std::string_view, 6> kPlaceholders = {"%1", "%u", "%U", "%f", "%F", "%*"};
constexpr std::array<std::string_view, 4> kAddressPrefixes = {"qev://", "https://", "http://",
                                                              "velmorin://pair"};

// Takes off one pair of equal quotes. A single quote character alone stays as it is, because one
// character can't be both ends of a pair.
std::string_view strip_quotes(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

bool is_placeholder(std::string_view text) {
  for (auto p : kPlaceholders)
    if (text == p) return true;
  return false;
}

std::optional<std::string> file_address(std::string_view arg) {
  std::string_view rest = arg.substr(5);
  if (rest.starts_with("//")) return "file:" + to_valid_utf8(rest);
  if (rest.starts_with('/')) return "file://" + to_valid_utf8(rest);
  return std::nullopt;  // "file:" alone, a drive letter, anything else
}

std::optional<std::string> local_path_address(std::string_view arg, const fs::path& current_dir) {
  fs::path path(arg);
  if (!path.is_absolute()) {
    if (current_dir.empty()) return std::nullopt;
    path = current_dir / path;
    // With an error code the check does not throw, and symlink_status looks at the link itself, so
    // a link whose target is missing still counts as existing. Absolute paths skip this check.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  }
  // Links are not followed: the address names what the user named.
  return path_to_file_url(path.lexically_normal().native());
}

std::optional<std::string> read_address(std::string_view raw, const fs::path& current_dir) {
  std::string_view arg = strip_quotes(trim_unicode_whitespace(raw));
  if (arg.empty() || is_placeholder(arg)) return std::nullopt;
  for (auto prefix : kAddressPrefixes)
    if (starts_with_ascii_nocase(arg, prefix)) return to_valid_utf8(arg);
  if (is_file_url(arg)) return file_address(arg);
  // Paths keep their bytes: a file name that is not UTF-8 is still percent-encoded exactly.
  return local_path_address(arg, current_dir);
}

fs::path current_dir_or_empty() {
  std::error_code ec;
  auto dir = fs::current_path(ec);
  return ec ? fs::path() : dir;
}

}  // namespace

std::vector<std::string> collect_start_args(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

LaunchOptions parse_launch_options(std::span<const std::string> args) {
  return parse_launch_options(args, current_dir_or_empty());
}

LaunchOptions parse_launch_options(std::span<const std::string> args, const fs::path& current_dir) {
  LaunchOptions options;
  bool reading_options = true;
  for (const auto& arg : args) {
    // Only the first "--" is consumed. After it "-notes.html" is read as a path, and before it a
    // lone "-" is skipped like an unknown option.
    if (reading_options && arg == "--") {
      reading_options = false;
      continue;
    }
    if (reading_options && arg.starts_with('-')) {
      if (arg == "--new-instance") options.new_instance = true;
      continue;
    }
    if (auto address = read_address(arg, current_dir)) options.start_urls.push_back(std::move(*address));
  }
  return options;
}

std::pair<std::vector<std::string>, std::vector<std::string>> split_pairing_links(
    std::span<const std::string> urls) {
  std::pair<std::vector<std::string>, std::vector<std::string>> split;
  for (const auto& url : urls) (is_velmorin_url(url) ? split.first : split.second).push_back(url);
  return split;
}

}  // namespace velmorin
