#pragma once
// A virtual X display of the test's own, so that windows of tests running at
// the same time never cover each other's windows, clicks or screenshots.

#include <sys/types.h>

#include <string>

namespace velmorin {

class PlatformPrivateDisplay {
 public:
  PlatformPrivateDisplay() = default;
  ~PlatformPrivateDisplay();
  PlatformPrivateDisplay(const PlatformPrivateDisplay&) = delete;
  PlatformPrivateDisplay& operator=(const PlatformPrivateDisplay&) = delete;

  // Starts Xvfb and points DISPLAY at it (X11 only); false with a reason when
  // it does not come up within ten seconds. The server ends with this object
  // or, at the latest, with the process.
  bool start(std::string* why);
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
};

}  // namespace velmorin
