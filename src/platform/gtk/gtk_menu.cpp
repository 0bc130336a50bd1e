/*
 * Keeps a list of entries in step with a group of actions, a menu model and a popover that is made
 * at the first popup. An entry's position ties them together: it names the action, is stored on
 * the action, and forms the name the model's item refers to. Activating an item leads back through
 * that position to the entry, whose id goes on the channel. A new label means a new model, while a
 * new enabled state goes straight to the action.
 */
#include "platform/gtk/gtk_menu.h"

#include <string>

#include "platform/gtk/gtk_window.h"

namespace velmorin {
namespace {

constexpr char kGroup[] = "velmorin-menu";

// The position, not the id, makes the name, so entries with equal ids still get separate actions;
// entry 2 is "item-2".
std::string action_name(std::size_t index) {
  return "item-" + std::to_string(index);
}

}  // namespace

GtkMenuImpl::GtkMenuImpl(MenuChannel& channel, std::vector<MenuEntry> entries)
    : channel_(channel), entries_(std::move(entries)) {
  actions_.reset(g_simple_action_group_new());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // A separator keeps its index but gets no action, so the names may have gaps.
    if (entries_[i].separator) continue;
    g_autoptr(GSimpleAction) action = g_simple_action_new(action_name(i).c_str(), nullptr);
    g_simple_action_set_enabled(action, entries_[i].enabled);
    // Index 0 is stored as a null pointer and reads back as 0, so the first entry needs no special
    // case.
    g_object_set_data(G_OBJECT(action), "velmorin-index", GSIZE_TO_POINTER(i));
    g_signal_connect(action, "activate", G_CALLBACK(on_activate), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));
  }
  rebuild_model();
}

GtkMenuImpl::~GtkMenuImpl() {
  if (popover_) {
    // The window may have gone first and taken the popover off already.
    if (gtk_widget_get_parent(popover_.get())) gtk_widget_unparent(popover_.get());
    popover_.reset();
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions_.get()), action_name(i).c_str())) {
      g_signal_handlers_disconnect_by_data(action, this);
    }
  }
}

// Separators are the borders between sections of the model.
void GtkMenuImpl::rebuild_model() {
  GObjectRef<GMenu> model(g_menu_new());
  GObjectRef<GMenu> section(g_menu_new());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const MenuEntry& entry = entries_[i];
    if (entry.separator) {
      // The model holds its own reference to the section, so the handle can move on to a new one.
      // Entries A, separator, B give the sections [A] and [B].
      g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
      section.reset(g_menu_new());
      continue;
    }
    const std::string detailed = std::string(kGroup) + "." + action_name(i);
    g_autoptr(GMenuItem) item = g_menu_item_new(entry.label.c_str(), detailed.c_str());
    if (const auto accel = accelerator_to_toolkit(entry.accelerator)) {
      g_menu_item_set_attribute(item, "accel", "s", accel->c_str());
    }
    g_menu_append_item(section.get(), item);
  }
  g_menu_append_section(model.get(), nullptr, G_MENU_MODEL(section.get()));
  model_ = std::move(model);
  if (popover_) gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover_.get()), G_MENU_MODEL(model_.get()));
}

void GtkMenuImpl::on_activate(GSimpleAction* action, GVariant*, gpointer data) {
  auto* self = static_cast<GtkMenuImpl*>(data);
  const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(action), "velmorin-index"));
  // The entry's own flag is checked as well as the action's, so set_enabled has to change both.
  if (index < self->entries_.size() && self->entries_[index].enabled)
    self->channel_.push(self->entries_[index].id);
}

// Only the first entry with this id changes, and an unknown id does nothing. Positions stay as
// they are, so the existing actions still fit the rebuilt model.
void GtkMenuImpl::set_label(std::string_view id, const std::string& label) {
  for (auto& entry : entries_) {
    if (!entry.separator && entry.id == id) {
      entry.label = label;
      rebuild_model();
      return;
    }
  }
}

void GtkMenuImpl::set_enabled(std::string_view id, bool enabled) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].separator || entries_[i].id != id) continue;
    entries_[i].enabled = enabled;
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions_.get()), action_name(i).c_str())) {
      g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
    }
    return;
  }
}

void GtkMenuImpl::popup(Window& window, std::optional<Point> position) {
  auto& native = static_cast<GtkWindowImpl&>(window);
  GtkWidget* parent = native.overlay();
  // A popover belongs to one parent widget. Shown over another window, or after its window let it
  // go, it is dropped and made anew.
  if (popover_ && gtk_widget_get_parent(popover_.get()) != parent) {
    if (gtk_widget_get_parent(popover_.get())) gtk_widget_unparent(popover_.get());
    popover_.reset();
  }
  if (!popover_) {
    // The handle owns the reference the sink takes.
    popover_.reset(
        GTK_WIDGET(g_object_ref_sink(gtk_popover_menu_new_from_model(G_MENU_MODEL(model_.get())))));
    gtk_popover_set_has_arrow(GTK_POPOVER(popover_.get()), FALSE);
    gtk_widget_set_halign(popover_.get(), GTK_ALIGN_START);
    gtk_widget_insert_action_group(popover_.get(), kGroup, G_ACTION_GROUP(actions_.get()));
    gtk_widget_set_parent(popover_.get(), parent);
  }
  const auto at = position ? position : native.last_pointer();
  if (at) {
    const GdkRectangle rect{static_cast<int>(at->x), static_cast<int>(at->y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_.get()), &rect);
  }
  gtk_popover_set_position(GTK_POPOVER(popover_.get()), GTK_POS_BOTTOM);
  gtk_popover_popup(GTK_POPOVER(popover_.get()));
}

}  // namespace velmorin
