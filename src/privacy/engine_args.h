#pragma once
// The web engine's start arguments. Blocking cross-site cookies is one of
// them: decided once per process, and, while another browser process holds
// the profile's engine data folder, the same way as that process decided
// (recorded in the flag file), so both stay on one set of arguments.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmorin {

inline constexpr std::string_view kBaseBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view kThirdPartyCookieBlockingArg =
    " --enable-features=ForceThirdPartyCookieBlockingEnabled";
inline constexpr std::string_view kCookieFlagFile = "webview2-cookie-flag";

// The decision: the setting, unless another process holds the data folder;
// then what the flag file records ("true" after trimming; anything else or an
// unreadable file is false). Writes the decision to the flag file; a failed
// write is ignored.
bool decide_third_party_cookie_blocking(const std::filesystem::path& profile_dir, bool setting,
                                        bool data_folder_held_elsewhere);

std::string browser_args_for(bool block_third_party_cookies);

// The arguments of every webview of this process: the first call decides
// (reading prefs.json anew) and later calls, from any thread, get the same text.
const std::string& webview_browser_args(const std::filesystem::path& profile_dir,
                                        bool data_folder_held_elsewhere);

}  // namespace velmorin
