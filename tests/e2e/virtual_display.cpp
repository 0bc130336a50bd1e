#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "test_support/start_limit.h"

namespace velmorin {

namespace {

// Display numbers are never the lowest free one: a server that is ending
// closes its abstract socket before it removes its socket file, so a server
// starting on the same number in between has its fresh socket file removed
// by the old one. The page processes' sandbox reaches the display only
// through that file (it has a network namespace of its own, where the
// abstract socket is not seen), so their display could not be opened. Each
// test process starts from a number keyed to its own id, well above the
// numbers other tools take, and holds a lock on the number until its server
// has exited.
constexpr int kFirstNumber = 1000;
constexpr int kNumberSpan = 50000;
constexpr int kNumbersTried = 64;
constexpr const char* kLockFolder = "/tmp/.velmorin-displays";

// An open file with an exclusive lock on it for the number, or -1 when another
// test process's server holds it. The lock goes with the last process holding
// the file, so a test process killed outright frees it once its server ends.
int lock_display_number(int number) {
  if (::mkdir(kLockFolder, 01777) == 0) ::chmod(kLockFolder, 01777);
  const std::string path = std::string(kLockFolder) + "/" + std::to_string(number) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a client can connect through the display's socket file, the way a
// sandboxed page process does.
bool socket_file_answers(int number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() { stop(); }

void VirtualDisplay::stop() {
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }
  // Only now, with the server's socket file gone, may another server take the number.
  if (number_lock_ >= 0) ::close(number_lock_);
  number_lock_ = -1;
}

bool VirtualDisplay::start(std::string* why, int width, int height) {
  const std::chrono::seconds limit = process_start_limit();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int first = static_cast<int>(::getpid() % kNumberSpan);
  for (int tried = 0; tried < kNumbersTried; ++tried) {
    const int number = kFirstNumber + (first + tried) % kNumberSpan;
    number_lock_ = lock_display_number(number);
    if (number_lock_ < 0) continue;
    switch (start_server(number, width, height, deadline)) {
      case Started::kReady:
        if (socket_file_answers(number)) {
          name_ = ":" + std::to_string(number);
          ::setenv("DISPLAY", name_.c_str(), 1);
          ::setenv("GDK_BACKEND", "x11", 1);
          ::unsetenv("WAYLAND_DISPLAY");
          return true;
        }
        break;
      case Started::kEnded:  // another server, not one of ours, has the number
        break;
      case Started::kNoAnswer:
        stop();
        *why = "Xvfb wrote no display number within " + std::to_string(limit.count()) + " s";
        return false;
    }
    stop();
  }
  *why = "no display number free among " + std::to_string(kNumbersTried) + " tried";
  return false;
}

VirtualDisplay::Started VirtualDisplay::start_server(int number, int width, int height,
                                                     std::chrono::steady_clock::time_point deadline) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return Started::kNoAnswer;
  const std::string display = ":" + std::to_string(number);
  const std::string write_fd = std::to_string(pipe_fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = ::fork();
  if (server_ < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return Started::kNoAnswer;
  }
  if (server_ == 0) {
    // The server goes with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // It holds the number's lock too, so that the number stays taken until the
    // server has gone even when the test process ends first.
    ::fcntl(number_lock_, F_SETFD, 0);
    ::close(pipe_fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // No key repeat: a busy machine can keep the typing tool between a key's
    // press and its release longer than the repeat delay, which types it twice.
    // No reset when the last client leaves (the check of the socket file is
    // one): a client connecting while the server resets is turned away.
    ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", write_fd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", "-r", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Xvfb writes its display number and a line feed once it accepts clients,
  // and ends at once when the number is in use.
  std::string written;
  Started outcome = Started::kNoAnswer;
  while (written.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
    char buffer[32];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      outcome = Started::kEnded;
      break;
    }
    written.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (written.find('\n') != std::string::npos) return Started::kReady;
  return outcome;
}

}  // namespace velmorin
