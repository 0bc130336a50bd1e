/*
 * Fixes the JSON text that queries are written as, and the replies and stream lines that the
 * readers accept. The writer tests compare exact text, so key order and escaping count. The reader
 * tests run tables of inputs against an expected outcome, then look at the values and error
 * messages of a few. Both readers take an object or an array that gives the same values by
 * position.
 */
#include "qev/records.h"

#include <gtest/gtest.h>

namespace velmorin::qev {
namespace {

// new_qev_query supplies the client and language. With no history set, the key is left out
// altogether, not written as null or as an empty list.
TEST(QevQueryWriter, WritesKeysInWireOrderAndHistoryOnlyWhenGiven) {
  QevQuery first = new_qev_query("q1", "Opening hours?");
  EXPECT_EQ(
      serialize_qev_query(first),
      R"({"type":"query","id":"q1","input":"Opening hours?","context":{"client":"Velmorin","language":"en-US"}})");

  QevQuery follow_up = new_qev_query("q2", "And on Sunday?");
  follow_up.context.history = std::vector<HistoryTurn>{{"Opening hours?", "9 to 5"}, {"Where?", "Main St"}};
  EXPECT_EQ(
      serialize_qev_query(follow_up),
      R"({"type":"query","id":"q2","input":"And on Sunday?","context":{"client":"Velmorin","language":"en-US",)"
      R"("history":[{"input":"Opening hours?","answer":"9 to 5"},{"input":"Where?","answer":"Main St"}]}})");
}

TEST(QevQueryWriter, EscapesOnlyWhatJsonRequires) {
  // The space after \x1f matters to the compiler: a hex escape runs on through every hex digit, so
  // "\x1fcaf" would be read as one oversized escape.
  std::string input = "\"quote\" \\ \b\f\n\r\t \x01\x1f caf\xC3\xA9 / \x7f";
  QevQuery query = new_qev_query("q3", input);
  std::string json = serialize_qev_query(query);
  const std::string expected =
      "\"input\":\"\\\"quote\\\" \\\\ \\b\\f\\n\\r\\t \\u0001\\u001f caf\xC3\xA9 / \x7f\"";
  EXPECT_NE(json.find(expected), std::string::npos) << json;
}

TEST(QevResponseReader, ReadsOrRefusesEachShapeOfReply) {
  // Only `intent` may be missing or null; `type` may be any text. One bad block refuses the whole
  // reply: the link without a url fails it although the text block before it is valid. The array
  // form needs all five values, with null standing for no intent.
  struct Case {
    const char* json;
    bool accepted;
  } cases[] = {
      {R"({"type":"response","id":"q1","blocks":[],"suggestions":[]})", true},
      {R"({"type":"response","id":"q1","intent":null,"blocks":[],"suggestions":[]})", true},
      {R"({"type":"Error","id":"x","blocks":[],"suggestions":[],"site_meta":{"v":[1,2]}})", true},
      {R"({"type":"response","id":"q1","blocks":[]})", false},
      {R"({"type":"response","id":"q1","suggestions":[]})", false},
      {R"({"id":"q1","blocks":[],"suggestions":[]})", false},
      {R"({"type":"response","id":"q1","blocks":[],"suggestions":[],"id":"q2"})", false},
      {R"({"type":"response","id":1,"blocks":[],"suggestions":[]})", false},
      {R"({"type":"response","id":"q1","intent":3,"blocks":[],"suggestions":[]})", false},
      {R"({"type":"response","id":"q1","blocks":null,"suggestions":[]})", false},
      {R"({"type":"response","id":"q1","blocks":[],"suggestions":["a",1]})", false},
      {R"({"type":"r","id":"q","blocks":[{"kind":"text","text":"a"},{"kind":"link","label":"L"}],"suggestions":[]})",
       false},
      {R"({"type":"r","id":"q","blocks":[{"kind":1,"label":"L","url":"u"}],"suggestions":[]})", false},
      {R"(["response","q1",null,[],["a"]])", true},
      {R"(["response","q1",null,[]])", false},
      {R"(["response","q1",null,[],[],"x"])", false},
      {R"({"type":"response","id":"q1","blocks":[],"suggestions":[]} trailing)", false},
      {R"("response")", false},
  };
  for (const auto& c : cases) {
    auto response = deserialize_qev_response(c.json);
    EXPECT_EQ(response.has_value(), c.accepted)
        << c.json << (response ? "" : ": " + response.error().display());
  }
}

TEST(QevResponseReader, KeepsUnknownBlocksInTheirPlace) {
  auto response = deserialize_qev_response(
      R"({"type":"response","id":"q1","intent":"hours","blocks":[{"kind":"text","text":"a"},)"
      R"({"kind":"weather","temp":1},{"kind":"suggestion","text":"more?"}],"suggestions":["s1","s2"]})");
  ASSERT_TRUE(response) << response.error().display();
  EXPECT_EQ(response->intent, "hours");
  // Dropping the unknown block would leave two and move the suggestion to index 1, so it has to
  // keep its slot.
  ASSERT_EQ(response->blocks.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<TextBlock>(response->blocks[0]));
  EXPECT_TRUE(std::holds_alternative<UnknownBlock>(response->blocks[1]));
  EXPECT_TRUE(std::holds_alternative<SuggestionBlock>(response->blocks[2]));
  EXPECT_EQ(response->suggestions, (std::vector<std::string>{"s1", "s2"}));
}

TEST(QevResponseReader, ReportsMissingFieldsInDeclaredOrderAndShortArrays) {
  auto missing = deserialize_qev_response(R"({"intent":null})");
  ASSERT_FALSE(missing);
  // `type`, `id`, `blocks` and `suggestions` are all missing; the first in declared order is
  // reported.
  EXPECT_EQ(missing.error().message, "missing field `type`");
  auto short_array = deserialize_qev_response(R"(["response","q1"])");
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error().message, "invalid length 2, expected struct QevResponse with 5 elements");
  auto trailing = deserialize_qev_response(R"({"type":"r","id":"q","blocks":[],"suggestions":[]}x)");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().message, "trailing characters");
  auto cut = deserialize_qev_response(R"({"type":"response",)");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, ErrorKind::Decode);
  // Input that stops too early must not be reported as input with something left over. The exact
  // wording is left open; only the kind of error is fixed.
  EXPECT_EQ(cut.error().message.find("trailing characters"), std::string::npos) << cut.error().message;
}

TEST(StreamEventReader, ReadsEachVariantWithItsDefaults) {
  using namespace stream_event;
  // `type` may follow the members that depend on it, so the reader cannot count on meeting it
  // first. It must be text and is case-sensitive: "Start" falls to the unknown variant, 5, whose
  // other members go unchecked, as with "ping" and its numeric delta. A block's `kind`, by
  // contrast, may be a number: 3 with `formatted` is accepted, -1 is not. For "done", missing
  // suggestions are fine but null is refused.
  struct Case {
    const char* line;
    int variant;  // index in StreamEvent, -1 for a failure
  } cases[] = {
      {R"({"type":"start","intent":"x"})", 0},
      {R"({"type":"start"})", 0},
      {R"({"intent":"x","type":"start"})", 0},
      {R"({"type":"text","delta":"Hel"})", 1},
      {R"({"type":"text"})", -1},
      {R"({"type":"text","delta":null})", -1},
      {R"({"type":"text","delta":"a","delta":"b"})", -1},
      {R"({"type":"block","block":{"kind":"link","label":"L","url":"u"}})", 2},
      {R"({"type":"block","block":{"kind":"mystery"}})", 2},
      {R"({"type":"block","block":{"kind":3,"formatted":"f"}})", 2},
      {R"({"type":"block","block":{"kind":-1}})", -1},
      {R"({"type":"block"})", -1},
      {R"({"type":"done","suggestions":["a"]})", 3},
      {R"({"type":"done"})", 3},
      {R"({"type":"done","suggestions":null})", -1},
      {R"({"type":"error","message":"boom"})", 4},
      {R"({"type":"error"})", 4},
      {R"({"type":"Start","intent":"x"})", 5},
      {R"({"type":"ping","delta":5,"anything":[1]})", 5},
      {R"({"delta":"x"})", -1},
      {R"({"type":5})", -1},
      {R"({"type":"text","type":"text","delta":"a"})", -1},
      {R"(["text","Hel"])", 1},
      {R"(["text"])", -1},
      {R"(["text","a","b"])", -1},
      {R"(["start"])", 0},
      {R"(["done","i",["a"]])", 3},
      {R"(["done","i",["a"],"x"])", -1},
      {R"(["error"])", 4},
      {R"(["ping",1,2,3])", 5},
      {R"([])", -1},
      {"ping", -1},
      {R"("text")", -1},
  };
  for (const auto& c : cases) {
    auto event = deserialize_stream_event(c.line);
    if (c.variant < 0) {
      EXPECT_FALSE(event) << c.line;
    } else {
      ASSERT_TRUE(event) << c.line << ": " << event.error().display();
      // The numbers in the table are positions in the StreamEvent variant, so reordering its
      // alternatives or inserting one means renumbering the cases.
      EXPECT_EQ(int(event->index()), c.variant) << c.line;
    }
  }
}

TEST(StreamEventReader, TakesFieldValues) {
  using namespace stream_event;
  auto done = deserialize_stream_event(R"({"suggestions":["a","b"],"type":"done","intent":"i"})");
  ASSERT_TRUE(done);
  EXPECT_EQ(std::get<Done>(*done).intent, "i");
  EXPECT_EQ(std::get<Done>(*done).suggestions, (std::vector<std::string>{"a", "b"}));
  auto bare_done = deserialize_stream_event(R"({"type":"done"})");
  ASSERT_TRUE(bare_done);
  // A missing intent stays unset, while missing suggestions become an empty list.
  EXPECT_FALSE(std::get<Done>(*bare_done).intent);
  EXPECT_TRUE(std::get<Done>(*bare_done).suggestions.empty());
  auto error = deserialize_stream_event(R"({"type":"error"})");
  ASSERT_TRUE(error);
  // A missing message reads as empty text, so it cannot be told from one that was sent empty.
  EXPECT_EQ(std::get<Error>(*error).message, "");
  // A nested block may be an array too: the kind first, then label, url and description.
  auto block = deserialize_stream_event(R"({"type":"block","block":["link","L","u","d"]})");
  ASSERT_TRUE(block);
  EXPECT_EQ(std::get<LinkBlock>(std::get<Block>(*block).block).description, "d");
  auto short_text = deserialize_stream_event(R"(["text"])");
  ASSERT_FALSE(short_text);
  // The count leaves out the type name: ["text"] holds one value, yet the message asks for 1
  // element, meaning the delta after it.
  EXPECT_NE(short_text.error().display().find("struct variant StreamEvent::Text with 1 element"),
            std::string::npos)
      << short_text.error().display();
}

}  // namespace
}  // namespace velmorin::qev
