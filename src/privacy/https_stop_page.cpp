#include "privacy/https_stop_page.h"

#include "base/escape.h"
#include "privacy/https_only.h"

namespace velmorin {

std::string render_https_stop_page(std::string_view http_url) {
  const std::string host = http_url_host(http_url).value_or(std::string(http_url));
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Not secure</title>"
         "<style>html{color-scheme:dark light}body{font:15px system-ui,sans-serif;margin:0;display:grid;"
         "place-items:center;min-height:100vh;background:#07080f;color:#e6ebf4}"
         "html[data-theme=light] body{background:#f6f7fb;color:#0f172a}"
         "main{max-width:560px;padding:32px;text-align:center}p{opacity:.75;word-break:break-all}"
         "button{margin:4px;font:inherit}</style></head><body><main><h1>" +
         escape_html(host) +
         " has no secure connection</h1><p>HTTPS-only mode stopped this page before anything was sent.</p>"
         "<button onclick=\"window.ipc.postMessage('https-try')\">Try the secure version</button>"
         "<button onclick=\"window.ipc.postMessage('https-allow')\">Continue to this site</button>"
         "<button onclick=\"window.ipc.postMessage('go:about:settings')\">Settings</button>"
         "</main></body></html>";
}

}  // namespace velmorin
