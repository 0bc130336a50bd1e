/*
 * Writes the pages shown when something cannot be opened, as complete HTML documents. A load error
 * picks its wording from one table by the number of its kind, and the host cut from the address is
 * set between the fixed pieces. Both page renderers then hand their body to render_notice_page,
 * which adds the icon and the notice styles and calls render_page_shell. Bodies are HTML by then,
 * while titles stay plain text until the shell escapes them.
 */
#include "pages/notice_pages.h"

#include <array>

#include "base/escape.h"
#include "pages/page_assets.h"
#include "pages/page_shell.h"

namespace velmorin {

namespace {

// The explanations are HTML and go into the page as they are; the title pieces are plain text and
// are escaped once joined with the host.
struct LoadErrorText {
  std::string_view name;
  std::string_view title_before;  // the title is title_before + host + title_after
  std::string_view title_after;
  std::string_view explain_before;  // the explanation holds the host in bold between these
  std::string_view explain_after;
};

// Rows are found by position, so their order must follow the numbers of LoadErrorKind. A new kind
// needs its row at the same index.
constexpr std::array<LoadErrorText, 5> kLoadErrors{{
    {"NoSuchHost", "Can\u2019t find ", "", "No address could be found for <b>",
     "</b>. Check the spelling, or check your internet connection."},
    {"TimedOut", "", " took too long to answer", "Velmorin found <b>",
     "</b> but got no answer from it. The site may be down, or something between here and it (the network, a "
     "firewall, a proxy) isn't letting the connection through."},
    {"NoConnection", "Can\u2019t connect to ", "", "<b>",
     "</b> didn't accept the connection. The site may be down, or your network may be blocking it."},
    {"Certificate", "", "\u2019s security certificate isn\u2019t valid", "Velmorin didn't open <b>",
     "</b>: its certificate is expired, revoked or for a different site, so this may not be the real site. "
     "Nothing was sent to it."},
    {"Other", "Can\u2019t open ", "", "<b>", "</b> couldn't be loaded."},
}};

// A value past the table falls back to row 0, NoSuchHost, the same choice
// load_error_kind_from_number makes.
const LoadErrorText& load_error_text(LoadErrorKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return kLoadErrors[index < kLoadErrors.size() ? index : 0];
}

// The part after the first "://" (the whole address without one), cut before
// the first "#", "/" or "?".
std::string_view error_page_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  const std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("#/?"));
}

}  // namespace

// The range is checked on the int, before the cast to the one-byte enum. A cast first would wrap
// 257 to 1 and report TimedOut.
LoadErrorKind load_error_kind_from_number(int value) {
  return value >= 0 && value < static_cast<int>(kLoadErrors.size()) ? static_cast<LoadErrorKind>(value)
                                                                    : LoadErrorKind::NoSuchHost;
}

std::string_view load_error_kind_name(LoadErrorKind kind) {
  return load_error_text(kind).name;
}

// The notice styles go inside the body because the shell takes no extra styles for its head.
std::string render_notice_page(std::string_view title, std::string_view icon, std::string_view body) {
  std::string html = "<style>";
  html += page_asset("notice.css");
  html += "</style><div class=\"notice\"><div class=\"icon\" aria-hidden=\"true\">";
  html += icon;
  html += "</div>\n";
  html += body;
  html += "</div>";
  return render_page_shell(title, "", html);
}

std::string render_load_error_page(std::string_view url, LoadErrorKind kind) {
  const LoadErrorText& text = load_error_text(kind);
  const std::string_view host = error_page_host(url);
  // Joined as plain text and escaped as a whole below. For TimedOut and the host a.example it
  // reads "a.example took too long to answer".
  const std::string title =
      std::string(text.title_before) + std::string(host) + std::string(text.title_after);
  std::string body = "<div class=\"eyebrow\">Velmorin</div>\n<h1>";
  body += escape_html(title);
  body += "</h1>\n<p class=\"addr\">";
  body += escape_html(url);
  body += "</p>\n<p class=\"desc\">";
  // Only the host is escaped here. Escaping the whole sentence would show its <b> tags as text.
  body += text.explain_before;
  body += escape_html(host);
  body += text.explain_after;
  body +=
      "</p>\n<div class=\"actions\"><button class=\"btn\" onclick=\"send('reload')\">Try "
      "again</button></div>\n";
  body += "<details><summary>Technical details</summary><pre>";
  body += text.name;
  body += "</pre></details>";
  // The tab title is the bare host, passed unescaped since the shell escapes it; doing so here too
  // would show entities in the title.
  return render_notice_page(host, "!", body);
}

std::string render_not_an_address_page(std::string_view text) {
  // One escaped copy serves the address line, the data-q attribute and the text beside the site
  // field. The title at the end takes the raw text instead.
  const std::string e = escape_html(text);
  std::string body = "<div class=\"eyebrow\">Velmorin</div>\n";
  body += "<h1>That isn't an address or a QEV name</h1>\n";
  body += "<p class=\"addr\">" + e + "</p>\n";
  body +=
      "<p class=\"desc\">Searching the web from the address bar is off, so Velmorin kept this text here. It "
      "hasn't been sent anywhere.</p>\n";
  body += "<h2>Ask a QEV site</h2>\n";
  body +=
      "<p class=\"desc\">Start with <code>@</code> and a site's QEV name to ask it directly, for example "
      "<code>@omberly when are you open?</code></p>\n";
  // The user types only the site name; the question itself is carried in data-q, apart from the
  // visible copy in the span.
  body += "<form class=\"askform\" data-q=\"" + e +
          "\" autocomplete=\"off\"><span class=\"at\">@</span><input name=\"site\" placeholder=\"site name\" "
          "spellcheck=\"false\" aria-label=\"QEV site to ask\"><span class=\"q\">" +
          e + "</span><button class=\"btn\" type=\"submit\">Ask</button></form>\n";
  body += "<h2>Search the web instead</h2>\n";
  body +=
      "<p class=\"desc\">Turn on <b>Search the web from the address bar</b> in Settings to send text like "
      "this "
      "to a search engine you choose.</p>\n";
  body +=
      "<div class=\"actions\"><button class=\"chip\" onclick=\"go('about:settings')\">Open "
      "Settings</button></div>";
  return render_notice_page(text, "?", body);
}

}  // namespace velmorin
