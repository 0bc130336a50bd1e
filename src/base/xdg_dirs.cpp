#include "base/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "base/files.h"

extern char** environ;

namespace velmorin {
namespace {

// user-dirs.dirs is a few lines; anything larger is not one.
constexpr std::size_t kUserDirsCap = 64 * 1024;

std::optional<std::filesystem::path> absolute_value(const std::map<std::string, std::string>& env,
                                                    const std::string& name) {
  const auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return std::nullopt;
  std::filesystem::path path(it->second);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::vector<std::filesystem::path> path_list(const std::map<std::string, std::string>& env,
                                             const std::string& name, std::string_view fallback) {
  const auto it = env.find(name);
  std::string_view text = it == env.end() || it->second.empty() ? fallback : std::string_view(it->second);
  std::vector<std::filesystem::path> out;
  while (!text.empty()) {
    const auto colon = text.find(':');
    const std::filesystem::path entry(text.substr(0, colon));
    if (entry.is_absolute()) out.push_back(entry);
    text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  }
  return out;
}

std::filesystem::path home_of(const std::map<std::string, std::string>& env) {
  if (auto home = absolute_value(env, "HOME")) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    return entry->pw_dir;
  }
  return "/";
}

std::map<std::string, std::string> process_env() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string_view::npos) env.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return env;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

XdgDirs xdg_dirs_from(const std::map<std::string, std::string>& env) {
  XdgDirs dirs;
  dirs.home = home_of(env);
  dirs.config_home = absolute_value(env, "XDG_CONFIG_HOME").value_or(dirs.home / ".config");
  dirs.config_dirs = path_list(env, "XDG_CONFIG_DIRS", "/etc/xdg");
  dirs.data_home = absolute_value(env, "XDG_DATA_HOME").value_or(dirs.home / ".local" / "share");
  dirs.data_dirs = path_list(env, "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  if (const auto it = env.find("XDG_CURRENT_DESKTOP"); it != env.end()) {
    std::string_view text = it->second;
    while (!text.empty()) {
      const auto colon = text.find(':');
      std::string name(text.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!name.empty()) dirs.current_desktops.push_back(std::move(name));
      text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
  }
  return dirs;
}

XdgDirs xdg_dirs_from_process() {
  return xdg_dirs_from(process_env());
}

std::optional<std::filesystem::path> parse_user_dir(std::string_view text, std::string_view name,
                                                    const std::filesystem::path& home) {
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(key)) continue;
    std::string_view value = line.substr(key.size());
    // Only the quoted form the desktop's tool writes is understood.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.find('"') != std::string_view::npos || value.find('\\') != std::string_view::npos) continue;
    if (value == "$HOME") {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      found = home / value.substr(6);
    } else if (value.starts_with('/')) {
      found = std::filesystem::path(value);
    }
    // A later line wins, as it does when the shell reads the file.
  }
  return found;
}

std::filesystem::path user_download_dir(const XdgDirs& dirs, const std::map<std::string, std::string>& env) {
  if (auto text = read_file(dirs.config_home / "user-dirs.dirs", kUserDirsCap)) {
    if (auto folder = parse_user_dir(*text, "DOWNLOAD", dirs.home)) return *folder;
  }
  if (auto folder = absolute_value(env, "XDG_DOWNLOAD_DIR")) return *folder;
  return dirs.home / "Downloads";
}

std::filesystem::path user_download_dir_of_process() {
  const auto env = process_env();
  return user_download_dir(xdg_dirs_from(env), env);
}

}  // namespace velmorin
