#pragma once
// The styles and script of the pages the browser writes itself (assets/pages/),
// compiled into the program.

#include <string_view>

namespace velmorin {

// The text of an embedded page asset by its file name ("about.js"). A name
// that was not embedded is a build fault: the process stops.
std::string_view page_asset(std::string_view name);

}  // namespace velmorin
