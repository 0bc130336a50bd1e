// Prints where the chrome page puts its controls in a window of the given
// width with 1 to the given number of tabs, one line per tab count and CSS
// selector: "<tabs> <selector> <x> <y> <width> <height>" in the window's
// logical pixels, or "<tabs> <selector> none". The benchmark scripts click
// the real browser's buttons with it.
//
//     chrome_layout_probe <window width> <most tabs> <selector>...

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/chrome_layout.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <window width> <most tabs> <selector>...\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int tabs = std::atoi(argv[2]);
  if (width <= 0 || tabs <= 0) {
    std::fprintf(stderr, "the width and the tab count must be positive\n");
    return 2;
  }
  auto layout = velmorin::e2e::ChromeLayout::open(width);
  if (!layout) {
    std::fprintf(stderr, "%s\n", layout.error().display().c_str());
    return 1;
  }
  for (int count = 1; count <= tabs; ++count) {
    for (int i = 3; i < argc; ++i) {
      const auto box = (*layout)->box(argv[i], count);
      if (box)
        std::printf("%d %s %d %d %d %d\n", count, argv[i], box->x, box->y, box->width, box->height);
      else
        std::printf("%d %s none\n", count, argv[i]);
    }
  }
  std::fflush(stdout);
  // GTK and the engine are not shut down: the process ends here.
  std::_Exit(0);
}
