// QEV names typed into the real browser's address bar, resolved through the
// project's signed test registry over real TLS on loopback: the browser is
// pointed at that registry only through its start-up environment. A listed
// name opens its site's conversation page; a name with no record, or a
// registry answer whose signature does not hold, shows the lookup report and
// never reaches a site. Each lookup leaves its line in the audit log.

#include "shell_answers_e2e.h"

namespace velmorin::e2e {
namespace {

TEST_F(QevNames, AListedNameOpensItsSitesConversationPage) {
  JsonValue routes = record_routes("acme");
  routes["ed13"] = site_routes();
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser_for_names());

  type_into_address_bar("qev://acme", 1);
  ASSERT_TRUE(registry_asked_for(peers::file_path("acme"))) << "the registry was not asked for the record";
  ASSERT_TRUE(registry_asked_for(peers::file_path("acme") + ".sig"))
      << "the record's signature was not fetched";
  ASSERT_TRUE(wait_for_window_title("Acme Tools \u2014 Velmorin")) << window_title();

  // The site was reached at the registered address, under the name's server name.
  const auto site_requests = peer().requests_to("ed13");
  ASSERT_FALSE(site_requests.empty());
  EXPECT_EQ(site_requests.front()["method"], "GET");
  EXPECT_EQ(site_requests.front()["path"], "/");
  EXPECT_EQ(site_requests.front()["sni"], "acme");

  // The page is drawn in the site's colours (its mark).
  EXPECT_TRUE(wait_until([&] { return page_pixels_near(kBrand) >= 1000; }, 20s))
      << "the site's brand colour is not on the page: " << page_pixels_near(kBrand) << " pixels";

  const auto audit = audit_lines_about("qev://acme", 1);
  ASSERT_EQ(audit.size(), 1u) << "one audit line per lookup";
  EXPECT_EQ(audit[0].kind, "qev");
  // It names the address the site was reached at, from the signed record.
  EXPECT_EQ(audit[0].detail, "Looked up qev://acme in the signed registry and fetched its QEV page from " +
                                 peer().site("ed13").ip);
}

// The failures: each shows the report (titled by the name, not by any site)
// and leaves the audit line that says which failure it was.
TEST_F(QevNames, UnlistedTamperedAndUnreadableNamesShowTheLookupReportAndReachNoSite) {
  struct Case {
    const char* name;
    const char* audit_line;
  } cases[] = {
      {"nosuchsite", "Looked up nosuchsite in the QEVProto registry \u2014 no record found"},
      {"forged", "Looked up forged in the QEVProto registry \u2014 its answer failed verification"},
      // Signed as served, but no record the browser can read: not tampered, only not found out.
      {"garbled", "Couldn't reach the QEVProto registry to look up garbled"},
  };
  // The record served for "forged" sends the name to a site; the signature is over another record.
  const std::string forged = peers::record_text(
      "forged", {{"endpoint_ip", peer().site("ed13").ip}, {"pubkey_fingerprint", peer().site("ed13").pin}});
  JsonValue routes = peers::registry_routes("forged", forged, peers::record_text("forged"));
  routes["registry"].update(peers::registry_routes(
      "garbled", peers::record_text("garbled", {{"ttl_seconds", nullptr}}))["registry"]);
  routes["ed13"] = site_routes();
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser_for_names());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type_into_address_bar(std::string("qev://") + c.name, 1);
    ASSERT_TRUE(registry_asked_for(peers::file_path(c.name))) << "the registry was not asked";
    ASSERT_TRUE(wait_for_window_title(std::string(c.name) + " \u2014 Velmorin")) << window_title();

    bool said_which = false;
    for (const AuditEntry& entry : audit_lines_about(c.audit_line, 1))
      said_which |= entry.detail == c.audit_line;
    EXPECT_TRUE(said_which) << "no audit line: " << c.audit_line;
    EXPECT_EQ(page_pixels_near(kBrand), 0) << "a site's page was shown";
  }
  EXPECT_TRUE(peer().requests_to("ed13").empty()) << "a name without a verified record reached a site";
}

// Listed names whose sites fail, and a registry that fails: each shows the
// report, drawn in no site's colours, and its audit lines say which failure
// it was. A record pinned to another key never gets a request through.
TEST_F(QevNames, FailingSitesAndAFailingRegistryShowTheLookupReport) {
  // The brand names two of its three colours: the whole metadata is unreadable,
  // no default colour fills the gap.
  const std::string two_colours =
      R"({"protocol":"qev","version":"0.4","site":{"name":"Plain Tools",)"
      R"("brand":{"primary":"#c026d3","secondary":"#d946ef"}},"capabilities":[],"response_types":[]})";
  struct Case {
    const char* name;
    std::vector<std::string> audit_lines;
    bool found = true;  // the report's first line is a green check: the registry listed the name
  } cases[] = {
      {"down",
       {"Looked up down in the QEVProto registry and tried its QEV site at down \u2014 it answered with an "
        "error (503)"}},
      {"wrongpin",
       {"Looked up wrongpin in the QEVProto registry and tried its QEV site at wrongpin \u2014 no answer"}},
      {"plain",
       {"Looked up plain in the QEVProto registry and tried its QEV site at plain \u2014 its reply couldn't "
        "be "
        "read"}},
      {"offline",
       {"Couldn't reach the QEVProto registry to look up offline",
        "Checked offline directly for a QEV site (port 710, over DNS) \u2014 none"},
       false},
  };
  JsonValue routes = {{"registry", JsonValue::object()},
                      {"ed12", {{"GET /", peers::reply(503, "text/plain", "maintenance")}}},
                      {"ed13", site_routes()},
                      {"ecdsa13", site_routes(two_colours)}};
  for (const JsonValue& record :
       {record_routes("down", "ed12"), record_routes("wrongpin", "ed13", peer().site("ecdsa13").pin),
        record_routes("plain", "ecdsa13")})
    routes["registry"].update(record["registry"]);
  routes["registry"]["GET " + peers::file_path("offline")] = peers::reply(500, "text/plain", "registry down");
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser_for_names());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type_into_address_bar(std::string("qev://") + c.name, 1);
    ASSERT_TRUE(wait_for_window_title(std::string(c.name) + " \u2014 Velmorin")) << window_title();
    for (const std::string& line : c.audit_lines)
      EXPECT_EQ(audit_lines_saying(line, 1).size(), 1u) << "no audit line: " << line;
    EXPECT_EQ(page_pixels_near(kBrand), 0) << "a site's page was shown";
    // What was tried is marked: a red cross for each failed step, a green check for the listing.
    // A check is drawn in about 23 pixels of its green; a few stray ones of the page's other
    // colours come near it, so a check is counted from 16.
    const auto marked = [&] {
      return mark_pixels(kFailedMark) >= 6 && (mark_pixels(kWorkedMark) >= 16) == c.found;
    };
    EXPECT_TRUE(wait_until(marked, 20s)) << "red cross pixels " << mark_pixels(kFailedMark)
                                         << ", green check pixels " << mark_pixels(kWorkedMark);
  }
  const auto asked_down = peer().requests_to("ed12");
  ASSERT_EQ(asked_down.size(), 1u);
  EXPECT_EQ(asked_down[0]["sni"], "down");
  EXPECT_EQ(peer().requests_to("ecdsa13").size(), 1u) << "the site with two colours was not asked once";
  EXPECT_TRUE(peer().requests_to("ed13").empty()) << "a request passed a pin of another key";
}

}  // namespace
}  // namespace velmorin::e2e
