#include "platform/gtk/gtk_window.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_web_engine.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/held_keys.h"
#include "platform/gtk/key_presses.h"
#include "platform/gtk/status_toast.h"
#include "platform/gtk/x11_calls.h"

namespace velmorin {
namespace {

// Where a webview child of the overlay goes, logical pixels; kept on the widget.
constexpr char kBoundsKey[] = "velmorin-bounds";

GdkSurfaceEdge to_gdk_edge(WindowEdge edge) {
  switch (edge) {
    case WindowEdge::N:
      return GDK_SURFACE_EDGE_NORTH;
    case WindowEdge::NE:
      return GDK_SURFACE_EDGE_NORTH_EAST;
    case WindowEdge::E:
      return GDK_SURFACE_EDGE_EAST;
    case WindowEdge::SE:
      return GDK_SURFACE_EDGE_SOUTH_EAST;
    case WindowEdge::S:
      return GDK_SURFACE_EDGE_SOUTH;
    case WindowEdge::SW:
      return GDK_SURFACE_EDGE_SOUTH_WEST;
    case WindowEdge::W:
      return GDK_SURFACE_EDGE_WEST;
    case WindowEdge::NW:
      return GDK_SURFACE_EDGE_NORTH_WEST;
  }
  return GDK_SURFACE_EDGE_SOUTH_EAST;
}

}  // namespace

void set_child_bounds(GtkWidget* child, const Rect& bounds) {
  g_object_set_data_full(G_OBJECT(child), kBoundsKey, new Rect(bounds),
                         [](gpointer data) { delete static_cast<Rect*>(data); });
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_allocate(parent);
}

GtkWindowImpl::GtkWindowImpl(GtkEventLoop& loop, WindowId id, const WindowOptions& options,
                             bool desktop_prefers_dark)
    : loop_(loop),
      id_(id),
      desktop_prefers_dark_(desktop_prefers_dark),
      dark_(desktop_prefers_dark),
      capture_key_(options.capture_key) {
  // The handle owns the reference the sink takes.
  window_.reset(GTK_WINDOW(g_object_ref_sink(gtk_window_new())));
  gtk_window_set_title(window_.get(), options.title.c_str());
  gtk_window_set_decorated(window_.get(), options.decorated);
  gtk_window_set_default_size(window_.get(), static_cast<int>(options.inner_size.width),
                              static_cast<int>(options.inner_size.height));
  if (!options.icon_name.empty()) gtk_window_set_icon_name(window_.get(), options.icon_name.c_str());

  // The overlay's main child only holds the minimum size; webviews float over
  // it at the bounds the shell gives them.
  overlay_ = gtk_overlay_new();
  GtkWidget* base = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(base, static_cast<int>(options.min_size.width),
                              static_cast<int>(options.min_size.height));
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), base);
  gtk_window_set_child(window_.get(), overlay_);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
  toast_ = std::make_unique<StatusToast>(overlay_);

  held_keys_ = std::make_unique<HeldKeys>(
      GTK_WIDGET(window_.get()),
      [this](GdkEvent* event) {
        const KeyCapture capture = capture_of(event);
        return capture == KeyCapture::Take || capture == KeyCapture::TakeThenHold;
      },
      [this](GdkEvent* event) { return on_focused_view(event); });
  // Every key press comes here first, before the focused webview hands it to
  // its page (and waits for the page's process to answer) and before the
  // toolkit moves the focus with Tab: the browser's shortcuts work whatever
  // the page or frame is and however busy its process is. One handler, so
  // that its steps run in the order it says (see on_capture_event).
  GtkEventController* capture = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  g_signal_connect(capture, "event", G_CALLBACK(on_capture_event), this);
  gtk_widget_add_controller(GTK_WIDGET(window_.get()), capture);
  // Presses no widget took come back here last, those a webview's page and
  // engine left alone among them.
  GtkEventController* left_alone = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(left_alone, GTK_PHASE_BUBBLE);
  g_signal_connect(left_alone, "key-pressed", G_CALLBACK(on_key_left_alone), this);
  gtk_widget_add_controller(GTK_WIDGET(window_.get()), left_alone);

  g_signal_connect(window_.get(), "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(on_active_changed), this);

  // Shown on the loop's next turn, so that whatever the caller starts next
  // (the first page's web process) is not kept waiting behind the first frame.
  gtk_widget_realize(GTK_WIDGET(window_.get()));
  present_source_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, on_first_present, this, nullptr);
  surface_ = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  if (surface_) {
    g_signal_connect(surface_, "layout", G_CALLBACK(on_layout), this);
    g_signal_connect(surface_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
    g_signal_connect(surface_, "notify::state", G_CALLBACK(on_state_changed), this);
    geometry_watch_ = x11::watch_geometry(surface_, on_geometry_changed, this);
    last_outer_ = outer_rect();
  }
}

GtkWindowImpl::~GtkWindowImpl() {
  if (present_source_) g_source_remove(present_source_);
  clear_press();
  x11::stop_geometry_watch(surface_, geometry_watch_);
  if (surface_) g_signal_handlers_disconnect_by_data(surface_, this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(overlay_, this);
  toast_.reset();
  held_keys_.reset();
  gtk_window_destroy(window_.get());
  window_.reset();
}

gboolean GtkWindowImpl::on_first_present(gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->present_source_ = 0;
  self->present_now();
  return G_SOURCE_REMOVE;
}

// Placing or minimising an unmapped window would be undone when it maps.
void GtkWindowImpl::present_now() {
  if (present_source_) g_source_remove(std::exchange(present_source_, 0));
  gtk_window_present(window_.get());
}

void GtkWindowImpl::emit(decltype(WindowEvent::kind) kind) {
  loop_.deliver(WindowEvent{id_, kind});
}

void GtkWindowImpl::clear_press() {
  press_.reset();
}

// GTK runs the controllers of one widget in one phase in an order it does not
// promise (4.8: the one added last first). Here the order is the code's: the
// held keys and a kept modifier see every event before a shortcut is taken,
// or a kept Ctrl would wait for a key it never hears and then reach the page.
gboolean GtkWindowImpl::on_capture_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const GdkEventType type = gdk_event_get_event_type(event);
  // Whatever the window makes of a key (held, a shortcut), it is down from
  // its press to its release.
  if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) self->keys_down_.heard(event);
  if (self->held_keys_->on_event(event) == GDK_EVENT_STOP) return GDK_EVENT_STOP;
  switch (type) {
    case GDK_KEY_PRESS:
      return self->on_key_press(event);
    case GDK_KEY_RELEASE:
      // A shortcut's release stopped in the held keys, with its press.
      return GDK_EVENT_PROPAGATE;
    default:
      return self->on_pointer_event(event);
  }
}

gboolean GtkWindowImpl::on_pointer_event(GdkEvent* event) {
  const GdkEventType type = gdk_event_get_event_type(event);
  double x = 0;
  double y = 0;
  const bool has_position = gdk_event_get_position(event, &x, &y);
  if (has_position && (type == GDK_MOTION_NOTIFY || type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)) {
    pointer_ = Point{x, y};
  }
  if (const auto taken = take_area_click(type, event, x, y)) return *taken;
  if (type == GDK_BUTTON_PRESS) {
    const guint button = gdk_button_event_get_button(event);
    clear_press();
    GdkDevice* device = gdk_event_get_device(event);
    press_ = Press{GObjectRef<GdkDevice>(device ? GDK_DEVICE(g_object_ref(device)) : nullptr), button,
                   gdk_event_get_time(event), x, y};
    if (button == GDK_BUTTON_PRIMARY) primary_down_ = true;
  } else if (type == GDK_BUTTON_RELEASE) {
    if (gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY && std::exchange(primary_down_, false))
      emit(WindowPointerReleased{});
  } else if (type == GDK_LEAVE_NOTIFY) {
    pointer_.reset();
  }
  return FALSE;  // observe only; the webview under the pointer still gets the event
}

std::optional<gboolean> GtkWindowImpl::take_area_click(GdkEventType type, GdkEvent* event, double x,
                                                       double y) {
  const bool primary = (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) &&
                       gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY;
  if (!primary) return std::nullopt;
  const auto inside = [&] { return press_area_ && press_area_->contains(Point{x, y}); };
  if (type == GDK_BUTTON_PRESS) {
    area_pressed_ = inside();
    return area_pressed_ ? std::optional<gboolean>(GDK_EVENT_STOP) : std::nullopt;
  }
  if (!std::exchange(area_pressed_, false)) return std::nullopt;
  if (inside()) emit(WindowAreaClicked{});
  return GDK_EVENT_STOP;  // the page never saw the press
}

// Whether a pointer press or scroll lands on the widget that has the
// keyboard: a kept modifier was typed for it, and goes nowhere else.
bool GtkWindowImpl::on_focused_view(GdkEvent* event) const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_.get()));
  // A menu or another surface of the window is not the view.
  if (!focus || !surface_ || gdk_event_get_surface(event) != surface_) return false;
  double x = 0;
  double y = 0;
  // A wheel's scroll comes without a place: it is where the pointer last was.
  if (!gdk_event_get_position(event, &x, &y)) {
    if (!pointer_) return false;
    x = pointer_->x;
    y = pointer_->y;
  }
  double left = 0;
  double top = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window_.get()), &left, &top);
  GtkWidget* target = gtk_widget_pick(GTK_WIDGET(window_.get()), x - left, y - top, GTK_PICK_DEFAULT);
  return target && (target == focus || gtk_widget_is_ancestor(target, focus));
}

WindowKeyPressed GtkWindowImpl::press_of(guint keyval, guint keycode, GdkModifierType state,
                                         GdkEvent* event) const {
  const int level = event ? static_cast<int>(gdk_key_event_get_level(event)) : 0;
  const guint read_as =
      shortcut_keyval_on(gtk_widget_get_display(GTK_WIDGET(window_.get())), keyval, keycode, level);
  return key_press_of(read_as, keycode, state);
}

KeyCapture GtkWindowImpl::capture_of(GdkEvent* event) const {
  if (!capture_key_ || gdk_event_get_event_type(event) != GDK_KEY_PRESS) return KeyCapture::PassOn;
  return capture_key_(press_of(gdk_key_event_get_keyval(event), gdk_key_event_get_keycode(event),
                               gdk_event_get_modifier_state(event), event));
}

gboolean GtkWindowImpl::on_key_press(GdkEvent* event) {
  if (!capture_key_ || edit_keys_.is_handed_back(event)) return GDK_EVENT_PROPAGATE;
  if (event == reported_press_.get()) return GDK_EVENT_PROPAGATE;
  WindowKeyPressed press = press_of(gdk_key_event_get_keyval(event), gdk_key_event_get_keycode(event),
                                    gdk_event_get_modifier_state(event), event);
  const KeyCapture capture = capture_key_(press);
  switch (capture) {
    case KeyCapture::PassOn:
      return GDK_EVENT_PROPAGATE;
    case KeyCapture::PassOnThenUndo:
    case KeyCapture::PassOnThenRedo:
      edit_keys_.pass_on(event, gtk_root_get_focus(GTK_ROOT(window_.get())),
                         capture == KeyCapture::PassOnThenRedo);
      return GDK_EVENT_PROPAGATE;
    case KeyCapture::ReportAndPassOn:
      if (event) reported_press_.reset(gdk_event_ref(event));
      emit(std::move(press));
      return GDK_EVENT_PROPAGATE;
    case KeyCapture::Take:
      emit(std::move(press));
      return GDK_EVENT_STOP;
    case KeyCapture::TakeThenHold:
      // From this press on, what is typed is for what the shortcut opens.
      held_keys_->hold();
      emit(std::move(press));
      return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

gboolean GtkWindowImpl::on_key_left_alone(GtkEventControllerKey* controller, guint, guint, GdkModifierType,
                                          gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  self->edit_keys_.left_alone(event, gtk_root_get_focus(GTK_ROOT(self->window_.get())));
  return GDK_EVENT_PROPAGATE;
}

gboolean GtkWindowImpl::on_close_request(GtkWindow*, gpointer data) {
  static_cast<GtkWindowImpl*>(data)->emit(WindowCloseRequested{});
  return TRUE;  // the shell decides whether the window goes
}

void GtkWindowImpl::on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const bool active = gtk_window_is_active(self->window_.get());
  // Whatever comes after this goes to another window: the keys held for it
  // wait to be taken, and this window's own go on.
  if (!active) {
    self->held_keys_->keyboard_left();
    self->keys_down_.keyboard_left();
  }
  self->emit(WindowFocusChanged{active});
}

void GtkWindowImpl::on_layout(GdkSurface*, int width, int height, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (width == self->last_width_ && height == self->last_height_) return;
  self->last_width_ = width;
  self->last_height_ = height;
  const int scale = gdk_surface_get_scale_factor(self->surface_);
  self->emit(WindowResized{width * scale, height * scale});
}

// GTK reports sizes but not moves; the X server reports both.
void GtkWindowImpl::on_geometry_changed(void* data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const auto outer = self->outer_rect();
  if (!outer) return;
  const bool moved =
      !self->last_outer_ || self->last_outer_->x != outer->x || self->last_outer_->y != outer->y;
  self->last_outer_ = outer;
  if (moved) self->emit(WindowMoved{});
}

void GtkWindowImpl::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const int scale = gdk_surface_get_scale_factor(self->surface_);
  self->emit(WindowScaleChanged{static_cast<double>(scale), gdk_surface_get_width(self->surface_) * scale,
                                gdk_surface_get_height(self->surface_) * scale});
}

void GtkWindowImpl::on_state_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  const GdkToplevelState state = gdk_toplevel_get_state(GDK_TOPLEVEL(self->surface_));
  const bool maximized = state & GDK_TOPLEVEL_STATE_MAXIMIZED;
  const bool fullscreen = state & GDK_TOPLEVEL_STATE_FULLSCREEN;
  if (maximized == self->last_maximized_ && fullscreen == self->last_fullscreen_) return;
  self->last_maximized_ = maximized;
  self->last_fullscreen_ = fullscreen;
  self->emit(WindowStateChanged{maximized, fullscreen});
}

gboolean GtkWindowImpl::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  const auto* bounds = static_cast<const Rect*>(g_object_get_data(G_OBJECT(child), kBoundsKey));
  if (!bounds) return FALSE;
  allocation->x = static_cast<int>(std::lround(bounds->x));
  allocation->y = static_cast<int>(std::lround(bounds->y));
  allocation->width = std::max(0, static_cast<int>(std::lround(bounds->width)));
  allocation->height = std::max(0, static_cast<int>(std::lround(bounds->height)));
  return TRUE;
}

std::optional<Point> GtkWindowImpl::last_pointer() const {
  return pointer_;
}

Size GtkWindowImpl::inner_size_physical() const {
  const double scale = scale_factor();
  if (surface_ && gdk_surface_get_width(surface_) > 0) {
    return {gdk_surface_get_width(surface_) * scale, gdk_surface_get_height(surface_) * scale};
  }
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window_.get(), &width, &height);
  return {width * scale, height * scale};
}

double GtkWindowImpl::scale_factor() const {
  return surface_ ? gdk_surface_get_scale_factor(surface_) : 1.0;
}

void GtkWindowImpl::set_title(const std::string& title) {
  gtk_window_set_title(window_.get(), title.c_str());
}

bool GtkWindowImpl::is_maximized() const {
  return gtk_window_is_maximized(window_.get());
}

void GtkWindowImpl::set_maximized(bool maximized) {
  if (maximized) {
    gtk_window_maximize(window_.get());
  } else {
    gtk_window_unmaximize(window_.get());
  }
}

void GtkWindowImpl::minimize() {
  if (present_source_) present_now();
  gtk_window_minimize(window_.get());
}

void GtkWindowImpl::set_fullscreen(bool fullscreen) {
  if (fullscreen) {
    gtk_window_fullscreen(window_.get());
  } else {
    gtk_window_unfullscreen(window_.get());
  }
}

bool GtkWindowImpl::is_fullscreen() const {
  return gtk_window_is_fullscreen(window_.get());
}

void GtkWindowImpl::focus() {
  present_now();
}

void GtkWindowImpl::hold_keys() {
  held_keys_->hold();
}

void GtkWindowImpl::release_keys() {
  held_keys_->release();
}

namespace {

std::vector<WindowKeyPressed> presses_of(const std::vector<KeyEventRef>& events) {
  std::vector<WindowKeyPressed> presses;
  for (const KeyEventRef& event : events) {
    if (gdk_event_get_event_type(event.get()) != GDK_KEY_PRESS) continue;
    // Named as typed: the text is what the user's layout typed.
    presses.push_back(key_press_of(gdk_key_event_get_keyval(event.get()),
                                   gdk_key_event_get_keycode(event.get()),
                                   gdk_event_get_modifier_state(event.get())));
  }
  return presses;
}

}  // namespace

std::vector<WindowKeyPressed> GtkWindowImpl::take_held_keys() {
  return presses_of(held_keys_->take(false));
}

std::vector<WindowKeyPressed> GtkWindowImpl::hand_over_held_keys() {
  return presses_of(held_keys_->take(gtk_window_is_active(window_.get())));
}

bool GtkWindowImpl::holds_keys() const {
  return held_keys_->holding();
}

// The process-wide GTK preference stays light for the engine's sake (see
// make_gtk_platform), so the native parts (menus, dialogs) are drawn dark by
// laying the toolkit theme's dark variant over it. GTK 4.8 styles per
// display: every window shares it.
void GtkWindowImpl::set_color_scheme(ColorScheme scheme) {
  static GtkCssProvider* dark_theme = nullptr;
  dark_ = scheme == ColorScheme::Dark || (scheme == ColorScheme::System && desktop_prefers_dark_);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  if (!dark_) {
    if (dark_theme) gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(dark_theme));
    g_clear_object(&dark_theme);
    return;
  }
  if (dark_theme) return;
  g_autofree char* theme_name = nullptr;
  g_object_get(gtk_settings_get_for_display(display), "gtk-theme-name", &theme_name, nullptr);
  dark_theme = gtk_css_provider_new();
  gtk_css_provider_load_named(dark_theme, theme_name ? theme_name : "Adwaita", "dark");
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(dark_theme),
                                             GTK_STYLE_PROVIDER_PRIORITY_THEME + 1);
}

// A style provider of this window alone: the toolkit's theme paints windows
// grey, and a webview draws nothing before its web process has started.
void GtkWindowImpl::set_background(Color color) {
  if (!background_) {
    background_.reset(gtk_css_provider_new());
    // The widget-level call is the only per-window one GTK 4.8 has.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_.get())),
                                   GTK_STYLE_PROVIDER(background_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  const std::string css =
      fmt::format("window {{ background-color: #{:02x}{:02x}{:02x}; }}", color.red, color.green, color.blue);
  gtk_css_provider_load_from_data(background_.get(), css.c_str(), -1);
}

void GtkWindowImpl::show_toast(const std::string& text) {
  toast_->show(text);
}

void GtkWindowImpl::hide_toast() {
  toast_->hide();
}

void GtkWindowImpl::set_toast_area(const Rect& area) {
  toast_->set_area(area);
}

namespace {

struct FrameWait {
  std::function<void()> done;
  gulong handler = 0;
};

void on_frame_painted(GdkFrameClock* clock, gpointer data) {
  auto* wait = static_cast<FrameWait*>(data);
  std::function<void()> done = std::move(wait->done);
  g_signal_handler_disconnect(clock, wait->handler);  // frees the wait
  if (done) done();
}

}  // namespace

void GtkWindowImpl::after_next_frame(std::function<void()> done) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.get()));
  if (!clock) {
    done();
    return;
  }
  auto* wait = new FrameWait{std::move(done)};
  wait->handler = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(on_frame_painted), wait,
      [](gpointer data, GClosure*) { delete static_cast<FrameWait*>(data); }, G_CONNECT_DEFAULT);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

std::optional<std::string> GtkWindowImpl::toast_showing() const {
  return toast_->showing();
}

bool GtkWindowImpl::uses_dark_colors() const {
  return dark_;
}

std::optional<PointerState> GtkWindowImpl::pointer_state() const {
  if (!pointer_) return std::nullopt;
  const double scale = scale_factor();
  return PointerState{Point{pointer_->x * scale, pointer_->y * scale}, primary_down_};
}

Status GtkWindowImpl::begin_move() {
  if (!press_ || !primary_down_ || !surface_) return fail("no pointer press to move the window from");
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface_), press_->device.get(), static_cast<int>(press_->button),
                          press_->x, press_->y, press_->time);
  return ok();
}

Status GtkWindowImpl::begin_resize(WindowEdge edge) {
  if (!press_ || !primary_down_ || !surface_) return fail("no pointer press to resize the window from");
  gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface_), to_gdk_edge(edge), press_->device.get(),
                            static_cast<int>(press_->button), press_->x, press_->y, press_->time);
  return ok();
}

std::optional<Rect> GtkWindowImpl::outer_rect() const {
  x11::ScreenRect rect;
  if (!x11::surface_outer_rect(surface_, &rect)) return std::nullopt;
  return Rect{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
              static_cast<double>(rect.height)};
}

std::optional<Rect> GtkWindowImpl::work_area() const {
  if (!surface_) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface_), surface_);
  if (!monitor) return std::nullopt;
  // Only X11 tells where panels leave room; elsewhere snapping would guess.
  x11::ScreenRect area;
  if (!x11::monitor_workarea(monitor, &area)) return std::nullopt;
  const double scale = gdk_monitor_get_scale_factor(monitor);
  return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

Status GtkWindowImpl::set_outer_rect(const Rect& rect) {
  const x11::ScreenRect target{static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                               static_cast<int>(std::lround(rect.width)),
                               static_cast<int>(std::lround(rect.height))};
  if (present_source_) present_now();
  if (!x11::move_resize_surface(surface_, target))
    return fail("this display does not let windows place themselves");
  return ok();
}

Result<std::unique_ptr<WebView>> GtkWindowImpl::create_webview(WebEngine& engine, WebViewOptions options,
                                                               WebViewHandlers handlers) {
  return make_gtk_webview(static_cast<GtkWebEngineImpl&>(engine), *this, std::move(options),
                          std::move(handlers));
}

}  // namespace velmorin
