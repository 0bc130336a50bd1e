// Inline completion in the address bar: bookmarks first, then recent visits.

#include "shell/chrome/address_suggestions.h"

#include <algorithm>

#include "platform/fake/fake_platform.h"
#include "shell_fixture.h"
#include "storage/storage.h"

namespace velmorin {
namespace {

class AddressSuggestionsTest : public ShellTest {
 protected:
  std::vector<std::string> autofills_after(const std::string& field) {
    take_chrome_scripts();
    post(user_event::ChromeMessage{"suggest:" + field, state().window.id});
    std::vector<std::string> sent;
    for (const std::string& script : take_chrome_scripts())
      if (script.find("__autofill") != std::string::npos) sent.push_back(script);
    return sent;
  }
};

TEST_F(AddressSuggestionsTest, TheChromeGetsTheTextAsReceivedAndTheCompletionOrNothing) {
  start({"https://one.example/"});
  ASSERT_TRUE(record_visit(state().storage, "https://www.visited.example/page", "Visited"));
  ASSERT_TRUE(add_bookmark(state().storage, "https://www.Docs.example/guide/", "Docs"));
  EXPECT_EQ(autofills_after("  do"),
            std::vector<std::string>{"window.__autofill&&__autofill(\"  do\",\"docs.example\");"});
  EXPECT_EQ(
      autofills_after("DOCS.example/g"),
      std::vector<std::string>{"window.__autofill&&__autofill(\"DOCS.example/g\",\"DOCS.example/guide\");"});
  EXPECT_EQ(autofills_after("vi"),
            std::vector<std::string>{"window.__autofill&&__autofill(\"vi\",\"visited.example\");"});
  // Quotes in the field and in a stored address stay inside their literals.
  ASSERT_TRUE(add_bookmark(state().storage, "https://q\"u</script>.example/", "Odd"));
  EXPECT_EQ(autofills_after("q\""),
            std::vector<std::string>{
                "window.__autofill&&__autofill(\"q\\\"\",\"q\\\"u<\");"});
  for (const char* none : {"zz", "d", "docs example", "https://do", "docs.example"})
    EXPECT_TRUE(autofills_after(none).empty()) << none;
}

TEST_F(AddressSuggestionsTest, BookmarksWinOverVisitsAndOnlyTheRecentVisitsCount) {
  start({"https://one.example/"});
  Storage& storage = state().storage;
  ASSERT_TRUE(record_visit(storage, "https://same.example-visit.test/", "Visit"));
  ASSERT_TRUE(add_bookmark(storage, "https://same.example-mark.test/", "Mark"));
  EXPECT_EQ(suggest_for_address(state(), "same"), "same.example-mark.test");

  // An exact match gives nothing from that candidate; the search goes on.
  ASSERT_TRUE(add_bookmark(storage, "https://sam/", "Short"));
  EXPECT_EQ(suggest_for_address(state(), "sam"), "same.example-mark.test");
}

TEST_F(AddressSuggestionsTest, VisitsOlderThanTheMostRecentFiveHundredAreNotOffered) {
  start({"https://one.example/"});
  Storage& storage = state().storage;
  ASSERT_TRUE(record_visit(storage, "https://old.example/", "Old"));
  EXPECT_EQ(suggest_for_address(state(), "ol"), "old.example");
  // Newer visits push it out (the store orders by the visit's time).
  ASSERT_EQ(kSuggestedVisits, 500);
  ASSERT_TRUE(storage.conn.execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499) "
      "INSERT INTO visits (url, title, visited_at) SELECT 'https://new' || i || '.example/', 'New', "
      "4000000000 + i "
      "FROM n;"));
  EXPECT_EQ(suggest_for_address(state(), "ol"), std::nullopt);
  EXPECT_EQ(suggest_for_address(state(), "new49"), "new499.example");
}

}  // namespace
}  // namespace velmorin
