// The Add-a-device QR code: an SVG element fit for the page that a scanner
// reads back as the very link, and none for a link too long for any code.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/files.h"
#include "sync/sync_section.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kLabelledSvg = "<svg role=\"img\" aria-label=\"QR code for adding a device\" ";

bool tool_present(const char* name) {
  return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

// What a scanner reads from the SVG: drawn to a picture, then decoded.
std::string scan(const std::string& svg) {
  TempDir dir;
  const auto svg_path = dir.path() / "code.svg";
  const auto png_path = dir.path() / "code.png";
  const auto text_path = dir.path() / "code.txt";
  EXPECT_TRUE(write_file_atomically(svg_path, svg));
  // The folder comes from mkdtemp: no character in it needs quoting.
  const std::string command =
      fmt::format("rsvg-convert --width 400 --height 400 -o {} {} && zbarimg --quiet --raw --nodbus {} > {}",
                  png_path.string(), svg_path.string(), png_path.string(), text_path.string());
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string text = read_file(text_path).value_or("");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(PairingQr, IsAnSvgElementWithTheStandardLook) {
  const auto svg = render_pairing_qr("velmorin://pair?o=a&k=b", QrErrorCorrection::Medium);
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->starts_with(kLabelledSvg)) << *svg;
  EXPECT_EQ(svg->find("<svg", 1), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#000000\""), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#ffffff\""), std::string::npos);
  // One unit per module, four light modules around: the top-left finder
  // pattern's first row of seven dark modules starts at (4, 4).
  std::smatch side;
  ASSERT_TRUE(std::regex_search(*svg, side, std::regex("viewBox=\"0 0 (\\d+) \\1\"")));
  const int modules = std::stoi(side[1]) - 8;
  EXPECT_EQ((modules - 17) % 4, 0) << "a QR code is 17 + 4 * version modules wide";
  EXPECT_NE(svg->find("d=\"M4 4h7v1h-7z"), std::string::npos) << *svg;
}

TEST(PairingQr, ScansBackToTheLink) {
  if (!tool_present("zbarimg") || !tool_present("rsvg-convert"))
    GTEST_SKIP()
        << "zbarimg (zbar-tools) or rsvg-convert (librsvg2-bin) is missing: scripts/setup installs them";
  const std::vector<std::string> links = {
      "velmorin://pair?o=6f1c2d3e-offer_42&k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
      // The longest offer id the link allows.
      "velmorin://pair?o=" + std::string(64, 'Z') + "&k=_-_-AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
  };
  for (const auto& link : links) {
    const auto svg = render_pairing_qr(link, QrErrorCorrection::Medium);
    ASSERT_TRUE(svg) << link;
    EXPECT_EQ(scan(*svg), link);
  }
}

TEST(PairingQr, NoneForATextThatFitsNoCode) {
  // Level M holds at most 2331 bytes in the largest version.
  EXPECT_TRUE(render_pairing_qr(std::string(2331, 'a'), QrErrorCorrection::Medium));
  EXPECT_FALSE(render_pairing_qr(std::string(2332, 'a'), QrErrorCorrection::Medium));
  EXPECT_FALSE(render_pairing_qr("", QrErrorCorrection::Medium));
}

}  // namespace
}  // namespace velmorin
