#pragma once
// QR codes drawn as SVG. The encoder is a library of the system; this header
// keeps it out of every other folder.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

enum class QrErrorCorrection { Low, Medium, Quartile, High };

struct QrSvgStyle {
  std::string_view dark = "#000000";
  std::string_view light = "#ffffff";
  int quiet_zone = 4;  // light modules around the code, as scanners expect
};

// A standalone SVG document of the text's QR code, one user unit per module;
// none when the text is empty or too long for any QR code version. The colours
// are written as given: pass only fixed colour texts.
std::optional<std::string> render_qr_svg(std::string_view text, QrErrorCorrection level,
                                         const QrSvgStyle& style = {});

}  // namespace velmorin
