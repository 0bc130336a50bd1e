#include "pages/address_completion.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(TextToComplete, AsksOnlyForPartlyTypedAddresses) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> typed;
  } cases[] = {
      {"  \u3000ex", "ex"},        // leading white space of any kind goes
      {"ex\t", "ex\t"},            // trailing stays (and then completes nothing)
      {"e", std::nullopt},         //
      {"   e", std::nullopt},      // one letter after the blanks
      {"\u00e9", "\u00e9"},        // two bytes are enough
      {"ex ample", std::nullopt},  //
      {"https://ex", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_complete(c.text), c.typed) << c.text;
}

TEST(CompleteFromAddress, AddsTheRestOfTheHostOrPathInTheStoredCase) {
  struct Case {
    std::string_view typed;
    std::string_view address;
    std::optional<std::string> completion;
  } cases[] = {
      {"ex", "https://www.Example.com/docs/a/", "example.com"},  // no scheme, no www., no path
      {"EX", "https://www.Example.com/docs/a/", "EXample.com"},  // the user's letters keep their case
      {"Example.com/d", "https://www.Example.com/docs/a/", "Example.com/docs/a"},
      {"ex", "http://example.com:8080/x", "example.com:8080"},  // the port is part of the host
      {"sh", "qev://shop/", "shop"},
      {"example.com", "https://example.com/", std::nullopt},  // adds nothing
      {"ex", "about:example", std::nullopt},
      {"ab", "about:blank", std::nullopt},
      {"ex", "https://WWW.example.com/", std::nullopt},  // a "www." in capitals is kept
      {"ww", "https://WWW.example.com/", "wwW.example.com"},
      {"ww", "https://www.abc", "www.abc"},          // too short to lose its "www."
      {"ex", "HTTPS://example.com/", std::nullopt},  // only the lower-case schemes are cut
      {"fi", "file:///home/u/a.txt", "file:"},
      {"ex", "ftp://example.com/", std::nullopt},
      {"ex", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(complete_from_address(c.typed, c.address), c.completion) << c.typed << " " << c.address;
}

}  // namespace
}  // namespace velmorin
