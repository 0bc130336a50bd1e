/*
 * Checks the reader that turns one JSON block into a variant, whose index the tests compare with
 * the expected tag. A block can be an object with its members in any order or an array with the
 * tag first. Known kinds are read strictly, while an unfamiliar kind becomes the unknown
 * alternative instead of an error. Text passed to deserialize_qev_block must name its kind in
 * words; already parsed values given to deserialize_qev_block_content may also use a number.
 */
#include "qev/block.h"

#include <gtest/gtest.h>

#include "qev/wire_json.h"

namespace velmorin::qev {
namespace {

// How a case should come out: the tag it reads as, or -1 for a failure.
struct BlockCase {
  const char* json;
  int tag;
};

// A variant index is not negative, so -1 cannot be confused with a tag.
constexpr int kFails = -1;
// These numbers are both positions in the variant and the numeric kinds of stream events, so
// reordering the variant would break the two together.
constexpr int kText = 0, kLink = 1, kLocation = 3, kProduct = 7, kUnknown = 8;

// Repeating a known field is an error even when the first value was null, but repeated unknown
// members are ignored. In an object an optional field may be absent or null; in an array its place
// must be filled, so ["link","L","u"] fails and ["link","L","u",null] reads. An unknown kind in
// array form must stand alone. A product's price has to be text, so 19.99 without quotes is
// refused.
TEST(QevBlockReader, ReadsOrRefusesEachShapeOfBlock) {
  const BlockCase cases[] = {
      {R"({"kind":"text","text":"Hello"})", kText},
      {R"({"text":"Hello","kind":"text"})", kText},  // the tag may come last
      {R"({"kind":"text","text":""})", kText},
      {R"({"kind":"text"})", kFails},
      {R"({"kind":"text","text":null})", kFails},
      {R"({"kind":"text","text":5})", kFails},
      {R"({"kind":"text","text":"a","text":"b"})", kFails},
      {R"({"kind":"text","text":"a","url":"u","extra":[1,{"x":2}],"extra":true})", kText},
      {R"({"kind":"link","label":"L","url":"u"})", kLink},
      {R"({"kind":"link","label":"L","url":"u","description":null})", kLink},
      {R"({"kind":"link","label":"L"})", kFails},
      {R"({"kind":"link","label":"L","URL":"u"})", kFails},
      {R"({"kind":"link","label":"L","url":"u","description":null,"description":"d"})", kFails},
      {R"({"kind":"link","label":"L","url":"u","description":7})", kFails},
      {R"({"kind":"product","name":"N","url":"u","price":19.99})", kFails},
      {R"({"kind":"product","name":"N","url":"u","price":"19.99","currency":"EUR"})", kProduct},
      {R"({"kind":"location","formatted":"1 Main St"})", kLocation},
      {R"({"kind":"location","name":"Home"})", kFails},
      {R"({"kind":"weather","temp":3})", kUnknown},
      {R"({"kind":"unknown"})", kUnknown},
      {R"({"kind":"Text","text":"a"})", kUnknown},
      {R"({"kind":" text","text":"a"})", kUnknown},
      {R"({"kind":"contact-card","name":"a"})", kUnknown},
      {R"({"kind":""})", kUnknown},
      {R"({"kind":"text","kind":"text","text":"a"})", kFails},
      {R"({"kind":"weather","kind":"weather"})", kFails},
      {R"({"text":"a"})", kFails},
      {R"({})", kFails},
      {R"({"kind":1,"label":"L","url":"u"})", kFails},  // numeric kinds only in stream events
      {R"({"kind":null})", kFails},
      {R"("text")", kFails},
      {R"(3)", kFails},
      {R"(true)", kFails},
      {R"(null)", kFails},
      {R"(["link","L","u",null])", kLink},
      {R"(["link","L","u"])", kFails},
      {R"(["link","L","u",null,"x"])", kFails},
      {R"(["text","a","b"])", kFails},
      {R"(["text",null])", kFails},
      {R"(["weather"])", kUnknown},
      {R"(["weather","x"])", kFails},
      {R"([])", kFails},
  };
  for (const auto& c : cases) {
    auto block = deserialize_qev_block(c.json);
    if (c.tag == kFails) {
      ASSERT_FALSE(block) << c.json;
      EXPECT_EQ(block.error().kind, ErrorKind::Decode) << c.json;
    } else {
      // The streamed message is evaluated only when the check fails, so error() is not called on a
      // block that was read.
      ASSERT_TRUE(block) << c.json << ": " << block.error().display();
      EXPECT_EQ(int(block->index()), c.tag) << c.json;
    }
  }
}

// The reader passes texts on unjudged: blanks stay, and an address such as javascript:x is not
// refused. Whoever opens the address has to decide whether it is acceptable.
TEST(QevBlockReader, KeepsTextsExactlyAndLeavesAbsentFieldsNotGiven) {
  auto link =
      deserialize_qev_block(R"({"kind":"link","label":"  L ","url":"javascript:x","description":null})");
  ASSERT_TRUE(link);
  const auto& l = std::get<LinkBlock>(*link);
  EXPECT_EQ(l.label, "  L ");
  EXPECT_EQ(l.url, "javascript:x");
  EXPECT_FALSE(l.description.has_value());

  auto empty = deserialize_qev_block(R"({"kind":"link","label":"","url":"","description":""})");
  ASSERT_TRUE(empty);
  // An empty description is a given value, unlike null or an absent one, so the optional holds "".
  EXPECT_EQ(std::get<LinkBlock>(*empty).description, std::optional<std::string>(""));

  auto place = deserialize_qev_block(R"({"formatted":"1 Main St, Springfield","kind":"location"})");
  ASSERT_TRUE(place);
  const auto& p = std::get<LocationBlock>(*place);
  EXPECT_EQ(p.formatted, "1 Main St, Springfield");
  EXPECT_FALSE(p.name || p.street || p.city || p.state || p.zip || p.country);

  auto product =
      deserialize_qev_block(R"(["product","Lamp","https://s/l","19.99","EUR",null,null,"qev-aff:7"])");
  ASSERT_TRUE(product);
  const auto& pr = std::get<ProductBlock>(*product);
  EXPECT_EQ(pr.price, "19.99");
  EXPECT_EQ(pr.currency, "EUR");
  EXPECT_FALSE(pr.description);
  EXPECT_EQ(pr.attribution, "qev-aff:7");
}

// The length in an array error leaves out the tag: ["link","L","u"] has three elements but is
// reported as length 2.
TEST(QevBlockReader, ErrorsNameTheFieldAtFault) {
  struct Case {
    const char* json;
    const char* names;
  } cases[] = {
      {R"({"kind":"link","label":"L"})", "missing field `url`"},
      {R"({"text":"a"})", "missing field `kind`"},
      {R"({"kind":"text","kind":"text"})", "duplicate field `kind`"},
      {R"({"kind":"link","label":"L","url":"u","description":null,"description":"d"})",
       "duplicate field `description`"},
      {R"(["link","L","u"])", "invalid length 2"},
  };
  for (const auto& c : cases) {
    auto block = deserialize_qev_block(c.json);
    ASSERT_FALSE(block) << c.json;
    EXPECT_NE(block.error().display().find(c.names), std::string::npos) << block.error().display();
  }
}

// The number must be written as a whole number: 1.0 and 1e0 equal 1 but are refused, as is -1.
// Numbers with no known kind, from 8 up to 18446744073709551615, the largest 64-bit value, read as
// unknown; one more no longer fits and fails.
TEST(QevBlockReader, StreamEventBlocksAlsoTakeTagNumbers) {
  struct Case {
    const char* json;
    int tag;
  } cases[] = {
      {R"({"kind":1,"label":"L","url":"u"})", kLink},
      {R"({"kind":0,"text":"a"})", kText},
      {R"({"kind":7,"name":"N","url":"u"})", kProduct},
      {R"({"kind":8})", kUnknown},
      {R"({"kind":42,"whatever":1})", kUnknown},
      {R"({"kind":18446744073709551615})", kUnknown},
      {R"({"kind":18446744073709551616})", kFails},  // beyond 64 bits
      {R"({"kind":-1})", kFails},
      {R"({"kind":1.0,"label":"L","url":"u"})", kFails},
      {R"({"kind":1e0,"label":"L","url":"u"})", kFails},
      {R"({"kind":true})", kFails},
      {R"([1,"L","u",null])", kLink},
  };
  for (const auto& c : cases) {
    auto value = parse_json_strict(c.json);
    // Each case is valid JSON, even the number beyond 64 bits, so the refusals expected below come
    // from the block reader and not from the parser.
    ASSERT_TRUE(value) << c.json;
    auto block = deserialize_qev_block_content(*value);
    if (c.tag == kFails) {
      EXPECT_FALSE(block) << c.json;
    } else {
      ASSERT_TRUE(block) << c.json << ": " << block.error().display();
      EXPECT_EQ(int(block->index()), c.tag) << c.json;
    }
  }
}

}  // namespace
}  // namespace velmorin::qev
