/*
 * Drives StreamFolder, which turns newline-separated JSON events into one QevResponse. Bytes go in
 * through feed, which reports an error or whether the done event was read. After done the answer
 * is fetched with take_answer; when the input runs out first, finish decides between an answer and
 * an error. The progress callback runs while events are folded and sees the answer so far.
 */
#include "qev/stream_fold.h"

#include <gtest/gtest.h>

namespace velmorin::qev {
namespace {

struct Folded {
  Result<QevResponse> answer;
  int progress_calls = 0;
};

// Feeds the body in pieces of `piece` bytes, as a network would.
Folded fold(std::string_view body, std::size_t piece = 1 << 20) {
  // The answer starts as an error because there is none yet; every way out of this function
  // replaces it. out is declared before the folder, whose callback writes to it by reference.
  Folded out{fail("not folded"), 0};
  StreamFolder folder("q7", [&](const QevResponse&) { ++out.progress_calls; });
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto done = folder.feed(body.substr(at, piece));
    if (!done) {
      out.answer = std::unexpected(done.error());
      return out;
    }
    if (*done) {
      out.answer = folder.take_answer();
      return out;
    }
  }
  // Reached when no feed has reported done. A last line without a line feed is still folded here,
  // so a closing done event completes the answer; otherwise, as with an empty body, this gives an
  // error.
  out.answer = folder.finish();
  return out;
}

constexpr const char* kStream =
    "{\"type\":\"start\",\"intent\":\"x\"}\n"
    "{\"type\":\"text\",\"delta\":\"Hel\"}\n"
    "{\"type\":\"text\",\"delta\":\"lo\"}\n"
    "{\"type\":\"block\",\"block\":{\"kind\":\"link\",\"label\":\"L\",\"url\":\"u\"}}\n"
    "{\"type\":\"text\",\"delta\":\"!\"}\n"
    "{\"type\":\"done\",\"suggestions\":[\"a\"]}\n";

TEST(StreamFolding, FoldsEventsInOrderWhateverThePieces) {
  // Pieces of 1, 3 and 17 bytes cut through lines and tokens; the last size passes the whole
  // stream at once.
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(17), std::size_t(1 << 20)}) {
    Folded folded = fold(kStream, piece);
    ASSERT_TRUE(folded.answer) << piece << ": " << folded.answer.error().display();
    const QevResponse& answer = *folded.answer;
    EXPECT_EQ(answer.type, "response");
    EXPECT_EQ(answer.id, "q7");
    EXPECT_EQ(answer.intent, "x");
    // Hel and lo join into one text block, the link block ends it, and ! opens a new one: three
    // blocks from four events.
    ASSERT_EQ(answer.blocks.size(), 3u);
    EXPECT_EQ(std::get<TextBlock>(answer.blocks[0]).text, "Hello");
    EXPECT_EQ(std::get<LinkBlock>(answer.blocks[1]).label, "L");
    EXPECT_EQ(std::get<TextBlock>(answer.blocks[2]).text, "!");
    EXPECT_EQ(answer.suggestions, (std::vector<std::string>{"a"}));
    EXPECT_EQ(folded.progress_calls, 4);
  }
}

TEST(StreamFolding, ProgressSeesTheGrowingAnswer) {
  std::vector<std::string> seen;
  StreamFolder folder("q1", [&](const QevResponse& partial) {
    seen.push_back(std::get<TextBlock>(partial.blocks.back()).text);
  });
  // One feed, two events, two calls: progress follows events, not pieces. The assertion asks only
  // that feed did not fail; no done event was fed.
  ASSERT_TRUE(folder.feed("{\"type\":\"text\",\"delta\":\"a\"}\n{\"type\":\"text\",\"delta\":\"b\"}\n"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab"}));
}

TEST(StreamFolding, IntentAndTextBlockRules) {
  // An intent on done replaces the one from start. A delta extends a text block even when that
  // arrived as a block event, A and B giving AB, whereas an unknown kind is kept as a block of its
  // own and the next delta starts a new one.
  struct Case {
    std::string body;
    std::optional<std::string> intent;
    std::vector<std::string> texts;  // the text of each block; "#" for a block of another kind
  } cases[] = {
      {"{\"type\":\"start\",\"intent\":\"x\"}\n{\"type\":\"done\"}\n", "x", {}},
      {"{\"type\":\"start\",\"intent\":\"x\"}\n{\"type\":\"start\"}\n{\"type\":\"done\",\"intent\":\"y\"}\n",
       "y",
       {}},
      {"{\"type\":\"block\",\"block\":{\"kind\":\"text\",\"text\":\"A\"}}\n{\"type\":\"text\",\"delta\":"
       "\"B\"}\n"
       "{\"type\":\"done\"}",
       std::nullopt,
       {"AB"}},
      {"{\"type\":\"block\",\"block\":{\"kind\":\"mystery\"}}\n{\"type\":\"text\",\"delta\":\"B\"}\n"
       "{\"type\":\"done\"}\n",
       std::nullopt,
       {"#", "B"}},
      // Blank lines, blanks, CRLF ends, unknown types and a last line without a line feed.
      {"\n   \r\n\t{\"type\":\"text\",\"delta\":\"a\"}  \r\n{\"type\":\"ping\"}\n{\"type\":\"done\"}",
       std::nullopt,
       {"a"}},
  };
  for (const auto& c : cases) {
    Folded folded = fold(c.body);
    ASSERT_TRUE(folded.answer) << c.body << ": " << folded.answer.error().display();
    EXPECT_EQ(folded.answer->intent, c.intent) << c.body;
    std::vector<std::string> texts;
    for (const auto& block : folded.answer->blocks)
      texts.push_back(std::holds_alternative<TextBlock>(block) ? std::get<TextBlock>(block).text : "#");
    EXPECT_EQ(texts, c.texts) << c.body;
  }
}

TEST(StreamFolding, FailuresCarryTheirMessages) {
  // A missing delta is a fault, but an error event without a message is still reported, with
  // nothing after the colon. The byte ff cannot occur in UTF-8, and that line is reported as a
  // reading fault, not a parsing one.
  struct Case {
    std::string body;
    const char* error;  // start of the error's full text
  } cases[] = {
      {"{\"type\":\"text\",\"delta\":\"a\"}\n", "the QEV stream ended before the answer was complete"},
      {"", "the QEV stream ended before the answer was complete"},
      {"ping\n{\"type\":\"done\"}\n", "parsing a QEV stream event"},
      {"{\"type\":\"text\"}\n", "parsing a QEV stream event"},
      {"{\"type\":\"error\",\"message\":\"overloaded\"}\n", "the site reported an error: overloaded"},
      {"{\"type\":\"error\"}\n", "the site reported an error: "},
      {"{\"type\":\"text\",\"delta\":\"\xff\"}\n", "reading the QEV stream"},
  };
  for (const auto& c : cases) {
    Folded folded = fold(c.body);
    ASSERT_FALSE(folded.answer) << c.body;
    EXPECT_TRUE(folded.answer.error().display().starts_with(c.error)) << folded.answer.error().display();
  }
}

TEST(StreamFolding, NothingAfterDoneIsRead) {
  Folded folded =
      fold("{\"type\":\"done\",\"suggestions\":[\"s\"]}\nnot json at all\n{\"type\":\"error\"}\n");
  ASSERT_TRUE(folded.answer) << folded.answer.error().display();
  EXPECT_EQ(folded.answer->suggestions, (std::vector<std::string>{"s"}));
}

TEST(StreamFolding, RefusesALineLongerThanTheCap) {
  // The JSON around the delta adds 26 bytes, so this line is 26 over the cap. Small pieces and 4
  // MiB ones must be refused alike.
  std::string huge_delta(kMaxStreamLineBytes, 'x');
  std::string line = "{\"type\":\"text\",\"delta\":\"" + huge_delta + "\"}\n{\"type\":\"done\"}\n";
  for (std::size_t piece : {std::size_t(4096), std::size_t(1) << 22}) {
    Folded folded = fold(line, piece);
    ASSERT_FALSE(folded.answer);
    EXPECT_NE(folded.answer.error().display().find("longer than"), std::string::npos)
        << folded.answer.error().display();
  }
  // A line just under the cap still folds.
  std::string fits = "{\"type\":\"text\",\"delta\":\"" + std::string(kMaxStreamLineBytes - 40, 'x') +
                     "\"}\n{\"type\":\"done\"}\n";
  // Here the line is the cap - 40 + 26, so 14 bytes under it.
  EXPECT_TRUE(fold(fits, 4096).answer);
}

}  // namespace
}  // namespace velmorin::qev
