#include "base/thread.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace velmorin {
namespace {

[[noreturn]] void spawn_failed() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

std::mutex starter_mutex;
WorkerStarter& current_starter() {
  static WorkerStarter starter;
  return starter;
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

void start_worker(std::function<void()> job) {
  WorkerStarter starter;
  {
    std::lock_guard lock(starter_mutex);
    starter = current_starter();
  }
  if (starter)
    starter(std::move(job));
  else
    spawn_detached(std::move(job));
}

ScopedWorkerStarter::ScopedWorkerStarter(WorkerStarter starter) {
  std::lock_guard lock(starter_mutex);
  if (current_starter()) {
    std::fputs("a worker starter is already installed\n", stderr);
    std::abort();
  }
  current_starter() = std::move(starter);
}

ScopedWorkerStarter::~ScopedWorkerStarter() {
  std::lock_guard lock(starter_mutex);
  current_starter() = nullptr;
}

}  // namespace velmorin
