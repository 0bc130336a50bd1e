/*
 * Renders the download list as finished markup, one row per entry, with no page data for a script
 * to fill in. File names and addresses are made valid UTF-8 and then escaped before they enter a
 * row.
 */
#include "pages/downloads_page.h"

#include "base/escape.h"
#include "base/unicode.h"
#include "base/url_user_info.h"
#include "pages/page_shell.h"

namespace velmorin {

namespace {

struct Badge {
  std::string_view css_class;
  std::string_view text;
};

// `succeeded` is read only after `finished`, since it means nothing while the download runs.
Badge badge_for(const DownloadEntry& entry) {
  if (!entry.finished) return {"run", "Downloading\u2026"};
  return entry.succeeded ? Badge{"ok", "Completed"} : Badge{"err", "Failed"};
}

}  // namespace

std::string download_file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path that is empty or ends in "/" leaves nothing after the last slash.
  if (last.empty()) return "file";
  return to_valid_utf8(last);
}

std::string render_download_row(std::size_t index, const DownloadEntry& entry) {
  const Badge badge = badge_for(entry);
  std::string row =
      "<div class=\"item\"><span class=\"fav\">\u2193</span><div class=\"meta\"><div class=\"t\">" +
      escape_html(download_file_name(entry.path)) + "</div><div class=\"u\">" +
      escape_html(to_valid_utf8(without_user_info(entry.url))) + "</div></div>";
  // The button sends the entry's list position, so `index` must be the one in the shell's list,
  // not the row's place on the page.
  if (entry.finished && entry.succeeded) {
    row += "<button class=\"x act\" onclick=\"event.stopPropagation();send('reveal:" + std::to_string(index) +
           "')\">Show in folder</button>";
  }
  row += "<span class=\"badge " + std::string(badge.css_class) + "\">" + std::string(badge.text) +
         "</span></div>";
  return row;
}

std::string render_downloads_page(std::span<const DownloadEntry> downloads) {
  std::string body =
      "<div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 class=\"page\">Downloads</h1>";
  if (downloads.empty()) {
    body +=
        "<div class=\"empty\">No downloads yet this session. Files are saved to your Downloads folder.</div>";
  } else {
    body += "<div class=\"list\">";
    // Counts down without letting the unsigned index wrap: three entries give 2, 1, 0, and each
    // row keeps its original position.
    for (std::size_t index = downloads.size(); index-- > 0;)
      body += render_download_row(index, downloads[index]);
    body += "</div>";
  }
  body += "</div>";
  return render_page_shell("Downloads", "", body);
}

}  // namespace velmorin
