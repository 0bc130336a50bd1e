#include "platform/gtk/print_dialog.h"

#include <gtk/gtkunixprint.h>

namespace velmorin {

PrintDialog::PrintDialog(WebKitWebView* view) : view_(view) {}

PrintDialog::~PrintDialog() {
  if (GtkWidget* dialog = dialog_) {
    forget_dialog();
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
}

void PrintDialog::open(GtkWindow* parent) {
  if (dialog_) {
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent);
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

void PrintDialog::on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* self = static_cast<PrintDialog*>(data);
  if (response == GTK_RESPONSE_OK) self->print_with(GTK_WIDGET(dialog));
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
