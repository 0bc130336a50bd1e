/*
 * Describes the current address in a small dialog: how the page was reached, what was checked and
 * what the user can do next. render_site_info_panel picks one builder by the state of the view,
 * the builder fills a Panel, and the render step turns it into HTML in the same way for every
 * kind. Titles, leads, keys and actions stay plain text until that step escapes them, but row
 * values are markup already, so builders escape the data in them. site_info_panel_data packs
 * finished HTML as JSON.
 */
#include "pages/site_info_panel.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/escape.h"
#include "base/unicode.h"
#include "base/url_user_info.h"
#include "pages/page_assets.h"
#include "profile/file_urls.h"

namespace velmorin {

namespace {

// Only the visible text is shortened; the title attribute keeps the whole fingerprint.
constexpr std::size_t kFingerprintShown = 28;

// The key is escaped when drawn, the value is not: text from an address, endpoint or registry must
// be escaped before it goes into value_html.
struct PanelRow {
  std::string key;
  std::string value_html;
};

struct Action {
  std::string act;
  std::string label;
};

// css_class and lead are views and own nothing, so they must point at text that outlives the
// panel; the builders give them literals. The title is a string because a host or name is joined
// into it.
struct Panel {
  std::string_view css_class;
  std::string title;
  std::string_view lead;
  std::vector<PanelRow> rows;
  std::optional<Action> action;
};

// A user name in the address names no site: "bank.example@evil.example" is evil.example.
std::string host_after_scheme(std::string_view url) {
  // bare keeps the cleaned address alive, since text and rest are views into it; only a copy is
  // returned. An https address with shop.example:8443/cart after the scheme gives
  // shop.example:8443; with no slash, substr takes the whole rest.
  const std::string bare = without_user_info(url);
  const std::string_view text = bare;
  const auto scheme_end = text.find("://");
  const std::string_view rest = scheme_end == std::string_view::npos ? text : text.substr(scheme_end + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

// Each problem the engine found with the certificate, in plain words.
std::string certificate_problems_html(CertificateProblems problems, const std::string& host) {
  struct Named {
    CertificateProblem problem;
    std::string text;
  };
  // Problems can be combined, and their sentences follow the table's order: WrongSite with Expired
  // gives the wrong-site sentence, a line break, then the expiry one.
  const Named named[] = {
      {CertificateProblem::UnknownIssuer,
       "No authority this system trusts has signed it (it may be self-signed)."},
      {CertificateProblem::WrongSite, "It was issued for another site, not " + host + "."},
      {CertificateProblem::NotYetValid, "It is not valid yet."},
      {CertificateProblem::Expired, "It has expired."},
      {CertificateProblem::Revoked, "Its issuer has revoked it."},
      {CertificateProblem::WeakAlgorithm, "It is signed with an algorithm too weak to trust."},
      {CertificateProblem::Unreadable, "It could not be checked."},
  };
  std::string html;
  for (const Named& each : named) {
    if (!has_problem(problems, each.problem)) continue;
    if (!html.empty()) html += "<br>";
    html += escape_html(each.text);
  }
  // An empty set still needs a sentence, or the Why row would be blank.
  return html.empty() ? std::string("The engine gave no reason.") : html;
}

// What happened instead of the page at the address: nothing here may read as
// though the site had been reached, let alone checked.
Panel not_loaded_panel(const SiteInfoView& view, const PageNotLoaded& not_loaded) {
  const std::string host = host_after_scheme(view.url);
  switch (not_loaded.why) {
    case PageNotLoaded::Why::UntrustedCertificate:
      return {"failed",
              "Certificate not trusted \u00b7 " + host,
              "Velmorin did not open this site: its certificate is not trusted, so this may not be the real "
              "site. Nothing was sent to it; what you see is the browser's own page.",
              {{"Why", certificate_problems_html(not_loaded.certificate_problems, host)}},
              std::nullopt};
    case PageNotLoaded::Why::StoppedByHttpsOnly:
      return {"failed",
              "Stopped \u00b7 " + host,
              "HTTPS-only mode stopped this plain-http page before anything was sent to the site; what you "
              "see is the browser's own notice.",
              {},
              std::nullopt};
    // Leaves the switch for the return below, which also catches a value no case lists, so the
    // function has a result on each path.
    case PageNotLoaded::Why::Unreachable:
      break;
  }
  return {"failed",
          "Not reached \u00b7 " + host,
          "This page could not be reached, so nothing on it came from the site; what you see is the "
          "browser's own page.",
          {},
          std::nullopt};
}

std::string fingerprint_html(const std::string& pin) {
  return "<code class=\"fp\" title=\"" + escape_html(pin) + "\">" +
         escape_html(cut_with_ellipsis(pin, kFingerprintShown)) + "</code>";
}

Panel qev_panel(const SiteInfoView& view, const std::string& target) {
  // Both parts are needed: a registry name is one whose endpoint carries an IP. An endpoint
  // without one, or no endpoint, gives the direct wording. The later read of *endpoint.ip relies
  // on this test.
  const bool via_registry = view.endpoint && view.endpoint->ip;
  Panel panel{"qev",
              "QEV \u00b7 " + target,
              via_registry ? "This name was looked up in the signed registry, and the connection was checked "
                             "against the key it lists."
                           : "This address was reached directly. Its identity rests on the normal TLS "
                             "certificate for the host.",
              {},
              std::nullopt};
  panel.rows.push_back({"Reached via", via_registry
                                           ? "Signed QEVProto registry \u2014 DNS-free, connected by IP + SNI"
                                           : "Direct host over DNS \u2014 not a registry name"});
  if (view.endpoint) {
    const qev::QevEndpoint& endpoint = *view.endpoint;
    const std::string where =
        via_registry ? endpoint.sni + " \u00b7 " + *endpoint.ip + ":710" : endpoint.sni + ":710";
    panel.rows.push_back({"Endpoint", "<code>" + escape_html(where) + "</code>"});
    panel.rows.push_back(
        {"Key", endpoint.pin
                    ? "Pinned to the registry's public-key fingerprint<br>" + fingerprint_html(*endpoint.pin)
                    : std::string("Standard TLS certificate check (no registry pin)")});
  }
  panel.rows.push_back({"Encryption", "TLS \u2014 required by the QEV protocol"});
  if (view.registry) {
    const qev::RegistryListing& listing = *view.registry;
    panel.rows.push_back(
        {"Liveness",
         equals_ascii_nocase(listing.status, "active")
             ? std::string("<span class=\"pill ok\">Active</span> up and answering (checked by the "
                           "registry's probes)")
             : "<span class=\"pill warn\">" + escape_html(listing.status) +
                   "</span> the registry's probes report a problem"});
    // A badge of nothing but whitespace counts as no badge, so Trusted needs visible text in it.
    // The result does not depend on the Liveness row.
    const bool trusted = listing.trust_badge && !trim_unicode_whitespace(*listing.trust_badge).empty();
    panel.rows.push_back(
        {"Trust", trusted ? "<span class=\"pill trust\">\u2713 Trusted</span> vetted by " +
                                escape_html(view.registry_domain) +
                                " \u2014 granted by the operator, not earned by being live or by paying"
                          : "Not vetted by " + escape_html(view.registry_domain)});
  } else {
    panel.rows.push_back({"Badges", "None \u2014 only registry names carry Active / Trusted badges"});
  }
  // A dot marks a target that can also be a web host. news.example/today yields news.example and
  // an Open button, while omberly has no dot and gets only Close.
  if (target.find('.') != std::string::npos) {
    const std::string site = target.substr(0, target.find('/'));
    panel.action = Action{"web", "Open https://" + site + " on the web"};
  }
  return panel;
}

// Tries the address prefixes in turn, and the last return takes whatever matched none, so a new
// kind of address needs its own branch before it. The https and http tests are case-sensitive and
// expect a lower-case scheme.
Panel address_panel(const SiteInfoView& view) {
  const std::string_view url = view.url;
  if (url.starts_with("https://")) {
    return {
        "secure",
        "Secure connection \u00b7 " + host_after_scheme(url),
        "The page is encrypted in transit (HTTPS). The certificate was verified by the system web engine.",
        {{"Engine", "WebKitGTK"}},
        std::nullopt};
  }
  if (url.starts_with("http://")) {
    const std::string host = host_after_scheme(url);
    return {
        "insecure",
        "Not secure \u00b7 " + host,
        "This page is not encrypted. Anyone on the network can read or change what you see and send \u2014 "
        "don't enter passwords or personal details.",
        {},
        Action{"https", "Try https://" + host}};
  }
  if (is_file_url(url)) {
    return {"internal",
            "Local file \u00b7 " + file_url_file_name(url).value_or(""),
            "Opened from a file on this device, not from a website.",
            {},
            std::nullopt};
  }
  return {"internal",
          "Velmorin page",
          "Built into the browser. Nothing on this page was loaded from the network.",
          {},
          std::nullopt};
}

}  // namespace

std::string render_site_info_panel(const SiteInfoView& view) {
  // not_loaded is tested first: a failed address may still begin with https, and address_panel
  // would then call it a secure connection.
  Panel panel = view.not_loaded   ? not_loaded_panel(view, *view.not_loaded)
                : view.qev_target ? qev_panel(view, *view.qev_target)
                                  : address_panel(view);
  // Added after the builder ran, so a private tab gets this row last in any kind of panel, even
  // one that had no rows.
  if (view.is_private) {
    panel.rows.push_back(
        {"Private tab",
         "Not saved to history or the session; cookies and site data are forgotten when the tab closes"});
  }
  std::string html = "<style>";
  html += page_asset("site_info.css");
  html += "</style><div class=\"panel ";
  html += panel.css_class;
  html += "\" role=\"dialog\" aria-label=\"Site information\"><div class=\"title\">";
  html += escape_html(panel.title);
  html += "</div><p class=\"lead\">";
  html += escape_html(panel.lead);
  html += "</p><div class=\"rows\">";
  for (const PanelRow& row : panel.rows) {
    html += "<div class=\"row\"><div class=\"k\">" + escape_html(row.key) + "</div><div class=\"v\">" +
            row.value_html + "</div></div>";
  }
  html += "</div><div class=\"actions\">";
  if (panel.action) {
    html += "<button data-act=\"" + escape_html(panel.action->act) + "\">" +
            escape_html(panel.action->label) + "</button>";
  }
  html += "<button class=\"ghost\" data-act=\"close\">Close</button></div></div>";
  return html;
}

std::string site_info_panel_data(std::string_view html, unsigned left, std::string_view theme) {
  nlohmann::json data = nlohmann::json::object();
  data["html"] = std::string(html);
  data["left"] = left;
  data["theme"] = std::string(theme);
  // The -1 keeps the JSON on one line and false leaves non-ASCII characters unescaped. The replace
  // handler turns invalid UTF-8 into U+FFFD; the default handler would throw instead.
  return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmorin
