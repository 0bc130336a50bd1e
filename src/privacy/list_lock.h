#pragma once
// Two browser processes may share one profile; their list updates must not
// interleave their writes. The lock is an advisory lock on a file in the
// profile folder, held for the whole update.

#include <filesystem>

namespace velmorin {

inline constexpr char kListLockFile[] = "lists.lock";

class ListUpdateLock {
 public:
  // Waits until no other holder (in any process) has the lock. When the file
  // cannot be opened the update goes ahead unlocked: a missing lock must not
  // stop the lists from ever being refreshed.
  explicit ListUpdateLock(const std::filesystem::path& profile_dir);
  ~ListUpdateLock();
  ListUpdateLock(const ListUpdateLock&) = delete;
  ListUpdateLock& operator=(const ListUpdateLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace velmorin
