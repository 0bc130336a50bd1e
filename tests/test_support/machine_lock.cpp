// Linked into the test programs that share a resource of the whole machine
// (VELMORIN_MACHINE_LOCK names it). CTest's resource lock keeps the tests of
// one run apart; this keeps two runs on one machine apart too, such as a
// developer's run beside another checkout's. The lock is taken when the tests
// start, not when they are only listed, and goes with the process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

class MachineLock : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string folder = "/tmp/.velmorin-locks";
    if (::mkdir(folder.c_str(), 01777) == 0) ::chmod(folder.c_str(), 01777);
    const std::string path = folder + "/" + VELMORIN_MACHINE_LOCK + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd_, 0) << "cannot open " << path;
    int taken = -1;
    do {
      taken = ::flock(fd_, LOCK_EX);
    } while (taken != 0 && errno == EINTR);
    ASSERT_EQ(taken, 0) << "cannot lock " << path;
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

[[maybe_unused]] ::testing::Environment* const machine_lock =
    ::testing::AddGlobalTestEnvironment(new MachineLock);

}  // namespace
