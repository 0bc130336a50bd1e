#pragma once
// about:version, "About Velmorin": the build's facts, the legal line, what is
// new in this release and the full changelog. Also shown for every about:
// address without a page of its own.

#include <string>
#include <string_view>

namespace velmorin {

// The page for the shipped release notes.
std::string render_version_page();
// The same page for other notes (tests and benchmarks).
std::string render_version_page_with_notes(std::string_view notes);

}  // namespace velmorin
