#pragma once
// Device names travel through the cloud-profile service, which other people's
// software may fill: before any dialog, page or request carries one, it is
// cleaned of control and direction-changing characters and cut to a bounded
// number of characters.

#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

// Longest device name kept, in Unicode scalar values.
inline constexpr std::size_t kMaxDeviceNameChars = 60;

// Appends `text` with every white-space character turned into a blank and
// every control, zero-width, bidirectional-control or byte-order character
// dropped. Ill-formed UTF-8 reads as U+FFFD.
void append_sanitized_label_chars(std::string_view text, std::string& out);
// The words of `text`: split at white space, empty pieces dropped.
std::vector<std::string_view> split_device_name_words(std::string_view text);

// What this device sends as its name: sanitized, words joined with one blank,
// at most 60 characters, trimmed; "A Velmorin browser" when nothing is left.
std::string normalize_device_name(std::string_view text);

// Another device's name as listed by the service, fit to show: sanitized and
// cut to 60 characters without splitting one; `fallback` when blank.
std::string clean_listed_device_name(std::string_view text, std::string_view fallback);

}  // namespace velmorin
