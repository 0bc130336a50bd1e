#include "base/json.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

struct Sample {
  bool flag = true;
  std::string name = "default";
  std::optional<std::string> note;
};

Status read_sample(std::string_view text, Sample& out) {
  const JsonField fields[] = {
      {"flag", json_take(out.flag)},
      {"name", json_take(out.name), /*required=*/true},
      {"note", json_take(out.note)},
  };
  return parse_json_record(text, fields);
}

TEST(StrictRecordReader, AcceptsAndRefusesPerTheSharedRules) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"({"name": "a"})", true},
      {" \t\r\n{\"name\": \"a\"}\n ", true},
      {R"({"name": "a", "other": {"deep": [1, {"x": null}]}})", true},
      {R"({"name": "a", "other": 1, "other": 2})", true},  // unknown names may repeat
      {R"({"name": "a", "note": null})", true},
      {R"(["a"])", false},                                  // first value is `flag`: wrong type
      {R"([true, "a", "n"])", true},
      {R"([true, "a", "n", 4])", false},                    // too many values
      {R"([true])", false},                                 // required `name` missing
      {R"({"flag": false})", false},                        // required `name` missing
      {R"({"name": "a", "name": "b"})", false},             // repeated known member
      {R"({"name": "a", "flag": null})", false},            // wrong type
      {R"({"name": "a", "flag": "true"})", false},
      {R"({"Name": "a"})", false},                          // names are case-sensitive
      {R"({"name": "a"} x)", false},                        // trailing text
      {R"({"name": "a"}{})", false},
      {"\xEF\xBB\xBF{\"name\": \"a\"}", false},             // byte-order mark
      {R"("name")", false},
      {"", false},
      {"{\"name\": \"\xff\"}", false},                      // invalid UTF-8 in a string
  };
  for (const auto& c : cases) {
    Sample s;
    EXPECT_EQ(read_sample(c.text, s).has_value(), c.accepted) << c.text;
  }
}

TEST(StrictRecordReader, TakesValuesAndKeepsDefaultsOfAbsentFields) {
  Sample s;
  ASSERT_TRUE(read_sample(R"({"note": "n", "name": "x"})", s));
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.name, "x");
  EXPECT_EQ(s.note, "n");
}

TEST(StrictRecordReader, IntegersMustFitTheirField) {
  std::uint32_t n = 0;
  const JsonField fields[] = {{"n", json_take(n)}};
  EXPECT_TRUE(parse_json_record(R"({"n": 4294967295})", fields));
  EXPECT_EQ(n, 4294967295u);
  EXPECT_FALSE(parse_json_record(R"({"n": 4294967296})", fields));
  EXPECT_FALSE(parse_json_record(R"({"n": -1})", fields));
  EXPECT_FALSE(parse_json_record(R"({"n": 1.0})", fields));
}

TEST(StrictJsonParser, CapsNesting) {
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_FALSE(parse_json_strict(deep));
  EXPECT_TRUE(parse_json_strict(deep, {.max_depth = 200}));
}

TEST(JsonWriter, PrettyFormHasTwoBlankIndentAndNoFinalLineFeed) {
  JsonValue v = JsonValue::object();
  v["b"] = true;
  v["a"] = "x\xff";  // bad UTF-8 is replaced, never thrown
  v["list"] = JsonValue::array();
  EXPECT_EQ(write_json_pretty(v), "{\n  \"b\": true,\n  \"a\": \"x\xEF\xBF\xBD\",\n  \"list\": []\n}");
  EXPECT_EQ(write_json_compact(v), "{\"b\":true,\"a\":\"x\xEF\xBF\xBD\",\"list\":[]}");
}

}  // namespace
}  // namespace velmorin
