#include "platform/gtk/print_dialog.h"

#include <gtk/gtkunixprint.h>

#include <utility>

#include "platform/gtk/window_keyboard.h"

namespace velmorin {

std::string print_dialog_title(const std::string& url) {
  std::string site;
  if (GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    const char* host = g_uri_get_host(uri);
    site = host && *host ? host : std::string(g_uri_get_scheme(uri)) + ":";
    // A name with its root's dot is the same host as without.
    if (site.size() > 1 && site.ends_with('.')) site.pop_back();
    g_uri_unref(uri);
  }
  return site.empty() ? "Print" : "Print \u2014 " + site;
}

PrintDialog::PrintDialog(WebKitWebView* view, UserInputs user_inputs, Now now)
    : view_(view), user_inputs_(std::move(user_inputs)), now_(std::move(now)) {
  g_signal_connect(view_, "notify::visible", G_CALLBACK(on_view_visible), this);
}

PrintDialog::~PrintDialog() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (GtkWidget* dialog = dialog_) {
    forget_dialog();
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
}

void PrintDialog::open(GtkWindow* parent) {
  opened_by_page_ = false;
  show(parent);
}

void PrintDialog::open_for_page(GtkWindow* parent) {
  const bool frame_acted = std::exchange(frame_acted_, std::nullopt).value_or(false);
  if (!page_has_the_user(parent) || !page_pause_.may_open(now_(), user_inputs_(), frame_acted)) return;
  if (!dialog_) opened_by_page_ = true;
  show(parent);
}

// The tab shown, in the window that has the keyboard, and no field of the
// browser's own with the keys.
bool PrintDialog::page_has_the_user(GtkWindow* parent) const {
  return gtk_widget_get_visible(GTK_WIDGET(view_)) && gtk_window_is_active(parent) &&
         !keyboard_elsewhere_in_window(parent, view_);
}

void PrintDialog::frame_asks(bool frame_acted) {
  frame_acted_ = frame_acted;
}

void PrintDialog::user_loads() {
  user_loading_ = true;
  page_pause_.start_over();
}

void PrintDialog::set_document(const std::string& url) {
  if (GtkWidget* dialog = dialog_; dialog && opened_by_page_) {
    // The page's own load closed it unanswered: as good as a cancel, or a
    // page would get a fresh dialog by reloading itself. One the user's load
    // closed was only left behind.
    if (!user_loading_) page_pause_.cancelled(now_(), user_inputs_());
    forget_dialog();
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
  user_loading_ = false;
  frame_acted_.reset();  // the last document's word
  document_ = url;
  if (dialog_) gtk_window_set_title(GTK_WINDOW(dialog_), title().c_str());
}

std::string PrintDialog::title() const {
  return print_dialog_title(document_);
}

void PrintDialog::show(GtkWindow* parent) {
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  dialog_ = gtk_print_unix_dialog_new(title().c_str(), parent);
  auto* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  // What the engine's printing does itself, offered in the dialog.
  gtk_print_unix_dialog_set_manual_capabilities(
      print_dialog,
      static_cast<GtkPrintCapabilities>(
          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_COPIES |
          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE));
  gtk_print_unix_dialog_set_embed_page_setup(print_dialog, TRUE);
  // Not modal: the rest of the window stays usable, and closing the tab
  // or the window takes the dialog with it.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  // Escape and the close button only hide it and answer; the answer's
  // handler then destroys it, once.
  gtk_window_set_hide_on_close(GTK_WINDOW(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  g_signal_connect(dialog_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_window_present(GTK_WINDOW(dialog_));
}

// The view hidden (its tab left) takes the dialog off the screen; shown
// again, it brings the dialog back as it was.
void PrintDialog::on_view_visible(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<PrintDialog*>(data);
  if (!self->dialog_) return;
  if (gtk_widget_get_visible(GTK_WIDGET(self->view_)))
    gtk_window_present(GTK_WINDOW(self->dialog_));
  else
    gtk_widget_set_visible(self->dialog_, FALSE);
}

void PrintDialog::on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* self = static_cast<PrintDialog*>(data);
  if (response == GTK_RESPONSE_OK) {
    self->page_pause_.start_over();
    self->print_with(GTK_WIDGET(dialog));
  } else if (self->opened_by_page_) {
    self->page_pause_.cancelled(self->now_(), self->user_inputs_());
  }
  self->forget_dialog();
  gtk_window_destroy(GTK_WINDOW(dialog));
}

void PrintDialog::on_destroy(GtkWidget*, gpointer data) {
  static_cast<PrintDialog*>(data)->forget_dialog();
}

void PrintDialog::forget_dialog() {
  if (!dialog_) return;
  g_signal_handlers_disconnect_by_data(dialog_, this);
  dialog_ = nullptr;
}

void PrintDialog::print_with(GtkWidget* dialog) {
  auto* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(print_dialog);
  if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print_dialog))
    gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
  // Its "finished" handler gives this reference back.
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(print_dialog));
  g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  webkit_print_operation_print(operation);
}

}  // namespace velmorin
