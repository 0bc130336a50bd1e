// A QEV site's conversation page in the real engine, fed by the project's QEV
// peers: the site is found by name through the signed registry over pinned
// TLS, a question typed on the page is posted, its streamed answer arrives
// block by block and the final answer replaces it; a follow-up carries the
// conversation so far.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "answers/answer_cards.h"
#include "answers/conversation_page.h"
#include "answers/name_lookup.h"
#include "base/escape.h"
#include "base/json.h"
#include "e2e/real_page_test.h"
#include "qev/peer_fixture.h"
#include "shell/answers/qev_question.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Runs one scenario from name lookup to follow-up question. The peer's routes are set first,
// because the lookup and both queries are answered from them; the resolved site then supplies the
// page's metadata, the endpoint to query and the origin for rendering. The test stands between
// page and network: it waits for the page's ask message, sends the query itself and hands rendered
// HTML back through window hooks. Turn numbers tie a hook call to its question, so the order of
// question, partials, final answer and follow-up matters.
constexpr const char* kSiteMetadata =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme <Tools>","description":"Hardware & more",)"
    R"("brand":{"primary":"#e11d48","secondary":"#000000","accent":"#0ea5e9"}},)"
    R"("capabilities":["opening hours"],"response_types":["text"],"supports":["stream","context.history"]})";

class AnswersPage : public e2e::RealPageTest {
 protected:
  void SetUp() override {
    QEV_REQUIRE_PEER(qev::testing::shared_qev_peer());
    ::setenv("no_proxy", "*", 1);
  }
  static qev::testing::QevPeer& peer() { return qev::testing::shared_qev_peer(); }

  // Quoting the HTML as a JavaScript string keeps its quotes and tags from ending the call early.
  // The trailing ", 1" makes the whole expression evaluate to 1, whatever the hook returns.
  void hook(const char* name, std::uint32_t id, const std::string& html) {
    eval(std::string("window.") + name + "(" + std::to_string(id) + "," + quote_js_string(html) + "), 1");
  }

  qev::testing::PeerSettings settings_{qev::testing::shared_qev_peer()};
};

TEST_F(AnswersPage, ANameOpensItsSiteAndAQuestionStreamsIntoThePage) {
  const std::string ip = peer().site("ed13").ip;
  // The address and the key fingerprint must come from the same peer, or the pin would not match
  // the key presented there.
  JsonValue routes = qev::testing::registry_routes(
      "acme", qev::testing::record_text(
                  "acme", {{"endpoint_ip", ip}, {"pubkey_fingerprint", peer().site("ed13").pin}}));
  // The text delta carries a literal <b> tag and the product an image on another host, so the
  // later check for b and img elements has something to catch.
  routes["ed13"] = {
      {"GET /", qev::testing::reply(200, "application/x-qev+json", kSiteMetadata)},
      {"POST /",
       qev::testing::stream_reply(
           {R"({"type":"start","intent":"hours"})", R"({"type":"text","delta":"We open at <b>9</b>."})",
            R"({"type":"block","block":{"kind":"link","label":"Hours","url":"https://acme/h"}})",
            R"({"type":"block","block":{"kind":"product","name":"Kettle","url":"https://acme/k",)"
            R"("image":"https://tracker.example/pixel.gif"}})",
            R"({"type":"done","suggestions":["Parking?"]})"},
           0.15)}};
  peer().set_routes(routes);

  // The name through the registry, pinned to the registered key.
  const QevLookupResult found = lookup_qev_name("acme");
  // get_if gives null when the lookup ended in another outcome, so the assertion must come before
  // the first dereference.
  const auto* site = std::get_if<qev::ResolvedSite>(&found.outcome);
  ASSERT_NE(site, nullptr);
  ASSERT_EQ(site->endpoint.pin, peer().site("ed13").pin);

  WebViewOptions options;
  options.bounds = Rect{0, 0, 900, 700};
  options.html = render_qev_conversation_page(site->metadata, "acme", site->registry);
  ASSERT_NO_FATAL_FAILURE(open_page("answers page", options));
  // The page's script has to define its hooks before anything calls them. Results come back as
  // JSON text, so an expected string carries its own quotes.
  ASSERT_TRUE(run_loop_until(
      *real_.platform, [&] { return eval("typeof window.__qevAnswer") == "\"function\""; }, 60s));
  // Had "<Tools>" been parsed as a tag, textContent would lack it.
  EXPECT_EQ(eval("document.querySelector('h1').textContent"), "\"Acme <Tools>\"");
  EXPECT_EQ(eval("getComputedStyle(document.documentElement).getPropertyValue('--brand').trim()"),
            "\"#e11d48\"");
  // The second brand colour is the accent, #0ea5e9, not the secondary, #000000.
  EXPECT_EQ(eval("getComputedStyle(document.documentElement).getPropertyValue('--brand-2').trim()"),
            "\"#0ea5e9\"");
  EXPECT_EQ(eval("document.querySelector('.tbadge.active').textContent"), "\"Active\"");

  // Typing a question: blank is ignored, the text is posted trimmed with its number.
  const std::string type =
      "(v => { var i = document.getElementById('q'); i.value = v; i.dispatchEvent(new Event('input')); "
      "i.form.requestSubmit(); })";
  // A blank that took a turn would push the real question to number 2, and the wait for "ask:1:"
  // would fail.
  eval(type + "('   '), 1");
  eval(type + "('  When do you open? '), 1");
  ASSERT_TRUE(wait_for_message("ask:1:When do you open?"));
  EXPECT_EQ(eval("document.querySelector('.turn.q .bubble').textContent"), "\"When do you open?\"");
  EXPECT_EQ(eval("document.querySelectorAll('.turn.a .dots').length"), "1");

  // The question as the shell sends it, streamed; every partial answer is kept.
  std::vector<std::string> partials;
  const AnswerOrigin origin{site->site_url};
  auto reply = send_qev_query(
      "acme", site->endpoint, qev::new_qev_query("q1", "When do you open?"),
      [&](const qev::QevResponse& so_far) { partials.push_back(render_streaming_blocks(so_far, origin)); },
      {});
  ASSERT_TRUE(reply) << reply.error().display();
  // Of the five streamed lines, start and done give no partial: one text and two blocks make 3.
  ASSERT_EQ(partials.size(), 3u) << "one partial answer per text and block line";

  std::vector<std::string> seen;
  for (const std::string& partial : partials) {
    hook("__qevPartial", 1, partial);
    EXPECT_EQ(eval("document.querySelector('.turn.a').getAttribute('aria-busy')"), "\"true\"");
    // Each partial holds the whole answer so far and replaces the last one, giving 1, 2, 3;
    // appending would give 1, 3, 6. The caret is not content, so it is left out.
    seen.push_back(eval("document.querySelectorAll('.turn.a .blocks > *:not(.caret)').length"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(eval("document.querySelectorAll('.turn.a b, .turn.a img').length"), "0")
      << "site text became markup, or a named host's image was fetched";

  hook("__qevAnswer", 1, render_answer_turn(*reply, 120, origin));
  // Sent after the final answer on purpose: a finished turn must ignore it.
  hook("__qevPartial", 1, "<p class=\"text\">late partial</p>");
  EXPECT_EQ(eval("document.querySelector('.turn.a').dataset.done"), "\"1\"");
  EXPECT_EQ(eval("document.querySelector('.turn.a').hasAttribute('aria-busy')"), "false");
  EXPECT_EQ(eval("document.querySelector('.turn.a .intent').textContent"), "\"hours\"");
  EXPECT_EQ(eval("document.querySelector('.turn.a .follow .chip').textContent"), "\"Parking?\"");
  EXPECT_EQ(eval("document.body.innerText.includes('late partial')"), "false");

  // A follow-up chip asks as turn 2; the query carries the first exchange.
  eval("document.querySelector('.turn.a .follow .chip').click(), 1");
  ASSERT_TRUE(wait_for_message("ask:2:Parking?"));
  qev::QevQuery follow_up = qev::new_qev_query("q2", "Parking?");
  follow_up.context.history = collect_history_turns(
      {QevTurn{"When do you open?", "", digest_answer_text(*reply, kAnswerDigestChars)}}, 0);
  ASSERT_TRUE(send_qev_query("acme", site->endpoint, follow_up, [](const qev::QevResponse&) {}, {}));
  const auto requests = peer().requests_to("ed13");
  ASSERT_FALSE(requests.empty());
  const auto parsed = parse_json_strict(requests.back()["body"].get<std::string>());
  ASSERT_TRUE(parsed);
  const JsonValue& body = *parsed;
  ASSERT_EQ(body["context"]["history"].size(), 1u);
  EXPECT_EQ(body["context"]["history"][0]["input"], "When do you open?");
  // The digest is plain text with one line per block: the tag stays literal, a link becomes its
  // label and URL, and a product only its name.
  EXPECT_EQ(body["context"]["history"][0]["answer"], "We open at <b>9</b>.\nHours (https://acme/h)\nKettle");
  // The TLS server name is the registered name, although the record gives the endpoint as an IP
  // address.
  EXPECT_EQ(requests.back()["sni"], "acme");
}

}  // namespace
}  // namespace velmorin
