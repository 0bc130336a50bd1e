#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <set>

#include "base/clock.h"
#include "store_fixture.h"

namespace velmorin {
namespace {

std::vector<std::string> urls_of(const std::vector<Visit>& visits) {
  std::vector<std::string> urls;
  for (const Visit& v : visits) urls.push_back(v.url);
  return urls;
}

TEST_F(StoreTest, EveryVisitIsItsOwnRowStampedByTheDatabase) {
  std::int64_t before = unix_now_seconds();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(record_visit(store(), "https://a.example/", "Page A"));
  std::int64_t after = unix_now_seconds();

  auto visits = list_recent_visits(store(), 10);
  ASSERT_TRUE(visits) << visits.error().display();
  ASSERT_EQ(visits->size(), 3u);
  std::set<std::int64_t> ids;
  for (const Visit& v : *visits) {
    ids.insert(v.id);
    EXPECT_EQ(v.url, "https://a.example/");
    EXPECT_EQ(v.title, "Page A");
    EXPECT_GE(v.visited_at, before);
    EXPECT_LE(v.visited_at, after);
  }
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(StoreTest, RecentVisitsComeNewestFirstUpToTheLimit) {
  insert_visit_at("https://old.example/", 1000);
  insert_visit_at("https://newest.example/", 3000);
  insert_visit_at("https://middle.example/", 2000);
  insert_visit_at("https://oldest.example/", 10);

  struct Case {
    std::int64_t limit;
    std::vector<std::string> urls;
  };
  const std::vector<std::string> all = {"https://newest.example/", "https://middle.example/",
                                        "https://old.example/", "https://oldest.example/"};
  const Case cases[] = {
      {0, {}}, {1, {"https://newest.example/"}}, {3, {all.begin(), all.begin() + 3}}, {4, all}, {1000, all},
  };
  for (const Case& c : cases) {
    auto visits = list_recent_visits(store(), c.limit);
    ASSERT_TRUE(visits) << c.limit;
    EXPECT_EQ(urls_of(*visits), c.urls) << "limit " << c.limit;
  }
  auto dated = list_recent_visits(store(), 2);
  ASSERT_TRUE(dated);
  EXPECT_EQ((*dated)[0].visited_at, 3000);
  EXPECT_EQ((*dated)[1].visited_at, 2000);
}

TEST_F(StoreTest, VisitsOfTheSameSecondListTheLaterFirst) {
  insert_visit_at("https://first.example/", 5000);
  insert_visit_at("https://second.example/", 5000);
  auto visits = list_recent_visits(store(), 10);
  ASSERT_TRUE(visits);
  EXPECT_EQ(urls_of(*visits),
            (std::vector<std::string>{"https://second.example/", "https://first.example/"}));
}

TEST_F(StoreTest, RetitlingTouchesOnlyTheNewestVisitOfThatAddress) {
  ASSERT_TRUE(record_visit(store(), "https://a.example/", "a.example"));
  ASSERT_TRUE(record_visit(store(), "https://b.example/", "b.example"));
  ASSERT_TRUE(record_visit(store(), "https://a.example/", "a.example"));
  ASSERT_TRUE(retitle_latest_visit(store(), "https://a.example/", "Page A"));
  ASSERT_TRUE(retitle_latest_visit(store(), "https://never.example/", "Nothing"));  // no row: no change
  auto visits = list_recent_visits(store(), 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 3u);
  EXPECT_EQ((*visits)[0].title, "Page A");
  EXPECT_EQ((*visits)[1].title, "b.example");
  EXPECT_EQ((*visits)[2].title, "a.example");
}

TEST_F(StoreTest, DeletingVisits) {
  ASSERT_TRUE(record_visit(store(), "https://a.example/", "A"));
  ASSERT_TRUE(record_visit(store(), "https://b.example/", "B"));
  auto visits = list_recent_visits(store(), 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 2u);
  std::int64_t doomed = (*visits)[0].id;
  std::int64_t kept = (*visits)[1].id;

  EXPECT_TRUE(delete_visit(store(), doomed));
  EXPECT_TRUE(delete_visit(store(), doomed));  // already gone: still fine
  EXPECT_TRUE(delete_visit(store(), 987654));  // never existed
  visits = list_recent_visits(store(), 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 1u);
  EXPECT_EQ((*visits)[0].id, kept);

  ASSERT_TRUE(upsert_bookmark(store(), "https://a.example/", "A", 1));
  EXPECT_TRUE(clear_visits(store()));
  EXPECT_TRUE(list_recent_visits(store(), 10)->empty());
  EXPECT_EQ(query_int(store(), "SELECT count(*) FROM bookmarks"), 1);  // history only
}

// Texts travel as bound parameters: quotes, SQL, non-ASCII and NUL bytes come back as they went in.
TEST_F(StoreTest, TextsAreStoredExactlyAsGiven) {
  const std::string texts[] = {
      "https://a.example/?q=' OR 1=1; DROP TABLE visits;--",
      "\"quoted\" and 'single' and ?1 and %s",
      "Grüße – 東京 – 🙂",
      std::string("before\0after", 12),
      "",
  };
  for (const std::string& text : texts) ASSERT_TRUE(record_visit(store(), text, text));
  auto visits = list_recent_visits(store(), 100);
  ASSERT_TRUE(visits) << visits.error().display();
  std::multiset<std::string> urls, titles;
  for (const Visit& v : *visits) {
    urls.insert(v.url);
    titles.insert(v.title);
  }
  EXPECT_EQ(urls, std::multiset<std::string>(std::begin(texts), std::end(texts)));
  EXPECT_EQ(titles, urls);
}

// A file from elsewhere can hold tables of another shape; a row that cannot
// be read as a visit fails the whole listing rather than giving part of it.
// The store is opened on a visits table without column types, holding one
// good row and the row `insert_sql` adds.
std::optional<Storage> open_store_with_foreign_visits(const std::filesystem::path& path,
                                                      const char* insert_sql) {
  {
    auto raw = SqliteConnection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(raw);
    if (!raw) return std::nullopt;
    EXPECT_TRUE(raw->execute_batch(
        "CREATE TABLE visits (id INTEGER PRIMARY KEY AUTOINCREMENT, url, title, visited_at);"
        "INSERT INTO visits (url, title, visited_at) VALUES ('https://fine.example/', 'Fine', 9000);"));
    EXPECT_TRUE(raw->execute_batch(insert_sql)) << insert_sql;
  }
  auto opened = open_storage(path);
  EXPECT_TRUE(opened) << opened.error().display();
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

TEST(ForeignVisits, ARowThatCannotBeReadFailsTheListing) {
  struct Case {
    const char* insert;
    const char* message_part;
  };
  const Case cases[] = {
      {"INSERT INTO visits (url, title, visited_at) VALUES ('u', NULL, 1)", "title holds null"},
      {"INSERT INTO visits (url, title, visited_at) VALUES (42, 't', 1)", "url holds integer"},
      {"INSERT INTO visits (url, title, visited_at) VALUES ('u', x'00ff', 1)", "title holds blob"},
      {"INSERT INTO visits (url, title, visited_at) VALUES ('u', CAST(x'ff61' AS TEXT), 1)", "not UTF-8"},
      {"INSERT INTO visits (url, title, visited_at) VALUES ('u', 't', 1.5)", "visited_at holds real"},
      {"INSERT INTO visits (url, title, visited_at) VALUES ('u', 't', 'yesterday')", "visited_at holds text"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto storage = open_store_with_foreign_visits(dir.path() / "velmorin.db", c.insert);
    ASSERT_TRUE(storage) << c.insert;
    auto visits = list_recent_visits(*storage, 10);
    ASSERT_FALSE(visits) << c.insert;
    EXPECT_NE(visits.error().message.find(c.message_part), std::string::npos)
        << c.insert << ": " << visits.error().message;
  }
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

TEST_F(StoreTest, ScansHandOverAddressesNewestFirstAndStopWhenTaken) {
  for (std::int64_t at : {100, 300, 200}) insert_visit_at("https://v" + std::to_string(at) + ".example/", at);
  ASSERT_TRUE(upsert_bookmark(store(), "https://b1.example/", "", 1));
  ASSERT_TRUE(upsert_bookmark(store(), "https://b3.example/", "", 3));
  ASSERT_TRUE(upsert_bookmark(store(), "https://b2.example/", "", 2));

  const auto collect = [](std::vector<std::string>& seen, std::string_view stop_at) {
    return [&seen, stop_at](std::string_view url) {
      seen.emplace_back(url);
      return url == stop_at;
    };
  };
  std::vector<std::string> visits;
  ASSERT_TRUE(scan_recent_visit_urls(store(), 2, collect(visits, "")));
  EXPECT_EQ(visits, (std::vector<std::string>{"https://v300.example/", "https://v200.example/"}));

  std::vector<std::string> bookmarks;
  ASSERT_TRUE(scan_bookmark_urls(store(), collect(bookmarks, "https://b2.example/")));
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"https://b3.example/", "https://b2.example/"}));
}

}  // namespace
}  // namespace velmorin
