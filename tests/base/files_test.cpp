#include "base/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmorin
