/*
 * Runs discovery, questions and endpoint calls over TLS connections to a test peer. Tests first
 * tell the peer how to answer, delays and compression included, then make the call and compare the
 * result and often the requests the peer logged. Calls by site fill in port 710 themselves, while
 * the endpoint functions take an address, a TLS name and an optional pin. Plain replies are parsed
 * whole; streamed ones are folded event by event, with a progress callback. Error texts are mostly
 * compared by their start or a part, since a cause may follow.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "peer_fixture.h"
#include "qev/client.h"
#include "qev/protocol.h"

namespace velmorin::qev::testing {
namespace {

using std::chrono::milliseconds;

// Adds the address of the peer's site direct, used as a site's host, and a discovery call with one
// limit for each wait.
class QevTransport : public QevPeerTest {
 protected:
  static std::string direct() { return ip("direct"); }
  // Tests of answers wait as long as a busy machine may take; only tests of limits set a short one.
  static Result<QevMetadata> discover(milliseconds limit = milliseconds(60000)) {
    return discover_qev_site(direct(), HttpTimeLimit::each_wait(limit));
  }
};

TEST_F(QevTransport, DiscoveryReadsMetadataAndSendsTheQevHeaders) {
  peer().set_routes({{"direct", {{"GET /", metadata_reply()}}}});
  auto metadata = discover();
  ASSERT_TRUE(metadata) << metadata.error().display();
  EXPECT_EQ(metadata->site.name, "Acme Tools");
  EXPECT_EQ(metadata->capabilities.size(), 2u);
  auto requests = peer().requests_to("direct");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/");
  EXPECT_EQ(header_of(requests[0], "accept"), std::string(kJsonAccept));
  EXPECT_EQ(header_of(requests[0], "user-agent"), std::string(kQevUserAgent));
  EXPECT_EQ(header_of(requests[0], "host"), direct() + ":710");
}

TEST_F(QevTransport, DiscoveryJudgesTheAnswerByStatusContentTypeAndBody) {
  // Content types are compared with their letter case, so Application/JSON is refused, but
  // parameters after a semicolon are fine. A 299 counts as success. A 204 passes the status test
  // and fails later, on its empty body. The 404 carries good metadata and is refused all the same.
  struct Case {
    JsonValue answer;
    const char* error;  // the error's full text; null when the metadata reads
  } cases[] = {
      {reply(200, "application/json; charset=utf-8", kMetadataJson), nullptr},
      {reply(200, "text/x-qev", kMetadataJson), nullptr},
      {reply(200, "text/html", kMetadataJson),
       "host does not offer a QEV endpoint (Content-Type: text/html)"},
      {reply(200, "Application/JSON", kMetadataJson),
       "host does not offer a QEV endpoint (Content-Type: Application/JSON)"},
      {reply(200, "", kMetadataJson), "host does not offer a QEV endpoint (Content-Type: )"},
      {reply(404, "application/json", kMetadataJson), "QEV endpoint returned 404 Not Found"},
      {reply(299, "application/json", kMetadataJson), nullptr},
      {reply(599, "application/json", ""), "QEV endpoint returned 599 <unknown status code>"},
      {reply(204, "application/json", ""), "parsing QEV metadata"},
      {reply(200, "application/json", R"({"protocol":"qev"})"),
       "parsing QEV metadata: missing field `version`"},
  };
  for (const auto& c : cases) {
    peer().set_routes({{"direct", {{"GET /", c.answer}}}});
    auto metadata = discover();
    if (!c.error) {
      // gtest evaluates the streamed message only on failure, so error() is not called on a good
      // result.
      EXPECT_TRUE(metadata) << c.answer.dump() << ": " << metadata.error().display();
      continue;
    }
    ASSERT_FALSE(metadata) << c.answer.dump();
    EXPECT_TRUE(metadata.error().display().starts_with(c.error)) << metadata.error().display();
  }
}

TEST_F(QevTransport, BodiesMayComeCompressed) {
  for (const char* encoding : {"gzip", "br"}) {
    JsonValue answer = metadata_reply();
    answer["encoding"] = encoding;
    peer().set_routes({{"direct", {{"GET /", answer}}}});
    auto metadata = discover();
    ASSERT_TRUE(metadata) << encoding << ": " << metadata.error().display();
    EXPECT_EQ(metadata->site.description, "Hardware");
  }
}

TEST_F(QevTransport, BodiesPastTheCapFailAsUndecodable) {
  // 17 MiB of blanks, sent gzip-compressed: the cap counts the bytes after decoding.
  JsonValue answer = reply(200, "application/json", std::string(17u << 20, ' ') + kMetadataJson);
  // Blanks before a JSON document are legal, so size is the only thing wrong with this body.
  // Compressed, the run of blanks shrinks to a fraction of 17 MiB, so a cap counted on the wire
  // could let it through.
  answer["encoding"] = "gzip";
  peer().set_routes({{"direct", {{"GET /", answer}}}});
  auto metadata = discover();
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, ErrorKind::Decode);
  EXPECT_TRUE(metadata.error().display().starts_with("parsing QEV metadata: the body is larger than"))
      << metadata.error().display();
}

TEST_F(QevTransport, EachWaitHasItsLimit) {
  // The head comes too late.
  JsonValue slow_head = metadata_reply();
  // The head takes 1.5 s against a limit of 400 ms.
  slow_head["delay"] = 1.5;
  peer().set_routes({{"direct", {{"GET /", slow_head}}}});
  auto late = discover(milliseconds(400));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::Transport);
  EXPECT_TRUE(late.error().display().starts_with("QEV discovery request failed: operation timed out"))
      << late.error().display();

  // Head and body each within the limit: the whole call may take longer. Each
  // wait keeps two seconds to spare for a busy machine.
  JsonValue paced = metadata_reply();
  // 2.5 s for the head and 2.5 s for the body make 5 s, above the 4.5 s limit, so this passes only
  // if the limit restarts with each wait.
  paced["delay"] = 2.5;
  paced["body_delay"] = 2.5;
  peer().set_routes({{"direct", {{"GET /", paced}}}});
  auto metadata = discover(milliseconds(4500));
  EXPECT_TRUE(metadata) << metadata.error().display();
}

TEST_F(QevTransport, TheProbeLimitBoundsTheWholeCall) {
  JsonValue paced = metadata_reply();
  // 1 s and 1 s make 2 s, over the 1.5 s total; under each_wait the same answer would pass.
  paced["delay"] = 1.0;
  paced["body_delay"] = 1.0;
  peer().set_routes({{"direct", {{"GET /", paced}}}});
  // Each wait is shorter than the limit, the two together are not.
  auto metadata = discover_qev_site(direct(), HttpTimeLimit::total(milliseconds(1500)));
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, ErrorKind::Transport);
  EXPECT_NE(metadata.error().display().find("the call is limited to 1500 ms"), std::string::npos)
      << metadata.error().display();
}

TEST_F(QevTransport, HostTextsThatCouldRedirectNeverBecomeRequests) {
  peer().set_routes({{"direct", {{"GET /", metadata_reply()}, {"POST /", metadata_reply()}}}});
  // In the texts with @, URL syntax makes the peer's own address the host, so a request that
  // slipped out would show up in the peer's log.
  for (std::string site :
       {"evil.example@" + direct(), direct() + ":443", "user:pw@" + direct() + "/x", std::string()}) {
    auto metadata = discover_qev_site(site, HttpTimeLimit::each_wait(milliseconds(2000)));
    ASSERT_FALSE(metadata) << site;
    EXPECT_TRUE(metadata.error().display().starts_with("QEV discovery request failed: '"))
        << metadata.error().display();
    // The question path has to refuse the same texts by itself; it cannot rest on a discovery made
    // before.
    auto answer = query_qev_site(site, new_qev_query("q1", "hi"));
    ASSERT_FALSE(answer) << site;
    EXPECT_TRUE(answer.error().display().starts_with("QEV query request failed: '"))
        << answer.error().display();
  }
  EXPECT_TRUE(peer().requests_to("direct").empty());
}

constexpr const char* kAnswerJson =
    R"({"type":"response","id":"q1","intent":"hours","blocks":[{"kind":"text","text":"9 to 5"}],)"
    R"("suggestions":["Sunday?"]})";

TEST_F(QevTransport, JsonQuestionPostsTheQueryAndReadsTheReply) {
  // The route's key holds path and query, so the question is answered only if ?x=1 is sent along.
  peer().set_routes({{"direct", {{"POST /shop?x=1", reply(200, "application/x-qev+json", kAnswerJson)}}}});
  QevQuery query = new_qev_query("q1", "Opening hours?");
  auto answer = query_qev_site(direct() + "/shop?x=1", query);
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(answer->intent, "hours");
  EXPECT_EQ(std::get<TextBlock>(answer->blocks.at(0)).text, "9 to 5");
  auto requests = peer().requests_to("direct");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], serialize_qev_query(query));
  EXPECT_EQ(header_of(requests[0], "content-type"), "application/json");
  EXPECT_EQ(header_of(requests[0], "accept"), std::string(kJsonAccept));
  // No Expect header: the client sends the body without asking for a 100 Continue first.
  EXPECT_EQ(header_of(requests[0], "expect"), "");
}

TEST_F(QevTransport, QuestionFailuresNameTheirStep) {
  // A bad status quotes the body, oops, behind the code and phrase; a good status with a bad body
  // names the parsing step and the missing field.
  struct Case {
    JsonValue answer;
    const char* error;
  } cases[] = {
      {reply(500, "text/plain", "oops"), "QEV query 500 Internal Server Error: oops"},
      {reply(200, "application/json", R"({"type":"response"})"), "parsing QEV response: missing field `id`"},
      // A stream sent to a question that takes none is read as one document.
      {stream_reply({R"({"type":"text","delta":"a"})", R"({"type":"done"})"}), "parsing QEV response"},
  };
  for (const auto& c : cases) {
    peer().set_routes({{"direct", {{"POST /", c.answer}}}});
    auto answer = query_qev_site(direct(), new_qev_query("q1", "?"));
    ASSERT_FALSE(answer) << c.answer.dump();
    EXPECT_TRUE(answer.error().display().starts_with(c.error)) << answer.error().display();
  }
}

// Six events, of which the three text events and the block event report progress. Folded, they
// give Hello, a link and !.
const std::vector<std::string> kStreamLines = {
    R"({"type":"start","intent":"x"})",
    R"({"type":"text","delta":"Hel"})",
    R"({"type":"text","delta":"lo"})",
    R"({"type":"block","block":{"kind":"link","label":"L","url":"https://acme/"}})",
    R"({"type":"text","delta":"!"})",
    R"({"type":"done","suggestions":["a"]})",
};

TEST_F(QevTransport, StreamedQuestionFoldsTheAnswerAsItArrives) {
  // 0.05 s between lines lets them arrive one by one. The parameter behind the content type must
  // not keep the reply from being read as a stream.
  peer().set_routes(
      {{"direct",
        {{"POST /", stream_reply(kStreamLines, 0.05, "application/x-qev-stream+ndjson; charset=utf-8")}}}});
  std::vector<std::size_t> block_counts;
  auto answer = query_qev_site_stream(direct(), new_qev_query("q4", "?"), [&](const QevResponse& partial) {
    // Hel opens block 1 and lo extends it, the link is block 2 and ! opens block 3, hence 1, 1, 2,
    // 3.
    block_counts.push_back(partial.blocks.size());
  });
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(answer->type, "response");
  EXPECT_EQ(answer->id, "q4");
  EXPECT_EQ(answer->intent, "x");
  ASSERT_EQ(answer->blocks.size(), 3u);
  EXPECT_EQ(std::get<TextBlock>(answer->blocks[0]).text, "Hello");
  EXPECT_EQ(std::get<TextBlock>(answer->blocks[2]).text, "!");
  EXPECT_EQ(answer->suggestions, (std::vector<std::string>{"a"}));
  EXPECT_EQ(block_counts, (std::vector<std::size_t>{1, 1, 2, 3}));
  auto requests = peer().requests_to("direct");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(header_of(requests[0], "accept"), std::string(kStreamAccept));
}

// Nobody waits any more, or the answer grows without end: the read stops
// early, whatever the site still sends.
TEST_F(QevTransport, StreamedQuestionStopsWhenAbandonedOrTooLarge) {
  peer().set_routes({{"direct", {{"POST /", stream_reply(kStreamLines, 0.05)}}}});
  int partials = 0;
  // The last argument is asked whether to give up. It turns true with the first partial answer,
  // and partials staying at 1 shows that the second text event was not delivered.
  auto abandoned = query_qev_site_stream(
      direct(), new_qev_query("q1", "?"), [&](const QevResponse&) { ++partials; },
      [&] { return partials >= 1; });
  ASSERT_FALSE(abandoned);
  EXPECT_EQ(abandoned.error().display(), "the question was abandoned");
  EXPECT_EQ(partials, 1);

  const std::string delta(512u << 10, 'a');
  // Five deltas of 512 KiB make 2.5 MiB of text. The error expected is "larger than", the cap on
  // the whole answer, not "longer than", which is the cap on one line.
  std::vector<std::string> huge(5, R"({"type":"text","delta":")" + delta + R"("})");
  huge.push_back(R"({"type":"done"})");
  peer().set_routes({{"direct", {{"POST /", stream_reply(huge)}}}});
  auto too_large = query_qev_site_stream(direct(), new_qev_query("q2", "?"), [](const QevResponse&) {});
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, ErrorKind::Decode);
  EXPECT_NE(too_large.error().display().find("larger than"), std::string::npos)
      << too_large.error().display();
}

TEST_F(QevTransport, StreamedQuestionAcceptsAPlainJsonReply) {
  peer().set_routes({{"direct", {{"POST /", reply(200, "application/json", kAnswerJson)}}}});
  // A plain reply is read whole, so no partial answer is reported.
  int calls = 0;
  auto answer =
      query_qev_site_stream(direct(), new_qev_query("q1", "?"), [&](const QevResponse&) { ++calls; });
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(answer->intent, "hours");
  EXPECT_EQ(calls, 0);
}

TEST_F(QevTransport, StreamFailuresEndTheAnswer) {
  // Blocks received before the fault do not save the answer: without a done event, or with an
  // error event, the result is an error.
  struct Case {
    std::vector<std::string> lines;
    const char* error;
  } cases[] = {
      {{R"({"type":"text","delta":"a"})", R"({"type":"block","block":{"kind":"text","text":"b"}})"},
       "the QEV stream ended before the answer was complete"},
      {{R"({"type":"text","delta":"a"})", R"({"type":"error","message":"out of stock"})"},
       "the site reported an error: out of stock"},
      {{"ping"}, "parsing a QEV stream event"},
  };
  for (const auto& c : cases) {
    peer().set_routes({{"direct", {{"POST /", stream_reply(c.lines)}}}});
    auto answer = query_qev_site_stream(direct(), new_qev_query("q1", "?"), [](const QevResponse&) {});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().display().starts_with(c.error)) << answer.error().display();
  }
}

TEST_F(QevTransport, AStallInTheStreamEndsItButSteadyPiecesMayRunLong) {
  // Steady pieces every 0.6 s run past a 3 s limit in all, and never wait that long.
  // The margins leave room for a slow handshake on a loaded or sanitized build.
  peer().set_routes({{"direct", {{"POST /", stream_reply(kStreamLines, 0.6)}}}});
  // Built by hand to give it a 3 s limit of its own; the six lines take about 6 x 0.6 = 3.6 s.
  auto client =
      HttpClient::build(HttpClientOptions{.user_agent = std::string(kQevUserAgent),
                                          .time_limit = HttpTimeLimit::each_wait(milliseconds(3000)),
                                          .tls = qev_tls(),
                                          .max_body_bytes = kMaxBodyBytes});
  ASSERT_TRUE(client);
  // post_qev_query takes a finished URL, so port and path are written out here.
  const std::string url = "https://" + direct() + ":710/";
  auto answer = post_qev_query(*client, url, new_qev_query("q1", "?"), [](const QevResponse&) {});
  ASSERT_TRUE(answer) << answer.error().display();

  // One pause longer than the limit ends it.
  JsonValue stalled = stream_reply({R"({"type":"text","delta":"a"})", R"({"type":"done"})"});
  // The second line comes 6 s after the first, twice the limit.
  stalled["chunks"][1]["delay"] = 6.0;
  peer().set_routes({{"direct", {{"POST /", stalled}}}});
  int calls = 0;
  auto cut = post_qev_query(*client, url, new_qev_query("q1", "?"), [&](const QevResponse&) { ++calls; });
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, ErrorKind::Transport);
  EXPECT_TRUE(cut.error().display().starts_with("reading the QEV stream: operation timed out"))
      << cut.error().display();
  // The first delta had been reported before the pause, so a caller may have shown part of an
  // answer that then fails.
  EXPECT_EQ(calls, 1);
}

TEST_F(QevTransport, EndpointAddressesMustBeSocketAddresses) {
  // The port is joined with a colon, and 2001:db8::1:710 would read as a longer IPv6 address with
  // no port, so an IPv6 address needs its brackets.
  auto v6_bare = build_endpoint_client("2001:db8::1", "acme", std::nullopt, std::chrono::seconds(10));
  ASSERT_FALSE(v6_bare);
  EXPECT_TRUE(v6_bare.error().display().starts_with("invalid endpoint 2001:db8::1:710"))
      << v6_bare.error().display();
  // These addresses are reserved for documentation, so success shows only that the inputs were
  // accepted, not that anything answers.
  EXPECT_TRUE(build_endpoint_client("[2001:db8::1]", "acme", std::nullopt, std::chrono::seconds(10)));
  EXPECT_TRUE(build_endpoint_client("192.0.2.1", "acme", std::string("pin="), std::chrono::seconds(10)));
  // An address must be a complete IP and bring no port, since 710 is added to it.
  for (const char* ip : {"", "acme.example", "192.0.2.1:80", "192.0.2"})
    EXPECT_FALSE(build_endpoint_client(ip, "acme", std::nullopt, std::chrono::seconds(10))) << ip;
  // The TLS name is held to host rules: no user part, port, path or fragment, and not empty.
  for (const char* sni : {"acme@evil.example", "acme:443", "acme/x", "acme#", ""})
    EXPECT_FALSE(build_endpoint_client("192.0.2.1", sni, std::nullopt, std::chrono::seconds(10))) << sni;
}

TEST_F(QevTransport, UnpinnedEndpointsAreValidatedForTheirName) {
  peer().set_routes({{"named", {{"GET /", metadata_reply()}}},
                     {"wrongname", {{"GET /", metadata_reply()}}},
                     {"rsa13", {{"GET /", metadata_reply()}}}});
  // The name maps to the given address, no DNS, and the certificate must be for that name.
  auto metadata = fetch_endpoint_metadata(ip("named"), "acme.qev.test", std::string(""));
  ASSERT_TRUE(metadata) << metadata.error().display();
  auto requests = peer().requests_to("named");
  ASSERT_EQ(requests.size(), 1u);
  // The address connected to and the name asked for differ: SNI and Host both carry acme.qev.test.
  EXPECT_EQ(requests[0]["sni"], "acme.qev.test");
  EXPECT_EQ(header_of(requests[0], "host"), "acme.qev.test:710");

  for (const char* site : {"wrongname", "rsa13"}) {
    auto refused = fetch_endpoint_metadata(ip(site), "acme.qev.test", std::nullopt);
    ASSERT_FALSE(refused) << site;
    EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
    EXPECT_TRUE(refused.error().display().starts_with("QEV endpoint request failed"))
        << refused.error().display();
    // The certificate is judged during the handshake, so no request, and no data in one, reaches a
    // refused site.
    EXPECT_TRUE(peer().requests_to(site).empty());
  }
}

TEST_F(QevTransport, EndpointMetadataTreatsOnly400To599AsStatusErrors) {
  // The right pin gets the connection through, so the 503 itself must be what fails, even with
  // readable metadata in the body.
  peer().set_routes({{"ed13", {{"GET /", reply(503, "application/json", kMetadataJson)}}}});
  auto unavailable = fetch_endpoint_metadata(ip("ed13"), "acme", pin("ed13"));
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().kind, ErrorKind::Status);
  EXPECT_EQ(unavailable.error().status, 503);
  EXPECT_TRUE(unavailable.error().display().starts_with("QEV endpoint returned non-success"));

  // No Content-Type test here, and a 204 goes on to reading its empty body.
  peer().set_routes({{"ed13", {{"GET /", reply(200, "text/html", kMetadataJson)}}}});
  // Discovery refuses this very reply, text/html with good metadata; here the body alone decides.
  EXPECT_TRUE(fetch_endpoint_metadata(ip("ed13"), "acme", pin("ed13")));
  peer().set_routes({{"ed13", {{"GET /", reply(204, "application/json", "")}}}});
  auto empty = fetch_endpoint_metadata(ip("ed13"), "acme", pin("ed13"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, ErrorKind::Decode);
  EXPECT_TRUE(empty.error().display().starts_with("parsing QEV metadata"));
}

TEST_F(QevTransport, EndpointQuestionsGoToTheRootOfThePinnedEndpoint) {
  peer().set_routes({{"rsa12", {{"POST /", stream_reply(kStreamLines)}}},
                     {"ecdsa13", {{"POST /", reply(200, "application/json", kAnswerJson)}}}});
  int calls = 0;
  auto streamed = query_qev_endpoint_stream(ip("rsa12"), "acme", pin("rsa12"), new_qev_query("q2", "?"),
                                            [&](const QevResponse&) { ++calls; });
  ASSERT_TRUE(streamed) << streamed.error().display();
  // Three text events and one block event, the same count as for a question to a site.
  EXPECT_EQ(calls, 4);
  auto answer = query_qev_endpoint(ip("ecdsa13"), "acme", pin("ecdsa13"), new_qev_query("q3", "?"));
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(answer->intent, "hours");
  // The name acme reaches the peer as SNI although the connection goes to a bare address.
  EXPECT_EQ(peer().requests_to("rsa12").at(0)["sni"], "acme");
  EXPECT_EQ(peer().requests_to("ecdsa13").at(0)["path"], "/");
}

TEST_F(QevTransport, ResolvesADirectTargetByItsHost) {
  // Only /shop is routed, so the metadata is asked for at the target's own path, unlike a registry
  // provider's, which is asked for at /.
  peer().set_routes({{"direct", {{"GET /shop", metadata_reply()}}}});
  auto site = resolve_qev_target(direct() + "/shop");
  ASSERT_TRUE(site) << site.error().display();
  EXPECT_EQ(site->metadata.site.name, "Acme Tools");
  EXPECT_EQ(site->site_url, "https://" + direct());
  EXPECT_FALSE(site->registry);
  // Without a registry record the host itself serves as the TLS name, and there is no separate
  // address or pin to connect with.
  EXPECT_EQ(site->endpoint.sni, direct());
  EXPECT_FALSE(site->endpoint.ip);
  EXPECT_FALSE(site->endpoint.pin);
}

}  // namespace
}  // namespace velmorin::qev::testing
