#pragma once
// The pages that say something cannot be shown: the load-error page, the
// not-an-address page and the shared notice layout they are drawn in.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorin {

// Why a web page failed to load before any server answered. Each value's name
// is shown under "Technical details".
enum class LoadErrorKind : std::uint8_t {
  NoSuchHost = 0,
  TimedOut = 1,
  NoConnection = 2,
  Certificate = 3,
  Other = 4
};

// A kind read from its number; anything outside 0-4 is NoSuchHost.
LoadErrorKind load_error_kind_from_number(int value);
std::string_view load_error_kind_name(LoadErrorKind kind);

// The notice layout: a centred column with an icon tile, then the body.
// `icon` and `body` are ready HTML (a fixed character and the caller's
// markup); `title` is plain text.
std::string render_notice_page(std::string_view title, std::string_view icon, std::string_view body);

// The page shown in place of a web page whose load failed.
std::string render_load_error_page(std::string_view url, LoadErrorKind kind);

// The page shown for typed text that is neither an address nor a QEV name
// while searching from the address bar is off.
std::string render_not_an_address_page(std::string_view text);

}  // namespace velmorin
