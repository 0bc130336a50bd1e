/*
 * Fades a line of text in and out over the webviews, using a frame tick for opacity and position
 * and a timeout that hides the label at the end. show() first calls stop() to drop the tick and
 * timeout of an earlier line, so at most one of each runs. Both callbacks hold a bare pointer to
 * the object, which is why the destructor stops them too. Positions come from place(), which works
 * from the area last given to set_area().
 */
#include "platform/gtk/status_toast.h"

#include <algorithm>

#include "platform/gtk/gtk_webview.h"

namespace velmorin {
namespace {

// A dark rounded box with a faint indigo edge, 22 px above the bottom of the
// page area. It slides 8 px up while it fades in, stays, fades out and goes.
constexpr char kToastCss[] =
    "label.velmorin-toast{background-color:#111528;color:#e6ebf4;border:1px solid rgba(129,140,248,.45);"
    "padding:10px 18px;border-radius:12px;font-size:13px;"
    "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Ubuntu,sans-serif;"
    "box-shadow:0 12px 36px rgba(0,0,0,.55);}";
constexpr double kBottomGap = 22;
constexpr double kRise = 8;
constexpr double kSideGap = 16;
constexpr gint64 kFadeUs = 220'000;
constexpr gint64 kFadeOutAtUs = 3'800'000;
constexpr guint kGoneAfterMs = 4'100;

// The provider applies to the whole display, so one load serves every toast.
void load_toast_style() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kToastCss, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display holds its own reference from here on.
  g_object_unref(provider);
}

}  // namespace

StatusToast::StatusToast(GtkWidget* overlay) : overlay_(overlay) {
  load_toast_style();
  // Announced as a status, and never a target of the pointer.
  label_ = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_widget_add_css_class(label_, "velmorin-toast");
  gtk_label_set_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
  gtk_widget_set_can_target(label_, FALSE);
  gtk_widget_set_can_focus(label_, FALSE);
  gtk_widget_set_visible(label_, FALSE);
  set_child_bounds(label_, Rect{});
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), label_);
}

StatusToast::~StatusToast() {
  stop();
}

void StatusToast::show(const std::string& text) {
  stop();
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  // Over every webview, also those made after the last line.
  gtk_widget_insert_before(label_, overlay_, nullptr);
  gtk_widget_set_opacity(label_, 0);
  gtk_widget_set_visible(label_, TRUE);
  place(kRise);
  // No frame yet: on_tick takes the first frame's time as the start, so a late first frame does
  // not eat into the fade-in.
  shown_at_ = -1;
  tick_ = gtk_widget_add_tick_callback(label_, on_tick, this, nullptr);
  done_ = g_timeout_add(kGoneAfterMs, on_done, this);
}

void StatusToast::hide() {
  stop();
  gtk_widget_set_visible(label_, FALSE);
}

void StatusToast::set_area(const Rect& area) {
  area_ = area;
  // During a fade-in the next tick puts the remaining rise back; a hidden label is placed by
  // show().
  if (gtk_widget_get_visible(label_)) place(0);
}

std::optional<std::string> StatusToast::showing() const {
  if (!gtk_widget_get_visible(label_)) return std::nullopt;
  return std::string(gtk_label_get_text(GTK_LABEL(label_)));
}

// Clearing the ids makes a second call harmless, as no source is removed twice.
void StatusToast::stop() {
  if (tick_) gtk_widget_remove_tick_callback(label_, tick_);
  if (done_) g_source_remove(done_);
  tick_ = 0;
  done_ = 0;
}

gboolean StatusToast::on_tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<StatusToast*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (self->shown_at_ < 0) self->shown_at_ = now;
  const gint64 age = now - self->shown_at_;
  // At 110 ms this is 0.5: half opaque and 4 px below the resting place.
  const double fade_in = std::min(1.0, static_cast<double>(age) / kFadeUs);
  const double fade_out =
      age < kFadeOutAtUs ? 1.0 : std::max(0.0, 1.0 - static_cast<double>(age - kFadeOutAtUs) / kFadeUs);
  gtk_widget_set_opacity(self->label_, std::min(fade_in, fade_out));
  self->place(kRise * (1.0 - fade_in));
  if (age >= kFadeOutAtUs + kFadeUs) {
    // The return value removes the callback, so stop() must not find its id.
    self->tick_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean StatusToast::on_done(gpointer data) {
  auto* self = static_cast<StatusToast*>(data);
  // Cleared before hide(), whose stop() would otherwise remove the source that is running now.
  self->done_ = 0;
  self->hide();
  return G_SOURCE_REMOVE;
}

// Centred in the area at its natural size (no wider than the area allows),
// `rise` pixels below its resting place.
void StatusToast::place(double rise) {
  const int most = std::max(0, static_cast<int>(area_.width - 2 * kSideGap));
  int least = 0;
  int width = 0;
  int height = 0;
  gtk_widget_measure(label_, GTK_ORIENTATION_HORIZONTAL, -1, &least, &width, nullptr, nullptr);
  // In an area 300 px wide, a natural width of 500 becomes 268, but never less than the label's
  // minimum.
  width = std::max(least, std::min(width, most));
  // The text wraps, so the height depends on the width just chosen.
  gtk_widget_measure(label_, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  set_child_bounds(label_, Rect{area_.x + (area_.width - width) / 2,
                                area_.y + area_.height - kBottomGap - height + rise, static_cast<double>(width),
                                static_cast<double>(height)});
}

}  // namespace velmorin
