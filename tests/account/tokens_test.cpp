// The token endpoint's answer, the account record and the form encoding.
#include "account/tokens.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(TokenResponseTest, AnswersAreReadOrExplained) {
  // Unknown members such as "x" are skipped, whatever their type.
  auto full =
      parse_token_response(200, R"({"access_token":"a","refresh_token":"r","expires_in":60,"x":[1]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->refresh_token, "r");
  EXPECT_EQ(full->expires_in, 60u);
  // 201 counts as success as well as 200. A null refresh token reads the same as a missing one, so
  // callers need to test for one case only.
  auto bare = parse_token_response(201, R"({"access_token":"a","refresh_token":null})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->refresh_token);
  EXPECT_FALSE(bare->expires_in);

  // The body is carried into the message unchanged, so the provider's own reason stays visible. A
  // status without a known phrase still gives a complete message.
  EXPECT_EQ(parse_token_response(400, "{\"error\":\"invalid_grant\"}").error(),
            "token endpoint 400 Bad Request: {\"error\":\"invalid_grant\"}");
  EXPECT_EQ(parse_token_response(599, "x").error(), "token endpoint 599 <unknown status code>: x");
  // Each of these comes with status 200, so the status alone does not make an answer usable: the
  // token may be missing or no string, the lifetime negative, a key repeated, or the top level no
  // object.
  for (std::string_view bad : {"{}", R"({"access_token":1})", R"({"access_token":"a","expires_in":-1})",
                               R"({"access_token":"a","access_token":"b"})", "[]"}) {
    auto read = parse_token_response(200, bad);
    ASSERT_FALSE(read) << bad;
    EXPECT_TRUE(read.error().starts_with("bad token response: ")) << bad;
  }
}

TEST(AccountRecordTest, MembersAndPermissionsMerge) {
  // A numeric "sub" is taken as the text "42". When merging, the outer permissions come first as
  // they are, with their duplicate, and the app's list adds only what is not there yet: "b" is
  // added and its "a" is dropped.
  auto me = read_me_response(
      R"({"sub":42,"permissions":["a","a"],"app":{"permissions":["b","a"],"other":1},"arko_is_superadmin":true})");
  ASSERT_TRUE(me) << me.error().message;
  EXPECT_EQ(me->id, "42");
  EXPECT_TRUE(me->superadmin);
  EXPECT_EQ(merged_permissions(*me), (std::vector<std::string>{"a", "a", "b"}));

  auto empty = read_me_response("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->id, "");
  EXPECT_TRUE(merged_permissions(*empty).empty());
  EXPECT_TRUE(read_me_response(R"({"app":null,"id":null})"));

  // Null is accepted for "app" and "id" above but not for "email". "id" and "sub" fill the same
  // member, so giving both is refused like a repeated key.
  for (std::string_view bad : {R"({"email":null})", R"({"id":"a","sub":"b"})", R"({"arko_permissions":[1]})",
                               R"({"app":[]})", R"({"arko_is_superadmin":"yes"})", "[1]", "{"})
    EXPECT_FALSE(read_me_response(bad)) << bad;
}

// This is not the encoding of the authorization address: here a blank becomes "+" and "~" is
// escaped, while there a blank becomes %20 and "~" stays. The two encoders cannot be swapped.
TEST(FormEncodingTest, FollowsTheUrlencodedSerializer) {
  EXPECT_EQ(form_urlencode({{"grant_type", "refresh_token"}, {"v", "a b*~/+&="}}),
            "grant_type=refresh_token&v=a+b*%7E%2F%2B%26%3D");
}

// The fields are filled from the weakest label to the strongest, so each step shows that the new
// one takes precedence over those already set.
TEST(AccountLabelTest, NameThenEmailThenSignedIn) {
  AccountState account;
  EXPECT_EQ(account_button_label(account), "signed in");
  account.email = "ada@example.com";
  EXPECT_EQ(account_button_label(account), "ada@example.com");
  account.display_name = "Ada";
  EXPECT_EQ(account_button_label(account), "Ada");
}

}  // namespace
}  // namespace velmorin
