// Sites' permission requests on the fake engine: one question per site, tab
// and kind, remembered answers used without asking, private tabs never
// remembered, and the prompt naming the site the tab really shows.

#include "shell/tabs/permission_prompts.h"

#include <fstream>
#include <sstream>

#include "profile/site_permissions.h"
#include "shell/chrome/commands.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

using WK = WebPermissionKind;
using PK = PermissionKind;

// Expected second paragraph in an ordinary tab. Tests compare the whole text, so a change to the
// prompt's wording has to be made here too.
constexpr char kRememberedNote[] =
    "Allow it? Velmorin remembers your answer for this site. You can change it in Settings \u2192 Privacy.";
constexpr char kPrivateNote[] = "Allow it? This is a private tab: Velmorin will ask again next time.";

// Requests are posted on a fake view, which returns an id, and run() lets the shell work through
// them. Replies come from platform_.answers and must be set before run(). A test then compares the
// texts shown, what the engine was told for an id, and what the profile's store holds.
class PermissionPromptsTest : public ShellTest {
 protected:
  FakeWebEngine& engine() { return static_cast<FakeWebEngine&>(*state().web_context); }

  // The engine's answer to a request; none while it is still open.
  std::optional<bool> answer_to(std::uint64_t id) {
    for (const auto& answer : engine().answers)
      if (answer.id == id) return answer.allow;
    // Empty differs from false: EXPECT_EQ(answer_to(id), false) fails on a request still open, so
    // a denial must really have reached the engine.
    return std::nullopt;
  }

  // Gives the texts in the order asked. The title is checked on the way, so tests that compare
  // texts cover it too.
  std::vector<std::string> question_texts() {
    std::vector<std::string> texts;
    for (const auto& question : platform_.questions) {
      EXPECT_EQ(question.title, kPermissionPromptTitle);
      texts.push_back(question.text);
    }
    return texts;
  }

  // Loads, changes and saves the whole store, so answers already there stay. Tests call it after
  // start() and the shell still honours the result: stored answers are not fixed at launch.
  void remember(std::string_view origin, PK kind, bool allow) {
    PermissionStore store = load_site_permissions();
    remember_site_permission(store, origin, kind, allow);
    save_site_permissions(store);
  }
};

TEST_F(PermissionPromptsTest, CameraAndMicrophoneTogetherAreOneQuestionAndAYesIsRemembered) {
  start({"https://meet.example/room"});
  // One reply for two requests: both are posted before run(), so they are waiting together and
  // share the question.
  platform_.answers = {true};
  const auto camera = tab_view(1).post_permission("https://meet.example/room", {WK::Camera});
  const auto microphone = tab_view(1).post_permission("https://meet.example/room", {WK::Microphone});
  run();
  EXPECT_EQ(question_texts(), std::vector<std::string>{"meet.example wants to use your camera and microphone."
                                                       "\n\n" +
                                                       std::string(kRememberedNote)});
  EXPECT_EQ(answer_to(camera), true);
  EXPECT_EQ(answer_to(microphone), true);
  EXPECT_EQ(load_site_permissions().answers,
            (std::vector<PermissionAnswer>{{"https://meet.example", PK::Camera, true},
                                           {"https://meet.example", PK::Microphone, true}}));

  // Asked again, also in one request for both: answered without a question.
  const auto both = tab_view(1).post_permission("https://meet.example/other", {WK::Microphone, WK::Camera});
  run();
  // Still the one question from before: the other path, /other, and the swapped order of kinds
  // make no difference to the lookup.
  EXPECT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(answer_to(both), true);
}

TEST_F(PermissionPromptsTest, ANoDeniesEveryAskedKindAndIsRememberedAsNo) {
  start({"https://meet.example/"});
  platform_.answers = {false};
  const auto both = tab_view(1).post_permission("https://meet.example/", {WK::Microphone, WK::Camera});
  run();
  ASSERT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(answer_to(both), false);

  platform_.answers = {true};  // would allow, were it asked
  // The no was given to both kinds in one request, yet it holds for the camera alone, since
  // answers are looked up per kind.
  const auto camera = tab_view(1).post_permission("https://meet.example/", {WK::Camera});
  run();
  EXPECT_EQ(platform_.questions.size(), 1u);
  EXPECT_EQ(answer_to(camera), false);
}

TEST_F(PermissionPromptsTest, OnlyKindsWithoutARememberedAnswerAreAskedAndEachRequestGetsItsOwn) {
  start({"https://maps.example/"});
  remember("https://maps.example", PK::Location, false);
  remember("https://other.example", PK::Camera, true);  // another site's answer counts for nothing here
  platform_.answers = {true};
  // Both wait in the same pass, but the location is settled by the stored no, so the question
  // names the camera only and the single yes goes to it.
  const auto location = tab_view(1).post_permission("https://maps.example/", {WK::Location});
  const auto camera = tab_view(1).post_permission("https://maps.example/", {WK::Camera});
  run();
  EXPECT_EQ(question_texts(), std::vector<std::string>{"maps.example wants to use your camera.\n\n" +
                                                       std::string(kRememberedNote)});
  EXPECT_EQ(answer_to(location), false);
  EXPECT_EQ(answer_to(camera), true);
  const auto answers = load_site_permissions().answers;
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers.back(), (PermissionAnswer{"https://maps.example", PK::Camera, true}));
}

TEST_F(PermissionPromptsTest, PrivateTabsAlwaysAskAndNeverRemember) {
  start({"https://maps.example/"});
  remember("https://maps.example", PK::Location, true);
  run_command(state(), "privatetab");
  run();
  Tab& private_tab = state().window.tabs.back();
  ASSERT_TRUE(private_tab.is_private);
  FakeWebView& view = view_of(private_tab.webview);

  // A no and then a yes: the second result can only come from a fresh question, not from the first
  // reply.
  platform_.answers = {false, true};
  const auto first = view.post_permission("https://maps.example/", {WK::Location});
  // Handling the first request before the second is posted keeps them from waiting together as one
  // question.
  run();
  const auto second = view.post_permission("https://maps.example/", {WK::Location});
  run();
  const std::string asked = "maps.example wants to know your location.\n\n" + std::string(kPrivateNote);
  EXPECT_EQ(question_texts(), (std::vector<std::string>{asked, asked}));
  EXPECT_EQ(answer_to(first), false);  // the remembered yes is not used
  EXPECT_EQ(answer_to(second), true);
  EXPECT_EQ(load_site_permissions().answers,
            (std::vector<PermissionAnswer>{{"https://maps.example", PK::Location, true}}));
}

TEST_F(PermissionPromptsTest, APageWithoutASiteIsAskedAboutAsThisPageAndNotRemembered) {
  start({"https://one.example/"});
  platform_.answers = {true, true};
  const auto first = tab_view(1).post_permission("about:blank", {WK::Notifications});
  run();
  const auto second = tab_view(1).post_permission("", {WK::Notifications});
  run();
  const std::string asked = "This page wants to show you notifications.\n\n" + std::string(kRememberedNote);
  EXPECT_EQ(question_texts(), (std::vector<std::string>{asked, asked}));
  EXPECT_EQ(answer_to(first), true);
  EXPECT_EQ(answer_to(second), true);
  // The empty store is also why the second request, for the same kind in the same tab, had to ask
  // again.
  EXPECT_TRUE(load_site_permissions().answers.empty());
}

// The site named and remembered is the host the page came from: user
// information that reads like another site is not shown, and a frame's
// request is the tab's page's.
TEST_F(PermissionPromptsTest, ThePromptNamesTheRealHostWithoutUserInformation) {
  start({"https://news.example/"});
  platform_.answers = {false};
  const auto id =
      tab_view(1).post_permission("https://bank.example:pw@Evil.Example:8443/login?next=/", {WK::Location});
  run();
  EXPECT_EQ(question_texts(), std::vector<std::string>{"evil.example:8443 wants to know your location.\n\n" +
                                                       std::string(kRememberedNote)});
  EXPECT_EQ(answer_to(id), false);
  EXPECT_EQ(load_site_permissions().answers,
            (std::vector<PermissionAnswer>{{"https://evil.example:8443", PK::Location, false}}));
}

TEST_F(PermissionPromptsTest, TwoSitesInTwoTabsAreAskedInTurnInTheOrderTheyAsked) {
  start({"https://one.example/", "https://two.example/"});
  // Replies are used up in the order of the questions, so the no belongs to two.example, which
  // asks first although its tab is second.
  platform_.answers = {false, true};
  const auto two = tab_view(2).post_permission("https://two.example/", {WK::Clipboard});
  const auto one = tab_view(1).post_permission("https://one.example/", {WK::Location});
  run();
  EXPECT_EQ(question_texts(),
            (std::vector<std::string>{
                "two.example wants to see what you copied.\n\n" + std::string(kRememberedNote),
                "one.example wants to know your location.\n\n" + std::string(kRememberedNote)}));
  EXPECT_EQ(answer_to(two), false);
  EXPECT_EQ(answer_to(one), true);
}

TEST_F(PermissionPromptsTest, ARequestOfAClosedTabIsDeniedWithoutAQuestion) {
  start({"https://one.example/", "https://two.example/"});
  // A yes is ready, so a question asked by mistake would turn the result to true.
  platform_.answers = {true};
  // The request waits in the queue while its tab closes; the engine still
  // holds it open (kept on a view that lives on, so its answer shows).
  const auto id = engine().hold_permission(tab_view(1).id());
  // Queued directly, not posted on the view, so the request already waits for tab 2 when close_tab
  // removes it before the next run().
  queue_permission(state(), PermissionRequest{"https://two.example", {WK::Location}, id}, 2);
  close_tab(state(), 2);
  run();
  EXPECT_TRUE(platform_.questions.empty());
  EXPECT_EQ(answer_to(id), false);
}

TEST_F(PermissionPromptsTest, ARequestOfATabInAnotherWindowBringsThatWindowForward) {
  start({"https://one.example/"});
  FakeWebView& first_view = tab_view(1);
  const std::uint32_t first_window = state().window.id;
  run_command(state(), "newwindow");
  run();
  ASSERT_NE(state().window.id, first_window);
  const std::uint32_t second_tab = state().window.tabs.front().id;

  // Both ask before the pass, which starts in the second window.
  platform_.answers = {true, true};
  // Two sites, so two questions. The current window's tab asks first; the request from the first
  // window comes second, and handling it leaves that window current at the end.
  const auto here = tab_view(second_tab).post_permission("https://here.example/", {WK::Location});
  const auto there = first_view.post_permission("https://one.example/", {WK::Location});
  run();
  EXPECT_EQ(platform_.questions.size(), 2u);
  EXPECT_EQ(answer_to(here), true);
  EXPECT_EQ(answer_to(there), true);
  EXPECT_EQ(state().window.id, first_window);
}

}  // namespace
}  // namespace velmorin
