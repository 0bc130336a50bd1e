#pragma once
// The cloud-profile section of about:account, drawn from the sync controller
// every time the page renders, and the one action it serves itself: showing
// the recovery code on request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_state.h"
#include "platform/qr_code.h"
#include "sync/snapshot.h"
#include "sync/sync_controller.h"

namespace velmorin {

// Empty when signed out or when the account has no cloud-profile service.
std::string render_account_sync_section(const SyncController& controller, const AccountState* account,
                                        std::uint64_t now_ms = sync_now_ms());

// The cards of other devices' waiting key requests, in list order.
std::string render_pairing_request_cards(const std::vector<PairRequestRow>& rows);

// One card per other device with its open tabs.
std::string render_device_tabs_cards(const std::vector<DeviceTabs>& devices, std::uint64_t now_ms);

// "just now", "a minute ago", "{} minutes ago", "{} hours ago" or "{} days ago"
// for a time in ms since the Unix epoch; a time after now counts as now.
std::string relative_time_text(std::uint64_t time_ms, std::uint64_t now_ms);

// The text's QR code as an SVG element for the page, labelled for assistive
// technology; none when the text does not fit a QR code.
std::optional<std::string> render_pairing_qr(std::string_view text, QrErrorCorrection level);

// "Show recovery code": loads this device's code for the account into the
// controller (none without a key) as an old code, not a newly made one. The
// caller renders the page again.
void reveal_recovery_code(SyncController& controller, const AccountState* account);

}  // namespace velmorin
