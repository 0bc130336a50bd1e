#include "platform/gtk/print_dialog.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// The dialog names the site of the document it prints, never its path or
// query (where a page could write a name of its choosing).
TEST(PrintDialogTitle, NamesTheDocumentsSite) {
  const struct {
    const char* url;
    const char* title;
  } cases[] = {
      {"http://127.0.0.1:8080/print?bank.example", "Print \u2014 127.0.0.1"},
      {"https://shop.example.org/", "Print \u2014 shop.example.org"},
      {"https://user:pw@evil.test/@bank.example/", "Print \u2014 evil.test"},
      {"https://evil.test./", "Print \u2014 evil.test"},
      {"data:text/html,<title>bank.example</title>", "Print \u2014 data:"},
      {"file:///home/me/bank.html", "Print \u2014 file:"},
      {"", "Print"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_dialog_title(c.url), c.title) << c.url;
}

}  // namespace
}  // namespace velmorin
