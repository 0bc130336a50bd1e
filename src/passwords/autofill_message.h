#pragma once
// The page messages of the in-page autofill script ("lkw:" and one JSON
// object), how they are read and cut to size, and the origin gate every
// message passes before any autofill step runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorin {

// One input element of a form as the script saw it; never its value.
struct AutofillField {
  std::string type;  // lower-cased
  std::string ac;    // autocomplete attribute
  std::string name;
  std::string id;
  std::string ph;       // placeholder
  std::string label;    // text of its label
  std::string im;       // inputmode
  std::int64_t ml = 0;  // maximum length, -1 for none
  bool vis = false;
  bool operator==(const AutofillField&) const = default;
};

namespace autofill_msg {
struct Focus {
  std::uint32_t req = 0;
  std::vector<AutofillField> fields;
  std::uint64_t focused = 0;
};
struct Fill {
  std::uint32_t req = 0;
  std::string token;
  std::uint64_t pick = 0;
};
struct Connect {
  std::string token;
};
struct Dismiss {
  std::string token;
};
}  // namespace autofill_msg

using AutofillMsg =
    std::variant<autofill_msg::Focus, autofill_msg::Fill, autofill_msg::Connect, autofill_msg::Dismiss>;

// A focus keeps at most this many fields, each text at most this many bytes.
inline constexpr std::size_t kAutofillMaxFields = 80;
inline constexpr std::size_t kAutofillMaxFieldText = 200;

// Reads one message (the text after "lkw:"); none when it is not exactly one
// well-formed message object. A focus is cut to size and its field types lower-cased.
std::optional<AutofillMsg> parse_autofill_msg(std::string_view text);

// "https://" and the authority with its ASCII letters lower-cased; none for
// anything but a lower-case "https://" address with a non-empty authority
// without user information.
std::optional<std::string> https_origin_of_url(std::string_view address);

// What the shell knows of the tab that posted: its document address and https origin.
struct TabAutofillOrigin {
  std::string address;
  std::string origin;
};

struct GatedAutofillMsg {
  AutofillMsg msg;
  std::string address;  // the tab's current address
  std::string origin;   // the tab's origin
};

// The gate: the message must read, the tab must show an https web page
// (`tab_origin` asks the shell, only once the message has read), and the
// sender's origin must equal the tab's byte for byte. Rejections are silent.
std::optional<GatedAutofillMsg> pass_autofill_origin_gate(
    std::string_view text, std::string_view sender_address,
    const std::function<std::optional<TabAutofillOrigin>()>& tab_origin);

}  // namespace velmorin
