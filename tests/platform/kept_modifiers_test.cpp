/*
 * Checks which key events a page gets when a modifier press is held back until it is clear whether
 * a shortcut follows. page_gets plays a list of steps through a KeptModifiers, carries out each
 * decision as a window would and returns what reached the page. A large table runs through it, and
 * a second test looks at the decisions themselves. The keeper deals only in event ids, so the
 * caller has to hold the events and look them up again.
 */
#include "platform/gtk/kept_modifiers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmorin {
namespace {

using Kind = KeptModifiers::Kind;
using Fate = KeptModifiers::Fate;

// One thing the user does: "+Ctrl" presses, "-Ctrl" releases, "+d!" presses a
// key the shell takes as a shortcut, "click" is a pointer press into the
// page, "chrome" one anywhere else, "leave" the keyboard leaving the window,
// "wait" lets the half second pass.
struct Key {
  // A Keepable press is held back by itself. A Modifier, such as Shift, is held back only while
  // something is kept already, and passes at once when alone.
  Kind kind;
  unsigned keycode;
};
// Left and right Ctrl share a kind but differ in keycode, so the release of one is not taken for
// the other's.
const std::map<std::string, Key> kKeys = {
    {"Ctrl", {Kind::Keepable, 37}}, {"CtrlR", {Kind::Keepable, 105}}, {"Alt", {Kind::Keepable, 64}},
    {"Super", {Kind::Keepable, 133}}, {"Shift", {Kind::Modifier, 50}}, {"AltGr", {Kind::Modifier, 108}},
    {"a", {Kind::Other, 38}},         {"c", {Kind::Other, 54}},      {"d", {Kind::Other, 40}},
    {"n", {Kind::Other, 57}},
};

// What the page gets, in order, for what the user did.
std::vector<std::string> page_gets(const std::vector<std::string>& steps) {
  KeptModifiers keeper;
  // Kept steps by id, waiting for a decision that hands them on. Dropped ones simply stay here and
  // never reach the page.
  std::map<KeptModifiers::Id, std::string> events;
  std::vector<std::string> page;
  KeptModifiers::Id next = 1;
  const auto apply = [&](const KeptModifiers::Decision& decision, const std::string& step) {
    // Kept events go out before the current step because they happened earlier. For "+Ctrl", "+c"
    // the first is kept as id 1; the second hands on 1 and passes itself, giving "+Ctrl", "+c".
    for (KeptModifiers::Id id : decision.hand_on) page.push_back(events.at(id));
    if (decision.fate == Fate::PassOn || decision.fate == Fate::Behind) {
      // A shortcut's press goes on to the window's shortcuts, which take it.
      if (!step.empty() && step.back() != '!') page.push_back(step);
    } else if (decision.fate == Fate::Keep) {
      // The call to key() has already moved next on, so the event just judged has the id next - 1.
      events[next - 1] = step;
    }
  };
  for (const std::string& step : steps) {
    if (step == "wait") {
      // Time running out is no event of its own, so the step is empty and only kept keys can reach
      // the page. The same holds for the keyboard leaving.
      apply(keeper.time_up(), "");
    } else if (step == "click" || step == "chrome") {
      // The press is passed on in both cases, so "chrome" shows up in the result although it does
      // not land in the page.
      apply(keeper.pointer(step == "click"), step);
    } else if (step == "leave") {
      apply(keeper.keyboard_left(), "");
    } else {
      const bool shortcut = step.back() == '!';
      // Cuts off the sign and, for a shortcut, the mark: "+d!" has 3 characters, so 3 - 1 - 1 = 1
      // is left, "d".
      const std::string name = step.substr(1, step.size() - 1 - (shortcut ? 1 : 0));
      const Key key = kKeys.at(name);
      apply(keeper.key({next++, step[0] == '+', key.kind, key.keycode, shortcut}), step);
    }
  }
  // Makes a modifier that is never decided visible, where the page would otherwise just seem to
  // get nothing.
  if (keeper.keeping()) page.push_back("(still kept)");
  return page;
}

TEST(KeptModifiers, PageGetsAModifierOnlyWhenNoShortcutFollows) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> page;
  };
  // Presses and releases must stay paired for the page. In "held, then a shortcut" the wait hands
  // Ctrl on, so its release goes too, while both halves of "d" stay away. A letter pressed before
  // Ctrl still gets its release, even if a shortcut follows, or the page would think it is held
  // down.
  const Case cases[] = {
      {"a shortcut's Ctrl, press and release", {"+Ctrl", "+d!", "-d", "-Ctrl"}, {}},
      {"released in another order", {"+Ctrl", "+d!", "-Ctrl", "-d"}, {}},
      {"right Ctrl", {"+CtrlR", "+d!", "-CtrlR", "-d"}, {}},
      {"Ctrl+Shift+N", {"+Ctrl", "+Shift", "+n!", "-n", "-Shift", "-Ctrl"}, {}},
      {"Alt and Super alike", {"+Alt", "+d!", "-Alt", "-d", "+Super", "+d!", "-d", "-Super"}, {}},
      {"two shortcuts on one Ctrl", {"+Ctrl", "+d!", "-d", "+d!", "-d", "-Ctrl"}, {}},
      {"the page's own Ctrl+C", {"+Ctrl", "+c", "-c", "-Ctrl"}, {"+Ctrl", "+c", "-c", "-Ctrl"}},
      {"Ctrl released alone", {"+Ctrl", "-Ctrl"}, {"+Ctrl", "-Ctrl"}},
      {"Ctrl held alone", {"+Ctrl", "wait", "-Ctrl"}, {"+Ctrl", "-Ctrl"}},
      {"held, then a shortcut", {"+Ctrl", "wait", "+d!", "-d", "-Ctrl"}, {"+Ctrl", "-Ctrl"}},
      {"Ctrl+click", {"+Ctrl", "click", "-Ctrl"}, {"+Ctrl", "click", "-Ctrl"}},
      {"Ctrl held over the browser's controls",
       {"+Ctrl", "chrome", "-Ctrl", "+a", "-a"},
       {"chrome", "+a", "-a"}},
      {"Alt+Shift over the browser's controls", {"+Alt", "+Shift", "chrome", "-Shift", "-Alt"}, {"chrome"}},
      {"a letter let go before a press on the controls",
       {"+a", "+Ctrl", "-a", "chrome", "-Ctrl"},
       {"+a", "-a", "chrome"}},
      {"the keyboard leaves with Alt down", {"+Alt", "leave", "wait", "-Alt", "+a", "-a"}, {"+a", "-a"}},
      {"the keyboard leaves with nothing kept", {"leave", "+Ctrl", "-Ctrl"}, {"+Ctrl", "-Ctrl"}},
      {"back after leaving, Alt pressed again", {"+Alt", "leave", "+Alt", "-Alt"}, {"+Alt", "-Alt"}},
      {"Ctrl, Shift, then a page's key", {"+Ctrl", "+Shift", "+a", "-a"}, {"+Ctrl", "+Shift", "+a", "-a"}},
      {"Shift alone goes at once", {"+Shift", "+a", "-a", "-Shift"}, {"+Shift", "+a", "-a", "-Shift"}},
      {"AltGr alone goes at once", {"+AltGr", "+a", "-AltGr"}, {"+AltGr", "+a", "-AltGr"}},
      {"a letter let go meanwhile keeps its place", {"+a", "+Ctrl", "-a", "+c", "-c", "-Ctrl"},
       {"+a", "+Ctrl", "-a", "+c", "-c", "-Ctrl"}},
      {"a letter let go before a shortcut", {"+a", "+Ctrl", "-a", "+d!", "-d", "-Ctrl"}, {"+a", "-a"}},
      {"Shift released alone within Ctrl", {"+Ctrl", "+Shift", "-Shift", "-Ctrl"},
       {"+Ctrl", "+Shift", "-Shift", "-Ctrl"}},
      {"a shortcut key comes up unseen", {"+d!", "-d", "+a", "-a"}, {"+a", "-a"}},
      {"a swallowed key pressed again is the page's",
       {"+Ctrl", "+d!", "-d", "+Ctrl", "-Ctrl"},
       {"+Ctrl", "-Ctrl"}},
      {"still held: nothing yet", {"+Ctrl"}, {"(still kept)"}},
  };
  // The name goes into the message because the loop carries on after a failed case.
  for (const Case& c : cases) EXPECT_EQ(page_gets(c.steps), c.page) << c.name;
}

TEST(KeptModifiers, SaysWhatItDropsAndKeepsNothingAfterADecision) {
  KeptModifiers keeper;
  EXPECT_EQ(keeper.key({1, true, Kind::Keepable, 37, false}).fate, Fate::Keep);
  EXPECT_EQ(keeper.key({2, true, Kind::Modifier, 50, false}).fate, Fate::Keep);
  // The shortcut settles both kept presses: ids 1 and 2 are listed as dropped, oldest first, none
  // is handed on, and the shortcut's own press passes.
  const auto decision = keeper.key({3, true, Kind::Other, 57, true});
  EXPECT_EQ(decision.fate, Fate::PassOn);
  EXPECT_EQ(decision.dropped, (std::vector<KeptModifiers::Id>{1, 2}));
  EXPECT_TRUE(decision.hand_on.empty());
  EXPECT_FALSE(keeper.keeping());
  // Nothing kept: time passing and pointers change nothing.
  EXPECT_TRUE(keeper.time_up().hand_on.empty());
  // With nothing kept, a press in the page and one outside it get the same answer.
  EXPECT_EQ(keeper.pointer(true).fate, Fate::PassOn);
  EXPECT_EQ(keeper.pointer(false).fate, Fate::PassOn);
  EXPECT_TRUE(keeper.keyboard_left().dropped.empty());
}

}  // namespace
}  // namespace velmorin
