/*
 * Turns local paths into file: addresses and takes the last name back out of one. Building first
 * picks the Windows or POSIX form from the path's opening characters, then escapes byte by byte.
 * Reading goes the other way: it cuts the raw address apart first and decodes only the chosen
 * segment.
 */
#include "profile/file_urls.h"

#include "base/unicode.h"
#include "profile/percent_encoding.h"

namespace velmorin {
namespace {

// ":" and "/" stay bare because a drive such as C: and the separators must survive encoding.
bool is_path_safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_' || c == '~';
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:", "C:\..." or "C:/...": a drive path.
bool has_drive_letter(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

// Windows-style paths; on POSIX a backslash is an ordinary file-name byte.
bool is_windows_style_path(std::string_view path) {
  return has_drive_letter(path) || path.starts_with("\\\\");
}

std::string windows_path_to_file_url(std::string_view path) {
  std::string text(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  std::string_view rest = text;
  if (rest.starts_with("//?/")) rest.remove_prefix(4);
  if (rest.starts_with("UNC/")) return "file://" + percent_encode_path(rest.substr(4));
  if (rest.starts_with("//")) return "file://" + percent_encode_path(rest.substr(2));
  return "file:///" + percent_encode_path(rest);
}

}  // namespace

bool is_file_url(std::string_view url) {
  return starts_with_ascii_nocase(url, "file:");
}

std::string percent_encode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (is_path_safe(c))
      out += ch;
    else
      append_percent_escape(c, out);
  }
  return out;
}

std::string path_to_file_url(std::string_view path) {
  if (is_windows_style_path(path)) return windows_path_to_file_url(path);
  // POSIX: the path's own bytes are encoded, so a name that is not UTF-8 still
  // reaches the same file.
  if (path.starts_with('/')) return "file://" + percent_encode_path(path);
  return "file:///" + percent_encode_path(path);
}

std::optional<std::string> file_url_file_name(std::string_view url) {
  if (!is_file_url(url)) return std::nullopt;
  std::string_view rest = url.substr(5);
  // Cut before decoding, so a %3F or %23 inside the name is not taken for a delimiter.
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (auto slash = rest.rfind('/'); slash != std::string_view::npos) rest = rest.substr(slash + 1);
  if (rest.empty()) return std::nullopt;
  // Decoding can yield arbitrary bytes, so the repair to UTF-8 comes last.
  return to_valid_utf8(percent_decode_bytes(rest));
}

}  // namespace velmorin
