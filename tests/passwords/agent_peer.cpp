/*
 * Runs a Python agent as a child process and lets a test read back what it logged. The constructor
 * spawns the script with its socket, state and log paths in one temporary folder, then reads the
 * child's stdout through a pipe until a ready line arrives. A failed pipe, spawn or wait leaves
 * started() false, so a test has to check it before using the socket. Afterwards log_lines reads
 * the log file afresh on each call, and wait_for_log_lines polls that. The destructor kills and
 * reaps the child.
 */
#include "agent_peer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "test_support/start_limit.h"

extern char** environ;

namespace velmorin {

std::filesystem::path AgentPeer::script_path() {
  const char* source = std::getenv("VELMORIN_SOURCE_DIR");
  std::filesystem::path root = source != nullptr ? source : std::filesystem::current_path();
  return root / "tests" / "peers" / "lockwen_agent.py";
}

// dir_ is declared before socket_path_ in the class, so the folder already exists when this path
// is built from it.
AgentPeer::AgentPeer(std::vector<std::string> args) : socket_path_(dir_.path() / "agent.sock") {
  std::vector<std::string> argv_text{
      "python3", script_path().string(), "--socket", socket_path_.string(),
      "--state", state_path().string(),  "--log",    (dir_.path() / "log.jsonl").string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into argv_text, which must not change or go away before the spawn.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified, and the destructor kills any pid above zero.
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  // Wait for "ready" with a time limit.
  std::string seen;
  const std::chrono::seconds limit = process_start_limit();
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The whole text so far is searched because a read may end inside the word, as in "rea" then
  // "dy\n".
  while (seen.find("ready\n") == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{out[0], POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = ::read(out[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  started_ = seen.find("ready\n") != std::string::npos;
  if (!started_)
    std::cerr << "the Lockwen test agent did not say it was ready within " << limit.count() << " s\n";
}

AgentPeer::~AgentPeer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> AgentPeer::log_lines() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.path() / "log.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace velmorin

namespace velmorin {

std::vector<std::string> AgentPeer::wait_for_log_lines(std::size_t count) const {
  // The agent logs after it answered: on a busy machine that may take a while.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto lines = log_lines();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = log_lines();
  }
  return lines;
}

}  // namespace velmorin
