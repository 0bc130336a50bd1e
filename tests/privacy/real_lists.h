#pragma once
// The EasyList and EasyPrivacy files that Debian ships with a content-blocking
// browser extension package; tests and benchmarks skip when it is absent.

#include <filesystem>
#include <optional>
#include <string>

#include "base/files.h"

namespace velmorin {

inline const std::filesystem::path kRealListFolder =
    "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist";

inline std::optional<std::string> read_real_list(std::string_view name) {
  auto text = read_file(kRealListFolder / name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace velmorin
