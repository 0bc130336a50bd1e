// Text the chrome page and the console panel post, through the message readers
// alone: no shell, no platform. A message that parses must give back its own
// argument unchanged, and every position it carries is a finite number.

#include "shell/chrome/chrome_message.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace velmorin;

// Puts the prefix back in front of the parsed argument and aborts unless that equals the whole
// input. A reader that trims, decodes or cuts fails here: "nav: a" has to give " a", with its
// space.
void check_text(std::string_view text, std::string_view prefix, const std::string& argument) {
  if (std::string(prefix) + argument != text) std::abort();
}

// An absent position passes; a present one needs both coordinates finite, so NaN or infinity in
// either aborts.
void check_position(const std::optional<Point>& position) {
  if (position && (!std::isfinite(position->x) || !std::isfinite(position->y))) std::abort();
}

void check_chrome_message(std::string_view text) {
  using namespace chrome_message;
  const auto message = parse_chrome_message(text);
  // Text that is no message is an allowed outcome, so there is nothing to compare.
  if (!message) return;
  // The message is a variant, so at most one of these branches applies to an input.
  if (const auto* m = std::get_if<WindowMessage>(&*message)) check_text(text, "win:", m->rest);
  if (const auto* m = std::get_if<Navigate>(&*message)) check_text(text, "nav:", m->text);
  if (const auto* m = std::get_if<Dropped>(&*message)) check_text(text, "dropped:", m->address);
  if (const auto* m = std::get_if<Suggest>(&*message)) check_text(text, "suggest:", m->text);
  if (const auto* m = std::get_if<Find>(&*message)) check_text(text, "find:", m->text);
  if (const auto* m = std::get_if<Key>(&*message)) {
    check_text(text, "key:", m->name);
    // For a bare "key:" the prefix alone equals the input, so check_text accepts an empty name and
    // this test has to catch it.
    if (m->name.empty()) std::abort();
  }
  if (const auto* m = std::get_if<TabMenu>(&*message)) check_position(m->position);
  if (const auto* m = std::get_if<PopupsMenu>(&*message)) check_position(m->position);
  if (const auto* m = std::get_if<AppMenu>(&*message)) check_position(m->position);
}

// The panel has its own reader but shares the Key and WindowMessage types with the chrome page, so
// their prefixes are the same here.
void check_console_message(std::string_view text) {
  const auto message = parse_console_panel_message(text);
  if (!message) return;
  if (const auto* m = std::get_if<console_message::Evaluate>(&*message))
    check_text(text, "shell-eval:", m->code);
  if (const auto* m = std::get_if<chrome_message::Key>(&*message)) check_text(text, "key:", m->name);
  if (const auto* m = std::get_if<chrome_message::WindowMessage>(&*message))
    check_text(text, "win:", m->rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Both readers get every input, whether or not the other accepts it.
  check_chrome_message(text);
  check_console_message(text);
  return 0;
}
