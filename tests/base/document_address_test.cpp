/*
 * Checks when going from one address to another stays within the loaded document: the target must
 * have a fragment, and everything before the # must be equal in both.
 */
#include "base/document_address.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(IsFragmentOf, OnlyTheSameAddressWithAFragmentStaysInTheDocument) {
  struct Row {
    const char* from;
    const char* to;
    bool within;
  };
  // What counts is that the target has a #, not what follows it: spa# with nothing after it stays
  // inside, while spa alone is a new load. The fragment of the starting address is ignored.
  const Row rows[] = {
      {"https://a.example/spa", "https://a.example/spa#x", true},
      {"https://a.example/spa#x", "https://a.example/spa#y", true},
      {"https://a.example/spa#x", "https://a.example/spa#", true},
      {"https://a.example/spa?q=1", "https://a.example/spa?q=1#x", true},
      // No fragment: a load of the document again.
      {"https://a.example/spa#x", "https://a.example/spa", false},
      {"https://a.example/spa", "https://a.example/spa", false},
      // Another path, query or origin: another document.
      {"https://a.example/spa", "https://a.example/spa2#x", false},
      {"https://a.example/spa", "https://a.example/spa?q#x", false},
      {"https://a.example/spa", "http://a.example/spa#x", false},
      {"https://a.example/spa", "https://a.example/#x", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " to " + row.to);
    EXPECT_EQ(is_fragment_of(row.from, row.to), row.within);
  }
}

}  // namespace
}  // namespace velmorin
