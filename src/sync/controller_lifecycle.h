#pragma once
// The sync controller around sign-out, and the service's name in activity lines.

#include <string>

#include "sync/sync_controller.h"

namespace velmorin {

// A fresh controller after sign-out that keeps the device record, the sync
// folder, the sign-in hooks and a kept pairing link; a key request is cancelled.
void reset_sync_controller(SyncController& controller);

// The service's host and port as activity lines name it; empty without a service.
std::string sync_service_host(const AccountState& account);

}  // namespace velmorin
