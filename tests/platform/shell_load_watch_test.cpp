// Which loads of the shell the engine may move to a page process of their
// own, where the page on screen cannot answer for them, and which start of
// the engine's is the start of the load the shell asked for.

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

TEST(ShellLoadWatch, OnlyTheEnginesStartOfTheAddressAskedForIsItsStart) {
  struct Case {
    const char* started;  // as the engine names it
    const char* asked;
    bool same;
  };
  const Case cases[] = {
      {"https://bank.example/login", "https://bank.example/login", true},
      {"https://bank.example/", "https://bank.example", true},       // the engine adds the path
      {"https://bank.example/", "HTTPS://Bank.EXAMPLE:443/", true},  // case and default port
      {"http://bank.example/a%20b?q=%C3%A9", "http://bank.example/a b?q=é", true},  // the engine escapes
      {"https://xn--bcher-kva.example/", "https://bücher.example/", true},  // and writes names in ASCII
      {"https://bank.example/login#top", "https://bank.example/login", true},
      // Characters the engine escapes in a path.
      {"https://bank.example/%7Ba%7D", "https://bank.example/{a}", true},
      {"https://bank.example/a%60b", "https://bank.example/a`b", true},
      {"https://bank.example/q?x=%7B%60%7D", "https://bank.example/q?x={`}", true},
      {"about:blank", "about:blank", true},
      // A page's own navigation started in place of the shell's load.
      {"https://evil.example/login", "https://bank.example/login", false},
      {"https://bank.example/other", "https://bank.example/login", false},
      {"https://bank.example/login?x=1", "https://bank.example/login", false},
      {"http://bank.example/login", "https://bank.example/login", false},
      {"https://bank.example:8443/login", "https://bank.example/login", false},
      {"about:blank", "https://bank.example/", false},
      {"", "https://bank.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.started) + " for " + c.asked);
    EXPECT_EQ(is_start_of(c.started, c.asked), c.same);
  }
}

// A load is given a few seconds to start, longer on a machine whose page
// processes have been slow to start, but never for long.
TEST(ShellLoadWatch, ALoadIsGivenLongerToStartOnlyOnASlowMachine) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds slowest_recent_start;
    milliseconds given;
  };
  const Case cases[] = {
      {milliseconds(0), milliseconds(4000)},      // nothing started yet
      {milliseconds(300), milliseconds(4000)},
      {milliseconds(2000), milliseconds(4000)},
      {milliseconds(3000), milliseconds(6000)},
      {milliseconds(6000), milliseconds(12000)},
      {milliseconds(60000), milliseconds(12000)},  // a load held long ago gives no hostile page a minute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slowest_recent_start.count());
    EXPECT_EQ(give_up_within(c.slowest_recent_start), c.given);
  }
}

}  // namespace
}  // namespace velmorin
