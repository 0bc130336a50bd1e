/*
 * Joins the shared styles, a caller's body, optional page data and the page script into one HTML
 * document. Only the title is escaped here; the body and its class go in as given, so callers must
 * escape their own text first.
 */
#include "pages/page_shell.h"

#include <nlohmann/json.hpp>

#include "base/escape.h"
#include "pages/page_assets.h"

namespace velmorin {

// Invalid UTF-8 in a string is replaced on output; with the library's default handler dump() would
// throw instead.
std::string page_data_literal(const nlohmann::json& page_data) {
  // A "<" only occurs inside JSON strings, where \u003c reads back the same.
  return script_for_html_element(page_data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string render_page_shell(std::string_view title, std::string_view body_class, std::string_view body,
                              const nlohmann::json* page_data) {
  const std::string_view design = page_asset("design.css");
  const std::string_view about = page_asset("about.css");
  const std::string_view script = page_asset("about.js");
  std::string html;
  // The 512 bytes allow for the fixed markup and title. Page data is not counted, so a page with a
  // lot of it makes the string grow.
  html.reserve(design.size() + about.size() + script.size() + body.size() + 512);
  html += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  html += escape_html(title);
  html += "</title>\n<style>";
  html += design;
  html += about;
  html += "</style></head>\n<body class=\"";
  html += body_class;
  html += "\">";
  html += body;
  // Scripts run in document order, so the data must come before the page script for window.__DATA
  // to be set when that starts. Both follow the body, whose elements exist by then.
  if (page_data) {
    html += "<script>window.__DATA=";
    html += page_data_literal(*page_data);
    html += ";</script>";
  }
  html += "<script>";
  html += script;
  html += "</script></body></html>";
  return html;
}

}  // namespace velmorin
