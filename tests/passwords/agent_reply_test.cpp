// Reading the agent's reply records.
#include "passwords/agent_reply.h"

#include <gtest/gtest.h>

#include "base/encoding.h"

namespace velmorin {
namespace {

// Missing keys fall back to not ok and an empty text, and unknown keys are skipped even when
// repeated. A repeated known key, a value of the wrong type, a top level that is no object, or
// anything but white space after the object makes the reply unreadable.
TEST(LockwenReplyRecord, KeysDefaultsAndRefusals) {
  struct Case {
    std::string_view text;
    bool readable;
    bool ok = false;
    std::string_view reply_text = "";
  } cases[] = {
      {R"({})", true},
      {R"({"ok":true})", true, true},
      {R"( {"ok":false,"text":"Nope","extra":[1,{"x":2}]} )", true, false, "Nope"},
      {R"({"text":"a","unknown":1,"unknown":2})", true, false, "a"},
      {R"({"ok":true,"ok":false})", false},
      {R"({"data":1,"data":2})", false},
      {R"({"ok":"true"})", false},
      {R"({"ok":null})", false},
      {R"({"text":5})", false},
      {R"([true,"x"])", false},
      {R"("ok")", false},
      {R"({"ok":true} x)", false},
      {R"({"ok":true}{})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto reply = read_lockwen_reply(as_bytes(c.text));
    ASSERT_EQ(reply.has_value(), c.readable) << c.text;
    if (!reply) continue;
    EXPECT_EQ(reply->ok, c.ok) << c.text;
    EXPECT_EQ(reply->text, c.reply_text) << c.text;
  }
}

TEST(LockwenReplyRecord, LockedOnlyForJsonTrue) {
  auto locked = [](std::string_view text) {
    // The reply is dereferenced without a check, so each text given here must be a readable reply.
    return reply_data_says_locked(read_lockwen_reply(as_bytes(text))->data);
  };
  EXPECT_TRUE(locked(R"({"data":{"locked":true}})"));
  EXPECT_FALSE(locked(R"({"data":{"locked":"true"}})"));
  EXPECT_FALSE(locked(R"({"data":{"locked":1}})"));
  EXPECT_FALSE(locked(R"({"data":[{"locked":true}]})"));
  EXPECT_FALSE(locked(R"({})"));
}

TEST(SuggestionList, ReadsItemsOrNothing) {
  auto suggestions = [](std::string_view data) {
    return read_suggestions(
        read_lockwen_reply(as_bytes(std::string(R"({"data":)") + std::string(data) + "}"))->data);
  };
  // The item key must be present but may be empty; the other fields default to empty or false.
  auto list = suggestions(R"([{"item":"a","title":"T","username":"u","code":true,"other":{}},{"item":""}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], (Suggestion{"a", "T", "u", true}));
  EXPECT_EQ((*list)[1], (Suggestion{"", "", "", false}));
  // Reading keeps entries with an empty item, and this separate step removes them, leaving one of
  // two.
  drop_suggestions_without_item(*list);
  EXPECT_EQ(list->size(), 1u);

  // Null counts as an empty list, which differs from the missing result that unreadable data gives
  // below.
  EXPECT_EQ(suggestions("null")->size(), 0u);
  EXPECT_EQ(suggestions("[]")->size(), 0u);
  // One bad entry spoils the whole list.
  for (std::string_view bad :
       {R"([{"title":"no item"}])", R"([{"item":"a","code":"true"}])", R"([{"item":"a","item":"b"}])",
        R"([{"item":null}])", R"([["a"]])", R"({"item":"a"})", R"("list")", "true"})
    EXPECT_FALSE(suggestions(bad)) << bad;
}

TEST(FillReplyRecord, FillDataFieldsAreOptional) {
  auto reply =
      read_fill_reply(as_bytes(R"({"ok":true,"data":{"username":"u","password":"p\u00e9\"","code":null}})"));
  ASSERT_TRUE(reply && reply->data);
  EXPECT_EQ(*reply->data->username, "u");
  EXPECT_EQ(*reply->data->password, "p\xC3\xA9\"");
  EXPECT_FALSE(reply->data->code);
  EXPECT_FALSE(reply->data->locked);

  reply = read_fill_reply(as_bytes(R"({"ok":true,"data":null})"));
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->data);

  reply = read_fill_reply(as_bytes(R"({"ok":false,"text":"t","data":{"locked":true}})"));
  ASSERT_TRUE(reply && reply->data);
  EXPECT_TRUE(reply->data->locked);

  // Malformed data fails the whole reply here, whereas read_lockwen_reply accepts data of other
  // shapes and leaves them to later readers.
  for (std::string_view bad :
       {R"({"data":{"password":1}})", R"({"data":{"locked":"yes"}})", R"({"data":{"code":"1","code":"2"}})",
        R"({"data":[]})", R"({"data":"x"})", R"({"ok":true,"ok":true})"})
    EXPECT_FALSE(read_fill_reply(as_bytes(bad))) << bad;
}

}  // namespace
}  // namespace velmorin
