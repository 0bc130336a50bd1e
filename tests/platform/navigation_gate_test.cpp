#include "platform/gtk/navigation_gate.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// A link, a form or a gesture says nothing about the frame: a script can
// submit a form or click a link into a hidden frame. Web addresses go on as
// the page made them; only addresses that never reach the network are asked,
// and a qev: address only where the main frame's load of it fails.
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
      {"qev://shop", GateDecision::MainFrameOnly},
      {"QEV:shop", GateDecision::MainFrameOnly},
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

// A qev: load fails at the browser's refusal; a stop, a superseding load or
// any other address fails otherwise and opens nothing.
TEST(NavigationGate, OnlyTheBrowsersRefusalOfAQevLoadNamesTheAddress) {
  EXPECT_EQ(main_frame_qev_address("qev://hijack.example", true), "qev://hijack.example");
  EXPECT_EQ(main_frame_qev_address("QEV:shop/", true), "QEV:shop/");
  EXPECT_FALSE(main_frame_qev_address("qev://hijack.example", false)) << "stopped or superseded";
  for (const char* other :
       {"https://qev.example/", "qevx://a", "mailto:qev@example.com", "velmorin-blocked:403", ""})
    EXPECT_FALSE(main_frame_qev_address(other, true)) << other;
}

TEST(NavigationGate, PrivateSchemesAreTheBrowsersVelmorinSchemesInAnyCase) {
  for (const char* own :
       {"velmorin-blocked:403", "Velmorin-Https-Stop:http%3A%2F%2Fa.test%2F", "velmorin-next:x"})
    EXPECT_TRUE(is_private_scheme_address(own)) << own;
  for (const char* other : {"velmorin:x", "https://velmorin-blocked.example/", "x-velmorin-blocked:1",
                            "about:blank", "no-scheme-at-all"})
    EXPECT_FALSE(is_private_scheme_address(other)) << other;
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
