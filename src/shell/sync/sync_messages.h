#pragma once
// The account page's cloud-profile messages, all beginning "sync-".

#include <string_view>

namespace velmorin {

struct ShellState;

// One message of the account page; the page is rendered again afterwards
// (except for a pairing link, whose own handling shows the page).
void handle_sync_message(ShellState& state, std::string_view text);

}  // namespace velmorin
