/*
 * Checks the bookmark table through the store's own functions, with raw SQL where a test needs a
 * fixed time, a row id or a broken row. Adding leaves a known address as it is, while upserting
 * overwrites its title and time in the same row. Both listings run from newest to oldest and fail
 * as a whole if one row cannot be read. Addresses are compared exactly, and deleting one that is
 * not there succeeds.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "store_fixture.h"

namespace velmorin {
namespace {

TEST_F(StoreTest, AddingAKnownAddressChangesNothing) {
  // The time is taken before and after the call, because the store reads the clock itself; the
  // stored second has to lie between the two, ends included.
  std::int64_t before = unix_now_seconds();
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/", "First title"));
  std::int64_t after = unix_now_seconds();
  auto dated = list_dated_bookmarks(store());
  ASSERT_TRUE(dated);
  ASSERT_EQ(dated->size(), 1u);
  EXPECT_GE((*dated)[0].created_at, before);
  EXPECT_LE((*dated)[0].created_at, after);

  // Moves the row far into the past. Without this a second add within the same second could
  // rewrite the time unnoticed.
  exec_sql(store(), "UPDATE bookmarks SET created_at = 1000");
  std::int64_t id = query_int(store(), "SELECT id FROM bookmarks");
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/", "Second title"));

  dated = list_dated_bookmarks(store());
  ASSERT_TRUE(dated);
  ASSERT_EQ(dated->size(), 1u);
  EXPECT_EQ((*dated)[0].title, "First title");
  EXPECT_EQ((*dated)[0].created_at, 1000);
  // The same id shows that the row was left in place and not deleted and inserted again.
  EXPECT_EQ(query_int(store(), "SELECT id FROM bookmarks"), id);
}

TEST_F(StoreTest, UpsertReplacesTitleAndTimeButKeepsTheRow) {
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/", "Old"));
  ASSERT_TRUE(add_bookmark(store(), "https://other.example/", "Other"));
  // Read before the upsert, to be compared with the id afterwards.
  std::int64_t id = query_int(store(), "SELECT id FROM bookmarks WHERE url = 'https://a.example/'");

  ASSERT_TRUE(upsert_bookmark(store(), "https://a.example/", "New", 42));
  ASSERT_TRUE(upsert_bookmark(store(), "https://fresh.example/", "Fresh", 7));

  EXPECT_EQ(query_int(store(), "SELECT id FROM bookmarks WHERE url = 'https://a.example/'"), id);
  // Two added and one fresh address make three; the upsert of the known one adds no row.
  EXPECT_EQ(query_int(store(), "SELECT count(*) FROM bookmarks"), 3);
  auto dated = list_dated_bookmarks(store());
  ASSERT_TRUE(dated);
  ASSERT_EQ(dated->size(), 3u);
  // "Other" carries the current time and comes first, so the rows dated 42 and 7 follow at 1 and
  // 2.
  EXPECT_EQ((*dated)[1].url, "https://a.example/");
  EXPECT_EQ((*dated)[1].title, "New");
  EXPECT_EQ((*dated)[1].created_at, 42);
  EXPECT_EQ((*dated)[2].url, "https://fresh.example/");
  EXPECT_EQ((*dated)[2].created_at, 7);
}

TEST_F(StoreTest, BookmarksListNewestFirst) {
  // Inserted as 200, 300, 100, so that neither the order of insertion nor its reverse could pass
  // for the order by time.
  ASSERT_TRUE(upsert_bookmark(store(), "https://middle.example/", "Middle", 200));
  ASSERT_TRUE(upsert_bookmark(store(), "https://newest.example/", "Newest", 300));
  // An empty title is stored and listed as it is; the address does not take its place.
  ASSERT_TRUE(upsert_bookmark(store(), "https://oldest.example/", "", 100));

  auto plain = list_bookmarks(store());
  auto dated = list_dated_bookmarks(store());
  ASSERT_TRUE(plain);
  ASSERT_TRUE(dated);
  const std::vector<std::pair<std::string, std::string>> expected = {{"https://newest.example/", "Newest"},
                                                                     {"https://middle.example/", "Middle"},
                                                                     {"https://oldest.example/", ""}};
  // Both sizes have to match before the loop may index into the lists.
  ASSERT_EQ(plain->size(), expected.size());
  ASSERT_EQ(dated->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*plain)[i].url, expected[i].first);
    EXPECT_EQ((*plain)[i].title, expected[i].second);
    EXPECT_EQ((*dated)[i].url, expected[i].first);
    EXPECT_EQ((*dated)[i].title, expected[i].second);
  }
  EXPECT_EQ((*dated)[0].created_at, 300);
  EXPECT_EQ((*dated)[2].created_at, 100);
}

// No normalising at all: a trailing slash, a bare "?", a leading blank, another scheme or a
// capital even in the host name makes a different address.
TEST_F(StoreTest, AddressesCompareExactly) {
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/path", "A"));
  struct Case {
    const char* url;
    bool bookmarked;
  };
  const Case cases[] = {
      {"https://a.example/path", true},   {"https://a.example/path/", false},
      {"https://A.example/path", false},  {"http://a.example/path", false},
      {" https://a.example/path", false}, {"https://a.example/Path", false},
      {"https://a.example/path?", false}, {"", false},
  };
  for (const Case& c : cases) {
    auto found = is_bookmarked(store(), c.url);
    // The result has two layers: whether the query worked, and then the answer. A plain "no" is a
    // success holding false.
    ASSERT_TRUE(found) << c.url;
    EXPECT_EQ(*found, c.bookmarked) << c.url;
  }
  // Deleting a near miss leaves the bookmark in place.
  ASSERT_TRUE(delete_bookmark(store(), "https://a.example/path/"));
  EXPECT_TRUE(is_bookmarked(store(), "https://a.example/path").value());
}

TEST_F(StoreTest, DeletingBookmarks) {
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/", "A"));
  ASSERT_TRUE(add_bookmark(store(), "https://b.example/", "B"));
  // The same address in the history, to show that the two tables are independent.
  ASSERT_TRUE(record_visit(store(), "https://a.example/", "A"));

  EXPECT_TRUE(delete_bookmark(store(), "https://a.example/"));
  // An address that was never stored is no error, so callers need not look first.
  EXPECT_TRUE(delete_bookmark(store(), "https://never.example/"));
  EXPECT_FALSE(is_bookmarked(store(), "https://a.example/").value());
  EXPECT_TRUE(is_bookmarked(store(), "https://b.example/").value());
  EXPECT_EQ(list_recent_visits(store(), 10)->size(), 1u);  // history untouched

  // Deleted and added again: a new row with a fresh time.
  ASSERT_TRUE(add_bookmark(store(), "https://a.example/", "A again"));
  EXPECT_EQ(list_bookmarks(store())->size(), 2u);
}

TEST_F(StoreTest, ABookmarkRowThatCannotBeReadFailsBothListings) {
  // The table is rebuilt without its constraints, since a null title has to get in. The good row
  // is the newer one, 5 against 1, and is read first; the listing still fails and does not return
  // the part it has.
  exec_sql(store(),
           "DROP TABLE bookmarks;"
           "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, url UNIQUE, title, created_at);"
           "INSERT INTO bookmarks (url, title, created_at) VALUES ('https://fine.example/', 'Fine', 5);"
           "INSERT INTO bookmarks (url, title, created_at) VALUES ('https://bad.example/', NULL, 1);");
  auto plain = list_bookmarks(store());
  ASSERT_FALSE(plain);
  // The error names the column and what was found there.
  EXPECT_NE(plain.error().message.find("title holds null"), std::string::npos) << plain.error().message;
  EXPECT_FALSE(list_dated_bookmarks(store()));
}

}  // namespace
}  // namespace velmorin
