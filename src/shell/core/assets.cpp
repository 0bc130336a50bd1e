/*
 * Assembles the shell's pages and scripts from embedded text, and aborts the process with a line
 * on stderr when an asset or a marker is missing.
 */
#include "shell/core/assets.h"

#include <cstdio>
#include <cstdlib>

#include "base/escape.h"

namespace velmorin {

// Generated from assets/ at build time.
std::string_view find_embedded_asset(std::string_view name);

namespace {

void replace_once(std::string& text, std::string_view marker, std::string_view replacement) {
  const auto at = text.find(marker);
  if (at == std::string::npos) {
    std::fprintf(stderr, "embedded page lacks %.*s\n", static_cast<int>(marker.size()), marker.data());
    std::abort();
  }
  text.replace(at, marker.size(), replacement);
}

}  // namespace

std::string_view embedded_asset(std::string_view name) {
  const std::string_view text = find_embedded_asset(name);
  // An asset embedded with no content counts as missing too.
  if (text.empty()) {
    std::fprintf(stderr, "asset not embedded: %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return text;
}

std::string chrome_page_html(std::string_view first_state) {
  std::string script(embedded_asset("chrome.js"));
  // The state goes into the script first and the script into the page last, so marker-like text
  // inside `first_state` is never searched and cannot draw a later replacement to itself.
  replace_once(script, "/*CHROME_STATE*/", script_for_html_element(first_state));
  std::string page(embedded_asset("chrome.html"));
  replace_once(page, "/*CHROME_CSS*/", embedded_asset("chrome.css"));
  replace_once(page, "/*CHROME_JS*/", script);
  return page;
}

std::string console_page_html() {
  return std::string(embedded_asset("console.html"));
}

std::string window_edge_bridge_script() {
  return std::string(embedded_asset("window_edge_bridge.js"));
}

}  // namespace velmorin
