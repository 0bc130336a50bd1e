#pragma once
// A virtual X display of the test's own, so that windows of tests running at
// the same time never cover each other's windows, clicks or screenshots.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace velmorin {

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Starts Xvfb with one screen of that size and points this process's
  // DISPLAY at it (X11 only); false with a reason when it does not come up
  // within the start limit. The server ends with this object or, at the
  // latest, with the process.
  bool start(std::string* why, int width = 1920, int height = 1080);
  const std::string& name() const { return name_; }

 private:
  enum class Started { kReady, kEnded, kNoAnswer };
  Started start_server(int number, int width, int height, std::chrono::steady_clock::time_point deadline);
  void stop();

  pid_t server_ = -1;
  int number_lock_ = -1;
  std::string name_;
};

}  // namespace velmorin
