#pragma once
// Conversions between local paths and file: addresses.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// True when the text begins with "file:" in any letter case.
bool is_file_url(std::string_view url);

// The file: address of an absolute local path. A POSIX path gives
// "file://" + the encoded path ("file:///home/a%20b"); a Windows-style path
// (drive letter, "\\server\share", the "\\?\" long-path prefix) keeps its
// drive-letter and network-share forms.
std::string path_to_file_url(std::string_view path);

// Keeps ASCII letters, digits and - . / : _ ~; every other byte becomes "%XX" (upper-case hex).
std::string percent_encode_path(std::string_view path);

// The decoded last path segment of a file: address (query and fragment cut,
// trailing "/" dropped), or none when it is empty or the text is no file: address.
std::optional<std::string> file_url_file_name(std::string_view url);

}  // namespace velmorin
