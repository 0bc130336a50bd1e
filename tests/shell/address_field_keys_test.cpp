// Keys typed for a new window's address field before it could take them, as
// the turns the chrome types: each key with its own effect, a paste before
// anything after it, a shortcut in its turn.

#include "shell/chrome/address_field_keys.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace velmorin {
namespace {

struct Mods {
  bool ctrl = false, shift = false, alt = false, meta = false;
};
constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kShift{.shift = true};
constexpr Mods kCtrlShift{.ctrl = true, .shift = true};
constexpr Mods kAlt{.alt = true};
constexpr Mods kMeta{.meta = true};
constexpr Mods kCtrlAlt{.ctrl = true, .alt = true};

WindowKeyPressed press(std::string key, Mods mods = {}, std::string code = {}) {
  return WindowKeyPressed{std::move(key), mods.ctrl, mods.shift, mods.alt, mods.meta, std::move(code)};
}

// The turns as one JSON text: [{"typing":[…],"paste":true,"command":"…"}].
std::string turns_text(const std::vector<TypedTurn>& turns) {
  JsonValue all = JsonValue::array();
  for (const TypedTurn& turn : turns) {
    JsonValue one{{"typing", turn.typing}};
    if (turn.paste) one["paste"] = true;
    if (!turn.command.empty()) one["command"] = turn.command;
    all.push_back(std::move(one));
  }
  return write_json_compact(all);
}

TEST(TurnsOfTypedKeys, EachKeyKeepsItsEffectAndAPasteOrAShortcutEndsATurn) {
  struct Case {
    const char* name;
    std::vector<WindowKeyPressed> presses;
    const char* turns;
  };
  const Case cases[] = {
      {"characters and field keys",
       {press("a"), press("B", kShift), press("Backspace"), press("Delete"), press("Enter")},
       R"([{"typing":[{"text":"a"},{"text":"B"},{"key":"Backspace"},{"key":"Delete"},{"key":"Enter"}]}])"},
      {"word deletion, selection and word moves keep their modifiers",
       {press("Backspace", kCtrl), press("Delete", kCtrl), press("ArrowLeft", kShift),
        press("ArrowRight", kCtrlShift), press("Home", kShift), press("End", kShift),
        press("ArrowLeft", kCtrl), press("ArrowUp"), press("ArrowDown", kShift)},
       R"([{"typing":[{"key":"Backspace","ctrl":true},{"key":"Delete","ctrl":true},)"
       R"({"key":"ArrowLeft","shift":true},{"key":"ArrowRight","ctrl":true,"shift":true},)"
       R"({"key":"Home","shift":true},{"key":"End","shift":true},{"key":"ArrowLeft","ctrl":true},)"
       R"({"key":"ArrowUp"},{"key":"ArrowDown","shift":true}]}])"},
      {"select all, undo and redo, whatever the letter's case",
       {press("a", kCtrl), press("z", kCtrl), press("Z", kCtrlShift), press("y", kCtrl), press("A", kCtrl)},
       R"([{"typing":[{"key":"a","ctrl":true},{"key":"z","ctrl":true},{"key":"z","ctrl":true,"shift":true},)"
       R"({"key":"y","ctrl":true},{"key":"a","ctrl":true}]}])"},
      {"a paste ends its turn; what follows waits for it",
       {press("x"), press("v", kCtrl), press("Enter")},
       R"([{"typing":[{"text":"x"}],"paste":true},{"typing":[{"key":"Enter"}]}])"},
      {"pastes alone, with Shift and in a row",
       {press("v", kCtrl), press("V", kCtrlShift), press("V", kCtrl)},
       R"([{"typing":[],"paste":true},{"typing":[],"paste":true},{"typing":[],"paste":true}])"},
      {"a Ctrl chord's letter as typed on a Latin layout, else by the key's place",
       {press("a", kCtrl, "KeyQ"), press("\u0444", kCtrl, "KeyA"), press("\u043c", kCtrl, "KeyV")},
       R"([{"typing":[{"key":"a","ctrl":true},{"key":"a","ctrl":true}],"paste":true}])"},
      {"a shortcut runs in its turn",
       {press("a"), press("t", kCtrl), press("b")},
       R"([{"typing":[{"text":"a"}],"command":"newtab"},{"typing":[{"text":"b"}]}])"},
      {"Escape edits the field; Alt+Left is a command",
       {press("Escape"), press("ArrowLeft", kAlt)},
       R"([{"typing":[{"key":"Escape"}],"command":"back"}])"},
      {"keys with no effect in the field do nothing",
       {press("b", kCtrl), press("x", kAlt), press("a", kMeta), press("Tab"), press(""), press("F1"),
        press("Backspace", kCtrlAlt), press("v", kCtrlAlt), press("z", kMeta), press("Y", kCtrlShift)},
       R"([])"},
  };
  for (const Case& c : cases) EXPECT_EQ(turns_text(turns_of_typed_keys(c.presses)), c.turns) << c.name;
}

}  // namespace
}  // namespace velmorin
