#pragma once
// Records of the answers pages that travel in user events and tab state.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmorin {

// Why a registered endpoint gave no metadata.
enum class EndpointFailure : std::uint8_t {
  NoAddress = 0,    // the record lists no endpoint address
  NoAnswer = 1,     // connection, time limit, TLS or pin mismatch
  ErrorStatus = 2,  // an HTTP error status
  Unreadable = 3,   // the reply could not be decoded or read as JSON
};

// The registry has no record of the name and nothing answered at it directly.
struct NoRegistryRecord {
  std::string direct_error;
};

// The registry lists the name but its site gave no metadata.
struct RegisteredNotAnswering {
  std::string sni;
  std::string error;
  std::optional<std::string> ip;
  EndpointFailure failure = EndpointFailure::NoAnswer;
  std::uint16_t status_code = 0;  // only for ErrorStatus
  bool pinned = false;
};

// The registry could not be reached or gave no readable record of the name,
// and nothing answered at the name directly.
struct RegistryUnreachable {
  std::string registry_error;
  std::string direct_error;
};

// The registry's answer failed its signature check: it may have been altered
// on the way, so the name is not tried anywhere else.
struct RegistryTampered {
  std::string registry_error;
};

// The program has no usable key to check the registry's answers with, so it
// could not use them, and nothing answered at the name directly.
struct NoRegistryKey {
  std::string registry_error;
  std::string direct_error;
};

// The outcome of a failed name lookup.
using QevLookup = std::variant<NoRegistryRecord, RegisteredNotAnswering, RegistryUnreachable,
                               RegistryTampered, NoRegistryKey>;

// The label of a failure in console lines.
inline const char* lookup_failure_label(const QevLookup& failure) {
  switch (failure.index()) {
    case 0:
      return "no registry record";
    case 1:
      return "registered, not answering";
    case 2:
      return "registry unreachable";
    case 3:
      return "registry answer failed verification";
    default:
      return "no registry key";
  }
}

// One question and its answer on a conversation page.
struct QevTurn {
  std::string question;
  std::string html;
  std::string answer;
};

}  // namespace velmorin
