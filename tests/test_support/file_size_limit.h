#pragma once
// Runs a piece of code in a forked child whose files cannot grow beyond a
// limit, so that a write fails midway exactly as on a full disk. The child
// ignores SIGXFSZ, so the write sees EFBIG instead of the process dying.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace velmorin {

// The child's exit status: the body's result, or -1 when the child could not run.
inline int run_with_file_size_limit(rlim_t max_bytes, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{max_bytes, max_bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmorin
