#include "base/thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace velmorin {
namespace {

[[noreturn]] void spawn_failed() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

}  // namespace

void spawn_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    spawn_failed();
  }
}

std::thread spawn_joinable(std::function<void()> work) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    spawn_failed();
  }
}

}  // namespace velmorin
