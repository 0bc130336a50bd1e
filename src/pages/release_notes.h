#pragma once
// The release notes compiled into the program, read into releases and drawn
// for the version page. The notes are a small Markdown-like text: a preamble,
// then one "## [version] - date" line per release, newest first.

#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct Release {
  std::string_view version;
  std::string_view date;                // empty when the release line has none
  std::vector<std::string_view> lines;  // the body lines, slices of the notes text
};

// The releases in text order; lines before the first release line are dropped.
std::vector<Release> parse_release_notes(std::string_view notes);

// The HTML of one release's body: category headings, lists (a line indented by
// two blanks continues the last item) and paragraphs, all as inline markup.
std::string render_release_body(const Release& release);

// Every release as a block with its version and date, joined without separator.
std::string render_changelog_releases(const std::vector<Release>& releases);

// The notes shipped with this build.
std::string_view shipped_release_notes();

}  // namespace velmorin
