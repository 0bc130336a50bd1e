#pragma once
// Native pop-up menus. Items carry ids; choosing one sends its id on the one
// process-wide MenuChannel that every menu shares. Accelerators are shown only:
// the window takes the shortcut keys itself.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace velmorin {

class Window;

struct MenuEntry {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;
  // As shown beside the label: "Ctrl+Shift+N", "F11", "Ctrl+=", "Ctrl+,".
  std::string accelerator;
  bool separator = false;

  static MenuEntry item(std::string id, std::string label, bool enabled = true,
                        std::string accelerator = {}) {
    return MenuEntry{std::move(id), std::move(label), enabled, std::move(accelerator), false};
  }
  static MenuEntry divider() { return MenuEntry{{}, {}, false, {}, true}; }
};

class Menu {
 public:
  virtual ~Menu() = default;

  // Items are found by id; an unknown id is ignored.
  virtual void set_label(std::string_view id, const std::string& label) = 0;
  virtual void set_enabled(std::string_view id, bool enabled) = 0;

  // Shows the menu over the window at a logical position relative to its inner
  // top-left corner, or at the pointer. Returns at once; a choice arrives later
  // on the MenuChannel. The menu must outlive its showing.
  virtual void popup(Window& window, std::optional<Point> position) = 0;

  virtual const std::vector<MenuEntry>& entries() const = 0;
};

// The channel of chosen menu ids: filled on the UI thread, read by one waiting
// thread (the shell's forwarder).
class MenuChannel {
 public:
  void push(std::string id);
  // Blocks until an id arrives; none once the channel is closed and drained.
  std::optional<std::string> wait_next();
  // Without blocking: the next id, if one is waiting.
  std::optional<std::string> try_next();
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> ids_;
  bool closed_ = false;
};

// "Ctrl+Shift+N" in the toolkit's accelerator syntax ("<Control><Shift>n"),
// or none when the text is not a shortcut this menu can show.
std::optional<std::string> accelerator_to_toolkit(std::string_view shown);

}  // namespace velmorin
