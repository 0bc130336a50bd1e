#include "platform/secret_service_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmorin {

// Without a session bus there is no Secret Service: the store is none, at
// once, and callers fall back to their profile files.
TEST(SecretServiceStore, IsNoneWithoutASessionBus) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmorin-test-bus", 1);
  EXPECT_EQ(open_secret_service_store("Velmorin"), nullptr);
}

}  // namespace velmorin
