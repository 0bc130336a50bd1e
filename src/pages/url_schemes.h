#pragma once
// How the browser treats an address by its scheme.

#include <string>
#include <string_view>

namespace velmorin {

// What the scheme of an address means to the browser.
struct SchemeClass {
  enum Kind { Web, Qev, External, Blocked } kind = Web;
  std::string text;  // Qev: the query; External and Blocked: the address
};

// TODO(url schemes): the full scheme tables; this knows the web engine's own
// schemes, qev:, a short list of dangerous schemes, and treats any other
// well-formed scheme as another application's.
SchemeClass classify_url_scheme(std::string_view url);

}  // namespace velmorin
