// One webview in a GTK 4 window and nothing else: the floor the browser's
// figures are read against. Takes the page's address as its last argument, as
// the browser benchmarks pass it (--binary build/bench/shell/bare_webview).
//
//   BARE_POLICY=always|never  the engine's hardware-acceleration policy
//                             (unset: the engine's default)
//   BARE_LAYOUT=overlay       the view floats over an overlay at fixed bounds,
//                             under a second webview in a band above it, the
//                             way the browser lays out its window
//   BARE_INPUT_LOG=1          each key, button and motion event the window
//                             gets, before the view does, on standard error:
//                             wall-clock seconds, kind, key, the X server's
//                             time of the event and whether the window is
//                             active (to compare with what the page got); a
//                             key the page left unhandled shows again, with
//                             its first time, when the engine hands it back

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr int kBand = 80;
constexpr char kBandKey[] = "bare-band";

bool env_is(const char* name, const char* value) {
  const char* set = std::getenv(name);
  return set && std::strcmp(set, value) == 0;
}

gboolean place_child(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  const bool band = g_object_get_data(G_OBJECT(child), kBandKey) != nullptr;
  *allocation = band ? GdkRectangle{0, 0, kWidth, kBand} : GdkRectangle{0, kBand, kWidth, kHeight - kBand};
  return TRUE;
}

GtkWidget* new_view(WebKitSettings* settings) {
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
}

gboolean log_input(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  const char* kind = type == GDK_KEY_PRESS        ? "key-press"
                     : type == GDK_KEY_RELEASE    ? "key-release"
                     : type == GDK_BUTTON_PRESS   ? "button-press"
                     : type == GDK_BUTTON_RELEASE ? "button-release"
                     : type == GDK_MOTION_NOTIFY  ? "motion"
                                                  : nullptr;
  if (!kind) return FALSE;
  const bool is_key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
  const char* key = is_key ? gdk_keyval_name(gdk_key_event_get_keyval(event)) : nullptr;
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  g_printerr("input %.3f %s %s %u %s\n", static_cast<double>(g_get_real_time()) / 1e6, kind, key ? key : "-",
             gdk_event_get_time(event), gtk_window_is_active(GTK_WINDOW(window)) ? "active" : "inactive");
  return FALSE;
}

void activate(GtkApplication* app, gpointer address) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  if (env_is("BARE_INPUT_LOG", "1")) {
    GtkEventController* watcher = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(watcher, GTK_PHASE_CAPTURE);
    g_signal_connect(watcher, "event", G_CALLBACK(log_input), nullptr);
    gtk_widget_add_controller(window, watcher);
  }
  WebKitSettings* settings = webkit_settings_new();
  if (env_is("BARE_POLICY", "always"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  if (env_is("BARE_POLICY", "never"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = new_view(settings);
  if (env_is("BARE_LAYOUT", "overlay")) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_child), nullptr);
    GtkWidget* band = new_view(settings);
    g_object_set_data(G_OBJECT(band), kBandKey, band);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), band);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(band), "<body style='background:#0a0'></body>", "about:blank");
    gtk_window_set_child(GTK_WINDOW(window), overlay);
  } else {
    gtk_window_set_child(GTK_WINDOW(window), view);
  }
  g_object_unref(settings);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), static_cast<const char*>(address));
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), argv[argc - 1]);
  char* no_arguments[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, no_arguments);
  g_object_unref(app);
  return status;
}
