#pragma once
// A store opened in a fresh temporary folder, with raw SQL access for
// arranging rows the operations cannot make (chosen times, foreign shapes).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/storage.h"
#include "test_support/temp_dir.h"

namespace velmorin {

inline void exec_sql(const Storage& storage, const char* sql) {
  auto done = storage.conn.execute_batch(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().display();
}

// The first column of the first row as an integer; -1 when there is no row.
inline std::int64_t query_int(const Storage& storage, std::string_view sql) {
  auto statement = storage.conn.prepare(sql);
  EXPECT_TRUE(statement) << sql;
  if (!statement) return -1;
  auto row = statement->step();
  if (!row || !*row) return -1;
  return statement->column_int64(0).value_or(-1);
}

inline std::string query_text(const Storage& storage, std::string_view sql) {
  auto statement = storage.conn.prepare(sql);
  EXPECT_TRUE(statement) << sql;
  if (!statement || !statement->step().value_or(false)) return "<no row>";
  return statement->column_text(0).value_or("<not text>");
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_storage(db_path());
    ASSERT_TRUE(opened) << opened.error().display();
    storage_.emplace(std::move(*opened));
  }

  std::filesystem::path db_path() const { return dir_.path() / "velmorin.db"; }
  const Storage& store() const { return *storage_; }

  void insert_visit_at(std::string_view url, std::int64_t visited_at) {
    auto statement = store().conn.prepare("INSERT INTO visits (url, title, visited_at) VALUES (?1, '', ?2)");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->bind(1, url));
    ASSERT_TRUE(statement->bind(2, visited_at));
    ASSERT_TRUE(statement->execute());
  }

  TempDir dir_;
  std::optional<Storage> storage_;
};

}  // namespace velmorin
