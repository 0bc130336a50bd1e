#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "base/files.h"
#include "store_fixture.h"

namespace velmorin {
namespace {

// The failure's message, or a marker when the operation succeeded.
template <class T>
std::string failure_message(const Result<T>& result) {
  // Only the engine's message; the context is left out.
  return result ? "<succeeded>" : result.error().message;
}

std::string schema_text(const Storage& storage) {
  // Sorted by name, so that two texts can be compared whatever the order of creation.
  auto statement =
      storage.conn.prepare("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY name");
  // An ASSERT cannot be used in a function that returns a value, so the failure is noted here and
  // the next line leaves.
  EXPECT_TRUE(statement);
  if (!statement) return "<no statement>";
  std::string out;
  while (statement->step().value_or(false)) out += statement->column_text(0).value_or("?") + "\n";
  return out;
}

TEST_F(StoreTest, OpenCreatesTheTablesAndSetsTheConnection) {
  EXPECT_TRUE(std::filesystem::exists(db_path()));
  for (const char* name : {"visits", "bookmarks", "settings"}) {
    EXPECT_EQ(query_int(store(),
                        std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                            name + "'"),
              1)
        << name;
  }
  EXPECT_EQ(query_text(store(), "SELECT sql FROM sqlite_master WHERE name = 'ix_visits_visited_at'"),
            "CREATE INDEX ix_visits_visited_at ON visits(visited_at DESC)");
  EXPECT_EQ(query_int(store(), "SELECT count(*) FROM settings"), 0);
  // The journal mode is kept in the database file, but the two settings below belong to the
  // connection and must be set at each opening.
  EXPECT_EQ(query_text(store(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_int(store(), "PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(query_int(store(), "PRAGMA foreign_keys"), 1);
}

TEST_F(StoreTest, ListingRecentVisitsUsesTheTimeIndex) {
  // Only the plan is asked for, so the limit can stay unbound. Column 3 of each plan row holds the
  // readable detail.
  auto plan = store().conn.prepare(
      "EXPLAIN QUERY PLAN SELECT id, url, title, visited_at FROM visits ORDER BY visited_at DESC LIMIT ?1");
  ASSERT_TRUE(plan);
  std::string details;
  while (plan->step().value_or(false)) details += plan->column_text(3).value_or("?") + "\n";
  // The index is already in descending order of time, so the newest rows can be read straight from
  // it and the limit ends the scan early.
  EXPECT_NE(details.find("USING INDEX ix_visits_visited_at"), std::string::npos) << details;
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;  // no sort step
}

TEST_F(StoreTest, ReopeningKeepsRowsAndChangesNoSchema) {
  ASSERT_TRUE(record_visit(store(), "https://a.example/", "A"));
  ASSERT_TRUE(upsert_bookmark(store(), "https://b.example/", "B", 1234));
  std::string schema_before = schema_text(store());
  // Closes the first connection, so the file is really opened afresh below.
  storage_.reset();

  // The second round shows that the first reopening left nothing changed behind either.
  for (int round = 0; round < 2; ++round) {
    auto reopened = open_storage(db_path());
    ASSERT_TRUE(reopened) << reopened.error().display();
    EXPECT_EQ(schema_text(*reopened), schema_before);
    auto visits = list_recent_visits(*reopened, 10);
    ASSERT_TRUE(visits);
    ASSERT_EQ(visits->size(), 1u);
    EXPECT_EQ((*visits)[0].title, "A");
    auto bookmarks = list_dated_bookmarks(*reopened);
    ASSERT_TRUE(bookmarks);
    ASSERT_EQ(bookmarks->size(), 1u);
    EXPECT_EQ((*bookmarks)[0].created_at, 1234);
  }
}

TEST(OpenStorage, UnopenablePathsFailWithThePathAsContext) {
  TempDir dir;
  struct Case {
    const char* what;
    std::filesystem::path path;
  };
  // One path fails because its folder does not exist, the other because it names a folder.
  const Case cases[] = {
      {"missing folder", dir.path() / "missing" / "velmorin.db"},
      {"a folder in its place", dir.path()},
  };
  for (const Case& c : cases) {
    auto opened = open_storage(c.path);
    ASSERT_FALSE(opened) << c.what;
    ASSERT_EQ(opened.error().context.size(), 1u) << c.what;
    EXPECT_EQ(opened.error().context[0], "opening sqlite database at " + c.path.string()) << c.what;
    EXPECT_FALSE(opened.error().message.empty()) << c.what;
  }
  // A failed opening must not create the folder on its way.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(OpenStorage, AFileThatIsNotADatabaseIsRefusedAndLeftAlone) {
  TempDir dir;
  auto path = dir.path() / "velmorin.db";
  // Long enough to be read as a database header, but without the signature SQLite looks for.
  const std::string content(4096, 'x');
  ASSERT_TRUE(write_file_atomically(path, content));

  auto opened = open_storage(path);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().context.empty());  // the pragma step returns the engine's error unchanged
  EXPECT_NE(opened.error().message.find("not a database"), std::string::npos) << opened.error().message;
  // The refused file is left byte for byte as it was, so nothing of the user's is overwritten.
  EXPECT_EQ(read_file(path).value(), content);
}

TEST(OpenStorage, AConflictingExistingTableFailsTheSchemaStep) {
  TempDir dir;
  auto path = dir.path() / "velmorin.db";
  {
    auto raw = SqliteConnection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(raw);
    // A table of the right name without the expected columns. The scope closes this connection
    // before the store opens the file.
    ASSERT_TRUE(raw->execute_batch("CREATE TABLE visits (address TEXT)"));
  }
  auto opened = open_storage(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().context, std::vector<std::string>{"initializing schema"});
  // The failure names the column that the existing table lacks.
  EXPECT_NE(opened.error().message.find("visited_at"), std::string::npos) << opened.error().message;
}

// Every operation hands the engine's message back when its table is gone.
TEST_F(StoreTest, OperationsReturnTheEngineError) {
  exec_sql(store(), "DROP TABLE visits; DROP TABLE bookmarks;");
  // The operations return results of different types; each is wrapped to give just a string, so
  // one table can hold them all. The wrappers run only in the loop below, after the tables are
  // gone.
  const std::pair<const char*, std::function<std::string()>> operations[] = {
      {"record_visit", [&] { return failure_message(record_visit(store(), "u", "t")); }},
      {"list_recent_visits", [&] { return failure_message(list_recent_visits(store(), 5)); }},
      {"delete_visit", [&] { return failure_message(delete_visit(store(), 1)); }},
      {"clear_visits", [&] { return failure_message(clear_visits(store())); }},
      {"add_bookmark", [&] { return failure_message(add_bookmark(store(), "u", "t")); }},
      {"upsert_bookmark", [&] { return failure_message(upsert_bookmark(store(), "u", "t", 1)); }},
      {"delete_bookmark", [&] { return failure_message(delete_bookmark(store(), "u")); }},
      {"is_bookmarked", [&] { return failure_message(is_bookmarked(store(), "u")); }},
      {"list_bookmarks", [&] { return failure_message(list_bookmarks(store())); }},
      {"list_dated_bookmarks", [&] { return failure_message(list_dated_bookmarks(store())); }},
  };
  for (const auto& [name, run] : operations) {
    std::string message = run();
    // A marker for success does not contain this text, so an operation that hides its failure is
    // caught as well.
    EXPECT_NE(message.find("no such table"), std::string::npos) << name << ": " << message;
  }
}

TEST_F(StoreTest, RecordingAVisitNamesWhatFailed) {
  exec_sql(store(), "DROP TABLE visits");
  auto recorded = record_visit(store(), "https://a.example/", "A");
  ASSERT_FALSE(recorded);
  // The context has a single entry, the step that failed; the engine's own text stays in the
  // message.
  EXPECT_EQ(recorded.error().context, std::vector<std::string>{"recording visit"});
}

}  // namespace
}  // namespace velmorin
