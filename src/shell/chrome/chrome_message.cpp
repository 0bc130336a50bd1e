#include "shell/chrome/chrome_message.h"

#include "shell/chrome/message_parsing.h"

namespace velmorin {

std::optional<ChromeMessage> parse_chrome_message(std::string_view text) {
  using namespace chrome_message;
  if (text == "ready") return Ready{};
  if (text.starts_with("win:")) return WindowMessage{std::string(text.substr(4))};
  if (text.starts_with("nav:")) return Navigate{std::string(text.substr(4))};
  if (text.starts_with("dropped:")) return Dropped{std::string(text.substr(8))};
  if (text.starts_with("site-info:")) return SiteInfo{std::string(text.substr(10))};
  if (text.starts_with("tab-select:")) {
    if (auto id = parse_message_id(text.substr(11))) return SelectTab{*id};
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmorin
