// Every focus in a page runs these on the UI thread: reading the message and
// judging its fields. The message cuts bound the work; these show the cost
// at those bounds.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "passwords/autofill_message.h"
#include "passwords/field_classification.h"

namespace {

// A focus message with `count` fields whose texts are `text_size` bytes each.
std::string focus_message(int count, int text_size) {
  std::string text(static_cast<std::size_t>(text_size), 'x');
  std::string fields;
  for (int i = 0; i < count; ++i) {
    if (i) fields += ",";
    const char* type = i == count - 1 ? "password" : "text";
    fields += std::string(R"({"type":")") + type + R"(","ac":")" + text + R"(","name":")" + text +
              R"(","id":")" + text + R"(","ph":")" + text + R"(","label":")" + text +
              R"(","im":"","ml":-1,"vis":true})";
  }
  return R"({"op":"focus","req":1,"focused":)" + std::to_string(count - 1) + R"(,"fields":[)" + fields + "]}";
}

void BM_ParseFocusMessage(benchmark::State& state) {
  std::string message = focus_message(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::parse_autofill_msg(message));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_ParseFocusMessage)->Args({4, 10})->Args({80, 200});

void BM_ClassifyLoginFields(benchmark::State& state) {
  auto msg = velmorin::parse_autofill_msg(focus_message(static_cast<int>(state.range(0)), 200));
  const auto& focus = std::get<velmorin::autofill_msg::Focus>(*msg);
  for (auto _ : state) benchmark::DoNotOptimize(velmorin::classify_login_fields(focus.fields, focus.focused));
}
BENCHMARK(BM_ClassifyLoginFields)->Arg(4)->Arg(80);

}  // namespace
