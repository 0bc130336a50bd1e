#include "platform/gtk/navigation_gate.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// A link, a form or a gesture says nothing about the frame: a script can
// submit a form or click a link into a hidden frame. Web addresses go on as
// the page made them; only addresses that never reach the network are asked.
TEST(NavigationGate, WebAddressesOfUnknownFramesGoOnUnasked) {
  struct Case {
    const char* url;
    GateDecision expected;
  };
  const Case cases[] = {
      {"https://a.test/", GateDecision::AllowUnasked},
      {"HTTP://frame.test/ad", GateDecision::AllowUnasked},
      {"about:blank", GateDecision::AllowUnasked},
      {"data:text/html,x", GateDecision::AllowUnasked},
      {"blob:https://a.test/1", GateDecision::AllowUnasked},
      {"file:///etc/passwd", GateDecision::AskNow},
      {"qev://shop", GateDecision::AskNow},
      {"mailto:someone", GateDecision::AskNow},
      {"velmorin-decide:navigate:javascript%3Aalert(1)", GateDecision::Refuse},
      {"no-scheme-at-all", GateDecision::AskNow},
      {"velmorin-blocked:403", GateDecision::Refuse},
      {"VELMORIN-BLOCKED:403", GateDecision::Refuse},
      {"velmorin-https-stop:javascript%3Aalert(1)", GateDecision::Refuse},
      {"Velmorin-Https-Stop:http%3A%2F%2Fa.test%2F", GateDecision::Refuse},
  };
  for (const auto& c : cases) {
    NavigationGate gate;
    EXPECT_EQ(gate.at_decision(c.url), c.expected) << c.url;
  }
}

TEST(NavigationGate, TheShellsOwnLoadIsTheMainFramesOnce) {
  NavigationGate gate;
  gate.expect_own_navigation("http://a.test");
  EXPECT_EQ(gate.at_decision("http://frame.test/"), GateDecision::AllowUnasked)
      << "a frame of the old page is not the shell's load";
  EXPECT_EQ(gate.at_decision("http://a.test/"), GateDecision::AskNow);
  EXPECT_EQ(gate.at_decision("http://a.test/"), GateDecision::AllowUnasked) << "the expectation was used up";

  gate.expect_own_navigation("http://b.test/x");
  EXPECT_EQ(gate.at_decision("http://b.test/xy"), GateDecision::AllowUnasked) << "another address";
  EXPECT_EQ(gate.at_decision("http://b.test/x"), GateDecision::AskNow);
}

TEST(NavigationGate, OnlyAFailureAtTheStopSchemeNamesARefusedAddress) {
  EXPECT_EQ(https_only_refused_url("velmorin-https-stop:http%3A%2F%2Fa.test%3A8080%2Fx%3Fy%3Dz%23f"),
            "http://a.test:8080/x?y=z#f");
  for (const char* other : {"http://a.test/", "velmorin-https-stop:", "velmorin-https-stopx:http%3A",
                            "velmorin-https-stop:javascript%3Aalert(1)", "velmorin-https-stop:https%3A%2F%2Fa.test%2F",
                            "velmorin-blocked:403", "about:blank"})
    EXPECT_FALSE(https_only_refused_url(other)) << other;
}

}  // namespace
}  // namespace velmorin
