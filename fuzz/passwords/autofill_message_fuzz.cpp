// A page's "lkw:" message, then the sign-in judgement of a focus.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "passwords/autofill_message.h"
#include "passwords/field_classification.h"

// The results are dropped, so only a crash fails the run. The origin reader gets the raw input
// whether or not it parsed as a message, and the classifier runs only for a focus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorin;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto msg = parse_autofill_msg(text);
  if (msg)
    if (auto* focus = std::get_if<autofill_msg::Focus>(&*msg))
      (void)classify_login_fields(focus->fields, static_cast<std::size_t>(focus->focused));
  (void)https_origin_of_url(text);
  return 0;
}
