/*
 * Builds the notice as one HTML string: a style block, the host as headline, the address, three
 * buttons and a closing hint, wrapped by render_page_shell. Text taken from the address goes
 * through escape_html before it joins the markup. The buttons send fixed commands without the
 * address, so whoever handles them must already know which page was stopped.
 */
#include "privacy/https_stop_page.h"

#include "base/escape.h"
#include "pages/page_shell.h"
#include "privacy/https_only.h"

namespace velmorin {
namespace {

constexpr std::string_view kStopStyles =
    ".stop{max-width:620px;margin:14vh auto 0;padding:0 28px}"
    ".stop .icon{width:52px;height:52px;border-radius:16px;display:flex;align-items:center;"
    "justify-content:center;font-size:26px;color:var(--warn);background:rgba(251,191,36,.12);"
    "border:1px solid rgba(251,191,36,.4);margin-bottom:16px}"
    ".stop h1{font-size:28px;margin-bottom:8px}"
    ".stop .url{font-size:13px;font-family:var(--mono);color:var(--muted);word-break:break-all;"
    "margin-bottom:18px}"
    ".stop .actions{display:flex;flex-wrap:wrap;gap:10px;margin-top:22px}";

}  // namespace

std::string render_https_stop_page(std::string_view http_url) {
  // Escaped once here because the host is inserted three times below; an address that is not plain
  // http leaves it empty, and the page still renders.
  const std::string host = escape_html(http_url_host(http_url).value_or(std::string()));
  std::string body = "<style>";
  body += kStopStyles;
  body += "</style><div class=\"stop\"><div class=\"icon\">!</div><h1>";
  body += host;
  body += " isn't using a secure connection</h1><p class=\"url\">";
  body += escape_html(http_url);
  body +=
      "</p><p class=\"desc\">Velmorin's HTTPS-only mode stopped this page before anything was sent. Over "
      "plain http,\n  anyone on the network can read or change what you see and type.</p>"
      "<div class=\"actions\"><button class=\"btn\" onclick=\"send('https-try')\">Try https://";
  body += host;
  body +=
      "</button><button class=\"chip\" onclick=\"send('https-allow')\">Continue to the http:// page</button>"
      "<button class=\"chip ghost\" onclick=\"send('go:about:settings')\">HTTPS-only settings</button></div>"
      "<p class=\"desc\" style=\"margin-top:18px;font-size:13px\">\u201cContinue\u201d allows ";
  body += host;
  body += " over http until you quit Velmorin.</p></div>";
  return render_page_shell("Not secure", "", body);
}

}  // namespace velmorin
