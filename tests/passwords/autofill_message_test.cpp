// Reading the autofill page messages and the origin gate.
#include "passwords/autofill_message.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

using autofill_msg::Connect;
using autofill_msg::Dismiss;
using autofill_msg::Fill;
using autofill_msg::Focus;

// Feeds page messages as raw JSON text to the parser and follows them up to the point where they
// may act. A text becomes one of four variants, Focus, Fill, Connect or Dismiss, or nothing when
// it breaks a rule. Sender addresses are reduced to an https origin, and the gate then combines
// the two steps: it reads the message, looks up the tab and requires the sender's origin to equal
// the tab's. A message that cannot be read stops before the tab is consulted.
TEST(AutofillMessage, AcceptedAndDroppedTexts) {
  struct Case {
    std::string_view text;
    // Only the keys an operation uses are checked, so connect passes with a text as req, and
    // unknown keys are skipped with whatever they hold. A repeated known key is refused even when
    // both values agree. Numbers must be written as integers in range: req 4294967295 passes,
    // while 4294967296, -1 and 1.0 do not. A focus may leave out fields but not focused.
    bool accepted;
  } cases[] = {
      {R"({"op":"focus","req":1,"fields":[],"focused":0})", true},
      {R"({"op":"focus","req":1,"focused":0})", true},
      {R"( {"op":"fill","req":4294967295,"token":"t","pick":0} )", true},
      {R"({"op":"connect","token":"t","req":"ignored"})", true},
      {R"({"op":"dismiss","token":""})", true},
      {R"({"op":"focus","req":1,"focused":0,"extra":{"deep":[1,2]}})", true},
      {R"({"op":"focus","req":1,"focused":0,"fields":[{"ml":-1,"other":true}]})", true},
      {"not json", false},
      {R"("focus")", false},
      {"42", false},
      {R"({"req":1,"focused":0})", false},
      {R"({"op":"blur","req":1})", false},
      {R"({"op":"FOCUS","req":1,"focused":0})", false},
      {R"({"op":"focus","op":"focus","req":1,"focused":0})", false},
      {R"({"op":"focus","req":1,"req":1,"focused":0})", false},
      {R"({"op":"focus","fields":[],"focused":0})", false},
      {R"({"op":"focus","req":1,"fields":[]})", false},
      {R"({"op":"focus","req":4294967296,"focused":0})", false},
      {R"({"op":"focus","req":-1,"focused":0})", false},
      {R"({"op":"focus","req":1.0,"focused":0})", false},
      {R"({"op":"focus","req":1,"focused":-1})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":{}})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":[{"ml":2.5}]})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":[{"vis":1}]})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":[{"name":null}]})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":[{"id":"a","id":"b"}]})", false},
      {R"({"op":"focus","req":1,"focused":0,"fields":[["text"]]})", false},
      {R"({"op":"fill","req":1,"token":"t","pick":-1})", false},
      {R"({"op":"fill","req":1,"token":"t"})", false},
      {R"({"op":"fill","req":1,"token":5,"pick":0})", false},
      {R"({"op":"connect"})", false},
      {R"({"op":"connect","token":"t"} x)", false},
      {R"(["connect","t"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_autofill_msg(c.text).has_value(), c.accepted) << c.text;
}

TEST(AutofillMessage, VariantsCarryTheirValues) {
  // The pick is the largest unsigned 64-bit number, so a parser that went through a signed or
  // floating-point value would lose it.
  auto fill = parse_autofill_msg(R"({"op":"fill","req":7,"token":"tok","pick":18446744073709551615})");
  ASSERT_TRUE(fill);
  auto& f = std::get<Fill>(*fill);
  EXPECT_EQ(f.req, 7u);
  EXPECT_EQ(f.token, "tok");
  EXPECT_EQ(f.pick, UINT64_MAX);
  EXPECT_EQ(std::get<Connect>(*parse_autofill_msg(R"({"op":"connect","token":"c"})")).token, "c");
  EXPECT_EQ(std::get<Dismiss>(*parse_autofill_msg(R"({"op":"dismiss","token":"d"})")).token, "d");

  // The empty object shows that each key of a field is optional and falls back to the struct's
  // defaults. In the second one only the type changes case: EMAIL becomes email, but Username and
  // Login stay as sent.
  auto focus = parse_autofill_msg(
      R"({"op":"focus","req":3,"focused":1,"fields":[{},{"type":"EMAIL","ac":"Username","name":"Login","id":"i","ph":"p","label":"L","im":"email","ml":-1,"vis":true}]})");
  ASSERT_TRUE(focus);
  auto& fo = std::get<Focus>(*focus);
  EXPECT_EQ(fo.req, 3u);
  EXPECT_EQ(fo.focused, 1u);
  ASSERT_EQ(fo.fields.size(), 2u);
  EXPECT_EQ(fo.fields[0], AutofillField{});
  EXPECT_EQ(fo.fields[1], (AutofillField{"email", "Username", "Login", "i", "p", "L", "email", -1, true}));
}

// Oversized focus messages are shortened rather than refused, so a page with very many fields or
// long labels still gets an answer.
TEST(AutofillMessage, FocusIsCutToSize) {
  std::string fields;
  for (int i = 0; i < 100; ++i)
    fields += std::string(i ? "," : "") + R"({"name":"f)" + std::to_string(i) + "\"}";
  auto focus = parse_autofill_msg(R"({"op":"focus","req":1,"focused":90,"fields":[)" + fields + "]}");
  ASSERT_TRUE(focus);
  auto& fo = std::get<Focus>(*focus);
  // Fields f0 to f79 are kept and f80 to f99 dropped. The focused index is left at 90, past the
  // end of the list, so code that indexes with it must check the range first.
  ASSERT_EQ(fo.fields.size(), 80u);
  EXPECT_EQ(fo.fields[79].name, "f79");
  EXPECT_EQ(fo.focused, 90u);

  // 100 three-byte characters (300 bytes) keep 66 of them: 198 bytes.
  std::string euro;
  for (int i = 0; i < 100; ++i) euro += "\xE2\x82\xAC";
  // One byte per character, so the cut falls exactly on the limit of 200 bytes.
  std::string ascii(250, 'a');
  auto cut =
      parse_autofill_msg(R"({"op":"focus","req":1,"focused":0,"fields":[{"label":")" + euro +
                         R"(","name":")" + ascii + R"(","type":"PASSWORD","ac":")" + ascii + R"("}]})");
  ASSERT_TRUE(cut);
  const auto& field = std::get<Focus>(*cut).fields[0];
  // A 67th character would end at byte 201, past the 200-byte limit, so the cut moves back to a
  // character boundary and never leaves a broken UTF-8 sequence.
  EXPECT_EQ(field.label.size(), 198u);
  EXPECT_EQ(field.label, euro.substr(0, 198));
  EXPECT_EQ(field.name, ascii.substr(0, 200));
  EXPECT_EQ(field.ac, ascii.substr(0, 200));
  EXPECT_EQ(field.type, "password");

  // Full Unicode lower-casing of the type only.
  auto lowered = parse_autofill_msg(
      R"({"op":"focus","req":1,"focused":0,"fields":[{"type":"T\u0130TLE\u03a3","name":"NAME"}]})");
  ASSERT_TRUE(lowered);
  EXPECT_EQ(std::get<Focus>(*lowered).fields[0].type, "ti\xCC\x87tle\xCF\x82");
  EXPECT_EQ(std::get<Focus>(*lowered).fields[0].name, "NAME");
}

TEST(AutofillMessage, FarTooLargeMessagesAreDropped) {
  // Two MiB of spaces. Trailing blanks are accepted in a short message, so the size alone causes
  // the refusal.
  std::string padding(2 << 20, ' ');
  EXPECT_FALSE(parse_autofill_msg(R"({"op":"connect","token":"t"})" + padding));
}

// The origin is cut at the first slash, question mark or hash after the host. ASCII letters in the
// host are lower-cased, but the two-byte capital É stays, and an explicit :443 is kept rather than
// dropped as the default port. The scheme must be lower-case https at the very start, and a user
// name or an empty host gives no origin.
TEST(HttpsOrigin, OfAddresses) {
  struct Case {
    std::string_view address;
    std::optional<std::string_view> origin;
  } cases[] = {
      {"https://Example.COM:443/Path?Q=1#F", "https://example.com:443"},
      {"https://a.test", "https://a.test"},
      {"https://a.test?x", "https://a.test"},
      {"https://a.test#x", "https://a.test"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"https://\xC3\x89"
       "cole.TEST/",
       "https://\xC3\x89"
       "cole.test"},
      {"https://user@a.test/", std::nullopt},
      {"https://", std::nullopt},
      {"https://?q", std::nullopt},
      {"https:///path", std::nullopt},
      {"HTTPS://a.test/", std::nullopt},
      {"http://a.test/", std::nullopt},
      {" https://a.test/", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& c : cases) {
    auto origin = https_origin_of_url(c.address);
    EXPECT_EQ(origin.has_value(), c.origin.has_value()) << c.address;
    // Both sides are tested before they are read, because a mismatch above does not end the loop.
    if (origin && c.origin) {
      EXPECT_EQ(*origin, *c.origin) << c.address;
    }
  }
}

TEST(AutofillGate, MessageTabAndSenderMustAgree) {
  const std::string message = R"({"op":"connect","token":"t"})";
  // The address keeps its capital S and query while the origin is already normalised, so the test
  // can tell which of the two the gate hands back.
  TabAutofillOrigin tab{"https://Site.test/login?x=1", "https://site.test"};
  int lookups = 0;
  auto tab_lookup = [&]() -> std::optional<TabAutofillOrigin> {
    ++lookups;
    return tab;
  };

  auto passed = pass_autofill_origin_gate(message, "https://site.test/frame", tab_lookup);
  ASSERT_TRUE(passed);
  // The result carries the tab's own address, not the frame address that the sender gave.
  EXPECT_EQ(passed->address, tab.address);
  EXPECT_EQ(passed->origin, "https://site.test");
  EXPECT_TRUE(std::holds_alternative<Connect>(passed->msg));
  EXPECT_TRUE(pass_autofill_origin_gate(message, "https://SITE.test", tab_lookup));

  // Another port is another origin, even on the same host.
  EXPECT_FALSE(pass_autofill_origin_gate(message, "https://site.test:8443/", tab_lookup));
  EXPECT_FALSE(pass_autofill_origin_gate(message, "https://other.test/", tab_lookup));
  EXPECT_FALSE(pass_autofill_origin_gate(message, "http://site.test/", tab_lookup));
  EXPECT_FALSE(pass_autofill_origin_gate(message, "https://u@site.test/", tab_lookup));
  // A closed tab or one that shows no https page.
  EXPECT_FALSE(pass_autofill_origin_gate(message, "https://site.test/", [] { return std::nullopt; }));

  // A message that does not read never reaches the tab lookup.
  lookups = 0;
  // The sender would match here, so only the unreadable text can stop the call; the counter was
  // reset because the earlier calls may have raised it.
  EXPECT_FALSE(pass_autofill_origin_gate("{", "https://site.test/", tab_lookup));
  EXPECT_EQ(lookups, 0);
}

}  // namespace
}  // namespace velmorin
