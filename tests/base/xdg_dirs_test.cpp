// The freedesktop folders and the downloads folder as the desktop's own
// tools find them.

#include "base/xdg_dirs.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

TEST(XdgDirs, UnsetOrRelativeValuesFallBackToTheStandardFolders) {
  const XdgDirs dirs = xdg_dirs_from({{"HOME", "/home/ann"},
                                      {"XDG_CONFIG_HOME", "relative/config"},
                                      {"XDG_DATA_DIRS", "/opt/share:not/absolute::/usr/share"},
                                      {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}});
  EXPECT_EQ(dirs.config_home, "/home/ann/.config");
  EXPECT_EQ(dirs.data_home, "/home/ann/.local/share");
  EXPECT_EQ(dirs.config_dirs, (std::vector<std::filesystem::path>{"/etc/xdg"}));
  EXPECT_EQ(dirs.data_dirs, (std::vector<std::filesystem::path>{"/opt/share", "/usr/share"}));
  EXPECT_EQ(dirs.current_desktops, (std::vector<std::string>{"ubuntu", "gnome"}));
}

TEST(XdgDirs, UserDirLinesAreReadAsTheDesktopWritesThem) {
  const std::filesystem::path home = "/home/ann";
  struct Case {
    const char* text;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home / "Fetched"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"/srv/dl\"  \n", "/srv/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", home},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", home / "b"},  // the last line wins
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\" \"b\"\n", std::nullopt},
      {"XDG_DOWNLOADS_DIR=\"$HOME/x\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_user_dir(c.text, "DOWNLOAD", home), c.expected);
  }
}

TEST(XdgDirs, TheDownloadsFolderComesFromUserDirsThenTheVariableThenHome) {
  TempDir temp;
  const auto home = temp.path() / "home";
  std::map<std::string, std::string> env{{"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", (temp.path() / "config").string()}};
  EXPECT_EQ(user_download_dir(xdg_dirs_from(env), env), home / "Downloads");

  env["XDG_DOWNLOAD_DIR"] = "/from/variable";
  EXPECT_EQ(user_download_dir(xdg_dirs_from(env), env), "/from/variable");

  ASSERT_TRUE(create_dirs(temp.path() / "config"));
  ASSERT_TRUE(write_file_atomically(temp.path() / "config" / "user-dirs.dirs",
                                    "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n"));
  EXPECT_EQ(user_download_dir(xdg_dirs_from(env), env), home / "Incoming");
}

}  // namespace
}  // namespace velmorin
