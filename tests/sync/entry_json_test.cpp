// JSON forms of entries, collections and the sync state.
#include "sync/entry_json.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::deleted;
using sync_test::put;

// Parse errors and entry errors come back through the same Result, so a failed read may stem from
// either step.
Result<Entry> read_entry(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read_sync_entry(*parsed);
}

TEST(SyncEntryJson, WritesVThenTThenD) {
  // The order v, t, d is fixed, while members inside the value are sorted by name. A deletion is
  // written by leaving v out.
  EXPECT_EQ(serialize_sync_entry(put(R"({"title":"T","added":5})", 12, "dev")),
            R"({"v":{"added":5,"title":"T"},"t":12,"d":"dev"})");
  EXPECT_EQ(serialize_sync_entry(deleted(18446744073709551615u, "d\"\n")),
            R"({"t":18446744073709551615,"d":"d\"\n"})");
}

TEST(SyncEntryJson, ReadsEntries) {
  // Members may come in any order and unknown ones are skipped. Without v the entry is a deletion.
  EXPECT_EQ(read_entry(R"({"d":"x","t":3,"v":[1,"a"],"other":{"z":1}})"), put(R"([1,"a"])", 3, "x"));
  EXPECT_EQ(read_entry(R"({"t":3,"d":"x"})"), deleted(3, "x"));
  // A null v means the same as no v, so a value can't be set to null. Writing it again drops the
  // member.
  auto null_value = read_entry(R"({"v":null,"t":3,"d":"x"})");
  ASSERT_TRUE(null_value);
  EXPECT_TRUE(null_value->is_deletion());
  EXPECT_EQ(serialize_sync_entry(*null_value), R"({"t":3,"d":"x"})");
  EXPECT_EQ(read_entry(R"({"t":18446744073709551615,"d":""})"), deleted(18446744073709551615u, ""));

  struct Bad {
    std::string_view text, error;
  };
  const Bad bad[] = {
      {R"({"v":1,"d":"x"})", "missing field `t`"},
      {R"({"v":1,"t":1})", "missing field `d`"},
      {R"({"t":1,"t":2,"d":"x"})", "duplicate field `t`"},
      {R"({"t":-1,"d":"x"})", "out of range"},
      {R"({"t":18446744073709551616,"d":"x"})", ""},
      {R"({"t":1.5,"d":"x"})", "expected an integer"},
      {R"({"t":1,"d":5})", "expected a string"},
      {R"({"v":{"a":1,"a":2},"t":1,"d":"x"})", "duplicate member `a`"},
      {R"("entry")", ""},
  };
  for (const Bad& b : bad) {
    auto read = read_entry(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_NE(read.error().display().find(b.error), std::string::npos) << read.error().display();
  }
}

TEST(SyncPlainJson, RoundTripsAndReadsLeniently) {
  // The entries are given as b, a but written as a, b: the map sorts its keys, so equal contents
  // give equal text.
  Plain plain{1, {{"b", put(R"({"x":1})", 2, "d")}, {"a", deleted(1, "d")}}};
  std::string text = serialize_plain(plain);
  EXPECT_EQ(text, R"({"schema":1,"entries":{"a":{"t":1,"d":"d"},"b":{"v":{"x":1},"t":2,"d":"d"}}})");
  EXPECT_EQ(parse_plain(text), plain);
  // Only the schema is required; missing entries read as an empty map. Entries that are present
  // must be an object, so null is refused below.
  EXPECT_EQ(parse_plain(R"({"schema":0})"), (Plain{0, {}}));
  EXPECT_EQ(parse_plain(R"({"x":true,"schema":7,"entries":{}})"), (Plain{7, {}}))
      << "the caller judges the schema";
  // Repeated keys are refused rather than letting one entry win. 4294967296 is one more than 32
  // bits can hold and must not be cut down to 0.
  for (std::string_view bad :
       {R"({"entries":{}})", R"({"schema":1,"entries":[]})", R"({"schema":1,"entries":null})",
        R"({"schema":1,"entries":{"a":{"t":1,"d":"d"},"a":{"t":2,"d":"d"}}})",
        R"({"schema":1,"entries":{"a":{"t":1}}})", R"({"schema":4294967296})", "{", ""})
    EXPECT_FALSE(parse_plain(bad)) << bad;
}

TEST(SyncPlainJson, WritesTheCurrentSchemaWhateverWasRead) {
  // The writer ignores the schema in the struct. Content read as schema 7 would go out labelled 1,
  // so a caller has to check the schema before it writes anything back.
  for (std::uint32_t read : {0u, 1u, 7u}) {
    Plain plain{read, {{"a", deleted(1, "d")}}};
    EXPECT_EQ(serialize_plain(plain), R"({"schema":1,"entries":{"a":{"t":1,"d":"d"}}})") << read;
  }
}

// A collection or state file whose maps have the wrong type says so the way every strict reader does.
TEST(SyncCollectionJson, WrongTypesNameWhatWasFoundAndWhatWasExpected) {
  struct Case {
    std::string_view text;
    bool state;  // read as the sync state, else as a collection
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"schema":1,"entries":[]})", false,
       "field `entries`: invalid type: an array, expected an object of entries"},
      {R"({"schema":1,"entries":"x"})", false, "invalid type: a string, expected an object of entries"},
      {R"({"bases":[]})", true, "field `bases`: invalid type: an array, expected an object of collections"},
      {R"({"bases":{"tabs":null}})", true,
       "field `bases`: collection `tabs`: invalid type: null, expected an object of entries"},
  };
  // The two parsers return different Result types; the generic lambda reduces both to an optional
  // error so one loop can check them.
  auto error_of = [](const auto& read) -> std::optional<Error> {
    if (read) return std::nullopt;
    return read.error();
  };
  for (const Case& c : cases) {
    auto error = c.state ? error_of(parse_sync_state(c.text)) : error_of(parse_plain(c.text));
    ASSERT_TRUE(error) << c.text;
    // The text is searched for as a part of the message, so wording around it may change. Where a
    // path is given, it runs from the outer field to the inner collection.
    EXPECT_NE(error->display().find(c.error), std::string::npos) << c.text << " gave " << error->display();
  }
}

TEST(SyncStateJson, RoundTripsAndDefaults) {
  State state;
  state.bases["settings"] = {{"theme", put(R"("dark")", 5, "me")}};
  // A collection with an empty base is still written, as {}, and survives the round trip.
  state.bases["bookmarks"] = {};
  state.last_sync = 1700000000000;
  std::string text = serialize_sync_state(state);
  EXPECT_EQ(
      text,
      R"({"bases":{"bookmarks":{},"settings":{"theme":{"v":"dark","t":5,"d":"me"}}},"last_sync":1700000000000})");
  EXPECT_EQ(parse_sync_state(text), state);
  // Both members are optional on reading, but the writer puts out both, even for a default state.
  EXPECT_EQ(parse_sync_state("{}"), State{});
  EXPECT_EQ(serialize_sync_state(State{}), R"({"bases":{},"last_sync":0})");
  // Refused are a wrong type for the bases, an entry without d, a negative time, a repeated
  // collection name and a top level that isn't an object.
  for (std::string_view bad : {R"({"bases":[]})", R"({"bases":{"s":{"k":{"t":1}}}})", R"({"last_sync":-1})",
                               R"({"bases":{"s":{},"s":{}}})", "[1]"})
    EXPECT_FALSE(parse_sync_state(bad)) << bad;
}

}  // namespace
}  // namespace velmorin
