// Which loads of the shell the engine may move to a page process of their
// own, where a page cannot stop them and where they may take a while to
// start: the watch leaves their end to the engine.

#include "platform/gtk/shell_load_watch.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(ShellLoadWatch, OnlyAnotherHostOrALocalFileMayLoadInAnotherProcess) {
  struct Case {
    const char* url;
    const char* document;
    bool another_process;
  };
  const Case cases[] = {
      {"https://bank.example/login", "https://shop.example/", true},
      {"https://bank.example/login", "https://bank.example/", false},
      {"http://bank.example/login", "https://bank.example/", false},  // the scheme changes no host
      {"HTTPS://Bank.Example:8443/", "https://bank.example/", false},
      {"https://127.0.0.2/slow", "https://127.0.0.1/", true},
      {"https://bank.example/", "about:blank", true},  // the shell's own page names no host
      {"https://bank.example/", "", true},             // nothing shown yet
      {"about:blank", "https://bank.example/", false},
      {"about:blank", "", false},
      {"mailto:ada@bank.example", "https://bank.example/", false},
      {"file:///home/ada/notes.html", "https://bank.example/", true},
      {"FILE:///home/ada/b.html", "file:///home/ada/a.html", false},
      {"https://bank.example/", "file:///home/ada/a.html", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " over " + c.document);
    EXPECT_EQ(may_load_in_another_process(c.url, c.document), c.another_process);
  }
}

}  // namespace
}  // namespace velmorin
