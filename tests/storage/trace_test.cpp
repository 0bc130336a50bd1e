// Opening the store announces itself on the trace channel. Debug tracing is
// switched on before anything in this program traces, and standard error is
// captured around the open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/files.h"
#include "storage/storage.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

const bool kTraceOn = [] { return ::setenv("VELMORIN_TRACE", "debug", 1) == 0; }();

TEST(StorageTrace, OpeningEmitsStorageInitialized) {
  ASSERT_TRUE(kTraceOn);
  TempDir dir;
  auto capture_path = dir.path() / "stderr.txt";
  int capture = ::open(capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(capture, STDERR_FILENO);

  auto opened = open_storage(dir.path() / "velmorin.db");
  auto failed = open_storage(dir.path() / "missing" / "velmorin.db");

  ::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(capture);

  ASSERT_TRUE(opened);
  ASSERT_FALSE(failed);
  std::string text = read_file(capture_path).value();
  EXPECT_EQ(text, "DEBUG velmorin_storage: storage initialized\n");  // once: the failed open says nothing
}

}  // namespace
}  // namespace velmorin
