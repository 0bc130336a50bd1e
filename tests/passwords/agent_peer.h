#pragma once
// Runs the project's own Lockwen agent (tests/peers/lockwen_agent.py) on a
// Unix socket in a fresh folder, for the length of one test.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace velmorin {

class AgentPeer {
 public:
  // Starts the agent with these extra arguments and waits until it accepts connections.
  explicit AgentPeer(std::vector<std::string> args = {});
  ~AgentPeer();
  AgentPeer(const AgentPeer&) = delete;
  AgentPeer& operator=(const AgentPeer&) = delete;

  bool started() const { return started_; }
  const std::filesystem::path& socket_path() const { return socket_path_; }
  const std::filesystem::path& folder() const { return dir_.path(); }
  // The agent's state file of paired clients ({"clients": {public key hex: kind}}).
  std::filesystem::path state_path() const { return dir_.path() / "state.json"; }
  // One JSON text per connection the agent served.
  std::vector<std::string> log_lines() const;
  // The log once it has at least `count` lines, or as it is after a minute.
  std::vector<std::string> wait_for_log_lines(std::size_t count) const;

  static std::filesystem::path script_path();

 private:
  TempDir dir_;
  std::filesystem::path socket_path_;
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace velmorin
