#pragma once
// The real browser pointed at the project's QEV test peers through its
// start-up environment: the signed test registry, the test CA, and the peers'
// request log and the profile's audit log to look at afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "browser_in_use.h"
#include "profile/audit_log.h"
#include "qev/peer_fixture.h"
#include "qev/settings_from_env.h"
#include "screen_input.h"

namespace velmorin::e2e {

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

  // A registry record for `name` that sends it to a site of the peer, pinned
  // to that site's key unless another pin is given.
  static JsonValue record_routes(const std::string& name, const std::string& site = "ed13",
                                 const std::string& pin = {}) {
    return peers::registry_routes(
        name, peers::record_text(name, {{"endpoint_ip", peer().site(site).ip},
                                        {"pubkey_fingerprint", pin.empty() ? peer().site(site).pin : pin}}));
  }
  static JsonValue site_routes(const std::string& metadata = kSiteMetadata) {
    return {{"GET /", peers::reply(200, "application/x-qev+json", metadata)}};
  }

  // With searching off, a name with no record stays on its report instead of becoming a web search.
  void open_browser_for_names() {
    ASSERT_NO_FATAL_FAILURE(open_browser("\"web_search\": false, \"theme\": \"dark\"", {}, "Velmorin"));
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

  // The audit log's entries whose detail is exactly `detail`, once there are `count` of them.
  std::vector<AuditEntry> audit_lines_saying(const std::string& detail, std::size_t count) {
    std::vector<AuditEntry> found;
    for (AuditEntry& entry : audit_lines_about(detail, count))
      if (entry.detail == detail) found.push_back(std::move(entry));
    return found;
  }

  // The lookup report's marks in the dark theme the browser is opened with. The
  // glyphs are thin: their antialiased strokes reach the colour only roughly.
  static constexpr std::uint32_t kWorkedMark = 0x4ade80;
  static constexpr std::uint32_t kFailedMark = 0xf87171;
  int mark_pixels(std::uint32_t mark) { return page_pixels_near(mark, 60); }

  // Pixels of the page area (below the chrome) within `tolerance` of the colour in each channel.
  int page_pixels_near(std::uint32_t color, int tolerance = 40) {
    const auto url = chrome_layout().box("#url", 1);
    if (!url) return -1;
    const Screenshot shot = take_screenshot(screen_.display());
    int near = 0;
    for (int y = window_.y + url->y + url->height + 16; y < std::min(window_.y + 850, shot.height); ++y)
      for (int x = window_.x; x < std::min(window_.x + kWindowWidth, shot.width); ++x) {
        const std::uint32_t p = shot.pixel(x, y);
        auto close = [&](int shift) {
          return std::abs(int((p >> shift) & 0xff) - int((color >> shift) & 0xff)) <= tolerance;
        };
        if (close(16) && close(8) && close(0)) ++near;
      }
    return near;
  }
};

}  // namespace velmorin::e2e
