// Hot paths of the profile files: loading prefs.json at start-up, appending to
// the audit log and reading it for about:audit.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "profile/audit_log.h"
#include "profile/prefs.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// A profile in a temporary folder for the whole run.
struct BenchProfile {
  BenchProfile() { ::setenv("LOCALAPPDATA", dir.path().c_str(), 1); }
  TempDir dir;
};

BenchProfile& bench_profile() {
  static BenchProfile profile;
  return profile;
}

void BM_LoadPrefs(benchmark::State& state) {
  bench_profile();
  Prefs prefs = default_prefs();
  prefs.theme = "light";
  prefs.search_custom = "https://search.example/?q=%s";
  save_prefs(prefs);
  for (auto _ : state) benchmark::DoNotOptimize(load_prefs());
}
BENCHMARK(BM_LoadPrefs);

void BM_DeserializePrefs(benchmark::State& state) {
  std::string text = serialize_prefs(default_prefs());
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_prefs(text));
}
BENCHMARK(BM_DeserializePrefs);

void BM_AppendAuditEntry(benchmark::State& state) {
  bench_profile();
  clear_audit_log();
  for (auto _ : state) append_audit_entry("qev", "Asked example.org a question");
}
BENCHMARK(BM_AppendAuditEntry);

// about:audit lists the 500 newest of a full log.
void BM_ReadRecentAuditEntries(benchmark::State& state) {
  bench_profile();
  clear_audit_log();
  for (int i = 0; i < 1000; ++i) append_audit_entry("qev", "Looked up example" + std::to_string(i) + ".org");
  for (auto _ : state) benchmark::DoNotOptimize(read_recent_audit_entries(500));
}
BENCHMARK(BM_ReadRecentAuditEntries);

}  // namespace
}  // namespace velmorin
