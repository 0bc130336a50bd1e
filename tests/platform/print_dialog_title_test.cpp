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
      {"data:text/html,<title>bank.example</title>", "Print \u2014 data:"},
      {"file:///home/me/bank.html", "Print \u2014 file:"},
      {"", "Print"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_dialog_title(c.url), c.title) << c.url;
}

// A page's print() pause belongs to its registrable site: the hosts of one
// site share it, another site, an address or a scheme of its own has its own.
TEST(PrintSite, IsTheRegistrablePartOfTheHost) {
  const struct {
    const char* url;
    const char* site;
  } cases[] = {
      {"https://www.bank.example/login", "bank.example"},
      {"https://A.B.Bank.Example/", "bank.example"},
      {"https://tickets.shop.co.uk/print", "shop.co.uk"},
      {"https://x1.tickets.evil.test/", "evil.test"},
      {"https://user:pw@evil.test/@bank.example/", "evil.test"},
      {"http://127.0.0.1:8080/ticket", "127.0.0.1"},
      {"http://127.0.0.2:8080/ticket", "127.0.0.2"},
      {"http://[::1]:8080/", "::1"},
      {"http://localhost:8080/", "localhost"},
      {"data:text/html,<title>bank.example</title>", "data:"},
      {"file:///home/me/bank.html", "file:"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(print_site(c.url), c.site) << c.url;
}

}  // namespace
}  // namespace velmorin
