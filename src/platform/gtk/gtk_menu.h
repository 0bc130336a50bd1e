#pragma once
// A native pop-up menu: a GMenu model shown by a GtkPopoverMenu over the
// window, each item bound to an action that sends the item's id on the
// process-wide menu channel.

#include <gtk/gtk.h>

#include "platform/gtk/glib_ref.h"
#include "platform/menu.h"

namespace velmorin {

class GtkMenuImpl final : public Menu {
 public:
  GtkMenuImpl(MenuChannel& channel, std::vector<MenuEntry> entries);
  ~GtkMenuImpl() override;

  void set_label(std::string_view id, const std::string& label) override;
  void set_enabled(std::string_view id, bool enabled) override;
  void popup(Window& window, std::optional<Point> position) override;
  const std::vector<MenuEntry>& entries() const override { return entries_; }

 private:
  void rebuild_model();
  static void on_activate(GSimpleAction* action, GVariant*, gpointer self);

  MenuChannel& channel_;
  std::vector<MenuEntry> entries_;
  // Released in reverse order: the popover first, the actions last.
  GObjectRef<GSimpleActionGroup> actions_;
  GObjectRef<GMenu> model_;
  GObjectRef<GtkWidget> popover_;
};

}  // namespace velmorin
