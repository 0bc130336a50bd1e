#pragma once
// The freedesktop base folders (config and data, each a home folder and a
// search list) and the user folders of user-dirs.dirs, read the way the
// desktop's own tools read them. Relative entries are ignored, as the
// freedesktop rules ask.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct XdgDirs {
  std::filesystem::path home;
  std::filesystem::path config_home;               // $XDG_CONFIG_HOME or ~/.config
  std::vector<std::filesystem::path> config_dirs;  // $XDG_CONFIG_DIRS or /etc/xdg
  std::filesystem::path data_home;                 // $XDG_DATA_HOME or ~/.local/share
  std::vector<std::filesystem::path> data_dirs;    // $XDG_DATA_DIRS or /usr/local/share:/usr/share
  // $XDG_CURRENT_DESKTOP, lower-cased, in its order (for "<desktop>-mimeapps.list").
  std::vector<std::string> current_desktops;
};

// The folders from an environment (name to value; unset names are absent).
XdgDirs xdg_dirs_from(const std::map<std::string, std::string>& env);
// The folders from this process's environment.
XdgDirs xdg_dirs_from_process();

// A user folder of user-dirs.dirs (`name` as in "DOWNLOAD"): its line
// XDG_<name>_DIR="$HOME/..." or an absolute "/...". None when the text has no
// usable line for it.
std::optional<std::filesystem::path> parse_user_dir(std::string_view user_dirs_text, std::string_view name,
                                                    const std::filesystem::path& home);

// Where downloads go: the DOWNLOAD folder of $XDG_CONFIG_HOME/user-dirs.dirs,
// else an absolute $XDG_DOWNLOAD_DIR, else ~/Downloads.
std::filesystem::path user_download_dir(const XdgDirs& dirs, const std::map<std::string, std::string>& env);
std::filesystem::path user_download_dir_of_process();

}  // namespace velmorin
