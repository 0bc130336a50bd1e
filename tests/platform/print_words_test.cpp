#include "platform/print_words.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

constexpr std::uint64_t kPage = 4;

// A word goes with the one print that follows it, and with no other: not a
// second print while it is out, nor any print once it is done or its page
// process is gone.
TEST(PrintWords, AWordGoesWithTheOnePrintWhileItIsOut) {
  PrintWords words;
  EXPECT_FALSE(words.print_arrives()) << "a print with no word out has no activation";

  ASSERT_TRUE(words.take(kPage, 1, true));
  EXPECT_TRUE(words.print_arrives());
  EXPECT_FALSE(words.print_arrives()) << "a second print took the word of the first";
  words.done(kPage, 1);

  // A word whose frame printed nothing (it had gone) leaves nothing behind.
  ASSERT_TRUE(words.take(kPage, 2, true));
  words.done(kPage, 2);
  EXPECT_FALSE(words.print_arrives());

  ASSERT_TRUE(words.take(kPage, 3, true));
  words.forget();
  EXPECT_FALSE(words.print_arrives()) << "the word outlived its page process";
}

// One word out at a time: another (of another page of the view) is refused,
// and its frame prints nothing; the end of a word that is not out ends
// nothing. The view's page changing ends the old page's word.
TEST(PrintWords, OneWordOutAtATime) {
  PrintWords words;
  ASSERT_TRUE(words.take(kPage, 7, false));
  EXPECT_FALSE(words.take(kPage + 1, 1, true));
  words.done(kPage + 1, 7);
  words.done(kPage, 6);
  EXPECT_FALSE(words.take(kPage + 1, 1, true)) << "the end of another word ended the one out";
  words.done(kPage, 7);

  ASSERT_TRUE(words.take(kPage, 8, true));
  words.page_is(kPage);
  EXPECT_FALSE(words.take(kPage + 1, 1, true));
  words.page_is(kPage + 1);
  ASSERT_TRUE(words.take(kPage + 1, 1, false));
  EXPECT_FALSE(words.print_arrives()) << "the old page's word went with the new page's print";
}

}  // namespace
}  // namespace velmorin
