#include "pages/site_info_panel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>

namespace velmorin {
namespace {

struct PanelParts {
  std::string css_class;
  std::string title;
  std::string lead;
  std::vector<std::pair<std::string, std::string>> rows;
  std::string buttons;
};

PanelParts parts_of(const std::string& html) {
  PanelParts parts;
  std::smatch m;
  const std::string panel = html.substr(html.find("</style>") + 8);
  if (std::regex_search(panel, m,
                        std::regex("^<div class=\"panel ([a-z]+)\" role=\"dialog\" aria-label=\"Site "
                                   "information\"><div class=\"title\">(.*?)</div><p "
                                   "class=\"lead\">(.*?)</p><div class=\"rows\">")))
    parts = {m[1], m[2], m[3], {}, {}};
  const std::regex row("<div class=\"row\"><div class=\"k\">(.*?)</div><div class=\"v\">(.*?)</div></div>");
  for (auto it = std::sregex_iterator(panel.begin(), panel.end(), row); it != std::sregex_iterator(); ++it)
    parts.rows.emplace_back((*it)[1], (*it)[2]);
  if (std::regex_search(panel, m, std::regex("<div class=\"actions\">(.*)</div></div>$")))
    parts.buttons = m[1];
  return parts;
}

constexpr std::string_view kClose = "<button class=\"ghost\" data-act=\"close\">Close</button>";

TEST(SiteInfoPanel, WebFileAndInternalPagesByAddress) {
  struct Case {
    std::string url;
    std::string_view css_class;
    std::string_view title;
    std::string_view button;
  } cases[] = {
      {"https://docs.example/a?b", "secure", "Secure connection \u00b7 docs.example", ""},
      {"http://example.com:8080/a", "insecure", "Not secure \u00b7 example.com:8080",
       "<button data-act=\"https\">Try https://example.com:8080</button>"},
      {"file:///home/u/My%20Notes.html", "internal", "Local file \u00b7 My Notes.html", ""},
      {"FILE:///", "internal", "Local file \u00b7 ", ""},
      {"about:history", "internal", "Velmorin page", ""},
      {"HTTPS://upper.example/", "internal", "Velmorin page", ""},
  };
  for (const Case& c : cases) {
    const PanelParts p = parts_of(render_site_info_panel(SiteInfoView{c.url}));
    EXPECT_EQ(p.css_class, c.css_class) << c.url;
    EXPECT_EQ(p.title, c.title) << c.url;
    EXPECT_EQ(p.buttons, std::string(c.button) + std::string(kClose)) << c.url;
  }
  const PanelParts secure = parts_of(render_site_info_panel(SiteInfoView{"https://docs.example/"}));
  EXPECT_EQ(
      secure.lead,
      "The page is encrypted in transit (HTTPS). The certificate was verified by the system web engine.");
  ASSERT_EQ(secure.rows.size(), 1u);
  EXPECT_EQ(secure.rows[0].first, "Engine");
  const PanelParts plain = parts_of(render_site_info_panel(SiteInfoView{"http://x/"}));
  EXPECT_EQ(
      plain.lead,
      "This page is not encrypted. Anyone on the network can read or change what you see and send \u2014 "
      "don&#39;t enter passwords or personal details.");
}

// The browser's own page in place of the page at the address: the panel says
// why, and nothing in it reads as though the site had been reached, let alone
// checked, whatever its address, a QEV target or a user name in it.
TEST(SiteInfoPanel, APageNotLoadedSaysWhyAndVouchesForNothing) {
  using Why = PageNotLoaded::Why;
  const auto problems = [](std::initializer_list<CertificateProblem> list) {
    CertificateProblems set = 0;
    for (const CertificateProblem problem : list) set |= static_cast<CertificateProblems>(problem);
    return set;
  };
  const std::string untrusted =
      "Velmorin did not open this site: its certificate is not trusted, so this may not "
      "be the real site. Nothing was sent to it; what you see is the browser&#39;s own "
      "page.";
  const std::string unreached =
      "This page could not be reached, so nothing on it came from the site; what you "
      "see is the browser&#39;s own page.";
  struct Case {
    std::string url;
    PageNotLoaded not_loaded;
    std::string title;
    std::string lead;
    std::string why;  // the row, when there is one
  } cases[] = {
      {"https://self-signed.example/",
       {Why::UntrustedCertificate, problems({CertificateProblem::UnknownIssuer})},
       "Certificate not trusted \u00b7 self-signed.example",
       untrusted,
       "No authority this system trusts has signed it (it may be self-signed)."},
      {"https://127.0.0.1:8443/a",
       {Why::UntrustedCertificate,
        problems({CertificateProblem::UnknownIssuer, CertificateProblem::Expired})},
       "Certificate not trusted \u00b7 127.0.0.1:8443",
       untrusted,
       "No authority this system trusts has signed it (it may be self-signed).<br>It has expired."},
      {"https://a<b.example/",
       {Why::UntrustedCertificate, problems({CertificateProblem::WrongSite})},
       "Certificate not trusted \u00b7 a&lt;b.example",
       untrusted,
       "It was issued for another site, not a&lt;b.example."},
      {"https://x.example/",
       {Why::UntrustedCertificate,
        problems({CertificateProblem::NotYetValid, CertificateProblem::Revoked,
                  CertificateProblem::WeakAlgorithm, CertificateProblem::Unreadable})},
       "Certificate not trusted \u00b7 x.example",
       untrusted,
       "It is not valid yet.<br>Its issuer has revoked it.<br>It is signed with an algorithm too weak to "
       "trust.<br>It could not be checked."},
      {"https://x.example/",
       {Why::UntrustedCertificate, 0},
       "Certificate not trusted \u00b7 x.example",
       untrusted,
       "The engine gave no reason."},
      {"https://bank.example@evil.example/",
       {Why::Unreachable},
       "Not reached \u00b7 evil.example",
       unreached,
       ""},
      {"https://no-such-host.invalid/",
       {Why::Unreachable},
       "Not reached \u00b7 no-such-host.invalid",
       unreached,
       ""},
      {"qev://nowhere", {Why::Unreachable}, "Not reached \u00b7 nowhere", unreached, ""},
      {"http://plain.example/",
       {Why::StoppedByHttpsOnly},
       "Stopped \u00b7 plain.example",
       "HTTPS-only mode stopped this plain-http page before anything was sent to the site; what you see is "
       "the "
       "browser&#39;s own notice.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    SiteInfoView view{c.url, c.not_loaded};
    view.qev_target = "shop";  // a QEV site's state left over never speaks for it
    view.endpoint = qev::QevEndpoint{"shop.example", "192.0.2.7", std::nullopt};
    const std::string html = render_site_info_panel(view);
    const PanelParts p = parts_of(html);
    EXPECT_EQ(p.css_class, "failed");
    EXPECT_EQ(p.title, c.title);
    EXPECT_EQ(p.lead, c.lead);
    if (c.why.empty()) {
      EXPECT_TRUE(p.rows.empty());
    } else {
      ASSERT_EQ(p.rows.size(), 1u);
      EXPECT_EQ(p.rows[0], (std::pair<std::string, std::string>{"Why", c.why}));
    }
    EXPECT_EQ(p.buttons, kClose);
    std::string text = html.substr(html.find("</style>"));
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* vouching : {"secure", "verified", "encrypted", "qev"})
      EXPECT_EQ(text.find(vouching), std::string::npos) << vouching << " in " << text;
  }
}

TEST(SiteInfoPanel, AQevSiteReachedDirectlyWithoutEndpoint) {
  SiteInfoView view{"qev://shop"};
  view.qev_target = "shop";
  const PanelParts p = parts_of(render_site_info_panel(view));
  EXPECT_EQ(p.css_class, "qev");
  EXPECT_EQ(p.title, "QEV \u00b7 shop");
  EXPECT_EQ(
      p.lead,
      "This address was reached directly. Its identity rests on the normal TLS certificate for the host.");
  const std::vector<std::pair<std::string, std::string>> rows{
      {"Reached via", "Direct host over DNS \u2014 not a registry name"},
      {"Encryption", "TLS \u2014 required by the QEV protocol"},
      {"Badges", "None \u2014 only registry names carry Active / Trusted badges"}};
  EXPECT_EQ(p.rows, rows);
  EXPECT_EQ(p.buttons, kClose);

  view.qev_target = "shop.example/menu";
  EXPECT_EQ(parts_of(render_site_info_panel(view)).buttons,
            "<button data-act=\"web\">Open https://shop.example on the web</button>" + std::string(kClose));
}

TEST(SiteInfoPanel, AQevSiteThroughTheRegistryWithAPinnedKey) {
  SiteInfoView view{"qev://shop"};
  view.qev_target = "shop";
  const std::string pin(64, 'f');
  view.endpoint = qev::QevEndpoint{"shop.example", "192.0.2.7", pin};
  view.registry = qev::RegistryListing{"ACTIVE", "  "};
  view.is_private = true;
  view.registry_domain = "registry.example";
  const PanelParts p = parts_of(render_site_info_panel(view));
  EXPECT_EQ(p.lead,
            "This name was looked up in the signed registry, and the connection was checked against the key "
            "it lists.");
  ASSERT_EQ(p.rows.size(), 7u);
  EXPECT_EQ(p.rows[0].second, "Signed QEVProto registry \u2014 DNS-free, connected by IP + SNI");
  EXPECT_EQ(p.rows[1], (std::pair<std::string, std::string>{
                           "Endpoint", "<code>shop.example \u00b7 192.0.2.7:710</code>"}));
  EXPECT_EQ(p.rows[2].second,
            "Pinned to the registry's public-key fingerprint<br><code class=\"fp\" title=\"" + pin + "\">" +
                pin.substr(0, 28) + "\u2026</code>");
  EXPECT_EQ(p.rows[4].second,
            "<span class=\"pill ok\">Active</span> up and answering (checked by the registry's probes)");
  // A blank badge counts as not vetted.
  EXPECT_EQ(p.rows[5].second, "Not vetted by registry.example");
  EXPECT_EQ(p.rows[6].first, "Private tab");
}

TEST(SiteInfoPanel, RegistryAndSiteTextsAreEscaped) {
  SiteInfoView view{"qev://x"};
  view.qev_target = "<img src=x onerror=alert(1)>";
  view.endpoint = qev::QevEndpoint{"\"><script>", std::nullopt, std::nullopt};
  view.registry = qev::RegistryListing{"<b>degraded</b>", "yes"};
  const std::string html = render_site_info_panel(view);
  const PanelParts p = parts_of(html);
  EXPECT_EQ(p.title, "QEV \u00b7 &lt;img src=x onerror=alert(1)&gt;");
  EXPECT_EQ(p.rows[1].second, "<code>&quot;&gt;&lt;script&gt;:710</code>");
  EXPECT_EQ(p.rows[2].second, "Standard TLS certificate check (no registry pin)");
  EXPECT_EQ(
      p.rows[4].second,
      "<span class=\"pill warn\">&lt;b&gt;degraded&lt;/b&gt;</span> the registry's probes report a problem");
  EXPECT_TRUE(p.rows[5].second.starts_with("<span class=\"pill trust\">\u2713 Trusted</span> vetted by "));
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(SiteInfoPanel, ThePanelDataIsJsonForTheTabsScript) {
  const auto data = nlohmann::json::parse(site_info_panel_data("<p>\"x\"</p>", 44, "light"));
  EXPECT_EQ(data["html"], "<p>\"x\"</p>");
  EXPECT_EQ(data["left"], 44);
  EXPECT_EQ(data["theme"], "light");
}

}  // namespace
}  // namespace velmorin
