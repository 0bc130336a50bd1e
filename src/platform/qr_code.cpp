/*
 * Encodes text with libqrencode and draws the module grid as a single SVG path over a background
 * rectangle. A smart pointer owns the encoder's result, so every return after the encoding frees
 * it.
 */
#include "platform/qr_code.h"

#include <fmt/format.h>
#include <qrencode.h>

#include <memory>

namespace velmorin {
namespace {

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

QRecLevel encoder_level(QrErrorCorrection level) {
  switch (level) {
    case QrErrorCorrection::Low:
      return QR_ECLEVEL_L;
    case QrErrorCorrection::Medium:
      return QR_ECLEVEL_M;
    case QrErrorCorrection::Quartile:
      return QR_ECLEVEL_Q;
    case QrErrorCorrection::High:
      return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

}  // namespace

std::optional<std::string> render_qr_svg(std::string_view text, QrErrorCorrection level,
                                         const QrSvgStyle& style) {
  if (text.empty()) return std::nullopt;
  // Byte mode keeps the text exact whatever it holds; version 0 lets the
  // encoder pick the smallest version that fits.
  std::unique_ptr<QRcode, QrCodeFree> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        encoder_level(level)));
  if (!code) return std::nullopt;

  const int width = code->width;
  const int margin = style.quiet_zone;
  // The quiet zone is added on both sides: a width of 21 with a margin of 4 gives 29.
  const int side = width + 2 * margin;
  std::string path;
  // One rectangle per horizontal run of dark modules keeps the path short.
  for (int y = 0; y < width; ++y) {
    int x = 0;
    while (x < width) {
      // Only the lowest bit of a module's byte says dark; the encoder uses the higher bits for
      // other facts about the module.
      if (!(code->data[y * width + x] & 1)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && (code->data[y * width + x] & 1)) ++x;
      // Each run is a closed box one unit high: seven dark modules from x 0 in row 0, with margin
      // 4, give "M4 4h7v1h-7z".
      path += fmt::format("M{} {}h{}v1h-{}z", start + margin, y + margin, x - start, x - start);
    }
  }
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"{0}\" height=\"{0}\" "
      "viewBox=\"0 0 {0} {0}\" shape-rendering=\"crispEdges\"><rect width=\"{0}\" height=\"{0}\" "
      "fill=\"{1}\"/><path fill=\"{2}\" d=\"{3}\"/></svg>\n",
      side, style.light, style.dark, path);
}

}  // namespace velmorin
