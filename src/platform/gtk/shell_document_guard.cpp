/*
 * Turns a view's drops into one address for a sink and stops its context menu. The guard function
 * mutes the drop targets it finds on the widget, then adds its own, whose handler reads a file
 * list or a text and calls the sink. Only controllers present at that call are muted, so the
 * engine's must be attached before it.
 */
#include "platform/gtk/shell_document_guard.h"

namespace velmorin {
namespace {

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // handled: no menu is shown
}

// The sink is read through its pointer at each drop; a null or empty one is skipped. The drop
// counts as handled even when no address was found.
gboolean on_drop(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
  const auto* sink = static_cast<const DropSink*>(data);
  std::string url;
  if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
    auto* files = static_cast<GSList*>(g_value_get_boxed(value));
    if (files && files->data) {
      g_autofree char* uri = g_file_get_uri(G_FILE(files->data));
      url = uri ? uri : "";
    }
  } else if (G_VALUE_HOLDS_STRING(value)) {
    const char* text = g_value_get_string(value);
    url = dropped_address(text ? text : "");
  }
  if (!url.empty() && sink && *sink) (*sink)(url);
  return TRUE;
}

}  // namespace

// Takes the first line that is neither blank nor a comment: "#x\r\n a b \r\nc" gives "a b".
std::string dropped_address(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    // A URI list may carry comment lines.
    if (first != std::string::npos && line[first] != '#') return line.substr(first, last - first + 1);
    start = end + 1;
  }
  return {};
}

GtkDropTarget* guard_shell_document_view(WebKitWebView* view, const DropSink* sink) {
  GtkWidget* widget = GTK_WIDGET(view);
  // The engine's own drop target would load a dropped link into the view.
  g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    // Each item comes with a reference of its own, released every round. Muting leaves the
    // controller attached, so the indexes stay valid.
    g_autoptr(GtkEventController) controller =
        static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET_ASYNC(controller) || GTK_IS_DROP_TARGET(controller))
      gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_NONE);
  }

  GtkDropTarget* target = gtk_drop_target_new(
      G_TYPE_INVALID, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  GType types[] = {GDK_TYPE_FILE_LIST, G_TYPE_STRING};
  gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), const_cast<DropSink*>(sink));
  // The widget takes over the target's only reference here, so the pointer returned is borrowed.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));

  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  return target;
}

}  // namespace velmorin
