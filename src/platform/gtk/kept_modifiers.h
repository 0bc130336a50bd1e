#pragma once
// A bare Ctrl, Alt or Super press is as often the start of a browser
// shortcut as a page's own key, and a page takes any key press as the user's
// activation (a pop-up, full screen). So the window keeps such a press until
// the next one says what it was: when that press makes a shortcut, the page
// never gets the modifier's press nor its release; when it does not, the kept
// press goes to the page first and then the next one. A modifier released
// alone, held alone for half a second (kKeptFor), or held over a pointer
// press into the page goes to the page then. Nothing is lost and nothing
// overtakes another: what the page gets comes in the order it was typed.
//
// A pointer press anywhere else (the browser's own controls, a menu) and the
// keyboard leaving the window make the kept press the browser's: the page
// gets neither it nor its release, as with a shortcut.
//
// The decisions alone, with no toolkit: the window maps its events to ids
// and does what each decision says.

#include <chrono>
#include <cstdint>
#include <vector>

namespace velmorin {

class KeptModifiers {
 public:
  using Id = std::uint64_t;
  static constexpr std::chrono::milliseconds kKeptFor{500};

  enum class Kind {
    Keepable,  // Ctrl, Alt, Super (and Meta, Hyper), either side
    Modifier,  // Shift, AltGr, the locks: passed on at once when alone
    Other,
  };
  struct Key {
    Id id = 0;
    bool press = true;
    Kind kind = Kind::Other;
    unsigned keycode = 0;
    bool shortcut = false;  // a press the shell takes as its own
  };
  enum class Fate {
    PassOn,   // goes on now
    Keep,     // kept here, to come out in a later decision's hand_on
    Behind,   // goes on behind `hand_on`
    Swallow,  // the page never gets it
  };
  struct Decision {
    Fate fate = Fate::PassOn;
    std::vector<Id> hand_on;  // kept events that go on now, in order, before this one
    std::vector<Id> dropped;  // kept events the page never gets
  };

  Decision key(const Key& key);
  // A pointer press or scroll: into the page, the page gets what is kept
  // first; anywhere else, it never gets the kept presses.
  Decision pointer(bool into_page);
  // The window lost the keyboard: the page never gets the kept presses.
  Decision keyboard_left();
  // kKeptFor has passed since keeping began.
  Decision time_up();
  bool keeping() const { return !kept_.empty(); }

 private:
  struct Kept {
    Id id;
    bool press;
    unsigned keycode;
  };
  Decision hand_on_all(Fate fate);
  // Drops the kept presses (and their releases to come); the kept releases
  // of other keys go on.
  Decision drop_presses();
  void swallow_release_of(unsigned keycode);

  std::vector<Kept> kept_;
  std::vector<unsigned> swallowed_;  // keys whose next release the page must not get
};

}  // namespace velmorin
