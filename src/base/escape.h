#pragma once
// Escapes for putting texts into the pages and scripts the browser writes itself.
// Every text from the store, the settings, the user or the network goes through
// one of these before it enters HTML or a script.

#include <string>
#include <string_view>

namespace velmorin {

// For HTML element content and for attribute values in either kind of quotes:
// & < > " ' become entities; everything else is copied unchanged.
std::string escape_html(std::string_view text);

// A single-quoted script string literal that may stand inside a double-quoted
// HTML attribute (an onclick argument): the HTML parser decodes the entities,
// and the script then sees a literal without line breaks.
std::string quote_js_attr_string(std::string_view text);

// A double-quoted script string literal that is also valid JSON, for texts and
// JSON documents passed into page scripts. Only ever run as a script or read as
// JSON, never placed inside an HTML script element.
std::string quote_js_string(std::string_view text);

// A script of the browser's own, whose every "<" stands inside a string
// literal (quote_js_string literals and JSON are such), made fit to stand
// inside an HTML script element: each "<" becomes \u003c, so that no
// "</script" or "<!--" can end or bend the element.
std::string script_for_html_element(std::string_view script);

}  // namespace velmorin
