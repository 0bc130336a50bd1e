#pragma once
// The page processes' words on their frames' prints, each paired with the
// one engine print it is for. The engine's print says nothing of the frame
// that asked, so the pairing rests on time: a word is taken only while no
// other is out, its page process lets its print out only once the word is
// taken and nothing else of the page's in the meantime, and the word ends
// when that process says so, after the print. The one print that arrives in
// between is the word's; a second one, or one with no word out, came some
// other way and has no activation. A word never outlives its end, so none is
// left over for a later print.

#include <cstdint>
#include <optional>

namespace velmorin {

class PrintWords {
 public:
  // A page process's word `word` of page `page`, with whether the asking
  // frame has the user's activation. Whether the view takes it: not while
  // another word is out (which only another page of the view can have).
  bool take(std::uint64_t page, std::uint64_t word, bool frame_acted);
  // The engine's print reaches the view: whether the frame that asked has
  // the user's activation, by the word out, if it is the first print since.
  bool print_arrives();
  // The page process is done with the word (printed or not).
  void done(std::uint64_t page, std::uint64_t word);
  // The view's page is now `page` (a page process of its own): a word of
  // another page will never end, and that page prints no more here.
  void page_is(std::uint64_t page);
  // The page process is gone, with whatever word it had out.
  void forget() { out_.reset(); }

 private:
  struct Out {
    std::uint64_t page = 0;
    std::uint64_t word = 0;
    bool frame_acted = false;
    bool printed = false;
  };
  std::optional<Out> out_;
};

}  // namespace velmorin
