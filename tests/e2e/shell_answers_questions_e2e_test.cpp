// Questions typed on a QEV site's conversation page in the real browser, a
// site that offers an app in place of a conversation, and bare host names
// tried as QEV sites first. The sites are the project's QEV test peers; bare
// host names reach them through the peer's proxy, which stands in for DNS.

#include <optional>
#include <utility>

#include "shell_answers_e2e.h"

namespace velmorin::e2e {
namespace {

// The site's second colour: the edge of its place cards, far from anything
// else the page draws.
constexpr std::uint32_t kBrand2 = 0x0d9488;
constexpr const char* kChattyMetadata =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme Tools",)"
    R"("brand":{"primary":"#c026d3","secondary":"#0d9488","accent":"#0d9488"}},)"
    R"("capabilities":[],"response_types":["text"],"supports":["Stream","context.history"]})";
// Pixels of exactly that colour (give or take smoothing) that one more place
// card adds at least: its edge is 3 px wide and some 95 px high. Little else
// is drawn in the pure colour; the mark and send button only end in it.
constexpr int kCardEdgePixels = 150;
constexpr int kExactly = 8;

// An answer of two place cards, each block held back by the site until the
// test opens its gate, and the end of the answer behind a third.
JsonValue gated_answer() {
  JsonValue answer = peers::stream_reply({
      R"({"type":"start","intent":"hours"})",
      R"({"type":"block","block":{"kind":"location","name":"Main store","formatted":"1 Elm Street"}})",
      R"({"type":"block","block":{"kind":"location","name":"Annex","formatted":"2 Elm Street"}})",
      R"({"type":"done","suggestions":["Parking?"]})",
  });
  answer["chunks"][1]["gate"] = "first";
  answer["chunks"][2]["gate"] = "second";
  answer["chunks"][3]["gate"] = "end";
  return answer;
}

class QevConversation : public QevNames {
 protected:
  // Asks the way a person does: Escape and "/" to reach the composer wherever
  // the keyboard was, the question typed key by key, then a click on the send
  // button once the text has lit it up.
  void ask_on_page(const std::string& question) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "Escape", "slash"}), 0);
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", question}), 0);
    std::optional<std::pair<int, int>> send;
    ASSERT_TRUE(wait_until(
        [&] {
          send = lit_send_button();
          return send.has_value();
        },
        20s))
        << "the send button did not light up: the question is not in the composer";
    // Typed keys reach a busy page late: the composer must stop changing first.
    std::vector<std::vector<std::uint8_t>> looks;
    wait_until(
        [&] {
          const Screenshot shot = take_screenshot(screen_.display());
          looks.push_back(shot.rgb);
          const std::size_t n = looks.size();
          return n >= 4 && looks[n - 1] == looks[n - 2] && looks[n - 2] == looks[n - 3] &&
                 looks[n - 3] == looks[n - 4];
        },
        20s);
    ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(send->first),
                                           std::to_string(send->second), "click", "1"}),
              0);
  }

  // The centre of the send button while it is enabled: the only thing drawn in
  // the site's colours right of the column's middle. Disabled, it is too faint.
  std::optional<std::pair<int, int>> lit_send_button() {
    const Screenshot shot = take_screenshot(screen_.display());
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = window_.y + 140; y < std::min(window_.y + 850, shot.height); ++y)
      for (int x = window_.x + 900; x < std::min(window_.x + kWindowWidth, shot.width); ++x) {
        const std::uint32_t p = shot.pixel(x, y);
        auto close = [&](int shift) {
          return std::abs(int((p >> shift) & 0xff) - int((kBrand2 >> shift) & 0xff)) <= 40;
        };
        if (close(16) && close(8) && close(0)) sum_x += x, sum_y += y, ++count;
      }
    if (count < 60) return std::nullopt;
    return std::pair<int, int>(sum_x / count, sum_y / count);
  }

  // The questions the site was sent, as query records.
  std::vector<JsonValue> queries_to(const std::string& site) {
    std::vector<JsonValue> queries;
    for (const JsonValue& request : peer().requests_to(site))
      if (request["method"] == "POST") {
        auto body = parse_json_strict(request["body"].get<std::string>());
        queries.push_back(body ? *body : JsonValue());
      }
    return queries;
  }
  std::vector<JsonValue> wait_for_queries(const std::string& site, std::size_t count) {
    std::vector<JsonValue> queries;
    wait_until(
        [&] {
          queries = queries_to(site);
          return queries.size() >= count;
        },
        30s);
    return queries;
  }

  // The page's pixels near a colour once three looks in a row agree: the
  // header shrinks and a new turn rises into view, both animated.
  int settled_page_pixels_near(std::uint32_t color, int tolerance) {
    std::vector<int> looks;
    wait_until(
        [&] {
          looks.push_back(page_pixels_near(color, tolerance));
          const std::size_t n = looks.size();
          return n >= 3 && looks[n - 1] == looks[n - 2] && looks[n - 2] == looks[n - 3];
        },
        10s);
    return looks.back();
  }
};

TEST_F(QevConversation, AQuestionTypedOnThePageStreamsBlockByBlockAndAFollowUpCarriesTheHistory) {
  JsonValue routes = record_routes("acme");
  routes["ed13"] = site_routes(kChattyMetadata);
  routes["ed13"]["POST /"] = gated_answer();
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser("\"web_search\": false, \"qev_history\": true", {}, "Velmorin"));
  type_into_address_bar("qev://acme", 1);
  ASSERT_TRUE(wait_for_window_title("Acme Tools \u2014 Velmorin")) << window_title();
  // The title comes before the page: the composer is there once the site's
  // mark and send button, drawn from magenta to teal, are.
  ASSERT_TRUE(wait_until([&] { return page_pixels_near(kBrand2) >= 300; }, 20s)) << "the page is not drawn";
  settled_page_pixels_near(kBrand2, 40);

  ask_on_page("When are you open?");
  auto queries = wait_for_queries("ed13", 1);
  ASSERT_EQ(queries.size(), 1u) << "the question never reached the site";
  EXPECT_EQ(queries[0]["id"], "q1");
  EXPECT_EQ(queries[0]["input"], "When are you open?");
  EXPECT_FALSE(queries[0]["context"].contains("history")) << "a first question carries no history";
  EXPECT_TRUE(peers::header_of(peer().requests_to("ed13").back(), "accept")
                  .starts_with("application/x-qev-stream+ndjson"))
      << "the question was not asked for a stream";

  // Each block shows while the site still holds back the rest of its answer.
  const int waiting = settled_page_pixels_near(kBrand2, kExactly);
  peer().open_gate("first");
  int one_card = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        one_card = page_pixels_near(kBrand2, kExactly);
        return one_card >= waiting + kCardEdgePixels;
      },
      20s))
      << "the first block is not on the page: " << waiting << " then " << one_card << " pixels";
  peer().open_gate("second");
  int two_cards = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        two_cards = page_pixels_near(kBrand2, kExactly);
        return two_cards >= one_card + kCardEdgePixels;
      },
      20s))
      << "the second block is not on the page: " << one_card << " then " << two_cards << " pixels";
  peer().open_gate("end");
  ASSERT_EQ(audit_lines_saying("Asked qev://acme a question (the question isn't recorded here)", 1).size(),
            1u);
  EXPECT_GE(settled_page_pixels_near(kBrand2, kExactly), one_card + kCardEdgePixels)
      << "the final answer lost a block";

  // The follow-up sends the first exchange: the question and its answer's digest.
  ask_on_page("And on Sundays?");
  queries = wait_for_queries("ed13", 2);
  ASSERT_EQ(queries.size(), 2u) << "the follow-up never reached the site";
  EXPECT_EQ(queries[1]["id"], "q2");
  EXPECT_EQ(queries[1]["context"]["history"],
            JsonValue::parse(R"([{"input":"When are you open?","answer":"1 Elm Street\n2 Elm Street"}])"));
  EXPECT_EQ(
      audit_lines_saying("Asked qev://acme a question, with 1 earlier exchange as context (the question "
                         "isn't recorded here)",
                         1)
          .size(),
      1u);
  // One line for the lookup and one for each question.
  const auto lines = audit_lines_about("qev://acme", 3);
  EXPECT_EQ(lines.size(), 3u);
  for (const AuditEntry& line : lines) EXPECT_EQ(line.kind, "qev") << line.detail;
}

// A conversation page that comes while the user types an address into the
// bar: the page focuses its composer as it shows, but the keys stay in the
// bar, the typed address loads and the site is asked nothing.
TEST_F(QevConversation, APageThatComesWhileAnAddressIsTypedLeavesTheKeysInTheBar) {
  serve_page("/typed", titled_page("Typed"));
  JsonValue routes = record_routes("acme");
  // The site describes itself only once the test opens the gate: until then
  // the page is on its way.
  JsonValue metadata = peers::stream_reply({kChattyMetadata}, 0, "application/x-qev+json");
  metadata["chunks"][0]["gate"] = "metadata";
  routes["ed13"] = {{"GET /", metadata},
                    {"POST /", peers::stream_reply({R"({"type":"start","intent":"hours"})",
                                                    R"({"type":"done","suggestions":[]})"})}};
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser("\"web_search\": false", {}, "Velmorin"));
  type_into_address_bar("qev://acme", 1);
  ASSERT_TRUE(wait_until(
      [&] {
        for (const JsonValue& request : peer().requests_to("ed13"))
          if (request["method"] == "GET") return true;
        return false;
      },
      30s))
      << "the site was never asked to describe itself";

  click("#url", 1);
  ASSERT_NO_FATAL_FAILURE(wait_for_address_focus(1));
  const std::string typed = server_.url("/typed");
  const std::size_t half = typed.size() / 2;
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", typed.substr(0, half)}), 0);
  peer().open_gate("metadata");
  ASSERT_TRUE(wait_until([&] { return page_pixels_near(kBrand2) >= 300; }, 20s)) << "the page is not drawn";
  settled_page_pixels_near(kBrand2, 40);
  ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", typed.substr(half)}), 0);
  ASSERT_EQ(run_xdotool(screen_.name(), {"key", "Return"}), 0);

  EXPECT_TRUE(wait_for_requests("/typed", 1)) << "the typed address went elsewhere";
  EXPECT_TRUE(wait_for_window_title("Typed \u2014 Velmorin")) << window_title();
  EXPECT_EQ(queries_to("ed13").size(), 0u) << "the typed address was sent to the site as a question";
}

TEST_F(QevConversation, ASiteWhoseMetadataNamesAnAppLoadsTheApp) {
  serve_page("/app", titled_page("Shop App"));
  JsonValue metadata = JsonValue::parse(kSiteMetadata);
  metadata["app"] = {{"url", server_.url("/app")}, {"title", "Shop"}};
  JsonValue routes = record_routes("shop");
  routes["ed13"] = site_routes(write_json_compact(metadata));
  peer().set_routes(routes);
  ASSERT_NO_FATAL_FAILURE(open_browser_for_names());

  type_into_address_bar("qev://shop", 1);
  ASSERT_TRUE(wait_for_window_title("Shop App \u2014 Velmorin")) << window_title();
  EXPECT_TRUE(wait_for_requests("/app", 1));
  EXPECT_EQ(audit_lines_saying("Looked up qev://shop \u2014 a live QEV app", 1).size(), 1u);
  EXPECT_EQ(page_pixels_near(kBrand), 0) << "a conversation page was drawn";
}

// Bare host names while answers come first (the default): the peer's proxy
// sends one name to a QEV site and holds the other's connection open without
// a word, so only the probe's own time limit ends the wait.
class QevFirst : public QevConversation {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(QevConversation::SetUp());
    if (IsSkipped()) return;
    const peers::PeerSite& proxy = peer().site("proxy");
    extra_env_["https_proxy"] = "http://" + proxy.ip + ":" + std::to_string(proxy.port);
    extra_env_["no_proxy"] = "";
  }
};

TEST_F(QevFirst, AHostWithASiteShowsItsConversationAndOneWithoutFallsBackWithinTheProbeLimit) {
  peer().set_routes({{"proxy",
                      {{"CONNECT acme.qev.test:710", {{"tunnel", "named"}}},
                       {"CONNECT mute.qev.test:710", {{"hold", 20}}}}},
                     {"named", site_routes()}});
  ASSERT_NO_FATAL_FAILURE(open_browser("\"web_search\": false, \"qev_first\": true", {}, "Velmorin"));

  type_into_address_bar("acme.qev.test", 1);
  ASSERT_TRUE(wait_for_window_title("Acme Tools \u2014 Velmorin")) << window_title();
  const auto asked = peer().requests_to("named");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front()["sni"], "acme.qev.test");
  EXPECT_EQ(asked.front()["path"], "/");
  EXPECT_EQ(audit_lines_saying("Checked acme.qev.test for a QEV site (QEV-first) \u2014 found one", 1).size(),
            1u);
  EXPECT_TRUE(wait_until([&] { return page_pixels_near(kBrand) >= 1000; }, 20s))
      << "not in the site's colours";

  type_into_address_bar("mute.qev.test", 1);
  const std::string fell_back =
      "Checked mute.qev.test for a QEV site (QEV-first) \u2014 none, opened the web page";
  ASSERT_EQ(audit_lines_saying(fell_back, 1).size(), 1u);
  // How long the probe waited on the silent host, as the proxy saw it: from
  // its CONNECT to the moment it gave up and closed the tunnel.
  double waited = -1;
  wait_until(
      [&] {
        for (const JsonValue& entry : peer().log())
          if (entry.value("event", "") == "client-left" && entry["path"] == "mute.qev.test:710")
            waited = entry["seconds"].get<double>();
        return waited >= 0;
      },
      10s);
  EXPECT_GE(waited, 0.5) << "the probe did not wait on the silent host";
  EXPECT_LE(waited, 1.75) << "the probe waited longer than its limit";
  // The web page is opened; the proxy has none for it, so its load ends
  // without a document and the tab names the conversation still on screen.
  EXPECT_TRUE(wait_until(
      [&] {
        for (const JsonValue& entry : peer().log())
          if (entry.value("method", "") == "CONNECT" && entry.value("path", "") == "mute.qev.test:443") return true;
        return false;
      },
      20s))
      << "the web page was not opened";
  EXPECT_TRUE(wait_for_window_title("Acme Tools \u2014 Velmorin")) << window_title();
}

}  // namespace
}  // namespace velmorin::e2e
