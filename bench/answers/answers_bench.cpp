// Drawing QEV answers: a conversation page coming back with its kept turns,
// and the step from a stream's last line to the script that updates the page.

#include <benchmark/benchmark.h>

#include "answers/answer_cards.h"
#include "answers/conversation_page.h"
#include "base/escape.h"
#include "qev/stream_fold.h"

namespace velmorin {
namespace {

const AnswerOrigin kOrigin{"https://shop.example"};

// An answer of the usual shape: prose with markup, a link, a place, a product and follow-ups.
qev::QevResponse typical_answer(int turn) {
  qev::QevResponse response;
  response.type = "response";
  response.intent = "store_hours";
  response.blocks = {
      qev::TextBlock{"We open at **9:00** on weekdays & close at `18:00`.\n\nTurn " + std::to_string(turn) +
                     ": <ask> again any time."},
      qev::LinkBlock{"Opening hours", "https://shop.example/hours?x=1&y='2'", "All branches"},
      qev::LocationBlock{"Main store", "1 Market Street, Springfield", {}, {}, {}, {}, {}},
      qev::ProductBlock{"Kettle", "https://shop.example/p/1", "29.90", "EUR", "Quiet, 1.7 l",
                        "https://shop.example/img/1.jpg", "qev-aff:abc"},
      qev::SuggestionBlock{"Is parking free?", {}},
  };
  response.suggestions = {"Holiday hours", "Call the store"};
  return response;
}

qev::QevMetadata site() {
  qev::QevMetadata metadata;
  metadata.protocol = "qev";
  metadata.version = "0.4";
  metadata.site.name = "Shop & Co";
  metadata.site.description = "Hardware <since 1901>";
  metadata.site.brand = {"#e11d48", "#0ea5e9", "#f59e0b"};
  metadata.capabilities = {"opening hours", "stock", "directions"};
  return metadata;
}

// The page written afresh with 50 kept turns, as on going back to the site:
// the page itself plus every turn's answer HTML.
void BM_ConversationPageWith50Turns(benchmark::State& state) {
  const qev::QevMetadata metadata = site();
  std::vector<qev::QevResponse> answers;
  for (int i = 0; i < 50; ++i) answers.push_back(typical_answer(i));
  for (auto _ : state) {
    std::string page =
        render_qev_conversation_page(metadata, "shop.example", qev::RegistryListing{"active", "yes"});
    std::string turns;
    for (const qev::QevResponse& answer : answers) turns += render_answer_turn(answer, 812, kOrigin);
    benchmark::DoNotOptimize(page);
    benchmark::DoNotOptimize(turns);
  }
}
BENCHMARK(BM_ConversationPageWith50Turns)->Unit(benchmark::kMicrosecond);

// The last line of a stream: folded, the finished turn rendered and digested,
// and the page hook's script built, ready for the engine.
void BM_LastStreamLineToPageScript(benchmark::State& state) {
  const qev::QevResponse answer = typical_answer(1);
  for (auto _ : state) {
    state.PauseTiming();
    qev::StreamFolder folder("q1", {});
    (void)folder.feed(R"({"type":"text","delta":"We open at **9:00** on weekdays."})"
                      "\n");
    state.ResumeTiming();
    auto done = folder.feed(R"({"type":"done","suggestions":["Holiday hours"]})"
                            "\n");
    qev::QevResponse folded = folder.take_answer();
    folded.blocks.insert(folded.blocks.end(), answer.blocks.begin(), answer.blocks.end());
    const std::string html = render_answer_turn(folded, 640, kOrigin);
    const std::string digest = digest_answer_text(folded, kAnswerDigestChars);
    const std::string script = "window.__qevAnswer&&__qevAnswer(1," + quote_js_string(html) + ");";
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(digest);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(BM_LastStreamLineToPageScript)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorin
