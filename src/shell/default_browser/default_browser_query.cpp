/*
 * Works out from files alone which browser the desktop would use. The list files are walked in
 * order of precedence, each is parsed for the https handler, and the first id that has an
 * installed desktop file wins. That winner is compared with this browser's id, and only when they
 * differ does a second look at the installed files separate Other from Unregistered. Nothing is
 * cached, so each query sees the files as they are at that moment.
 */
#include "shell/default_browser/default_browser_query.h"

#include "base/files.h"
#include "base/unicode.h"

namespace velmorin {

namespace {

// mimeapps.list files are small; a larger one is not read at all.
constexpr std::size_t kMimeappsCap = 1024 * 1024;

std::string_view trim(std::string_view text) {
  return trim_ascii_whitespace(text);
}

// Ids come from text files and are joined to folder paths, so one with a slash is refused before
// it can point elsewhere.
bool usable_desktop_id(std::string_view id) {
  return id.ends_with(".desktop") && id.find('/') == std::string_view::npos && id != ".desktop" &&
         !id.starts_with('.');
}

}  // namespace

std::string_view default_browser_state_code(DefaultBrowserState state) {
  switch (state) {
    case DefaultBrowserState::Default:
      return "default";
    case DefaultBrowserState::Other:
      return "other";
    case DefaultBrowserState::Unregistered:
      break;
  }
  return "unregistered";
}

// Each folder gives one path per current desktop plus the plain one. With two desktops, one system
// config folder and two system data folders, that is 5 folders of 3 paths, 15 in all. The files
// need not exist.
std::vector<std::filesystem::path> mimeapps_list_paths(const XdgDirs& dirs) {
  std::vector<std::filesystem::path> paths;
  const auto add_folder = [&](const std::filesystem::path& folder) {
    for (const std::string& desktop : dirs.current_desktops)
      paths.push_back(folder / (desktop + "-mimeapps.list"));
    paths.push_back(folder / "mimeapps.list");
  };
  add_folder(dirs.config_home);
  for (const auto& folder : dirs.config_dirs) add_folder(folder);
  add_folder(dirs.data_home / "applications");
  for (const auto& folder : dirs.data_dirs) add_folder(folder / "applications");
  return paths;
}

// Goes through the text line by line, following which section it is in; lines before the first
// section header are ignored.
std::vector<std::string> default_apps_in_mimeapps(std::string_view text, std::string_view mime_type) {
  std::vector<std::string> found;
  bool in_defaults = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_defaults = line == "[Default Applications]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_defaults || equals == std::string_view::npos || trim(line.substr(0, equals)) != mime_type)
      continue;
    // A later line for the type replaces the earlier one, even with an empty list.
    // "a.desktop;b.desktop;" gives two ids, and a following "c.desktop" line leaves only
    // c.desktop.
    found.clear();
    std::string_view ids = trim(line.substr(equals + 1));
    while (!ids.empty()) {
      const auto semicolon = ids.find(';');
      const std::string_view id = trim(ids.substr(0, semicolon));
      if (usable_desktop_id(id)) found.emplace_back(id);
      ids = semicolon == std::string_view::npos ? std::string_view() : ids.substr(semicolon + 1);
    }
  }
  return found;
}

bool desktop_file_installed(const XdgDirs& dirs, std::string_view desktop_id) {
  if (!usable_desktop_id(desktop_id)) return false;
  // "a-b-c.desktop" may live at a-b-c.desktop, a/b-c.desktop or a/b/c.desktop.
  std::vector<std::string> names{std::string(desktop_id)};
  std::string nested(desktop_id);
  // Replaced dashes stay replaced, so names nest from the left only: a-b/c.desktop is never tried.
  for (std::size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
    nested[dash] = '/';
    names.push_back(nested);
  }
  std::vector<std::filesystem::path> folders{dirs.data_home / "applications"};
  for (const auto& folder : dirs.data_dirs) folders.push_back(folder / "applications");
  std::error_code error;
  for (const auto& folder : folders) {
    for (const std::string& name : names) {
      // The error_code overload makes a missing or unreadable folder count as no match instead of
      // throwing.
      if (std::filesystem::is_regular_file(folder / name, error)) return true;
    }
  }
  return false;
}

std::optional<std::string> default_web_browser_id(const XdgDirs& dirs) {
  for (const auto& path : mimeapps_list_paths(dirs)) {
    const auto text = read_file(path, kMimeappsCap);
    if (!text) continue;  // missing or unreadable files say nothing
    for (const std::string& id : default_apps_in_mimeapps(*text, kWebBrowserMimeType)) {
      // An id whose desktop file is gone is passed over, and if a file has no installed id the
      // search goes on to the next file.
      if (desktop_file_installed(dirs, id)) return id;
    }
  }
  return std::nullopt;
}

DefaultBrowserState query_default_browser_status(const XdgDirs& dirs) {
  // An empty result never equals the id, so a desktop with no default falls through to the
  // installed check.
  if (default_web_browser_id(dirs) == kBrowserDesktopId) return DefaultBrowserState::Default;
  return desktop_file_installed(dirs, kBrowserDesktopId) ? DefaultBrowserState::Other
                                                         : DefaultBrowserState::Unregistered;
}

}  // namespace velmorin
