#pragma once
// The window's status line ("toast"): a short text drawn by the window itself
// over the bottom centre of the content area, above every webview. No page's
// document holds it, so no page can read it.

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/geometry.h"

namespace velmorin {

class StatusToast {
 public:
  // Adds the (hidden) line to the overlay that holds the window's webviews.
  explicit StatusToast(GtkWidget* overlay);
  ~StatusToast();
  StatusToast(const StatusToast&) = delete;
  StatusToast& operator=(const StatusToast&) = delete;

  // Shows the text at once, in place of a line still shown.
  void show(const std::string& text);
  void hide();
  // The content area the line is centred in, logical pixels.
  void set_area(const Rect& area);
  // The text while the line is up.
  std::optional<std::string> showing() const;

 private:
  static gboolean on_tick(GtkWidget*, GdkFrameClock* clock, gpointer self);
  static gboolean on_done(gpointer self);
  void place(double rise);
  void stop();

  GtkWidget* overlay_;
  GtkWidget* label_;
  Rect area_;
  gint64 shown_at_ = -1;  // frame-clock time of the first frame, microseconds
  guint tick_ = 0;
  guint done_ = 0;
};

}  // namespace velmorin
