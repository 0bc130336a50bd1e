#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/glib_error.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_web_engine.h"
#include "platform/gtk/gtk_window.h"

#ifndef VELMORIN_WEBEXT_BUILD_DIR
#define VELMORIN_WEBEXT_BUILD_DIR ""
#endif

namespace velmorin {
namespace {

class GtkPlatformImpl final : public Platform {
 public:
  explicit GtkPlatformImpl(std::string extension_dir) : extension_dir_(std::move(extension_dir)) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop_prefers_dark_ = dark;
  }
  ~GtkPlatformImpl() override { menu_channel_.close(); }

  GtkEventLoop& gtk_loop() { return loop_; }

  EventLoop& loop() override { return loop_; }

  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options) override {
    return std::make_unique<GtkWindowImpl>(loop_, next_window_id_++, options, desktop_prefers_dark_);
  }

  Result<std::shared_ptr<WebEngine>> create_web_engine(const WebEngineOptions& options) override {
    return std::make_shared<GtkWebEngineImpl>(options, extension_dir_);
  }

  std::unique_ptr<Menu> create_menu(std::vector<MenuEntry> entries) override {
    return std::make_unique<GtkMenuImpl>(menu_channel_, std::move(entries));
  }

  MenuChannel& menu_events() override { return menu_channel_; }

  bool ask_yes_no(const std::string& title, const std::string& text) override {
    // The loop holds posted events and window events until the answer, so no
    // handler runs inside the question's own loop.
    loop_.queue().hold();
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    struct Answer {
      bool done = false;
      bool yes = false;
    } answer;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                       auto* answer = static_cast<Answer*>(data);
                       answer->done = true;
                       answer->yes = response == GTK_RESPONSE_YES;
                     }),
                     &answer);
    gtk_window_present(GTK_WINDOW(dialog));
    while (!answer.done) g_main_context_iteration(nullptr, TRUE);
    gtk_window_destroy(GTK_WINDOW(dialog));
    loop_.queue().release();
    return answer.yes;
  }

  Status open_uri_externally(const std::string& uri) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      return fail(take_gerror_message(error, "no application opened the link"));
    }
    return ok();
  }

  Status show_in_file_manager(const std::string& path) override {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return fail("not a file path: " + path);
    std::string file_uri = uri;
    g_free(uri);
    // The freedesktop file-manager interface selects the file; without a file
    // manager on the bus, the folder is opened instead.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      const char* uris[] = {file_uri.c_str(), nullptr};
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      g_object_unref(bus);
      if (reply) {
        g_variant_unref(reply);
        return ok();
      }
    }
    char* folder = g_path_get_dirname(path.c_str());
    char* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
    g_free(folder);
    Status result = folder_uri ? open_uri_externally(folder_uri) : Status(fail("not a folder: " + path));
    g_free(folder_uri);
    return result;
  }

 private:
  GtkEventLoop loop_;
  MenuChannel menu_channel_;
  std::string extension_dir_;
  bool desktop_prefers_dark_ = false;
  WindowId next_window_id_ = 1;
};

}  // namespace

Result<std::unique_ptr<Platform>> make_gtk_platform(const GtkPlatformOptions& options) {
  if (!gtk_init_check()) return fail("cannot open a display");
  std::string extension_dir = options.extension_dir;
  if (extension_dir.empty()) {
    const char* from_environment = std::getenv("VELMORIN_WEBEXT_DIR");
    extension_dir = from_environment && *from_environment ? from_environment : VELMORIN_WEBEXT_BUILD_DIR;
  }
  return std::make_unique<GtkPlatformImpl>(std::move(extension_dir));
}

bool run_loop_until(Platform& platform, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return static_cast<GtkPlatformImpl&>(platform).gtk_loop().run_until(done, limit);
}

}  // namespace velmorin
