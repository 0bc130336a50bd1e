#pragma once
// A tab's own back/forward list. It is kept apart from the web engine's
// history because internal pages, answers pages and typed text that was not
// an address are steps of it too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

enum class NavEntryKind : std::uint32_t {
  Qev = 0,           // an answers page; the text is its target
  Web = 1,           // a web page; the text is its URL
  About = 2,         // an internal page; the text is its canonical about: address
  NotAnAddress = 3,  // typed text that was not an address; the text as typed
};

struct NavEntry {
  NavEntryKind kind = NavEntryKind::Web;
  std::string text;  // what the entry opens again
  // The web document whose states the entry names, counted per list; 0 for
  // none. Entries of one document are steps the engine takes without a load.
  std::uint64_t document = 0;
  // The page left this state for a new one of its own without a user
  // gesture since the user last acted on it: the user's Back and Forward
  // pass over it, so a page cannot keep the user by pushing states.
  bool left_without_gesture = false;
  // Two entries are the same step when they open the same thing.
  friend bool operator==(const NavEntry& a, const NavEntry& b) {
    return a.kind == b.kind && a.text == b.text;
  }
};

struct NavHistory {
  std::vector<NavEntry> entries;  // oldest first
  std::size_t index = 0;          // the current entry; 0 while the list is empty
  bool skip_next = false;         // swallow the next push: the page a move opens is already listed
  std::uint64_t documents = 0;    // the last document number given out
};

// Records an entry after the current one and makes it current, dropping the
// forward entries. A repeat of the current entry (same kind, same bytes) adds
// nothing, and a pending skip swallows the entry and clears itself.
void push_nav_entry(NavHistory& history, NavEntry entry);

// The current entry shows a web document that has just committed: a new
// document, whose own states are its later pushes.
void mark_new_document(NavHistory& history);

// The current document changed its own address. A push adds an entry of the
// same document after the current one, dropping the forward entries, and the
// document's oldest entry once it has kMostPageStates (never another
// document's); a replace makes the current entry name the new address.
// Without a current web document there is nothing to change. `user_action`:
// the first push since the user acted on the page, which makes a stop for
// the user's Back of the state acted on; any other push passes over the
// state it leaves. A state the page adds is a stop only once the user acts
// on it: neither the states a page adds while an act lasts (from a timer
// too) nor the first of them can hold the user's Back.
void push_same_document_entry(NavHistory& history, std::string url, bool user_action);

// A page adds states as fast as it likes; loads are slow. As many as the
// engine keeps in its own list.
inline constexpr std::size_t kMostPageStates = 100;

// The current entry was left by a load its page started without a user
// action: the user's Back and Forward pass over it.
void mark_left_without_gesture(NavHistory& history);

void replace_current_address(NavHistory& history, std::string url);

// The engine stepped `steps` entries through the document's own states to
// `url`: the entry there becomes current and names it. When the list has no
// such entry of the same document, the current entry names the address.
void step_within_document(NavHistory& history, int steps, std::string url);

// The entry `delta` steps from the current one when it is another state of
// the current document, which the engine can show without a load.
std::optional<NavEntry> same_document_entry(const NavHistory& history, int delta);

// The engine's own back (-1) or forward (+1) through its list committed the
// document at `url`: when the tab's entry beside the current document's
// states in that direction names it, that entry becomes current. False when
// there is none, and the list is unchanged.
bool step_to_document_beside(NavHistory& history, int direction, const std::string& url);

// The steps the user's Back (-1) or Forward (+1) takes from the current
// entry: to the nearest entry in that direction the page did not leave
// without a gesture, or to the farthest when it left them all. 0 at the end
// of the list.
int user_steps(const NavHistory& history, int direction);

// Back (-1) or forward (+1): makes the entry `delta` steps from the current
// one current, sets `skip_next` and gives that entry for the caller to open.
// Outside the list nothing changes and there is none.
std::optional<NavEntry> move_in_nav_history(NavHistory& history, int delta);

}  // namespace velmorin
