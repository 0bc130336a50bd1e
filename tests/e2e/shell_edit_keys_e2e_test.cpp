// Undo and redo typed with real keys wherever a person edits text: a page's
// field, an editable element, a frame's field, the address bar and the find
// bar. The engine does nothing with the keys by itself; the browser asks it,
// and only where the page left the key alone.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

// Shows what is typed into it in the page's title, "[text]", wherever it is
// typed: its field, its editable element, its frame (through a message), or
// what the find bar found in its text. The field of id "own" undoes by itself
// on Ctrl+Z (keeping its text) and counts how often: "[own N text]". Each
// place shows what it holds as soon as it takes the focus, so that a test
// types only once its click has landed: the engine sends a click and the
// keys after it on separate queues, and under load a key can overtake it.
constexpr char kEditPage[] = R"(<!doctype html><html><head><title>Edit page</title><style>
body{margin:0} input,div,iframe{display:block;box-sizing:border-box;border:0;width:100%;height:100px;
font-size:32px}</style></head><body>
<input id="field" aria-label="field"><div id="editable" contenteditable="true"></div>
<iframe src="FRAME"></iframe><input id="own" aria-label="own">
<p>alpha beta</p>
<script>
function show(text) { document.title = '[' + text + ']'; }
var field = document.getElementById('field'), editable = document.getElementById('editable'),
    own = document.getElementById('own'), undone = 0;
field.addEventListener('input', function () { show(field.value); });
field.addEventListener('focus', function () { show(field.value); });
editable.addEventListener('input', function () { show(editable.textContent); });
editable.addEventListener('focus', function () { show(editable.textContent); });
window.addEventListener('message', function (e) { show(e.data); });
own.addEventListener('keydown', function (e) {
  if (!e.ctrlKey || e.key !== 'z') return;
  e.preventDefault();
  show('own ' + ++undone + ' ' + own.value);
});
own.addEventListener('input', function () { show('own ' + undone + ' ' + own.value); });
own.addEventListener('focus', function () { show('own ' + undone + ' ' + own.value); });
// Looked at often: the engine's find does not always announce what it selects.
var lastFound = '';
setInterval(function () {
  var found = String(getSelection());
  if (found && found !== lastFound && document.activeElement === document.body) show('found ' + found);
  lastFound = found;
}, 50);
</script></body></html>)";

// A frame that is all field and tells its page what it holds.
constexpr char kEditFrame[] = R"(<!doctype html><html><head><style>
html,body{margin:0;height:100%} input{box-sizing:border-box;width:100%;height:100%;border:0;font-size:32px}
</style></head><body><input aria-label="frame field"><script>
var field = document.querySelector('input');
field.addEventListener('input', function () { parent.postMessage(field.value, '*'); });
field.addEventListener('focus', function () { parent.postMessage(field.value, '*'); });
</script></body></html>)";

// Where the page's places are, as window points below the chrome.
constexpr int kFieldY = kChromeBarsHeight + 50;
constexpr int kEditableY = kChromeBarsHeight + 150;
constexpr int kFrameY = kChromeBarsHeight + 250;
constexpr int kOwnUndoFieldY = kChromeBarsHeight + 350;
constexpr int kBelowThePlacesY = kChromeBarsHeight + 600;

class EditKeys : public BrowserInUse {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BrowserInUse::SetUp());
    std::string page = kEditPage;
    page.replace(page.find("FRAME"), 5, server_.url("/edit-frame", "localhost"));
    serve_page("/edit", page);
    serve_page("/edit-frame", kEditFrame);
    serve_page("/typed", titled_page("Typed page"));
    ASSERT_NO_FATAL_FAILURE(open_browser("", {server_.url("/edit")}, "Edit page \u2014 Velmorin"));
  }

  void press(const std::string& keys) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"key", "--clearmodifiers", keys}), 0) << keys;
  }
  void type(const std::string& text) {
    ASSERT_EQ(run_xdotool(screen_.name(), {"type", "--delay", "15", text}), 0) << text;
  }
  // Clicks a place of the page and waits until it shows `text`, what it holds
  // once it has the focus.
  void click_place(int y, const std::string& text) {
    click_in_window(kWindowWidth / 2, y);
    ASSERT_TRUE(wait_for_window_title("[" + text + "] \u2014 Velmorin"))
        << "the click did not focus the place: " << window_title();
  }
  // Presses the keys, then waits for the page to show `text`.
  void step(const std::string& keys, const std::string& text) {
    press(keys);
    ASSERT_TRUE(wait_for_window_title("[" + text + "] \u2014 Velmorin"))
        << keys << " did not lead to [" << text << "]: " << window_title();
  }
};

// A place in the page that shows the page what it holds.
struct PagePlace {
  std::string name;
  int y = 0;  // where a click focuses it
  friend void PrintTo(const PagePlace& place, std::ostream* out) { *out << place.name; }
};

class EditKeysInThePage : public EditKeys, public ::testing::WithParamInterface<PagePlace> {};

// Typing is undone and redone, each key once: twice would go past the
// text typed, or do nothing where there is nothing more to redo.
TEST_P(EditKeysInThePage, UndoAndRedoTheTyping) {
  ASSERT_NO_FATAL_FAILURE(click_place(GetParam().y, ""));
  type("abc");
  ASSERT_TRUE(wait_for_window_title("[abc] \u2014 Velmorin")) << "typing was lost: " << window_title();
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", ""));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+shift+z", "abc"));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", ""));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+y", "abc"));
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, EditKeysInThePage,
                         ::testing::Values(PagePlace{"Field", kFieldY},
                                           PagePlace{"EditableElement", kEditableY},
                                           PagePlace{"CrossOriginFramesField", kFrameY}),
                         [](const ::testing::TestParamInfo<PagePlace>& info) { return info.param.name; });

// A page that undoes by itself has its Ctrl+Z, once, and the engine undoes
// nothing on top; its other fields still undo.
TEST_F(EditKeys, APageThatUndoesByItselfHasTheKeyAlone) {
  ASSERT_NO_FATAL_FAILURE(click_place(kOwnUndoFieldY, "own 0 "));
  type("abc");
  ASSERT_TRUE(wait_for_window_title("[own 0 abc] \u2014 Velmorin")) << window_title();
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", "own 1 abc"));
  // Had the engine undone the typing as well, the field would hold "d" alone.
  type("d");
  ASSERT_TRUE(wait_for_window_title("[own 1 abcd] \u2014 Velmorin")) << window_title();

  ASSERT_NO_FATAL_FAILURE(click_place(kFieldY, ""));
  type("xy");
  ASSERT_TRUE(wait_for_window_title("[xy] \u2014 Velmorin")) << window_title();
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", ""));
}

// The address bar: what an undo leaves there is what Enter opens.
TEST_F(EditKeys, UndoAndRedoInTheAddressBar) {
  const auto type_address = [&] {
    click("#url", 1);
    press("ctrl+a");
    type(server_.url("/typed"));
  };
  // Undone, redone with Ctrl+Y and undone again: the page's own address.
  ASSERT_NO_FATAL_FAILURE(type_address());
  press("ctrl+z");
  press("ctrl+y");
  press("ctrl+z");
  press("Return");
  ASSERT_TRUE(wait_for_requests("/edit", 2)) << "the undone address was not the page's";
  ASSERT_TRUE(wait_for_window_title("Edit page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count("/typed"), 0);

  // Undone and redone with Ctrl+Shift+Z: the typed address.
  ASSERT_NO_FATAL_FAILURE(type_address());
  press("ctrl+z");
  press("ctrl+shift+z");
  press("Return");
  ASSERT_TRUE(wait_for_window_title("Typed page \u2014 Velmorin")) << window_title();
  EXPECT_EQ(server_.request_count("/edit"), 2);
}

// The find bar: an undone search finds what was searched before.
TEST_F(EditKeys, UndoAndRedoInTheFindBar) {
  click_in_window(kWindowWidth / 2, kBelowThePlacesY);
  press("ctrl+f");
  type("alph");
  ASSERT_TRUE(wait_for_window_title("[found alph] \u2014 Velmorin")) << window_title();
  // One key, one step of undo, however the engine groups what is typed: the
  // selection ends the typing, and the caret goes back to the end.
  //
  // Nothing is left selected in the bar, before or after an undo. Text
  // selected there becomes the display's primary selection, and the engine
  // then collapses the selection of the view that held it: the page's found
  // text, which is what the page shows. Undoing typed-over text selects it
  // again, and the bar hands that selection to the display only after it has
  // asked for the new search, so the page would lose what it found in some
  // runs and not in others.
  press("ctrl+a");
  press("End");
  type("a");
  ASSERT_TRUE(wait_for_window_title("[found alpha] \u2014 Velmorin")) << window_title();
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", "found alph"));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+shift+z", "found alpha"));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+z", "found alph"));
  ASSERT_NO_FATAL_FAILURE(step("ctrl+y", "found alpha"));
}

}  // namespace
}  // namespace velmorin::e2e
