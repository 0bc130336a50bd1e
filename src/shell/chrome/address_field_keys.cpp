#include "shell/chrome/address_field_keys.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "shell/chrome/commands.h"
#include "shell/core/shell_state.h"
#include "shell/core/user_event.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/window_key_shortcuts.h"
#include "shell/window/windows.h"

namespace velmorin {
namespace {

// A chrome page that has not come by then is not coming: the keys go on into
// the chrome all the same, so that the window's shortcuts work again. A busy
// machine's chrome page can take well over ten seconds, and keys handed on
// before it has come are lost.
constexpr std::chrono::seconds kKeptKeysLimit{60};
// The opener still has the keyboard when the field is ready: it holds until
// the desktop moves the keyboard, but no longer than this.
constexpr std::chrono::seconds kHandOverLimit{10};

user_event::ChromeMessage address_focused(std::uint32_t window_id) {
  return {"address-focused", window_id};
}

}  // namespace

namespace {

BrowserWindow* window_with_id(ShellState& state, std::uint32_t window_id) {
  if (state.window.id == window_id) return &state.window;
  for (BrowserWindow& window : state.windows)
    if (window.id == window_id) return &window;
  return nullptr;
}

bool is_one_character(std::string_view key) {
  const auto starts =
      std::ranges::count_if(key, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return starts == 1;
}

constexpr std::string_view kFieldKeys[] = {"Backspace", "Delete",    "Enter",      "Escape",  "Home",
                                           "End",       "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"};

// A clipboard that has not answered by then is not going to: what was typed
// after the paste goes on without its text.
constexpr std::chrono::seconds kPasteLimit{5};

// The letter of a Ctrl chord: as typed on a Latin layout, else by the key's
// place (Ctrl+V on a Cyrillic layout types no "v").
std::string ctrl_letter(const WindowKeyPressed& press) {
  const std::string key = ascii_lower(press.key);
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return key;
  if (press.code.size() == 4 && press.code.starts_with("Key")) return ascii_lower(press.code.substr(3));
  return key;
}

bool is_paste(const WindowKeyPressed& press) {
  return press.ctrl && !press.alt && !press.meta && ctrl_letter(press) == "v";
}

// A Ctrl chord that edits the field: select all, and undo and redo as the
// window hands them to the field that has the keyboard (Ctrl+Shift+Y is
// neither).
bool is_edit_chord(const WindowKeyPressed& press, const std::string& letter) {
  if (letter == "a") return true;
  WindowKeyPressed read_as = press;
  read_as.key = letter;
  const KeyCapture capture = capture_of_window_key(read_as);
  return capture == KeyCapture::PassOnThenUndo || capture == KeyCapture::PassOnThenRedo;
}

JsonValue field_key(std::string key, const WindowKeyPressed& press) {
  JsonValue typed{{"key", std::move(key)}};
  if (press.ctrl) typed["ctrl"] = true;
  if (press.shift) typed["shift"] = true;
  return typed;
}

// The new-window key: what is typed after it is the window it opens.
bool opens_window_for_typed_address(const WindowKeyPressed& press) {
  return capture_of_window_key(press) == KeyCapture::TakeThenHold;
}

// Windows that took keys from `opener_id` and wait for the rest of them take
// what it has now.
void wake_windows_taking_keys_from(ShellState& state, std::uint32_t opener_id) {
  const auto waits = [&](const BrowserWindow& window) {
    return window.keys_from_window == opener_id && window.opener_hands_over;
  };
  std::vector<std::uint32_t> waiting;
  if (waits(state.window)) waiting.push_back(state.window.id);
  for (const BrowserWindow& window : state.windows)
    if (waits(window)) waiting.push_back(window.id);
  for (std::uint32_t id : waiting) (void)state.proxy.post(address_focused(id));
}

// Keys typed for the window the current one is opening: kept for it, and
// taken now if it is taking them already.
void pass_to_opened_window(ShellState& state, std::vector<WindowKeyPressed> presses) {
  std::ranges::move(presses, std::back_inserter(state.window.typed_for_opened));
  wake_windows_taking_keys_from(state, state.window.id);
}

void release_own_keys_once_typed(ShellState& state, std::uint32_t window_id);
void read_paste(ShellState& state);

// Types the presses into the current window's field, in turns; a paste
// stops there until the clipboard's text is in, and what comes after it
// waits (as does what comes meanwhile). What comes after a new-window key
// is the window it opens, and so is everything typed for this field after.
void type_into_field(ShellState& state, std::vector<WindowKeyPressed> presses) {
  BrowserWindow& window = state.window;
  if (window.paste_waiting) {
    std::ranges::move(presses, std::back_inserter(window.typed_behind_paste));
    return;
  }
  if (window.typing_for_opened) return pass_to_opened_window(state, std::move(presses));
  const auto stop = std::ranges::find_if(presses, [](const WindowKeyPressed& press) {
    return is_paste(press) || opens_window_for_typed_address(press);
  });
  const bool opens_window = stop != presses.end() && !is_paste(*stop);
  std::vector<WindowKeyPressed> behind;
  if (stop != presses.end()) {
    behind.assign(std::make_move_iterator(std::next(stop)), std::make_move_iterator(presses.end()));
    presses.erase(std::next(stop), presses.end());
  }
  const std::uint32_t window_id = window.id;
  for (TypedTurn& turn : turns_of_typed_keys(presses)) {
    // A command typed among them may make another window current.
    if (!make_window_current(state, window_id)) return;
    if (!turn.typing.empty())
      call_chrome_hook(state, "__typeKeys", JsonText{write_json_compact(turn.typing)});
    if (turn.paste) {
      state.window.typed_behind_paste = std::move(behind);
      read_paste(state);
    }
    if (!turn.command.empty()) run_command(state, turn.command);
  }
  if (!opens_window || !make_window_current(state, window_id)) return;
  // The keys this window holds for its field are the new window's too.
  state.window.typing_for_opened = true;
  state.window.keys_kept_for_field = false;
  pass_to_opened_window(state, std::move(behind));
}

// The clipboard's text, read for the paste typed in the current window.
void read_paste(ShellState& state) {
  BrowserWindow& window = state.window;
  window.paste_waiting = true;
  const std::uint32_t read = ++window.paste_reads;
  // What the window is typed from now on goes behind the paste too.
  if (window.native_window && !std::exchange(window.keys_kept_for_field, true))
    window.native_window->hold_keys();
  const auto pasted = [&state, window_id = window.id, read](std::optional<std::string> text) {
    // A late answer (the limit went first) or one for a window gone: nothing.
    const BrowserWindow* waiting = window_with_id(state, window_id);
    if (!waiting || !waiting->paste_waiting || waiting->paste_reads != read) return;
    if (!make_window_current(state, window_id)) return;
    BrowserWindow& window = state.window;
    window.paste_waiting = false;
    if (text) {
      JsonValue typing = JsonValue::array();
      typing.push_back(JsonValue{{"paste", std::move(*text)}});
      call_chrome_hook(state, "__typeKeys", JsonText{write_json_compact(typing)});
    }
    type_into_field(state, std::exchange(window.typed_behind_paste, {}));
    release_own_keys_once_typed(state, window_id);
  };
  if (!state.platform) return pasted(std::nullopt);
  state.platform->read_clipboard_text(pasted);
  state.platform->loop().post_after(kPasteLimit, [pasted] { pasted(std::nullopt); });
}

// The chrome types what the opener held into the current window's field.
// Whether the opener is done: one that still has the keyboard goes on
// holding until the keyboard leaves it (or the limit), and this window keeps
// its own keys until then, so that none overtakes the opener's.
bool type_keys_held_by_opener(ShellState& state) {
  BrowserWindow& window = state.window;
  if (!window.keys_from_window) return true;
  BrowserWindow* opener = window_with_id(state, *window.keys_from_window);
  if (!opener || !opener->native_window) {
    window.keys_from_window.reset();
    window.opener_hands_over = false;
    return true;
  }
  // The second turn is the keyboard leaving the opener, or the limit.
  Window& native = *opener->native_window;
  const bool last_turn = std::exchange(window.opener_hands_over, true);
  // An opener that passes on keys typed for it first: those, and while its
  // own opener has more to hand it, nothing it holds (that came later).
  std::vector<WindowKeyPressed> presses = std::exchange(opener->typed_for_opened, {});
  const bool opener_waits = opener->typing_for_opened && opener->keys_from_window;
  if (!opener_waits) {
    std::vector<WindowKeyPressed> held = last_turn ? native.take_held_keys() : native.hand_over_held_keys();
    std::ranges::move(held, std::back_inserter(presses));
  }
  const bool done = !opener_waits && !native.holds_keys();
  const std::uint32_t window_id = window.id;
  if (done) {
    window.keys_from_window.reset();
    window.opener_hands_over = false;
    opener->typing_for_opened = false;
  } else if (state.platform && !opener_waits) {
    state.platform->loop().post_after(
        kHandOverLimit, [proxy = state.proxy, window_id] { (void)proxy.post(address_focused(window_id)); });
  }
  type_into_field(state, std::move(presses));
  return done;
}

// The window's own kept keys go on once the opener's are all in, a paste
// among them included: none overtakes another. They are typed as the
// opener's are: put back on the display's queue all at once, chords reached
// the field without their effect (Ctrl+Backspace, Shift+Left) and a Return
// overtook the paste before it.
void release_own_keys_once_typed(ShellState& state, std::uint32_t window_id) {
  BrowserWindow* window = window_with_id(state, window_id);
  if (!window || window->keys_from_window || window->paste_waiting) return;
  // Only what it kept for its field: a later turn (the limit) must not hand
  // on keys it holds for a window it opened since.
  if (!window->native_window || !std::exchange(window->keys_kept_for_field, false)) return;
  // A chrome page that never came cannot type: the keys go on into the chrome.
  if (!window->chrome_ready) return window->native_window->release_keys();
  std::vector<WindowKeyPressed> presses = window->native_window->take_held_keys();
  if (!make_window_current(state, window_id)) return;
  type_into_field(state, std::move(presses));
}

}  // namespace

std::vector<TypedTurn> turns_of_typed_keys(const std::vector<WindowKeyPressed>& presses) {
  std::vector<TypedTurn> turns(1);
  for (const WindowKeyPressed& press : presses) {
    const bool plain = !press.ctrl && !press.alt && !press.meta;
    const bool editing = !press.alt && !press.meta;
    const std::string letter = ctrl_letter(press);
    if (editing && std::ranges::find(kFieldKeys, press.key) != std::end(kFieldKeys)) {
      turns.back().typing.push_back(field_key(press.key, press));
    } else if (is_paste(press)) {
      turns.back().paste = true;
      turns.emplace_back();
    } else if (editing && press.ctrl && is_edit_chord(press, letter)) {
      turns.back().typing.push_back(field_key(letter, press));
    } else if (auto command = shortcut_of_window_key(press)) {
      turns.back().command = std::move(*command);
      turns.emplace_back();
    } else if (plain && is_one_character(press.key)) {
      turns.back().typing.push_back(JsonValue{{"text", press.key}});
    }
  }
  if (turns.back().typing.empty() && !turns.back().paste && turns.back().command.empty()) turns.pop_back();
  return turns;
}

void open_window_for_typed_address(ShellState& state, bool private_window) {
  // The shortcut's window holds them from its press on; the menu's from here.
  if (state.window.native_window) state.window.native_window->hold_keys();
  (void)state.proxy.post(user_event::OpenWindow{std::nullopt, private_window, state.window.id});
}

void give_back_kept_keys(ShellState& state, std::uint32_t window_id) {
  BrowserWindow* window = window_with_id(state, window_id);
  if (!window || !window->native_window) return;
  if (!std::exchange(window->typing_for_opened, false)) return window->native_window->release_keys();
  // Keys it passed on from its own field's: they go into that field after all.
  window->keys_kept_for_field = true;
  std::vector<WindowKeyPressed> passed = std::exchange(window->typed_for_opened, {});
  if (!make_window_current(state, window_id)) return;
  type_into_field(state, std::move(passed));
  release_own_keys_once_typed(state, window_id);
}

void drop_kept_keys(ShellState& state, std::uint32_t window_id) {
  BrowserWindow* window = window_with_id(state, window_id);
  if (!window || !window->native_window) return;
  window->typing_for_opened = false;
  window->typed_for_opened.clear();
  (void)window->native_window->take_held_keys();
}

void give_keys_to_address_field(ShellState& state) {
  BrowserWindow& window = state.window;
  if (window.chrome_ready) {
    focus_address_field(state);
    return;
  }
  window.focus_address_when_ready = true;
  if (!window.native_window) return;
  window.native_window->hold_keys();
  window.keys_kept_for_field = true;
  // The chrome, not a page, takes whatever the window hands on.
  give_chrome_the_keyboard(window);
  if (state.platform)
    state.platform->loop().post_after(kKeptKeysLimit, [proxy = state.proxy, window_id = window.id] {
      (void)proxy.post(address_focused(window_id));
    });
}

void chrome_ready_for_kept_keys(ShellState& state) {
  BrowserWindow& window = state.window;
  if (!std::exchange(window.focus_address_when_ready, false) || !window.chrome) return;
  // Once the field has the focus, the keys go on.
  focus_address_field(
      state, [proxy = state.proxy, window_id = window.id] { (void)proxy.post(address_focused(window_id)); });
}

void release_kept_keys(ShellState& state) {
  const std::uint32_t window_id = state.window.id;
  if (!type_keys_held_by_opener(state)) return;
  release_own_keys_once_typed(state, window_id);
}

void opener_lost_keyboard(ShellState& state, std::uint32_t opener_id) {
  wake_windows_taking_keys_from(state, opener_id);
}

}  // namespace velmorin
