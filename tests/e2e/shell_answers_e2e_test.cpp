// QEV names typed into the real browser's address bar, resolved through the
// project's signed test registry over real TLS on loopback: the browser is
// pointed at that registry only through its start-up environment. A listed
// name opens its site's conversation page; a name with no record, or a
// registry answer whose signature does not hold, shows the lookup report and
// never reaches a site. Each lookup leaves its line in the audit log.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "browser_in_use.h"
#include "profile/audit_log.h"
#include "qev/peer_fixture.h"
#include "qev/settings_from_env.h"

namespace velmorin::e2e {
namespace {

using namespace std::chrono_literals;
namespace peers = qev::testing;

// Two close shades of a hue no page of the browser uses, so that the site's
// mark, drawn from one to the other, is near the first all over.
constexpr std::uint32_t kBrand = 0xc026d3;
constexpr const char* kSiteMetadata =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme Tools","description":"Hardware",)"
    R"("brand":{"primary":"#c026d3","secondary":"#d946ef","accent":"#d946ef"}},)"
    R"("capabilities":["opening hours"],"response_types":["text"],"supports":["stream"]})";

class QevNames : public BrowserInUse {
 protected:
  void SetUp() override {
    QEV_REQUIRE_PEER(peer());
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    const peers::PeerSite& registry = peer().site("registry");
    extra_env_ = {
        {qev::kRegistryUrlVariable,
         "https://registry.qev.test:" + std::to_string(registry.port) + "/registry"},
        {qev::kRegistryAddressVariable, registry.ip},
        {qev::kRegistryKeyVariable, peer().registry_key("main")},
        {qev::kExtraCaFileVariable, peer().ca_file()},
        // The peers are on loopback: no proxy the environment names may stand between.
        {"no_proxy", "*"},
    };
  }
  static peers::QevPeer& peer() { return peers::shared_qev_peer(); }

  // A registry record for `name` that sends it to the ed13 site, pinned to its key.
  static JsonValue record_routes(const std::string& name) {
    return peers::registry_routes(
        name, peers::record_text(name, {{"endpoint_ip", peer().site("ed13").ip},
                                        {"pubkey_fingerprint", peer().site("ed13").pin}}));
  }
  static JsonValue site_routes() {
    return {{"GET /", peers::reply(200, "application/x-qev+json", kSiteMetadata)}};
  }

  // With searching off, a name with no record stays on its report instead of becoming a web search.
  void open_browser_for_names() {
    ASSERT_NO_FATAL_FAILURE(open_browser("\"web_search\": false", {}, "Velmorin"));
  }

  // Whether the registry was asked for this path (a record file or its signature).
  bool registry_asked_for(const std::string& path) {
    return wait_until(
        [&] {
          for (const JsonValue& request : peer().requests_to("registry"))
            if (request["path"] == path) return true;
          return false;
        },
        30s);
  }

  // The audit log's entries that mention the name, once there are `count` of them.
  std::vector<AuditEntry> audit_lines_about(const std::string& name, std::size_t count) {
    std::vector<AuditEntry> found;
    wait_until(
        [&] {
          found.clear();
          auto text = read_file(home_.path() / "Velmorin" / "audit.jsonl");
          if (!text) return false;
          for (AuditEntry& entry : parse_audit_lines(*text))
            if (entry.detail.find(name) != std::string::npos) found.push_back(std::move(entry));
          return found.size() >= count;
        },
        30s);
    return found;
  }

  // Pixels of the page area (below the chrome) within a small distance of the colour.
  int page_pixels_near(std::uint32_t color) {
    const auto url = chrome_layout().box("#url", 1);
    if (!url) return -1;
    const Screenshot shot = take_screenshot(screen_.display());
    int near = 0;
    for (int y = window_.y + url->y + url->height + 16; y < std::min(window_.y + 850, shot.height); ++y)
      for (int x = window_.x; x < std::min(window_.x + kWindowWidth, shot.width); ++x) {
        const std::uint32_t p = shot.pixel(x, y);
        auto close = [&](int shift) {
          return std::abs(int((p >> shift) & 0xff) - int((color >> shift) & 0xff)) <= 40;
        };
        if (close(16) && close(8) && close(0)) ++near;
      }
    return near;
  }
};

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
  EXPECT_EQ(audit[0].detail,
            "Looked up qev://acme in the signed registry and fetched its QEV page from acme");
}

// The failures: each shows the report (titled by the name, not by any site)
// and leaves the audit line that says which failure it was.
TEST_F(QevNames, UnlistedAndTamperedNamesShowTheLookupReportAndReachNoSite) {
  struct Case {
    const char* name;
    bool tampered;
    const char* audit_line;
  } cases[] = {
      {"nosuchsite", false, "Looked up nosuchsite in the QEVProto registry \u2014 no record found"},
      {"forged", true, "Looked up forged in the QEVProto registry \u2014 its answer failed verification"},
  };
  JsonValue routes = JsonValue::object();
  for (const auto& c : cases)
    if (c.tampered) {
      // The record served sends the name to a site; the signature is over another record.
      const std::string served = peers::record_text(
          c.name, {{"endpoint_ip", peer().site("ed13").ip}, {"pubkey_fingerprint", peer().site("ed13").pin}});
      routes.update(peers::registry_routes(c.name, served, peers::record_text(c.name)));
    }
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

}  // namespace
}  // namespace velmorin::e2e
