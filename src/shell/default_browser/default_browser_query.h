#pragma once
// Whether this browser is the desktop's web browser, read from the freedesktop
// default-applications files (mimeapps.list) and the installed desktop files.
// Only files are read: the row checks every 700 ms and starts no process.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/xdg_dirs.h"

namespace velmorin {

// The browser's desktop file, as the build installs it.
inline constexpr std::string_view kBrowserDesktopId = "velmorin.desktop";
// The kind of address whose handler is "the web browser".
inline constexpr std::string_view kWebBrowserMimeType = "x-scheme-handler/https";

enum class DefaultBrowserState { Default, Other, Unregistered };

// The code the settings page knows the state by: "default", "other", "unregistered".
std::string_view default_browser_state_code(DefaultBrowserState state);

// The mimeapps.list files in the order the desktop consults them: the user's
// config folder, the system config folders, then the (older) data folders;
// in each, the current desktops' own "<desktop>-mimeapps.list" first.
std::vector<std::filesystem::path> mimeapps_list_paths(const XdgDirs& dirs);

// The desktop ids a mimeapps.list text names as the default for a type, in
// its order (the last line for the type in [Default Applications] counts).
std::vector<std::string> default_apps_in_mimeapps(std::string_view text, std::string_view mime_type);

// Whether a desktop file of that id is installed where the desktop finds it
// (the applications folder of the data folders; "a-b.desktop" may also be
// "a/b.desktop").
bool desktop_file_installed(const XdgDirs& dirs, std::string_view desktop_id);

// The desktop's web browser: the first installed id of the first file that
// names any for https; none when no file names an installed one.
std::optional<std::string> default_web_browser_id(const XdgDirs& dirs);

DefaultBrowserState query_default_browser_status(const XdgDirs& dirs);

}  // namespace velmorin
