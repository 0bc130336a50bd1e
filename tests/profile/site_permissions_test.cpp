/*
 * Checks the remembered answers to permission questions, from the in-memory store to
 * site-permissions.json and the sentence shown to the user. An answer is identified by origin and
 * kind together, and the store keeps the answers in the order they were last given. Loading
 * returns a plain store, so an unreadable file looks the same as one with no answers. Forgetting
 * works on the saved file directly, which is why those tests save first and load again after each
 * message.
 */
#include "profile/site_permissions.h"

#include <gtest/gtest.h>

#include "profile_env.h"

namespace velmorin {
namespace {

using PK = PermissionKind;
using SitePermissionsTest = ProfileTest;

TEST(PermissionKind, TextsAreExact) {
  EXPECT_EQ(parse_permission_kind("camera"), PK::Camera);
  EXPECT_EQ(parse_permission_kind("clipboard"), PK::Clipboard);
  EXPECT_EQ(parse_permission_kind("Camera"), std::nullopt);
  EXPECT_EQ(parse_permission_kind(" camera"), std::nullopt);
  // Converting to text and back must return the same kind, which ties the two functions' spellings
  // together.
  for (auto kind : {PK::Camera, PK::Microphone, PK::Location, PK::Notifications, PK::Clipboard})
    EXPECT_EQ(parse_permission_kind(permission_kind_text(kind)), kind);
}

TEST(RememberSitePermission, ReplacesAndMovesToTheEnd) {
  PermissionStore store;
  remember_site_permission(store, "https://a", PK::Camera, true);
  remember_site_permission(store, "https://b", PK::Camera, true);
  remember_site_permission(store, "https://a", PK::Microphone, true);
  remember_site_permission(store, "https://a", PK::Camera, false);
  std::vector<PermissionAnswer> expected = {
      {"https://b", PK::Camera, true},
      {"https://a", PK::Microphone, true},
      {"https://a", PK::Camera, false},
  };
  EXPECT_EQ(store.answers, expected);
  remove_site_permission(store, "https://a", PK::Camera);
  // The origin differs in one capital letter, so nothing is removed and two of the three answers
  // remain.
  remove_site_permission(store, "https://A", PK::Microphone);  // byte for byte: no match
  EXPECT_EQ(store.answers.size(), 2u);
}

// A file without an "answers" member is readable and simply holds none.
TEST_F(SitePermissionsTest, MissingOrEmptyFileGivesEmptyStore) {
  EXPECT_TRUE(load_site_permissions().answers.empty());
  write("site-permissions.json", "{}");
  EXPECT_TRUE(load_site_permissions().answers.empty());
}

TEST_F(SitePermissionsTest, OneBadAnswerMakesTheWholeFileUnreadable) {
  const char* files[] = {
      R"({"answers": [{"origin": "https://a", "kind": "Camera", "allow": true}]})",
      R"({"answers": [{"origin": "https://a", "kind": "camera", "allow": true},
                      {"origin": "https://b", "kind": "camera"}]})",
      R"({"answers": [{"origin": "https://a", "kind": "camera", "allow": "yes"}]})",
      R"({"answers": [{"origin": "https://a", "origin": "https://b", "kind": "camera", "allow": true}]})",
      R"({"answers": [], "answers": []})",
      R"({"answers": {}})",
      R"([])",
      "{\"answers\": [{\"origin\": \"\xff\", \"kind\": \"camera\", \"allow\": true}]}",
      R"({"answers": []} trailing)",
  };
  for (const char* content : files) {
    write("site-permissions.json", content);
    EXPECT_TRUE(load_site_permissions().answers.empty()) << content;
  }
}

// Members may come in any order, and unknown ones are skipped both beside "answers" and inside an
// answer.
TEST_F(SitePermissionsTest, ReadsAnswersSkippingUnknownMembers) {
  write(
      "site-permissions.json",
      R"({"version": 2, "answers": [{"allow": false, "note": [1], "kind": "location", "origin": "https://a"}]})");
  std::vector<PermissionAnswer> expected = {{"https://a", PK::Location, false}};
  EXPECT_EQ(load_site_permissions().answers, expected);
}

// An empty list stays on one line as [], while a filled one is indented by two spaces a level. The
// file ends at the closing brace without a newline.
TEST_F(SitePermissionsTest, SavesThePrettyLayoutAndReadsItBack) {
  save_site_permissions({});
  EXPECT_EQ(read("site-permissions.json"), "{\n  \"answers\": []\n}");

  PermissionStore store;
  remember_site_permission(store, "https://a.example", PK::Camera, true);
  save_site_permissions(store);
  EXPECT_EQ(read("site-permissions.json"),
            "{\n"
            "  \"answers\": [\n"
            "    {\n"
            "      \"origin\": \"https://a.example\",\n"
            "      \"kind\": \"camera\",\n"
            "      \"allow\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(load_site_permissions(), store);
}

// A message is either "*" for everything or a kind, a "|" and an origin. The kind must be spelled
// exactly, so a capital letter or an empty kind makes the message do nothing.
TEST_F(SitePermissionsTest, ForgetMessages) {
  PermissionStore store;
  remember_site_permission(store, "https://a|b", PK::Camera, true);
  remember_site_permission(store, "https://a", PK::Camera, true);
  remember_site_permission(store, "https://a", PK::Location, false);
  save_site_permissions(store);

  for (const char* ignored : {"**", "camera", "Camera|https://a", "|https://a", ""}) {
    forget_site_permission(ignored);
    EXPECT_EQ(load_site_permissions(), store) << ignored;
  }
  forget_site_permission("camera|https://a|b");  // the origin holds a "|"
  std::vector<PermissionAnswer> left = {{"https://a", PK::Camera, true}, {"https://a", PK::Location, false}};
  EXPECT_EQ(load_site_permissions().answers, left);
  forget_site_permission("*");
  EXPECT_TRUE(load_site_permissions().answers.empty());
  // Forgetting everything leaves a file with no answers rather than deleting it.
  EXPECT_TRUE(std::filesystem::exists(file("site-permissions.json")));
}

// The order of the request does not matter: phrases follow a fixed order with the clipboard last,
// and a repeated kind counts once. Camera and microphone share the verb "use your", so together
// they form one phrase, which is then joined to the others by commas and a final "and". An empty
// list still needs a readable sentence.
TEST(DescribePermissionRequest, JoinsPhrasesInKindOrder) {
  struct Case {
    std::vector<PK> kinds;
    const char* sentence;
  } cases[] = {
      {{PK::Camera, PK::Microphone, PK::Location},
       "This page wants to use your camera and microphone and know your location."},
      {{PK::Location, PK::Clipboard, PK::Notifications},
       "This page wants to know your location, show you notifications and see what you copied."},
      {{PK::Microphone, PK::Camera}, "This page wants to use your camera and microphone."},
      {{PK::Notifications}, "This page wants to show you notifications."},
      {{}, "This page wants to use something on this device."},
      {{PK::Camera, PK::Camera, PK::Location}, "This page wants to use your camera and know your location."},
      {{PK::Clipboard, PK::Microphone}, "This page wants to use your microphone and see what you copied."},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_permission_request("This page", c.kinds), c.sentence);
}

}  // namespace
}  // namespace velmorin
