/*
 * Turns the cookie setting into the browser's start arguments, passing the decision through a flag
 * file so that a later process sharing the data folder can repeat it.
 */
#include "privacy/engine_args.h"

#include <mutex>

#include "base/files.h"
#include "base/unicode.h"
#include "profile/prefs.h"

namespace velmorin {

bool decide_third_party_cookie_blocking(const std::filesystem::path& profile_dir, bool setting,
                                        bool data_folder_held_elsewhere) {
  const std::filesystem::path flag = profile_dir / kCookieFlagFile;
  bool decision = setting;
  if (data_folder_held_elsewhere) {
    const auto recorded = read_file(flag);
    // A missing file gives false, whatever `setting` says.
    decision = recorded && trim_unicode_whitespace(*recorded) == "true";
  }
  (void)create_dirs(profile_dir, 0700);
  (void)write_file_atomically(flag, decision ? "true" : "false");
  return decision;
}

std::string browser_args_for(bool block_third_party_cookies) {
  std::string args(kBaseBrowserArgs);
  if (block_third_party_cookies) args += kThirdPartyCookieBlockingArg;
  return args;
}

const std::string& webview_browser_args(const std::filesystem::path& profile_dir,
                                        bool data_folder_held_elsewhere) {
  static std::once_flag decided;
  static std::string args;
  // Runs once per process, so the parameters of later calls have no effect; concurrent callers
  // wait here until `args` is set.
  std::call_once(decided, [&] {
    const bool setting = load_prefs().block_third_party_cookies;
    args = browser_args_for(
        decide_third_party_cookie_blocking(profile_dir, setting, data_folder_held_elsewhere));
  });
  return args;
}

}  // namespace velmorin
