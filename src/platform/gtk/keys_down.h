#pragma once
// The keys held down in a window, as the window hears every key event before
// anything inside it: which hardware keys went down in it and have not come
// up since. A display repeats a held key by sending its press again, with no
// release between; the press is then the same key's, not a new one, though it
// goes to whatever has the keyboard now (the page the typed address went to,
// while Return is still held from the address bar).

#include <gtk/gtk.h>

#include <map>

namespace velmorin {

class KeysDown {
 public:
  // A key event of the window's, before anything else sees it. The same
  // event may come round again, after later ones: one the window put back
  // on the queue, a press a webview handed back unused.
  void heard(GdkEvent* event);
  // The window lost the keyboard: the keys down come up elsewhere.
  void keyboard_left() { keys_.clear(); }
  // Whether the key press `press` is the display repeating a key that went
  // down in the window before it.
  bool repeats(GdkEvent* press) const;

 private:
  // By the display's times, which only go forward: a press no later than
  // the key's last release is one of before it, come round again.
  struct Key {
    bool down = false;
    guint32 pressed_at = 0;   // the press that put it down
    guint32 released_at = 0;  // its latest release
  };
  std::map<guint, Key> keys_;
};

}  // namespace velmorin
