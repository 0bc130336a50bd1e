#include "platform/download_destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"

namespace velmorin {
namespace {

// File systems take 255 bytes per name; room is left for " (9999)".
constexpr std::size_t kNameCap = 240;
constexpr int kMaxNumber = 9999;

// The name split where a number goes: before the extension, and before
// both parts of a compressed archive's (".tar.gz").
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  std::string_view stem = name.substr(0, dot);
  if (const auto inner = stem.rfind('.');
      inner != std::string_view::npos && inner > 0 && stem.substr(inner) == ".tar") {
    return {name.substr(0, inner), name.substr(inner)};
  }
  return {stem, name.substr(dot)};
}

// Cuts a text to at most `cap` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t cap) {
  if (text.size() <= cap) return text;
  std::size_t end = cap;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto slash = suggested.rfind('/');
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "file";
  std::string out;
  if (name.size() > kNameCap) {
    auto [stem, extension] = split_extension(name);
    if (extension.size() > kNameCap / 2) extension = {};
    out = std::string(cut_utf8(stem, kNameCap - extension.size())) + std::string(extension);
  } else {
    out = name;
  }
  // A line break or other control character in a name only confuses whoever lists the folder.
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return out;
}

Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                    std::string_view name) {
  VELMORIN_TRY_CONTEXT(create_dirs(folder), "creating the downloads folder");
  const auto [stem, extension] = split_extension(name);
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::filesystem::path candidate =
        folder / (number == 0
                      ? std::string(name)
                      : std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return fail("cannot create " + candidate.string() + ": " + std::strerror(errno));
  }
  return fail("every name like " + std::string(name) + " is taken in " + folder.string());
}

}  // namespace velmorin
