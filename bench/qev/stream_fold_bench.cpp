// Throughput of folding a streamed answer (reported as bytes per second).
#include <benchmark/benchmark.h>

#include <string>

#include "qev/stream_fold.h"

namespace velmorin::qev {
namespace {

// A long answer as sites stream it: mostly short text deltas, a block now and then.
std::string make_stream(int lines) {
  std::string body = "{\"type\":\"start\",\"intent\":\"search\"}\n";
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 49)
      body += "{\"type\":\"block\",\"block\":{\"kind\":\"link\",\"label\":\"Result " + std::to_string(i) +
              "\",\"url\":\"https://example.com/r/" + std::to_string(i) +
              "\",\"description\":\"A result\"}}\n";
    else
      body += "{\"type\":\"text\",\"delta\":\"word" + std::to_string(i) + " and some more text, \"}\r\n";
  }
  body += "{\"type\":\"done\",\"suggestions\":[\"More?\",\"Less?\"]}\n";
  return body;
}

void BM_FoldStream(benchmark::State& state) {
  const std::string body = make_stream(int(state.range(0)));
  const std::size_t piece = 8 * 1024;  // the size network reads arrive in
  std::size_t progress_calls = 0;
  for (auto _ : state) {
    StreamFolder folder("q1", [&](const QevResponse&) { ++progress_calls; });
    bool done = false;
    for (std::size_t at = 0; at < body.size() && !done; at += piece)
      done = *folder.feed(std::string_view(body).substr(at, piece));
    QevResponse answer = folder.take_answer();
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
  benchmark::DoNotOptimize(progress_calls);
}
BENCHMARK(BM_FoldStream)->Arg(100)->Arg(10'000);

}  // namespace
}  // namespace velmorin::qev
