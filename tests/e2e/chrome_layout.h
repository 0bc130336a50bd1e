#pragma once
// Where the chrome page (and the console panel page) puts its controls, read from the page itself: it is
// laid out in a real webview of the browser's chrome size, with as many tabs
// in the strip as the browser shows, so that tests and benchmarks click the
// real browser's buttons without pixel positions of their own.

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace velmorin::e2e {

// A control's rectangle in the window's logical pixels (the chrome webview
// sits at the window's top-left corner).
struct ControlBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int center_x() const { return x + width / 2; }
  int center_y() const { return y + height / 2; }
};

class ChromeLayout {
 public:
  // Opens the chrome page at this window width on a virtual display of its
  // own. GTK starts once per process: open one layout per process.
  static Result<std::unique_ptr<ChromeLayout>> open(int window_width);
  ~ChromeLayout();

  // The first element that matches the CSS selector, with `tab_count` web
  // page tabs in the strip and the last one active, after `page_state` (a
  // script of the chrome's own calls, such as opening the find bar) has run;
  // none when nothing matches or the element is not drawn.
  std::optional<ControlBox> box(const std::string& selector, int tab_count,
                                const std::string& page_state = {});

  // The same for the console panel page, in a panel of this size (its
  // position inside the panel).
  std::optional<ControlBox> console_box(const std::string& selector, int panel_width, int panel_height);

  // The same for a page the browser writes into a tab, laid out in a content
  // area of this size (its position inside that area).
  std::optional<ControlBox> page_box(const std::string& html, const std::string& selector, int width,
                                     int height);

 private:
  struct Parts;
  explicit ChromeLayout(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace velmorin::e2e
