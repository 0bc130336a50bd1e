#pragma once
// A frameless GTK window whose webviews sit in an overlay at the bounds the
// shell gives them. It records the last pointer press (device, button, time,
// position) so that a move or resize reported by a page can start the
// system's loop from it.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/edit_keys.h"
#include "platform/gtk/glib_ref.h"
#include "platform/gtk/keys_down.h"
#include "platform/window.h"

namespace velmorin {

class GtkEventLoop;
class HeldKeys;
class StatusToast;

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkEventLoop& loop, WindowId id, const WindowOptions& options, bool desktop_prefers_dark);
  ~GtkWindowImpl() override;

  GtkWindow* native() const { return window_.get(); }
  GtkWidget* overlay() const { return overlay_; }
  // The last pointer position over the window, logical pixels.
  std::optional<Point> last_pointer() const;

  WindowId id() const override { return id_; }
  Size inner_size_physical() const override;
  double scale_factor() const override;
  void set_title(const std::string& title) override;
  bool is_maximized() const override;
  void set_maximized(bool maximized) override;
  void minimize() override;
  void set_fullscreen(bool fullscreen) override;
  bool is_fullscreen() const override;
  void focus() override;
  void hold_keys() override;
  void release_keys() override;
  std::vector<WindowKeyPressed> take_held_keys() override;
  std::vector<WindowKeyPressed> hand_over_held_keys() override;
  bool holds_keys() const override;
  void set_color_scheme(ColorScheme scheme) override;
  bool uses_dark_colors() const override;
  void set_background(Color color) override;
  std::optional<PointerState> pointer_state() const override;
  Status begin_move() override;
  Status begin_resize(WindowEdge edge) override;
  std::optional<Rect> outer_rect() const override;
  std::optional<Rect> work_area() const override;
  Status set_outer_rect(const Rect& rect) override;
  void show_toast(const std::string& text) override;
  void hide_toast() override;
  void set_toast_area(const Rect& area) override;
  void set_press_area(std::optional<Rect> area) override { press_area_ = area; }
  void after_next_frame(std::function<void()> done) override;
  // The status line's text while it is up.
  std::optional<std::string> toast_showing() const;
  // The keys held down in the window now.
  const KeysDown& keys_down() const { return keys_down_; }
  Result<std::unique_ptr<WebView>> create_webview(WebEngine& engine, WebViewOptions options,
                                                  WebViewHandlers handlers) override;

 private:
  struct Press {
    GObjectRef<GdkDevice> device;
    guint button = 0;
    guint32 time = 0;
    double x = 0;  // surface coordinates, logical pixels
    double y = 0;
  };

  static gboolean on_first_present(gpointer self);
  static gboolean on_capture_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
  gboolean on_pointer_event(GdkEvent* event);
  // A primary press or release that belongs to the press area: whether to stop it.
  std::optional<gboolean> take_area_click(GdkEventType type, GdkEvent* event, double x, double y);
  gboolean on_key_press(GdkEvent* event);
  WindowKeyPressed press_of(guint keyval, guint keycode, GdkModifierType state, GdkEvent* event) const;
  // What the shell does with the key press `event` (PassOn for anything else).
  KeyCapture capture_of(GdkEvent* event) const;
  bool on_focused_view(GdkEvent* event) const;
  static gboolean on_key_left_alone(GtkEventControllerKey*, guint keyval, guint keycode,
                                    GdkModifierType state, gpointer self);
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static void on_layout(GdkSurface*, int width, int height, gpointer self);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
  static void on_state_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self);
  static void on_geometry_changed(void* self);

  void present_now();
  void emit(decltype(WindowEvent::kind) kind);
  void clear_press();

  GtkEventLoop& loop_;
  WindowId id_;
  bool desktop_prefers_dark_;
  bool dark_;  // drawn dark now
  GObjectRef<GtkWindow> window_;
  GtkWidget* overlay_ = nullptr;
  std::unique_ptr<StatusToast> toast_;
  std::unique_ptr<HeldKeys> held_keys_;
  KeysDown keys_down_;
  GdkSurface* surface_ = nullptr;
  guint present_source_ = 0;               // the pending first present, until it runs
  GObjectRef<GtkCssProvider> background_;  // the window's own colour, once set
  std::optional<Press> press_;
  bool primary_down_ = false;
  std::optional<Point> pointer_;
  std::optional<Rect> press_area_;
  std::function<KeyCapture(const WindowKeyPressed&)> capture_key_;
  EditKeys edit_keys_;
  // The last press reported and passed on: the webview hands a press its page
  // left alone back through the window, where it must not be reported again.
  GBoxedRef<GdkEvent, gdk_event_unref> reported_press_;
  bool area_pressed_ = false;  // the primary press went to the press area
  int last_width_ = -1;
  int last_height_ = -1;
  std::optional<Rect> last_outer_;
  unsigned long geometry_watch_ = 0;
  bool last_maximized_ = false;
  bool last_fullscreen_ = false;
};

}  // namespace velmorin
