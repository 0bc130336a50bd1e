// The GTK loop's waits leave the toolkit's own work its turn.

#include "platform/gtk/gtk_event_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// The rank GTK draws and lays windows out at (GDK_PRIORITY_REDRAW), below the
// loop's default.
constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;

TEST(GtkEventLoop, AWaitWhoseCheckIsSlowStillLetsTheToolkitDraw) {
  GtkEventLoop loop;
  bool drawn = false;
  const guint drawing = g_idle_add_full(
      kRedrawPriority,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &drawn, nullptr);
  // A check that takes longer than a tick of the wait, as a screenshot of
  // the display does: the drawing must still come in between two checks.
  const auto slow_check = [&] {
    const auto until = std::chrono::steady_clock::now() + 40ms;
    while (std::chrono::steady_clock::now() < until) {
    }
    return drawn;
  };
  EXPECT_TRUE(loop.run_until(slow_check, 3s)) << "the toolkit's drawing never ran during the wait";
  if (!drawn) g_source_remove(drawing);
}

}  // namespace
}  // namespace velmorin
