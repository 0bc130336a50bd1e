/*
 * Splits release notes into releases by their "## [" headings and renders them as HTML. Parsing
 * copies no text: a Release holds views into the notes, which must outlive it. Rendering reads the
 * kept lines one at a time, so a marker pair cannot span two lines.
 */
#include "pages/release_notes.h"

#include "base/escape.h"
#include "pages/page_assets.h"
#include "pages/page_text.h"

namespace velmorin {

namespace {

constexpr std::string_view kReleasePrefix = "## [";

std::string_view trim_blanks(std::string_view text) {
  // The carriage return is included so that notes with CRLF line ends read the same as those with
  // LF.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// "## [1.2] - May" gives version "1.2" and date "May". Only leading hyphens and spaces are
// dropped, so those within a date stay. Without a closing bracket the whole rest is the version
// and the date is empty.
Release read_release_line(std::string_view line) {
  const std::string_view rest = line.substr(kReleasePrefix.size());
  const auto close = rest.find(']');
  if (close == std::string_view::npos) return {trim_blanks(rest), {}, {}};
  std::string_view after = rest.substr(close + 1);
  while (!after.empty() && (after.front() == '-' || after.front() == ' ')) after.remove_prefix(1);
  return {trim_blanks(rest.substr(0, close)), trim_blanks(after), {}};
}

}  // namespace

// Lines before the first release heading belong to no release and are dropped. A heading must
// start its line, without indentation.
std::vector<Release> parse_release_notes(std::string_view notes) {
  std::vector<Release> releases;
  while (!notes.empty()) {
    const auto end = notes.find('\n');
    const std::string_view line = notes.substr(0, end);
    notes = end == std::string_view::npos ? std::string_view() : notes.substr(end + 1);
    if (line.size() >= kReleasePrefix.size() && line.starts_with(kReleasePrefix))
      releases.push_back(read_release_line(line));
    else if (!releases.empty())
      releases.back().lines.push_back(line);
  }
  return releases;
}

std::string render_release_body(const Release& release) {
  std::string out;
  bool list_open = false;
  // Runs before anything that is not a list item and once at the end, so that each <ul> is closed
  // exactly once.
  const auto close_list = [&] {
    if (list_open) out += "</ul>";
    list_open = false;
  };
  for (const std::string_view line : release.lines) {
    const std::string_view text = trim_blanks(line);
    // A blank line does not close the list; items on both sides of it stay in one <ul>.
    if (text.empty()) continue;
    if (text.size() > 3 && text.starts_with("### ")) {
      close_list();
      out += "<h4 class=\"cat\">" + render_inline_markup(text.substr(4)) + "</h4>";
    } else if (text.size() >= 2 && text.starts_with("- ")) {
      if (!list_open) out += "<ul>";
      list_open = true;
      // An indented "- " line also comes here, because `text` is trimmed, and becomes an item of
      // the same list.
      out += "<li>" + render_inline_markup(text.substr(2)) + "</li>";
    } else if (list_open && line.starts_with("  ")) {
      // Joins a wrapped line to its item by taking off the closing tag and adding it again. While
      // the list is open, `out` ends in "</li>", as the other branches close the list first. The
      // indentation is tested on `line`, since `text` has lost it.
      out.resize(out.size() - std::string_view("</li>").size());
      out += " " + render_inline_markup(text) + "</li>";
    } else {
      close_list();
      out += "<p>" + render_inline_markup(text) + "</p>";
    }
  }
  close_list();
  return out;
}

std::string render_changelog_releases(const std::vector<Release>& releases) {
  std::string out;
  for (const Release& release : releases) {
    out += "<div class=\"release\"><div class=\"rel-head\"><span class=\"rel-ver\">" +
           escape_html(release.version) + "</span><span class=\"rel-date\">" + escape_html(release.date) +
           "</span></div>" + render_release_body(release) + "</div>";
  }
  return out;
}

std::string_view shipped_release_notes() {
  return page_asset("release_notes.md");
}

}  // namespace velmorin
