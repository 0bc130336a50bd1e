// The chrome page in a real webview: its hooks change what it shows, and user
// input becomes the messages the shell reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/escape.h"
#include "e2e/real_page_test.h"
#include "platform/gtk/gtk_web_engine.h"
#include "shell/core/assets.h"
#include "shell/core/tab.h"
#include "shell/window/chrome_updates.h"
#include "test_support/loopback_http_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Drives the browser's chrome page by itself, with the tests standing in for the shell. SetUp
// loads a fresh page for each test; eval then runs a script in it and returns the result as JSON
// text, which is why expected strings carry their own quotes. What the page posts gathers in
// messages_, and take_messages hands that over and empties it. The comparisons are of whole lists
// in order, so a test first drops what earlier steps posted; a leftover message would fail the
// next comparison.
class ChromePage : public e2e::RealPageTest {
 protected:
  // The height of 128 is the full chrome: 84 for title bar and toolbar, plus 44 for the find bar
  // once it shows. The wait at the end matters because the hooks exist only after the page's
  // script has run, and a test that called them sooner would fail for the wrong reason.
  void SetUp() override {
    WebViewOptions options;
    options.bounds = Rect{0, 0, 1280, 128};
    options.html = chrome_page_html();
    // A fatal assertion inside open_page returns only from open_page, so the wrapper is needed to
    // stop SetUp here as well.
    ASSERT_NO_FATAL_FAILURE(open_page("chrome page test", options));
    ASSERT_TRUE(wait_for_message("win:frame-hello")) << "the page never started";
  }

  using RealPageTest::take_messages;
  // As above, once at least `count` messages came: some are posted from timers.
  std::vector<std::string> take_messages(std::size_t count) {
    // The result of the wait is ignored on purpose: after 30 s without enough messages the caller
    // gets the shorter list, and its own comparison then shows which ones are absent. More than
    // `count` may also come back, so an extra message that has already arrived fails the
    // comparison too.
    run_loop_until(
        *real_.platform, [&] { return messages_.size() >= count; }, 30s);
    return take_messages();
  }
};

TEST_F(ChromePage, StartsEmptyDarkAndAnnouncesItself) {
  // "ready" is still at the front although SetUp has waited for a later message: that wait does
  // not take messages out of the list.
  EXPECT_EQ(messages_.front(), "ready");
  EXPECT_EQ(eval("document.documentElement.dataset.theme"), "\"dark\"");
  EXPECT_EQ(
      eval("document.getElementById('btn-back').disabled && document.getElementById('btn-forward').disabled"),
      "true");
  EXPECT_EQ(eval("document.querySelectorAll('.tab').length"), "0");
  EXPECT_EQ(eval("window.__qevEdgeSide"), "\"top\"");
  // The find bar is hidden and adds nothing here, so the two bars alone must make up the 84.
  EXPECT_EQ(eval("document.getElementById('titlebar').offsetHeight + "
                 "document.getElementById('toolbar').offsetHeight"),
            "84");
  EXPECT_EQ(eval("document.getElementById('findbar').hidden"), "true");
  EXPECT_EQ(eval("document.getElementById('url').placeholder"),
            "\"Enter a QEV name or an address, or @site to ask\"");
}

TEST_F(ChromePage, TheTabStripFollowsSetTabs) {
  // The second argument is the id of the active tab, not its position. The three tabs differ so
  // that one list covers an internal page, a private tab that loads and plays sound, and a muted
  // QEV tab.
  eval(R"(__setTabs([
      {"audio":false,"icon":"","id":1,"internal":true,"loading":false,"muted":false,"pinned":false,"private":false,"qev":false,"title":"New tab"},
      {"audio":true,"icon":"","id":2,"internal":false,"loading":true,"muted":false,"pinned":false,"private":true,"qev":false,"title":"Docs"},
      {"audio":false,"icon":"","id":3,"internal":false,"loading":false,"muted":true,"pinned":false,"private":false,"qev":true,"title":"www.weather"}
    ], 2))");
  // The private tab's tooltip gets a prefix in front of its title; the other two are shown as
  // given.
  EXPECT_EQ(eval("Array.from(document.querySelectorAll('.tab')).map(t => t.title).join('|')"),
            "\"New tab|Private · Docs|www.weather\"");
  EXPECT_EQ(eval("document.querySelector('.tab.active').dataset.id"), "\"2\"");
  EXPECT_EQ(eval("document.querySelector('.tab.active').getAttribute('aria-selected')"), "\"true\"");
  EXPECT_EQ(eval("document.querySelector('.tab.after-active').dataset.id"), "\"3\"");
  // The class on the body follows the active tab, here the private one, so the whole chrome shows
  // that the user is in a private tab.
  EXPECT_EQ(eval("document.body.classList.contains('private')"), "true");
  EXPECT_EQ(eval("!!document.querySelector('.tab.active .spinner')"), "true");
  EXPECT_EQ(eval("document.querySelector('[data-id=\"3\"] .qev').textContent"), "\"W\"");
  // This tab plays nothing ("audio" is false) but is muted, and it still has its speaker button:
  // without it there would be nothing to click to unmute it.
  EXPECT_EQ(eval("document.querySelector('[data-id=\"3\"] .speaker').title"), "\"Unmute tab\"");
  EXPECT_EQ(eval("document.querySelector('[data-id=\"1\"] .icon').textContent"), "\"\u2726\"");
  EXPECT_EQ(eval("document.getElementById('new-tab').title"), "\"New tab\"");
  // Three tabs have far more room than they need in a 1280 px strip, so this checks that a tab
  // stops growing at 220 px.
  EXPECT_EQ(eval("document.querySelector('.tab').getBoundingClientRect().width <= 220"), "true");
  take_messages();

  // Five inputs must give exactly five messages. The list thereby also shows that a click on the
  // close or speaker button, both inside a tab, does not post a tab-select for that tab as well.
  eval("document.querySelector('[data-id=\"3\"] .close').click()");
  eval("document.querySelector('[data-id=\"2\"] .speaker').click()");
  eval("document.getElementById('new-tab').click()");
  eval(
      "document.querySelector('[data-id=\"1\"]').dispatchEvent(new KeyboardEvent('keydown', {key: "
      "'Enter'}))");
  eval(
      "document.querySelector('[data-id=\"1\"]').dispatchEvent(new KeyboardEvent('keydown', {key: "
      "'Delete'}))");
  EXPECT_EQ(take_messages(5), (std::vector<std::string>{"tab-close:3", "tab-mute:2", "tab-new",
                                                        "tab-select:1", "tab-close:1"}));

  // A later list changes the strip in place: a tab that stays and the new-tab
  // button stay the same elements (a press on them survives the change).
  eval("window.__kept = [document.querySelector('[data-id=\"2\"]'), document.getElementById('new-tab')]");
  // Against the first list, tab 1 is gone, tabs 3 and 2 have changed places, tab 2 has a new title
  // and neither loads nor plays sound, and tab 4 is new and active.
  eval(R"(__setTabs([
      {"audio":false,"icon":"","id":3,"internal":false,"loading":false,"muted":true,"pinned":false,"private":false,"qev":true,"title":"www.weather"},
      {"audio":false,"icon":"","id":2,"internal":false,"loading":false,"muted":false,"pinned":false,"private":true,"qev":false,"title":"Docs, read"},
      {"audio":false,"icon":"","id":4,"internal":true,"loading":false,"muted":false,"pinned":false,"private":false,"qev":false,"title":"New tab"}
    ], 4))");
  // The new-tab button and the drag filler are children of the strip too, so they must stay behind
  // the last tab whatever the list does. Each child is named by its tab id, else its element id,
  // else its class.
  EXPECT_EQ(eval("Array.from(document.getElementById('tabs').children).map(t => t.dataset.id || t.id || "
                 "t.className).join()"),
            "\"3,2,4,new-tab,filler drag\"");
  // The comparison has to run inside the page: eval returns only JSON, and an element has no
  // identity left once it is turned into text.
  EXPECT_EQ(eval("document.querySelector('[data-id=\"2\"]') === __kept[0] && "
                 "document.getElementById('new-tab') === __kept[1]"),
            "true");
  EXPECT_EQ(eval("document.querySelector('[data-id=\"2\"] .title').textContent"), "\"Docs, read\"");
  EXPECT_EQ(eval("document.querySelector('[data-id=\"2\"]').title"), "\"Private \u00b7 Docs, read\"");
  // An element that is kept must also lose what no longer applies: the spinner and the speaker
  // belonged to the earlier state of tab 2.
  EXPECT_EQ(
      eval("!!document.querySelector('.spinner') || !!document.querySelector('[data-id=\"2\"] .speaker')"),
      "false");
  // In the order 3, 2, 4 with 4 active, tab 2 is the one just before the active tab. Its own
  // private class stays, while the body's goes, because the active tab is an ordinary one.
  EXPECT_EQ(eval("['active', 'before-active', 'after-active', 'private'].map(c => "
                 "document.querySelector('[data-id=\"2\"]').classList.contains(c)).join()"),
            "\"false,true,false,true\"");
  EXPECT_EQ(eval("document.querySelector('.tab.active').dataset.id"), "\"4\"");
  EXPECT_EQ(eval("document.body.classList.contains('private')"), "false");
  // One icon for each of the three tabs: updating a kept tab must replace its icon, not add a
  // second one.
  EXPECT_EQ(eval("document.querySelectorAll('.tab .icon').length"), "3");
}

TEST_F(ChromePage, DraggingATabSelectsItThenMovesIt) {
  // The list is built in the page with map, giving tabs 1 to 3 that differ only in id and title,
  // with tab 1 active.
  eval(R"(__setTabs([1,2,3].map(id => ({"audio":false,"icon":"","id":id,"internal":false,"loading":false,
      "muted":false,"pinned":false,"private":false,"qev":false,"title":"T" + id})), 1))");
  take_messages();
  // The first press moves 3 px and counts as a click, the second moves 10 px and becomes a drag.
  // The events carry a pointerId and a button state because they stand for one pointer held down
  // from press to release.
  const std::string press = R"(
    (function(){
      var tab = document.querySelector('[data-id="1"]');
      var r = tab.getBoundingClientRect();
      var y = r.top + 10, x = r.left + 20;
      var ev = (type, cx) => tab.dispatchEvent(new PointerEvent(type, {button: 0, buttons: 1, clientX: cx, clientY: y,
                                                                       pointerId: 1, bubbles: true}));
      ev('pointerdown', x);
      ev('pointermove', x + 3);
      ev('pointerup', x + 3);
      ev('pointerdown', x);
      ev('pointermove', x + 10);
      __setTabs([], 0);  // ignored while the tab is dragged
      var last = document.querySelector('[data-id="3"]').getBoundingClientRect();
      ev('pointermove', last.right + 5);
      ev('pointerup', last.right + 5);
      // The last tab dropped left of every other tab's centre goes first.
      var third = document.querySelector('[data-id="3"]');
      var r3 = third.getBoundingClientRect();
      var first = document.querySelector('[data-id="1"]').getBoundingClientRect();
      var ev3 = (type, cx) => third.dispatchEvent(new PointerEvent(type, {button: 0, buttons: 1, clientX: cx,
                                                                         clientY: y, pointerId: 2, bubbles: true}));
      ev3('pointerdown', r3.left + 20);
      ev3('pointermove', r3.left + 40);
      ev3('pointermove', first.left + 2);
      ev3('pointerup', first.left + 2);
      return document.querySelectorAll('.tab').length;
    })())";
  // Three tabs are left although the script called __setTabs with an empty list: a list that comes
  // in the middle of a drag must not pull the tab from under the pointer.
  EXPECT_EQ(eval(press), "3");
  // A press selects its tab whether or not a drag follows, hence tab-select:1 twice. A move is
  // posted once per drag, as the tab's id and its new position counted from 0: tab 1 dropped past
  // the last of three goes to 2, tab 3 dropped at the far left goes to 0.
  EXPECT_EQ(take_messages(5), (std::vector<std::string>{"tab-select:1", "tab-select:1", "tab-move:1:2",
                                                        "tab-select:3", "tab-move:3:0"}));
}

TEST_F(ChromePage, TheAddressFieldShowsPushesAndPostsTypedText) {
  // The first argument is the address for the field, the second the address of the document on
  // screen, which decides the chip. They are the same here; a later test tells them apart.
  eval("__setUrl('https://docs.example/a', 'https://docs.example/a')");
  EXPECT_EQ(eval("document.getElementById('url').value"), "\"https://docs.example/a\"");
  EXPECT_EQ(eval("document.getElementById('chip').getAttribute('aria-label')"),
            "\"Site information: Secure connection (HTTPS)\"");
  // The new tab page's own address is not shown: an empty field lets the placeholder appear and
  // the user type at once.
  eval("__setUrl('about:newtab', 'about:newtab')");
  EXPECT_EQ(eval("document.getElementById('url').value"), "\"\"");
  // The upper-case scheme in the first entry shows that the chip's kind does not depend on the
  // case of the address.
  for (const auto& [url, label] : std::vector<std::pair<std::string, std::string>>{
           {"QEV://weather",
            "Site information: A QEV site \u2014 answered over the QEV protocol (port 710, TLS)"},
           {"http://plain.example/", "Site information: This page is not encrypted (HTTP)"},
           {"file:///tmp/x.txt", "Site information: Local file"},
           {"about:settings", "Site information: Velmorin page"}}) {
    eval("__setUrl('" + url + "', '" + url + "')");
    EXPECT_EQ(eval("document.getElementById('chip').getAttribute('aria-label')"), "\"" + label + "\"") << url;
  }
  take_messages();

  // Typing: one character posts nothing, two do; deleting never posts.
  const std::string type = R"(
    (function(){
      var f = document.getElementById('url');
      f.focus();
      f.value = 'd'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      f.value = 'do'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      f.value = 'd'; f.dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'}));
      f.value = 'docs'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      __setUrl('https://pushed.example/', 'https://pushed.example/');  // does not overwrite what the user types
      var kept = f.value;
      __autofill('docs', 'Docs.example/path');
      var completed = f.value + '|' + f.selectionStart + '-' + f.selectionEnd;
      f.value = '  docs.example  ';
      document.getElementById('address').requestSubmit();
      return kept + '|' + completed + '|' + f.value + '|' + (document.activeElement === f);
    })())";
  // The autofill keeps the four typed characters as typed ("docs", not "Docs"), adds the rest and
  // selects it from 4 to 17, so that the next key replaces the suggestion. After the submit the
  // field has lost the focus and shows the pushed address, which was held back while the user
  // typed.
  EXPECT_EQ(eval(type), "\"docs|docs.example/path|4-17|https://pushed.example/|false\"");
  // The submitted text is posted without the blanks around it. The second "d" came from a deletion
  // and posts nothing; a suggestion there would put back what the user had just removed.
  EXPECT_EQ(take_messages(3), (std::vector<std::string>{"suggest:do", "suggest:docs", "nav:docs.example"}));

  // Text typed for one tab is not carried to another: switching tabs shows
  // the new tab's address, while the same tab's updates leave the text be.
  const std::string switched = R"(
    (function(){
      var f = document.getElementById('url');
      __setTabs([{id: 1, title: 'One'}, {id: 2, title: 'Two'}], 1);
      f.focus();
      f.value = 'half typ'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      __setTabs([{id: 1, title: 'One!'}, {id: 2, title: 'Two'}], 1); __setUrl('https://one.example/', 'https://one.example/');
      var kept = f.value;
      __setTabs([{id: 1, title: 'One!'}, {id: 2, title: 'Two'}], 2); __setUrl('about:newtab', 'about:newtab');
      return kept + '|' + f.value;
    })())";
  // The first update changes only the title of the active tab, so the half-typed text stays. The
  // second makes tab 2 active, and its new tab page leaves the field empty.
  EXPECT_EQ(eval(switched), "\"half typ|\"");
  // The field must lose the focus first: while the user is in it, a pushed address may be held
  // back.
  eval(
      "document.getElementById('url').blur(); __setUrl('https://pushed.example/', "
      "'https://pushed.example/')");
  take_messages();

  // The chip of a search text posts nothing; a site's chip posts its left edge.
  eval("document.getElementById('chip').click()");
  EXPECT_EQ(take_messages(1).size(), 1u);  // the pushed https address shows: site-info
  eval("__setUrl('', '')");
  eval("document.getElementById('chip').click()");
  // With nothing to wait for, the call without a count looks at what has come by the time eval
  // returned from the click.
  EXPECT_TRUE(take_messages().empty());
}

// A page may change its address many times a second while the user is about
// to type over it: the field follows the page, but keeps the user's
// selection, so that the next key replaces the address, not adds to it.
TEST_F(ChromePage, ThePagesNewAddressKeepsWhatTheUserSelectedInTheField) {
  // A function left uncalled: each check below appends its own arguments. A negative `to` means
  // the end of the text. The final blur matters between the calls, as it lets the next one's first
  // __setUrl start from a field without focus.
  const std::string after_update = R"(
    (function(from, to){
      var f = document.getElementById('url');
      __setUrl('https://page.example/?1', 'https://page.example/?1');
      f.focus();
      f.setSelectionRange(from, to < 0 ? f.value.length : to);
      __setUrl('https://page.example/?22', 'https://page.example/?22');
      var seen = f.value + '|' + f.selectionStart + '-' + f.selectionEnd;
      f.setRangeText('x', f.selectionStart, f.selectionEnd, 'end');
      var typed = f.value;
      f.blur();
      return seen + '|' + typed;
    }))";
  // The address grows from 23 to 24 characters. A selection of all of it, 0-23, must become 0-24;
  // left at 23, the next key would keep the last character of the old address's successor.
  EXPECT_EQ(eval(after_update + "(0, -1)"), "\"https://page.example/?22|0-24|x\"") << "all of it selected";
  // A partial selection keeps its offsets: 8-12 is "page" before and after the update, so the
  // typed x replaces just that word.
  EXPECT_EQ(eval(after_update + "(8, 12)"), "\"https://page.example/?22|8-12|https://x.example/?22\"")
      << "a part selected";
  EXPECT_EQ(eval(after_update + "(0, 0)"), "\"https://page.example/?22|0-0|xhttps://page.example/?22\"")
      << "the caret at the start";
  // A caret at the end moves along with the end, from 23 to 24; otherwise the x would land before
  // the last digit.
  EXPECT_EQ(eval(after_update + "(23, 23)"), "\"https://page.example/?22|24-24|https://page.example/?22x\"")
      << "the caret at the end";
}

// While a load is under way the field shows its address, and the chip the
// kind of the document on screen: no lock for a site whose page has not
// come, and nothing to open for a tab that has shown no page. What the user
// types still sets the chip; leaving the field gives it back to the page.
TEST_F(ChromePage, TheChipDescribesTheDocumentOnScreenNotTheAddressUnderWay) {
  // Reads the field, the chip's class and its label in one script, so that the three values belong
  // to the same moment.
  const std::string chip = R"(
    (function(){
      var c = document.getElementById('chip');
      return document.getElementById('url').value + '|' + c.className + '|' + c.getAttribute('aria-label');
    })())";
  eval("__setUrl('https://typed.example/', 'http://plain.example/')");
  EXPECT_EQ(eval(chip),
            "\"https://typed.example/|chip insecure|Site information: This page is not encrypted (HTTP)\"");
  eval("__setUrl('about:settings', 'qev://weather')");
  EXPECT_EQ(
      eval(chip),
      "\"about:settings|chip qev|Site information: A QEV site \u2014 answered over the QEV protocol (port "
      "710, TLS)\"");
  // The new tab page and an empty address both count as no document: the chip falls back to its
  // search form and its label names no kind of connection, although the address under way is
  // https.
  eval("__setUrl('https://typed.example/', 'about:newtab')");
  EXPECT_EQ(eval(chip), "\"https://typed.example/|chip search|Site information\"");
  eval("__setUrl('https://restored.example/', '')");
  EXPECT_EQ(eval(chip), "\"https://restored.example/|chip search|Site information\"");
  take_messages();
  eval("document.getElementById('chip').click()");
  EXPECT_TRUE(take_messages().empty()) << "a chip for no page opens nothing";

  eval("__setUrl('https://typed.example/', 'http://plain.example/')");
  // The input event is what makes this count as typing; setting the value from a script fires none
  // by itself.
  eval(R"(
    (function(){
      var f = document.getElementById('url');
      f.focus();
      f.value = 'https://docs.example/'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
    })())");
  EXPECT_EQ(eval(chip), "\"https://docs.example/|chip secure|Site information: Secure connection (HTTPS)\"");
  // Leaving the field drops the typed text and puts back both parts of the last push: the address
  // under way in the field, the document's kind on the chip.
  eval("document.getElementById('url').blur()");
  EXPECT_EQ(eval(chip),
            "\"https://typed.example/|chip insecure|Site information: This page is not encrypted (HTTP)\"");
}

// Keys typed at once into a new window's field, on a busy machine: they can
// arrive before the select that follows the focus, before the first tab list
// and before a second focus call, and none of those may take them.
TEST_F(ChromePage, KeysTypedAsTheFieldTakesFocusStay) {
  // Everything up to the second __focusUrl runs in one script, so no timer of the page can run in
  // between. The "settled" message comes 50 ms later, to give a select put off by the focus calls
  // time to run before the field is read.
  eval(R"(
    (function(){
      var f = document.getElementById('url');
      __focusUrl();
      f.value = 'h'; f.setSelectionRange(1, 1);
      f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      __setTabs([{id: 7, title: 'New tab'}], 7); __setUrl('about:newtab', 'about:newtab');
      __focusUrl();
      setTimeout(function () { window.ipc.postMessage('settled'); }, 50);
    })())");
  ASSERT_TRUE(wait_for_message("settled"));
  const std::string field = R"(
    (function(){
      var f = document.getElementById('url');
      return f.value + '|' + f.selectionStart + '-' + f.selectionEnd + '|' + (document.activeElement === f);
    })())";
  // Had one of the calls selected the text, this would read 0-1 and the next key would replace the
  // h, giving "t" instead of "ht".
  EXPECT_EQ(eval(field), "\"h|1-1|true\"");
  // The next key goes after it, not over it.
  EXPECT_EQ(eval("(function(){var f = document.getElementById('url'); f.setRangeText('t', f.selectionStart, "
                 "f.selectionEnd, 'end'); return f.value;})()"),
            "\"ht\"");
}

// Keys typed for a new window before it had the keyboard, as the shell hands
// them to the field: each has the effect the same key has in the field
// itself, which moves and deletes by the engine's words (a dotted name is
// one), characters (an emoji is one) and line.
TEST_F(ChromePage, KeysTypedForTheFieldHaveTheEffectTheyHaveInIt) {
  // One row of the table: the field's state before, the keys, and the state after. Offsets are
  // those of JavaScript strings, in UTF-16 units, so an emoji counts as two.
  struct Case {
    const char* name;
    const char* value;  // in the field first, selected from `from` to `to`
    // `from` is where the selection was begun and `to` where it ended, so a `from` greater than
    // `to` is a selection made leftwards. Equal values are a caret.
    int from, to;
    // Written as JavaScript and put into the script unchanged, so an escape such as \r or \n in a
    // raw string is read by the page, not by C++.
    const char* keys;   // __typeKeys' argument
    const char* field;  // then: value|selectionStart-selectionEnd
  };
  // The first row, traced: 4 to 2 in "/fur" selects "ur" leftwards, Left drops the selection and
  // puts the caret at 2, and the o goes in there, giving "/four" with the caret at 3. For the
  // emoji row, the caret at 3 stands behind one a and two units; Backspace removes both units and
  // leaves the caret at 1. In the paste row \r\n is one break, so it gives one space, not two.
  const Case cases[] = {
      {"a plain Left over a selection made leftwards goes to its left edge", "/fur", 4, 2,
       R"([{"key":"ArrowLeft"},{"text":"o"}])", "/four|3-3"},
      {"a plain Right over a selection made leftwards goes to its right edge", "/twoX", 5, 3,
       R"([{"key":"ArrowRight"},{"key":"Backspace"}])", "/two|4-4"},
      {"Home and End leave a selection for the line's ends", "/two", 1, 3,
       R"([{"key":"Home"},{"text":"x"},{"key":"End"},{"text":"y"}])", "x/twoy|6-6"},
      {"Shift+Home from a selection made rightwards selects from its start", "abcd", 1, 3,
       R"([{"key":"Home","shift":true},{"text":"X"}])", "Xbcd|1-1"},
      {"Up and Down go to the line's ends", "abc", 1, 1,
       R"([{"key":"ArrowDown"},{"text":"X"},{"key":"ArrowUp"},{"text":"Y"}])", "YabcX|1-1"},
      {"Shift+Down selects to the end", "abcd", 2, 2,
       R"([{"key":"ArrowDown","shift":true},{"key":"Delete"}])", "ab|2-2"},
      {"Delete takes a selection, else the character after the caret", "abcd", 1, 3,
       R"([{"key":"Delete"},{"key":"Delete"}])", "a|1-1"},
      {"Ctrl+A then Left goes to the start", "abc", 3, 3,
       R"([{"key":"a","ctrl":true},{"key":"ArrowLeft"},{"text":"X"}])", "Xabc|1-1"},
      {"Ctrl+Backspace takes a dotted name as one word", "http://a.example/www.wrong.example", 34, 34,
       R"([{"key":"Backspace","ctrl":true}])", "http://a.example/|17-17"},
      {"Ctrl+Right goes over a dotted name as one word", "http://a.b/c", 0, 0,
       R"([{"key":"ArrowRight","ctrl":true},{"key":"ArrowRight","ctrl":true},{"text":"X"}])",
       "http://a.bX/c|11-11"},
      {"Ctrl+Shift+Backspace takes the line before the caret", "ab cd ef", 5, 5,
       R"([{"key":"Backspace","ctrl":true,"shift":true}])", " ef|0-0"},
      {"Ctrl+Shift+Delete takes the line after the caret", "ab cd ef", 3, 3,
       R"([{"key":"Delete","ctrl":true,"shift":true}])", "ab |3-3"},
      {"Shift+Delete cuts a selection and nothing at a caret", "abc", 0, 1,
       R"([{"key":"Delete","shift":true},{"key":"Delete","shift":true}])", "bc|0-0"},
      {"Backspace takes an emoji whole", "a\U0001F600b", 3, 3, R"([{"key":"Backspace"}])", "ab|1-1"},
      {"a paste loses the line breaks at its end and spaces out the others", "", 0, 0,
       R"([{"paste":"a\r\nb\nc\n\n"}])", "a b c|5-5"},
      {"an undo takes back all that was typed", "", 0, 0,
       R"([{"text":"a"},{"text":"b"},{"key":"z","ctrl":true},{"text":"c"}])", "c|1-1"},
      {"a redo brings it back", "", 0, 0,
       R"([{"text":"a"},{"text":"b"},{"key":"z","ctrl":true},{"key":"y","ctrl":true}])", "ab|2-2"},
  };
  for (const Case& c : cases) {
    // setSelectionRange wants the smaller offset first and takes the direction separately, so 4 to
    // 2 becomes (2, 4, 'backward'). Without the direction, the rows that tell a leftward selection
    // from a rightward one would test nothing. Each row sets the value and the selection anew, so
    // one page serves the whole table.
    const std::string typed =
        "(function(){var f = document.getElementById('url'); f.focus(); f.value = " +
        quote_js_string(c.value) + "; f.setSelectionRange(" + std::to_string(std::min(c.from, c.to)) + ", " +
        std::to_string(std::max(c.from, c.to)) + ", '" + (c.to < c.from ? "backward" : "forward") +
        "'); __typeKeys(" + c.keys + "); return f.value + '|' + f.selectionStart + '-' + f.selectionEnd;})()";
    EXPECT_EQ(eval(typed), "\"" + std::string(c.field) + "\"") << c.name;
  }
}

TEST_F(ChromePage, ToolbarHooksAndButtons) {
  // Sets every toolbar state at once. The account name has blanks around it and a small accented
  // first letter, to check what the badge makes of it.
  eval(
      "__setNav(true, false); __setLoading(true); __setStar(true); __setZoom(125); __setPopups(3);"
      "__setAccount(true, '  \\u00e9mile ')");
  EXPECT_EQ(eval("document.getElementById('btn-back').disabled"), "false");
  EXPECT_EQ(eval("document.getElementById('btn-forward').disabled"), "true");
  EXPECT_EQ(eval("document.getElementById('progress').classList.contains('on')"), "true");
  EXPECT_EQ(eval("document.getElementById('btn-star').title"), "\"Remove bookmark\"");
  EXPECT_EQ(
      eval("document.getElementById('btn-zoom').textContent + (document.getElementById('btn-zoom').hidden)"),
      "\"125%false\"");
  EXPECT_EQ(eval("document.getElementById('btn-popups').title"), "\"3 pop-ups blocked\"");
  // The badge takes the first letter after the blanks, in upper case, while the tooltip keeps the
  // name exactly as it was given.
  EXPECT_EQ(eval("document.querySelector('#btn-account .badge').textContent === '\\u00c9'"), "true");
  EXPECT_EQ(eval("document.getElementById('btn-account').title === 'Signed in:   \u00e9mile '"), "true");
  // The opposite states: 100 is the normal zoom and needs no button, and a single pop-up has a
  // wording without a number.
  eval("__setZoom(100); __setPopups(1); __setAccount(false, ''); __setStar(false)");
  EXPECT_EQ(eval("document.getElementById('btn-zoom').hidden"), "true");
  EXPECT_EQ(eval("document.getElementById('btn-popups').title"), "\"Pop-up blocked\"");
  EXPECT_EQ(eval("document.getElementById('btn-account').title"), "\"Sign in with Arko\"");
  eval("__setAccount(true, '')");
  // Signed in with an empty name still needs something in the badge, as there is no first letter
  // to take.
  EXPECT_EQ(eval("document.querySelector('#btn-account .badge').textContent"), "\"?\"");
  take_messages();

  // The forward button is left out because __setNav disabled it, and click() on a disabled button
  // does nothing. The back button posts only because the same call enabled it.
  for (const char* id :
       {"btn-back", "btn-reload", "btn-star", "btn-account", "btn-about", "btn-min", "btn-max", "btn-close"})
    eval(std::string("document.getElementById('") + id + "').click()");
  EXPECT_EQ(take_messages(8), (std::vector<std::string>{"back", "reload", "bookmark", "account", "win:about",
                                                        "win:min", "win:max", "win:close"}));
  eval("document.getElementById('btn-menu').click()");
  const auto menu = take_messages(1);
  // Fatal, because the next line reads menu[0]. Only the prefix is compared there, so the test
  // does not depend on what follows it.
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_TRUE(menu[0].starts_with("menu:")) << menu[0];

  eval("__setFrame({max: true, fs: false})");
  EXPECT_EQ(eval("document.getElementById('btn-max').getAttribute('aria-label')"), "\"Restore\"");
  eval("__setFrame({max: false, fs: true})");
  // In full screen the title bar gives up its whole height to the page, not just its contents.
  EXPECT_EQ(eval("document.getElementById('titlebar').offsetHeight"), "0");
  eval("__setTheme('light')");
  // The computed style is checked, not the attribute, so that a theme whose colours never reach
  // the page fails.
  EXPECT_EQ(eval("getComputedStyle(document.body).backgroundColor"), "\"rgb(255, 255, 255)\"");
  EXPECT_EQ(eval("getComputedStyle(document.body).color"), "\"rgb(15, 23, 42)\"");
  eval("__setTheme('dark')");
  EXPECT_EQ(eval("getComputedStyle(document.body).backgroundColor"), "\"rgb(14, 17, 32)\"");
}

TEST_F(ChromePage, TheFindBarCountsAndPostsItsKeys) {
  eval("__showFind(true)");
  EXPECT_EQ(eval("document.getElementById('findbar').hidden"), "false");
  EXPECT_EQ(eval("document.activeElement.id"), "\"find\"");
  EXPECT_EQ(eval("document.getElementById('findbar').offsetHeight"), "44");
  // With no text in the field, a count of 0 shows nothing: "No matches" would be wrong before
  // anything is searched for.
  eval("__findCount(0)");
  EXPECT_EQ(eval("document.getElementById('find-count').textContent"), "\"\"");
  take_messages();
  const std::string keys = R"(
    (function(){
      var f = document.getElementById('find');
      f.value = 'abc'; f.dispatchEvent(new InputEvent('input', {inputType: 'insertText'}));
      f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}));
      f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', shiftKey: true}));
      f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));
      f.value = ''; f.dispatchEvent(new InputEvent('input', {inputType: 'deleteContentBackward'}));
    })())";
  eval(keys);
  // Emptying the field still posts, as "find:" with no text, unlike a deletion in the address
  // field, so that the shell hears that the search text is gone.
  EXPECT_EQ(take_messages(5),
            (std::vector<std::string>{"find:abc", "find-next", "find-prev", "find-close", "find:"}));
  // Set without an input event, so this posts no search; it only gives the count below a text to
  // refer to.
  eval("document.getElementById('find').value = 'abc'");
  eval("__findCount(0)");
  EXPECT_EQ(eval("document.getElementById('find-count').textContent"), "\"No matches\"");
  eval("__findCount(1)");
  EXPECT_EQ(eval("document.getElementById('find-count').textContent"), "\"1 match\"");
  eval("__findCount(7)");
  EXPECT_EQ(eval("document.getElementById('find-count').textContent"), "\"7 matches\"");
  // Hiding the bar clears the count, so that an old result does not greet the user when the bar
  // opens again.
  eval("__showFind(false)");
  EXPECT_EQ(eval("document.getElementById('find-count').textContent"), "\"\"");
}

TEST_F(ChromePage, ADoubleClickInTheTitleBarMaximisesAndADragMovesTheWindow) {
  take_messages();
  // The third press is about 300 px from the second, too far to pair with it as another double
  // click. The 5 px noted for the move to 603, 12 are 3 across plus 2 down from the press at 600,
  // 10.
  const std::string clicks = R"(
    (function(){
      var bar = document.getElementById('titlebar');
      var ev = (type, x, y, extra) => bar.dispatchEvent(new PointerEvent(type, Object.assign(
          {button: 0, buttons: 1, screenX: x, screenY: y, bubbles: true}, extra || {})));
      ev('pointerdown', 300, 10);
      ev('pointerup', 300, 10, {buttons: 0});
      ev('pointerdown', 302, 11);        // a second press within 500 ms and 5 px
      ev('pointerup', 302, 11, {buttons: 0});
      ev('pointerdown', 600, 10);
      ev('pointermove', 601, 11);        // under 4 px: nothing yet
      ev('pointermove', 603, 12);        // 5 px away: the move loop starts once
      ev('pointermove', 640, 20);
      ev('pointerup', 640, 20, {buttons: 0});
    })())";
  eval(clicks);
  // One win:max for the pair of presses and one win:drag for the whole drag, although the move to
  // 640, 20 is past the threshold as well.
  EXPECT_EQ(take_messages(2), (std::vector<std::string>{"win:max", "win:drag"}));
}

TEST_F(ChromePage, APrivateTabsIconNeverGoesOutThroughTheProfileSession) {
  // Everything the chrome's session fetches goes through a logging proxy:
  // an https icon shows up there as the CONNECT target "host:443".
  LoopbackHttpServer proxy;
  // The proxy can be set only on the GTK engine's own network session, hence the cast from the
  // general interface.
  auto* engine = dynamic_cast<GtkWebEngineImpl*>(real_.engine.get());
  ASSERT_TRUE(engine);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.url("").c_str(), nullptr);
  // session(false) is the session that is not private. The proxy has to be in place before the tab
  // list is sent, or the icon requests could go out past it. The settings object is still ours
  // after the call and is freed next.
  webkit_network_session_set_proxy_settings(engine->session(false), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                            settings);
  webkit_network_proxy_settings_free(settings);

  // The private tab is also the active one. The .test names are reserved and belong to no real
  // site; the proxy sees them by name in the CONNECT request.
  std::vector<Tab> tabs(2);
  tabs[0].id = 1;
  tabs[0].url = "https://normal-site.test/page";
  tabs[1].id = 2;
  tabs[1].url = "https://private-site.test/page";
  tabs[1].is_private = true;
  eval("__setTabs(" + build_tab_list_json(tabs) + ", 2); 1");

  // Once no icon is still loading, every icon request has gone out.
  const auto settled = [&] {
    // Both halves are needed: the first proves that icon requests really pass through this proxy,
    // the second that none is still on its way. An image counts as complete after a failed load
    // too, so the icons need not arrive.
    return proxy.received("normal-site.test:443") &&
           eval("Array.from(document.querySelectorAll('.tab img')).every(i => i.complete)") == "true";
  };
  // Fatal, because the check below looks for something absent: without the ordinary tab's request
  // as proof, it would pass even if no icon were ever fetched.
  ASSERT_TRUE(run_loop_until(*real_.platform, settled, 30s)) << "the ordinary tab's icon never went out";
  EXPECT_FALSE(proxy.received("private-site.test:443"));
}

}  // namespace
}  // namespace velmorin
