#include "shell/tabs/internal_pages.h"

#include <array>

#include "base/escape.h"
#include "base/unicode.h"
#include "profile/file_urls.h"
#include "shell/window/chrome_updates.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"

namespace velmorin {

namespace {

struct InternalPage {
  std::string_view url;
  std::string_view title;
};

constexpr std::array<InternalPage, 10> kInternalPages{{
    {"about:newtab", "New tab"},
    {"about:settings", "Settings"},
    {"about:history", "History"},
    {"about:bookmarks", "Bookmarks"},
    {"about:downloads", "Downloads"},
    {"about:account", "Account"},
    {"about:shortcuts", "Keyboard shortcuts"},
    {"about:audit", "Audit log"},
    {"about:version", "About Velmorin"},
    {"about:blank", "New tab"},
}};

// The authority of an address with a scheme: up to the first "/", "?" or "#".
std::string_view authority_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string_view rest = url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host of an authority: user information and port dropped.
std::string_view host_of(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// A placeholder page in the shell's own style.
std::string placeholder_page(std::string_view heading, std::string_view text) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape_html(heading) +
         "</title><style>html{color-scheme:dark light}body{font:15px "
         "system-ui,sans-serif;margin:0;display:grid;"
         "place-items:center;min-height:100vh;background:#07080f;color:#e6ebf4}"
         "html[data-theme=light] body{background:#f6f7fb;color:#0f172a}"
         "main{max-width:560px;padding:32px;text-align:center}h1{font-weight:600;font-size:22px}"
         "p{opacity:.75;word-break:break-all}</style></head><body><main><h1>" +
         escape_html(heading) + "</h1><p>" + escape_html(text) + "</p></main></body></html>";
}

}  // namespace

void push_nav_entry(NavHistory& history, std::uint32_t kind, std::string_view text) {
  if (history.skip_next) {
    history.skip_next = false;
    return;
  }
  if (!history.entries.empty()) {
    const NavEntry& current = history.entries[history.index];
    if (current.kind == kind && current.text == text) return;
    history.entries.resize(history.index + 1);
  }
  history.entries.push_back(NavEntry{kind, std::string(text)});
  history.index = history.entries.size() - 1;
}

std::optional<std::string> canonical_about_url(std::string_view text) {
  const std::string lower = ascii_lower(trim_unicode_whitespace(text));
  if (lower == "about:home" || lower == "about:blank") return std::string("about:newtab");
  if (lower == "about:preferences") return std::string("about:settings");
  if (lower == "about:velmorin") return std::string("about:version");
  for (const InternalPage& page : kInternalPages)
    if (page.url == lower && page.url != "about:blank") return std::string(page.url);
  return std::nullopt;
}

AddressInput classify_address_input(std::string_view text, bool) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return {AddressInput::Empty, {}};
  if (auto about = canonical_about_url(trimmed)) return {AddressInput::About, *about};
  if (starts_with_ascii_nocase(trimmed, "http://") || starts_with_ascii_nocase(trimmed, "https://") ||
      starts_with_ascii_nocase(trimmed, "file:"))
    return {AddressInput::Url, std::string(trimmed)};
  const bool looks_like_host =
      trimmed.find_first_of(" \t") == std::string_view::npos &&
      (trimmed.find('.') != std::string_view::npos || trimmed.starts_with("localhost"));
  if (looks_like_host) {
    const bool local = trimmed.starts_with("localhost") || trimmed.starts_with("127.");
    return {AddressInput::Url, std::string(local ? "http://" : "https://") + std::string(trimmed)};
  }
  return {AddressInput::Other, std::string(trimmed)};
}

std::string tab_title_for_url(std::string_view url) {
  for (const InternalPage& page : kInternalPages)
    if (page.url == url) return std::string(page.title);
  if (url.empty()) return "New tab";
  if (url.starts_with("http://") || url.starts_with("https://")) {
    const std::string_view host = host_of(authority_of(url));
    if (!host.empty()) return std::string(host);
  }
  if (url.starts_with("qev://")) {
    std::string_view target = url.substr(6);
    while (target.ends_with('/')) target.remove_suffix(1);
    if (!target.empty()) return std::string(target);
  }
  if (is_file_url(url))
    if (auto name = file_url_file_name(url)) return *name;
  return std::string(url);
}

std::string favicon_url_for(std::string_view url) {
  if (!(url.starts_with("http://") || url.starts_with("https://") || url.starts_with("qev://"))) return {};
  const std::string_view host = host_of(authority_of(url));
  if (host.find('.') == std::string_view::npos) return {};
  return "https://" + std::string(host) + "/favicon.ico";
}

void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->title.reset();
  tab->qev_target.reset();
  tab->qev_app.reset();
  tab->loading = false;
  tab->url = about_url;
  push_nav_entry(tab->history, NavInternal, about_url);
  // TODO(about pages): the real renderers; a plain placeholder until then.
  write_internal_page(state, tab_id, placeholder_page(tab_title_for_url(about_url), about_url));
  if (state.window.active_tab == tab_id) {
    refresh_chrome_state(state);
    if (tab->webview) tab->webview->focus();
  } else {
    push_tab_strip(state);
  }
}

void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->page_serial = tab->load_serial;
  tab->title.reset();
  tab->qev_target.reset();
  tab->qev_app.reset();
  tab->loading = false;
  tab->url.clear();
  push_nav_entry(tab->history, NavNotAnAddress, text);
  // TODO(not-an-address page): the offers (search, ask, look up) come later.
  write_internal_page(state, tab_id, placeholder_page("Not an address", text));
  refresh_chrome_for_tab(state, tab_id);
}

std::string render_load_error_page(std::string_view url, LoadErrorKind kind) {
  static constexpr std::array<std::string_view, 5> headings{
      "This site can\u2019t be found", "This site took too long to answer", "This site refused to connect",
      "This site\u2019s certificate is not trusted", "This page couldn\u2019t be loaded"};
  const auto index = static_cast<std::size_t>(kind);
  return placeholder_page(headings[index < headings.size() ? index : 4], url);
}

}  // namespace velmorin
