#pragma once
// A view's print dialog: the system's dialog for the view's page, opened by
// the browser's Print command or by the page's own print(). It belongs to
// the view: one at a time, shown only while the view is (a dialog over
// another tab would print a page the user does not see), titled with the
// site of the document it prints, and it closes when the view goes. A dialog
// the page's print() opened closes when the view commits another document:
// it was that document's, and must not stand in the next one's name.
//
// A page's print() opens nothing where the user is not looking at the page
// with the keyboard in it: its tab hidden, its window without the keyboard,
// the address bar or the find bar with the keys. A dialog that came up by
// itself would take the keys the user was typing elsewhere; one that comes up
// over the page the user types into takes none typed before it showed, which
// the display gave to the page that had the keyboard then.
//
// The engine's own dialog is not used: it runs a loop of its own until it
// is answered, and a tab or window closed meanwhile left it on the screen;
// Escape closed it twice over (once by the toolkit, once by the engine).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/page_print_pause.h"

namespace velmorin {

class PrintDialog {
 public:
  using Now = std::function<PagePrintPause::Clock::time_point()>;
  // The number of the user's latest press or key into the view's page
  // (UserPresses): a new one since the cancel may end the page's pause.
  using UserInputs = std::function<std::uint64_t()>;
  PrintDialog(WebKitWebView* view, UserInputs user_inputs, Now now = PagePrintPause::Clock::now);
  ~PrintDialog();  // closes the dialog still open
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  // The user's Print command: opens the dialog over `parent`, or raises the
  // one already open, which is the user's from then on.
  void open(GtkWindow* parent);
  // The page's print(): the same, unless the page does not have the user's
  // eyes and keys (see above), or the user cancelled a dialog of the tab's
  // page a short while ago and the asking frame has had no act of the user's
  // since.
  void open_for_page(GtkWindow* parent);
  // The word, just before a frame's print() reaches the view, on whether that
  // frame has the user's activation (PrintWords pairs it with the print). A
  // print() with no word of its own (one the page found another way to) has
  // none.
  void frame_asks(bool frame_acted);
  // The shell loads a page in the view for the user (an address typed, a
  // bookmark, Reload, Back): the tab starts over.
  void user_loads();
  bool is_open() const { return dialog_ != nullptr; }

  // The main frame's committed document, whose site the title names.
  void set_document(const std::string& url);

 private:
  static void on_response(GtkDialog* dialog, int response, gpointer self);
  static void on_destroy(GtkWidget* dialog, gpointer self);
  static void on_view_visible(GObject* view, GParamSpec*, gpointer self);
  bool page_has_the_user(GtkWindow* parent) const;
  void show(GtkWindow* parent);
  void print_with(GtkWidget* dialog);
  void forget_dialog();
  std::string title() const;

  WebKitWebView* view_;  // outlives this
  UserInputs user_inputs_;
  Now now_;
  GtkWidget* dialog_ = nullptr;
  bool opened_by_page_ = false;  // and not raised by the user since
  std::string document_;
  std::optional<bool> frame_acted_;  // the word on the next print()
  bool user_loading_ = false;        // since the last commit
  PagePrintPause page_pause_;
};

// "Print — <site>": the host of `url`, or its scheme where it has none.
std::string print_dialog_title(const std::string& url);

}  // namespace velmorin
