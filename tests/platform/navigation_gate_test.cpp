#include "platform/gtk/navigation_gate.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(NavigationGate, AsksAtOnceForUserAndOwnNavigationsAndDefersScriptLoadsOfWebAddresses) {
  struct Case {
    const char* url;
    NavigationKind kind;
    bool gesture;
    GateDecision expected;
  };
  const Case cases[] = {
      {"https://a.test/", NavigationKind::LinkClicked, true, GateDecision::AskNow},
      {"https://a.test/", NavigationKind::FormSubmitted, false, GateDecision::AskNow},
      {"https://a.test/", NavigationKind::BackForward, false, GateDecision::AskNow},
      {"https://a.test/", NavigationKind::Other, true, GateDecision::AskNow},
      {"https://frame.test/ad", NavigationKind::Other, false, GateDecision::AskAtResponse},
      {"HTTP://frame.test/ad", NavigationKind::Other, false, GateDecision::AskAtResponse},
      {"about:blank", NavigationKind::Other, false, GateDecision::AllowUnasked},
      {"data:text/html,x", NavigationKind::Other, false, GateDecision::AllowUnasked},
      {"file:///etc/passwd", NavigationKind::Other, false, GateDecision::AskNow},
      {"qev://shop", NavigationKind::Other, false, GateDecision::AskNow},
      {"mailto:someone", NavigationKind::Other, false, GateDecision::AskNow},
  };
  for (const auto& c : cases) {
    NavigationGate gate;
    EXPECT_EQ(gate.at_decision({c.url, c.kind, c.gesture}), c.expected) << c.url;
  }
}

TEST(NavigationGate, TheShellsOwnLoadIsAskedAtOnceAndOnlyOnce) {
  NavigationGate gate;
  gate.expect_own_navigation("http://a.test");
  EXPECT_EQ(gate.at_decision({"http://frame.test/", NavigationKind::Other, false}),
            GateDecision::AskAtResponse)
      << "a frame of the old page is not the shell's load";
  EXPECT_EQ(gate.at_decision({"http://a.test/", NavigationKind::Other, false}), GateDecision::AskNow);
  gate.allowed("http://a.test/");
  gate.main_load_started("http://a.test/");
  EXPECT_FALSE(gate.ask_at_response()) << "already decided before it started";
  EXPECT_EQ(gate.at_decision({"http://a.test/", NavigationKind::Other, false}), GateDecision::AskAtResponse)
      << "the expectation was used up";
}

TEST(NavigationGate, ADeferredMainFrameLoadIsAskedOnceWhenItsDocumentAnswers) {
  NavigationGate gate;
  ASSERT_EQ(gate.at_decision({"https://b.test/next", NavigationKind::Other, false}),
            GateDecision::AskAtResponse);
  gate.main_load_started("https://b.test/next");
  EXPECT_TRUE(gate.ask_at_response());
  EXPECT_FALSE(gate.ask_at_response());
}

}  // namespace
}  // namespace velmorin
