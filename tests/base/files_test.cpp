#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "test_support/file_size_limit.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  auto path = dir.path() / "prefs.json";
  ASSERT_TRUE(write_file_atomically(path, "old content that is long"));
  ASSERT_TRUE(write_file_atomically(path, "new", 0600));
  EXPECT_EQ(read_file(path).value(), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

std::string pattern(std::size_t size, char seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
  return text;
}

TEST(AtomicWrite, AWriteThatFailsMidwayLeavesTheOldFileByteForByte) {
  TempDir dir;
  auto path = dir.path() / "prefs.json";
  const std::string old_content = pattern(3000, 'a');
  ASSERT_TRUE(write_file_atomically(path, old_content));
  // The disk "fills" after 1 KiB of the 64 KiB write.
  const int outcome = run_with_file_size_limit(
      1024, [&] { return write_file_atomically(path, pattern(65536, 'A')) ? 0 : 1; });
  EXPECT_EQ(outcome, 1) << "the write should have failed";
  EXPECT_EQ(read_file(path).value(), old_content);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

TEST(AtomicWrite, AReaderOfTheOldFileNeverSeesTheNewContent) {
  TempDir dir;
  auto path = dir.path() / "prefs.json";
  ASSERT_TRUE(write_file_atomically(path, "old"));
  // A hard link stands for a reader that opened the old file: a replace
  // gives the name a new file and leaves the old one whole.
  auto reader = dir.path() / "reader";
  ASSERT_EQ(::link(path.c_str(), reader.c_str()), 0);
  ASSERT_TRUE(write_file_atomically(path, "new and longer"));
  EXPECT_EQ(read_file(path).value(), "new and longer");
  EXPECT_EQ(read_file(reader).value(), "old");
}

TEST(AtomicWrite, FailsCleanlyWhenTheFolderIsMissing) {
  TempDir dir;
  auto result = write_file_atomically(dir.path() / "missing" / "x.json", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("cannot create"), std::string::npos);
}

TEST(CreateDirs, MakesParentsWithTheGivenMode) {
  TempDir dir;
  auto deep = dir.path() / "a" / "b";
  ASSERT_TRUE(create_dirs(deep, 0700));
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_dirs(deep));
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutBlockingOrGrowing) {
  TempDir dir;
  auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto zero_link = dir.path() / "zero";
  std::filesystem::create_symlink("/dev/zero", zero_link);
  // A FIFO without a writer would block an ordinary open for ever: run it
  // where a hang shows as a failure, not as a stuck test.
  // It comes before /dev/zero, which would eat memory for ever.
  auto read_fifo = std::async(std::launch::async, [&] { return read_file(fifo); });
  const bool finished = read_fifo.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    // Let the stuck reader see an end of file, so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(finished) << "blocked on a FIFO";
  auto from_fifo = read_fifo.get();
  ASSERT_FALSE(from_fifo);
  EXPECT_NE(from_fifo.error().message.find("not a regular file"), std::string::npos)
      << from_fifo.error().message;
  auto from_zero = read_file(zero_link);  // followed, and still refused
  ASSERT_FALSE(from_zero);
  EXPECT_NE(from_zero.error().message.find("not a regular file"), std::string::npos)
      << from_zero.error().message;
  EXPECT_FALSE(read_file(dir.path()));
}

TEST(ReadFile, CapsTheSizeWithAClearError) {
  TempDir dir;
  auto path = dir.path() / "big";
  ASSERT_TRUE(write_file_atomically(path, std::string(101, 'x')));
  EXPECT_EQ(read_file(path, 101).value(), std::string(101, 'x'));
  auto over = read_file(path, 100);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().message.find("larger than 100 bytes"), std::string::npos) << over.error().message;
}

TEST(ReadFile, RefusesALinkWhenAskedTo) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.path() / "target", "secret"));
  auto link = dir.path() / "link";
  std::filesystem::create_symlink(dir.path() / "target", link);
  EXPECT_EQ(read_file(link).value(), "secret");
  auto refused = read_file(link, kDefaultReadCap, LinkPolicy::Refuse);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("symbolic link"), std::string::npos) << refused.error().message;
}

}  // namespace
}  // namespace velmorin
