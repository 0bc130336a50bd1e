// Reading the QEV wire records.
#include <benchmark/benchmark.h>

#include <string>

#include "qev/metadata.h"
#include "qev/provider_record.h"
#include "qev/records.h"

namespace velmorin::qev {
namespace {

// The adjacent literals join into one JSON text without line breaks. Its size is the base for the
// byte rate, so adding a field changes the time per call as well as the work.
const std::string kMetadata =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme Tools","description":"Hardware and garden",)"
    R"("logo":"https://acme.example/logo.png","brand":{"primary":"#112233","secondary":"#445566","accent":"#778899"}},)"
    R"("capabilities":["opening hours","stock","directions","returns"],"response_types":["text","link","location"],)"
    R"("app":null,"supports":["stream","context.history"]})";

const std::string kRecord =
    R"({"version":1,"id":"acme","generated_at":"2026-12-01T00:00:00Z","ttl_seconds":3600,"endpoint_ip":"203.0.113.7",)"
    R"("sni":"acme.example","pubkey_fingerprint":"vtwtj0of8mA5eAI3Nt361kFro7O70/OaMNkLJW6PSlI=",)"
    R"("capabilities":["hours"],"status":"active","trust_badge":"verified","lease_expires_at":"2027-12-01T00:00:00Z"})";

// Builds an answer whose blocks alternate, starting with text: 4 blocks give text, link, text,
// link. The comma goes before each block but the first, so a count of 0 still gives valid JSON
// with an empty array.
std::string make_response(int blocks) {
  std::string json = R"({"type":"response","id":"q1","intent":"search","blocks":[)";
  for (int i = 0; i < blocks; ++i) {
    if (i) json += ',';
    json += i % 2
                ? R"({"kind":"link","label":"Result","url":"https://example.com/r","description":"A result"})"
                : R"({"kind":"text","text":"Some prose of the answer, a sentence or two long."})";
  }
  return json + R"(],"suggestions":["More?","Less?"]})";
}

void BM_ParseMetadata(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_qev_metadata(kMetadata));
  // Bytes per iteration times iterations, from which the library reports a rate. Both factors are
  // widened to 64 bits before they are multiplied.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kMetadata.size()));
}
BENCHMARK(BM_ParseMetadata);

void BM_ParseProviderRecord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_provider_record(kRecord));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kRecord.size()));
}
BENCHMARK(BM_ParseProviderRecord);

void BM_ParseResponse(benchmark::State& state) {
  // Built once, outside the loop. The arguments 4 and 200 set the block count, so the two rates
  // show whether the cost grows in step with the length.
  const std::string json = make_response(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_qev_response(json));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(json.size()));
}
BENCHMARK(BM_ParseResponse)->Arg(4)->Arg(200);

void BM_ParseStreamEvent(benchmark::State& state) {
  // One event without its newline, so splitting a stream into lines is not part of this figure.
  const std::string line = R"({"type":"text","delta":"word and some more text, "})";
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_stream_event(line));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}
BENCHMARK(BM_ParseStreamEvent);

void BM_SerializeQuery(benchmark::State& state) {
  QevQuery query = new_qev_query("q12", "What are the opening hours on Sunday?");
  // Six equal earlier turns, so the history is written out along with the question.
  query.context.history =
      std::vector<HistoryTurn>(6, HistoryTurn{"An earlier question?", "Its digested answer."});
  for (auto _ : state) benchmark::DoNotOptimize(serialize_qev_query(query));
}
BENCHMARK(BM_SerializeQuery);

}  // namespace
}  // namespace velmorin::qev
