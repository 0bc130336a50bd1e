#pragma once
// about:downloads: the downloads of this run, newest first, each with its
// name, address, state and, once completed, a button that shows the file in
// the file manager. The list itself lives in the shell's memory only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmorin {

// One download of this run. Its position in the shell's list (0 = oldest)
// is what the page's "reveal:" message names; `id` is the engine's own and
// is what the engine's reports are matched by.
struct DownloadEntry {
  std::uint64_t id = 0;
  std::string url;
  std::string path;  // where the file is saved, as the engine gave it
  bool finished = false;
  bool succeeded = false;  // meaningful once finished
};

// The name shown for a saved file: the last part of the path as valid
// UTF-8, or "file" when there is none.
std::string download_file_name(std::string_view path);

// One row; `index` is the entry's position in the list.
std::string render_download_row(std::size_t index, const DownloadEntry& entry);

// The whole page from the list, oldest first (shown newest first).
std::string render_downloads_page(std::span<const DownloadEntry> downloads);

}  // namespace velmorin
