// Where a download is saved: a plain name in the folder, never over a file
// that is there.

#include "platform/download_destination.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DownloadDestination, SuggestedNamesBecomePlainFileNames) {
  // Only the last part of a path is kept. Where that leaves nothing usable, as with "folder/" or
  // "..", the name becomes "file". The newline and the 0x7f byte each turn into one underscore.
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"folder/", "file"},
      {"", "file"},
      {".", "file"},
      {"..", "file"},
      {"two\nlines\x7f.txt", "two_lines_.txt"},
  };
  for (const auto& [suggested, expected] : cases) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(safe_download_name(suggested), expected);
  }
  // A name too long for a file system keeps its extension and whole characters.
  const std::string long_name = std::string(300, 'a') + "\u00e9\u00e9.zip";
  // The name has 308 bytes in UTF-8: 300 letters, two accented letters of two bytes each and a
  // four-byte extension. Shortening the stem from its end removes both accents, which is why
  // "a.zip" is expected.
  const std::string cut = safe_download_name(long_name);
  EXPECT_LE(cut.size(), 240u);
  EXPECT_TRUE(cut.ends_with("a.zip")) << cut;
  // The single "b" makes every whole-character stem an odd number of bytes: 1, 3, 5 and so on. A
  // plain cut at 240 - 4 = 236 bytes would therefore fall inside an accented letter.
  const std::string long_accented = std::string(1, 'b') + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\u00e9";
    return s;
  }() + ".txt";
  const std::string cut_accented = safe_download_name(long_accented);
  EXPECT_TRUE(cut_accented.ends_with("\u00e9.txt")) << "a character was split";
}

TEST(DownloadDestination, ATakenNameGetsTheNextFreeNumberAndTheOldFileStaysAsItWas) {
  TempDir temp;
  const auto folder = temp.path() / "Downloads" / "nested";  // made when missing
  std::filesystem::create_directories(folder);
  // The unnamed stream closes at the end of the statement, so the text is on disk before a path is
  // reserved.
  std::ofstream(folder / "report.pdf") << "the user's own report";
  std::ofstream(folder / "report (1).pdf") << "an older copy";

  const auto first = reserve_download_path(folder, "report.pdf");
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->filename(), "report (2).pdf");
  const auto second = reserve_download_path(folder, "report.pdf");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "report (3).pdf") << "a name handed out is taken at once";
  EXPECT_EQ(read_all(folder / "report.pdf"), "the user's own report");
  EXPECT_EQ(read_all(folder / "report (1).pdf"), "an older copy");
  // The path handed out already exists as a file, so the next caller finds the name taken although
  // nothing was written to it yet.
  EXPECT_TRUE(std::filesystem::is_regular_file(*second));
}

TEST(DownloadDestination, NumbersGoBeforeTheWholeExtension) {
  TempDir temp;
  // ".tar.gz" counts as one extension, and the leading dot of ".hidden" does not start one.
  const std::pair<std::string, std::string> cases[] = {
      {"source.tar.gz", "source (1).tar.gz"},
      {"README", "README (1)"},
      {".hidden", ".hidden (1)"},
      {"photo.JPG", "photo (1).JPG"},
  };
  for (const auto& [name, numbered] : cases) {
    SCOPED_TRACE(name);
    // The folder starts empty, so this call takes the plain name and the next one has to number
    // it.
    ASSERT_TRUE(reserve_download_path(temp.path(), name));
    const auto again = reserve_download_path(temp.path(), name);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->filename(), numbered);
  }
}

TEST(DownloadDestination, AFolderThatCannotBeMadeIsAnError) {
  TempDir temp;
  std::ofstream(temp.path() / "plain-file") << "x";
  // A folder cannot be made below a plain file. Unlike a permission bit, this also stops a test
  // run as root.
  const auto reserved = reserve_download_path(temp.path() / "plain-file" / "Downloads", "a.txt");
  EXPECT_FALSE(reserved);
}

TEST(DownloadDestination, ALinkInTheWayIsNotFollowed) {
  TempDir temp;
  std::ofstream(temp.path() / "target.txt") << "kept";
  std::filesystem::create_symlink(temp.path() / "target.txt", temp.path() / "a.txt");
  // This link points at nothing. A check that follows links, as std::filesystem::exists does,
  // would call the name free, and opening it for writing could then create missing.txt.
  std::filesystem::create_symlink(temp.path() / "missing.txt", temp.path() / "b.txt");
  const auto a = reserve_download_path(temp.path(), "a.txt");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->filename(), "a (1).txt");
  const auto b = reserve_download_path(temp.path(), "b.txt");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->filename(), "b (1).txt") << "a dangling link is a taken name";
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing.txt"));
  EXPECT_EQ(read_all(temp.path() / "target.txt"), "kept");
}

}  // namespace
}  // namespace velmorin
