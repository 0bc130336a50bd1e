#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "test_support/start_limit.h"

namespace velmorin {

VirtualDisplay::~VirtualDisplay() {
  if (server_ <= 0) return;
  ::kill(server_, SIGTERM);
  ::waitpid(server_, nullptr, 0);
}

bool VirtualDisplay::start(std::string* why, int width, int height) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    *why = "no pipe";
    return false;
  }
  const std::string write_fd = std::to_string(pipe_fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = ::fork();
  if (server_ < 0) {
    *why = "cannot fork";
    return false;
  }
  if (server_ == 0) {
    // The server goes with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(pipe_fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // No key repeat: a busy machine can keep the typing tool between a key's
    // press and its release longer than the repeat delay, which types it twice.
    ::execlp("Xvfb", "Xvfb", "-displayfd", write_fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-r", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Xvfb writes its display number and a line feed once it accepts clients.
  std::string number;
  const std::chrono::seconds limit = process_start_limit();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (number.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
    char buffer[32];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    *why = "Xvfb wrote no display number within " + std::to_string(limit.count()) + " s";
    return false;
  }
  number.erase(number.find('\n'));
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  return true;
}

}  // namespace velmorin
