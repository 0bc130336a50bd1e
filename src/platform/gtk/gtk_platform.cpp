#include "platform/gtk/gtk_platform.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/glib_error.h"
#include "platform/gtk/frame_memory.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_web_engine.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/x11_calls.h"
#ifdef VELMORIN_HAVE_SECRET_SERVICE
#include "platform/secret_service_store.h"
#endif

#ifndef VELMORIN_WEBEXT_BUILD_DIR
#define VELMORIN_WEBEXT_BUILD_DIR ""
#endif
#ifndef VELMORIN_WEBEXT_INSTALL_DIR
#define VELMORIN_WEBEXT_INSTALL_DIR ""
#endif
#ifndef VELMORIN_ICON_SOURCE_DIR
#define VELMORIN_ICON_SOURCE_DIR ""
#endif

namespace velmorin {
namespace {

// The program's name for the desktop: its X11 window class, its Wayland
// application id, its desktop file and its icon.
constexpr char kApplicationId[] = "velmorin";

// Run from the build tree, the icon is not installed where the icon theme
// looks; the source tree's copy stands in. It must sit in a theme's layout:
// the window's icon list is made only of icons a theme lists sizes for.
void find_icon_in_source_tree() {
  const char* folder = VELMORIN_ICON_SOURCE_DIR;
  if (!*folder || !g_file_test(folder, G_FILE_TEST_IS_DIR)) return;
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), folder);
}

class GtkPlatformImpl final : public Platform {
 public:
  explicit GtkPlatformImpl(std::string extension_dir) : extension_dir_(std::move(extension_dir)) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop_prefers_dark_ = dark;
    // The engine offers web pages its dark look when this is set, but keeps
    // their white canvas: a page that takes either look gets white text on
    // white. Pages get the light look; the windows take the desktop's or the
    // theme's colours by other means (GtkWindowImpl::set_color_scheme).
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    // Software GL under a display without direct rendering cannot keep up
    // with the engine's compositing: pages would stay blank.
    hardware_rendering_ = x11::display_renders_directly(gdk_display_get_default());
  }
  ~GtkPlatformImpl() override { menu_channel_.close(); }

  GtkEventLoop& gtk_loop() { return loop_; }

  EventLoop& loop() override { return loop_; }

  Result<std::unique_ptr<Window>> create_window(const WindowOptions& options) override {
    return std::make_unique<GtkWindowImpl>(loop_, next_window_id_++, options, desktop_prefers_dark_);
  }

  Result<std::shared_ptr<WebEngine>> create_web_engine(const WebEngineOptions& options) override {
    WebEngineOptions effective = options;
    if (!options.browser_args.empty()) apply_browser_args(options.browser_args, effective);
    return std::make_shared<GtkWebEngineImpl>(effective, extension_dir_, hardware_rendering_);
  }

  std::unique_ptr<Menu> create_menu(std::vector<MenuEntry> entries) override {
    return std::make_unique<GtkMenuImpl>(menu_channel_, std::move(entries));
  }

  MenuChannel& menu_events() override { return menu_channel_; }

  bool ask_yes_no(const std::string& title, const std::string& text, const Window* owner) override {
    // The loop holds posted events and window events until the answer, so no
    // handler runs inside the question's own loop.
    loop_.queue().hold();
    const auto* parent = dynamic_cast<const GtkWindowImpl*>(owner);
    GtkWidget* dialog = gtk_message_dialog_new(parent ? parent->native() : nullptr,
                                               static_cast<GtkDialogFlags>(
                                                   parent ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT
                                                          : GTK_DIALOG_MODAL),
                                               GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Escape and the close button answer "no" and destroy the dialog by
    // themselves; the parent's end destroys it without an answer, which is a
    // "no" too. The weak pointer says when it is gone (a reference of ours
    // would keep it past its parent, which it must not outlive), and only the
    // first answer counts.
    struct Answer {
      bool done = false;
      bool yes = false;
    } answer;
    gpointer alive = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), &alive);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                       auto* answer = static_cast<Answer*>(data);
                       if (answer->done) return;
                       answer->done = true;
                       answer->yes = response == GTK_RESPONSE_YES;
                     }),
                     &answer);
    gtk_window_present(GTK_WINDOW(dialog));
    while (!answer.done && alive) g_main_context_iteration(nullptr, TRUE);
    if (alive) {
      g_signal_handlers_disconnect_by_data(dialog, &answer);
      g_object_remove_weak_pointer(G_OBJECT(dialog), &alive);
      gtk_window_destroy(GTK_WINDOW(dialog));
    }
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
    g_autofree char* file_uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    g_autofree char* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
    if (!file_uri || !folder_uri) return fail("not a file path: " + path);
    // The freedesktop file-manager interface selects the file; without a file
    // manager on the bus, the folder is opened instead. The call is not waited
    // for: a slow or absent file manager must not stall the window.
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return open_uri_externally(folder_uri);
    const char* uris[] = {file_uri, nullptr};
    // The call takes the floating parameters; the callback owns the folder address.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          g_autofree char* folder_uri = static_cast<char*>(data);
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (!reply) (void)g_app_info_launch_default_for_uri(folder_uri, nullptr, nullptr);
        },
        g_strdup(folder_uri));
    return ok();
  }

  void run_program(const std::vector<std::string>& argv, std::function<void(Status)> done) override {
    struct Waiting {
      LoopProxy proxy;
      std::function<void(Status)> done;
      void report(Status status) {
        proxy.post([done = std::move(done), status = std::move(status)] {
          if (done) done(status);
        });
      }
    };
    auto* waiting = new Waiting{loop_.proxy(), std::move(done)};
    std::vector<const char*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process =
        argv.empty() ? nullptr : g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
      waiting->report(fail(take_gerror_message(error, "the program could not start")));
      delete waiting;
      return;
    }
    g_subprocess_wait_check_async(
        process, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
          GError* error = nullptr;
          const bool succeeded = g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &error);
          waiting->report(succeeded ? ok() : Status(fail(take_gerror_message(error, "the program failed"))));
          g_object_unref(source);
        },
        waiting);
  }

  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
    struct Reading {
      LoopProxy proxy;
      std::function<void(std::optional<std::string>)> done;
    };
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
      loop_.proxy().post([done = std::move(done)] {
        if (done) done(std::nullopt);
      });
      return;
    }
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(display), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
          GError* error = nullptr;
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
          if (error) g_error_free(error);
          std::optional<std::string> read;
          if (text) read = std::string(text);
          g_free(text);
          reading->proxy.post([done = std::move(reading->done), read = std::move(read)] {
            if (done) done(read);
          });
        },
        new Reading{loop_.proxy(), std::move(done)});
  }
#ifdef VELMORIN_HAVE_SECRET_SERVICE
  std::unique_ptr<CredentialStore> open_credential_store(const std::string& service) override {
    return open_secret_service_store(service);
  }
#endif

 private:
  GtkEventLoop loop_;
  MenuChannel menu_channel_;
  std::string extension_dir_;
  bool desktop_prefers_dark_ = false;
  bool hardware_rendering_ = true;
  WindowId next_window_id_ = 1;
};

}  // namespace

Result<std::unique_ptr<Platform>> make_gtk_platform(const GtkPlatformOptions& options) {
  keep_frame_buffers_resident();
  g_set_prgname(kApplicationId);
  g_set_application_name("Velmorin");
  if (!gtk_init_check()) return fail("cannot open a display");
  find_icon_in_source_tree();
  gtk_window_set_default_icon_name(kApplicationId);
  std::string extension_dir = options.extension_dir;
  if (extension_dir.empty()) {
    const char* from_environment = std::getenv("VELMORIN_WEBEXT_DIR");
    // The folder it was built in while the build tree is there, else where
    // it was installed.
    const bool built = g_file_test(VELMORIN_WEBEXT_BUILD_DIR "/libvelmorin_webext.so", G_FILE_TEST_EXISTS);
    extension_dir = from_environment && *from_environment ? from_environment
                    : built                               ? VELMORIN_WEBEXT_BUILD_DIR
                                                          : VELMORIN_WEBEXT_INSTALL_DIR;
  }
  return std::make_unique<GtkPlatformImpl>(std::move(extension_dir));
}

bool run_loop_until(Platform& platform, const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::function<void(const WindowEvent&)> on_window_event) {
  return static_cast<GtkPlatformImpl&>(platform).gtk_loop().run_until(done, limit,
                                                                      std::move(on_window_event));
}

}  // namespace velmorin
