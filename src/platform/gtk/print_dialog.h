#pragma once
// A view's print dialog: the system's dialog for the view's page, opened by
// the browser's Print command or by the page's own print(). It belongs to
// the view: one at a time, and it closes when the view goes.
//
// The engine's own dialog is not used: it runs a loop of its own until it
// is answered, and a tab or window closed meanwhile left it on the screen;
// Escape closed it twice over (once by the toolkit, once by the engine).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace velmorin {

class PrintDialog {
 public:
  explicit PrintDialog(WebKitWebView* view);
  ~PrintDialog();  // closes the dialog still open
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  // Opens the dialog over `parent`, or raises the one already open.
  void open(GtkWindow* parent);
  bool is_open() const { return dialog_ != nullptr; }

 private:
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  static void on_destroy(GtkWidget* dialog, gpointer self);
  void print_with(GtkWidget* dialog);
  void forget_dialog();

  WebKitWebView* view_;  // outlives this
  GtkWidget* dialog_ = nullptr;
};

}  // namespace velmorin
