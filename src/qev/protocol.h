#pragma once
// Fixed values of the QEV protocol as this client speaks it.

#include <cstdint>
#include <string_view>

namespace velmorin::qev {

inline constexpr std::uint16_t kQevPort = 710;
inline constexpr std::string_view kQevUserAgent = "Velmorin/0.3.3 (QEV/0.4-draft)";
inline constexpr std::string_view kJsonAccept = "application/x-qev+json, application/json";
inline constexpr std::string_view kStreamAccept =
    "application/x-qev-stream+ndjson, application/x-qev+json;q=0.9, application/json;q=0.8";
inline constexpr std::string_view kStreamMediaType = "application/x-qev-stream+ndjson";
inline constexpr std::string_view kQueryContentType = "application/json";

// Trace targets of the library.
inline constexpr std::string_view kClientTrace = "velmorin_qev::client";
inline constexpr std::string_view kRegistryTrace = "velmorin_qev::registry";

}  // namespace velmorin::qev
