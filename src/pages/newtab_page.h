#pragma once
// about:newtab: the logo, the address form, the tips, and tiles for the
// product's own QEV site, the newest bookmarks and the QEV sites visited lately.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/storage.h"

namespace velmorin {

inline constexpr std::size_t kNewtabBookmarkTiles = 8;
inline constexpr std::size_t kNewtabRecentTiles = 6;
inline constexpr std::int64_t kNewtabVisitsScanned = 400;

// One tile; an empty badge shows none.
std::string render_newtab_tile(std::string_view url, std::string_view label, std::string_view badge);
std::string render_qev_site_tile(std::string_view url, std::string_view label);
// The heading and its tiles; nothing at all when there are no tiles.
std::string render_newtab_section(std::string_view heading, std::span<const std::string> tiles);

// Tiles for the first `limit` bookmarks, labelled by title (the address when
// the title is blank).
std::vector<std::string> collect_bookmark_tiles(std::span<const Bookmark> bookmarks, std::size_t limit);
// Tiles for the first `limit` distinct qev:// addresses among visits given newest first.
std::vector<std::string> collect_recent_qev_tiles(std::span<const Visit> visits, std::size_t limit);

// The whole page from the store; failed listings count as empty.
std::string render_newtab_page(const Storage& storage, bool is_private);

}  // namespace velmorin
