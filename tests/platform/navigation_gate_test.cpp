#include "platform/gtk/navigation_gate.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(NavigationGate, WebAddressesOfUnknownFramesAreLeftToThePageProcessWhateverTheirKind) {
  struct Case {
    const char* url;
    NavigationKind kind;
    GateDecision expected;
  };
  // A link, a form or a gesture says nothing about the frame: a script can
  // submit a form or click a link into a hidden frame.
  const Case cases[] = {
      {"https://a.test/", NavigationKind::LinkClicked, GateDecision::AllowUnasked},
      {"https://a.test/", NavigationKind::FormSubmitted, GateDecision::AllowUnasked},
      {"https://a.test/", NavigationKind::BackForward, GateDecision::AllowUnasked},
      {"HTTP://frame.test/ad", NavigationKind::Other, GateDecision::AllowUnasked},
      {"about:blank", NavigationKind::Other, GateDecision::AllowUnasked},
      {"data:text/html,x", NavigationKind::Other, GateDecision::AllowUnasked},
      {"blob:https://a.test/1", NavigationKind::Other, GateDecision::AllowUnasked},
      {"file:///etc/passwd", NavigationKind::Other, GateDecision::AskNow},
      {"qev://shop", NavigationKind::LinkClicked, GateDecision::AskNow},
      {"mailto:someone", NavigationKind::Other, GateDecision::AskNow},
  };
  for (const auto& c : cases) {
    NavigationGate gate;
    EXPECT_EQ(gate.at_decision({c.url, c.kind}), c.expected) << c.url;
  }
}

TEST(NavigationGate, TheShellsOwnLoadIsTheMainFramesOnce) {
  NavigationGate gate;
  gate.expect_own_navigation("http://a.test");
  EXPECT_EQ(gate.at_decision({"http://frame.test/", NavigationKind::Other}), GateDecision::AllowUnasked)
      << "a frame of the old page is not the shell's load";
  EXPECT_EQ(gate.at_decision({"http://a.test/", NavigationKind::Other}), GateDecision::AskNow);
  EXPECT_EQ(gate.at_decision({"http://a.test/", NavigationKind::Other}), GateDecision::AllowUnasked)
      << "the expectation was used up";

  gate.expect_own_navigation("http://b.test/", true);
  EXPECT_EQ(gate.at_decision({"http://b.test/", NavigationKind::Other}), GateDecision::AlreadyDecided);
}

TEST(NavigationGate, OnlyAFormTheMainFrameSubmitsIsAskedAsTheTabs) {
  NavigationGate gate;
  gate.main_frame_form_submitted();
  EXPECT_EQ(gate.at_decision({"https://a.test/x", NavigationKind::LinkClicked}), GateDecision::AllowUnasked);
  EXPECT_EQ(gate.at_decision({"https://a.test/login", NavigationKind::FormSubmitted}), GateDecision::AskNow);
  EXPECT_EQ(gate.at_decision({"https://a.test/login", NavigationKind::FormSubmitted}),
            GateDecision::AllowUnasked);
}

TEST(NavigationGate, AHeldRequestIsKnownByItsFailedLoadAndNoOtherFailureIs) {
  const auto held = held_navigation("velmorin-decide:navigate:http%3A%2F%2Flocalhost%3A8080%2Fa%3Fb%3Dc%23d");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->url, "http://localhost:8080/a?b=c#d");
  EXPECT_FALSE(held->redirect);
  const auto redirect = held_navigation("velmorin-decide:redirect:https%3A%2F%2Fb.test%2F");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->url, "https://b.test/");
  EXPECT_TRUE(redirect->redirect);
  for (const char* other : {"http://a.test/", "velmorin-decide:", "velmorin-decide:navigate:",
                            "velmorin-decide:other:http%3A%2F%2Fa.test%2F", "velmorin-decidex:navigate:a",
                            "velmorin-blocked:403"})
    EXPECT_FALSE(held_navigation(other)) << other;
}

}  // namespace
}  // namespace velmorin
