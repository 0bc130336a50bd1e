// The pairing code must not outlive a pairing call in freed heap memory. This
// program replaces the global operator new and delete, and while a test is
// watching, looks into every block the C++ heap takes back for the code.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "agent_peer.h"
#include "passwords/lockwen_pairing.h"
#include "test_support/temp_dir.h"

namespace {

// Spaces make it impossible in hex, base64 or the agent's own key texts.
constexpr std::string_view kPairingCode = "482 913";

std::atomic<bool> watching{false};
std::atomic<int> blocks_with_the_code{0};

void look_into(void* block) noexcept {
  if (block == nullptr || !watching.load(std::memory_order_relaxed)) return;
  const std::size_t size = ::malloc_usable_size(block);
  if (::memmem(block, size, kPairingCode.data(), kPairingCode.size()) != nullptr)
    blocks_with_the_code.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  look_into(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  look_into(block);
  std::free(block);
}

namespace velmorin {
namespace {

TEST(PairingRequest, LeavesNoCopyOfTheCodeInFreedMemory) {
  AgentPeer agent;
  ASSERT_TRUE(agent.started());
  TempDir profile;
  LockwenSetup setup;
  setup.profile_dir = profile.path() / "Velmorin";
  setup.transport.socket_path = agent.socket_path();
  setup.time_limits = {std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::seconds(30)};
  LockwenBridge bridge(setup);

  watching = true;
  auto paired = lockwen_pair(bridge, kPairingCode);
  watching = false;
  ASSERT_TRUE(paired) << describe_lockwen_error(paired.error());
  // The call did reach the agent with the code, so the request was built.
  auto log = agent.wait_for_log_lines(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(kPairingCode), std::string::npos);
  EXPECT_EQ(blocks_with_the_code.load(), 0) << "freed blocks that still held the pairing code";
}

}  // namespace
}  // namespace velmorin
