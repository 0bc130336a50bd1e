/*
 * Takes an exclusive flock when constructed and gives it up by closing the descriptor when
 * destroyed.
 */
#include "privacy/list_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"

namespace velmorin {

ListUpdateLock::ListUpdateLock(const std::filesystem::path& profile_dir) {
  (void)create_dirs(profile_dir, 0700);
  const std::string path = (profile_dir / kListLockFile).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal can interrupt the wait; without this retry the update would go ahead unlocked.
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

ListUpdateLock::~ListUpdateLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace velmorin
