/*
 * Checks how text typed in the address bar is sorted into the alternatives of NavInput: nothing,
 * an internal page, a qev address or name, a URL, a bare host, a question for a site, or plain
 * text. The tables pair an input with its expected result, and a shared helper classifies each one
 * with the qev_first setting on and off. Very long inputs and the two address predicates are
 * called directly. Text is the fallback, so many rows show a near miss that must not become
 * something to load.
 */
#include "pages/address_input.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

using namespace nav_input;

// Makes failures readable. std::visit needs an overload for every alternative, so a new one in
// NavInput does not compile until it is added here; Ask prints as Ask{example.com|hi}.
std::string describe(const NavInput& input) {
  struct Describe {
    std::string operator()(const Empty&) const { return "Empty"; }
    std::string operator()(const About& v) const { return "About{" + v.url + "}"; }
    std::string operator()(const QevAddress& v) const { return "QevAddress{" + v.target + "}"; }
    std::string operator()(const Url& v) const { return "Url{" + v.url + "}"; }
    std::string operator()(const BareHost& v) const { return "BareHost{" + v.host + "}"; }
    std::string operator()(const Ask& v) const { return "Ask{" + v.site + "|" + v.question + "}"; }
    std::string operator()(const QevName& v) const { return "QevName{" + v.name + "}"; }
    std::string operator()(const Text& v) const { return "Text{" + v.text + "}"; }
  };
  return std::visit(Describe{}, input);
}

struct Case {
  std::string text;
  NavInput with_qev_first;  // with the setting off only BareHost changes: it loads over https at once
};

// Each row is checked twice, and the trace adds the input to a failure, which would otherwise
// point only at this shared function.
void expect_classified(const Case& c) {
  SCOPED_TRACE("input: \"" + c.text + "\"");
  const NavInput on = classify_address_input(c.text, true);
  EXPECT_EQ(on, c.with_qev_first) << "got " << describe(on) << ", want " << describe(c.with_qev_first);
  NavInput want_off = c.with_qev_first;
  if (const auto* host = std::get_if<BareHost>(&want_off)) want_off = Url{"https://" + host->host};
  const NavInput off = classify_address_input(c.text, false);
  EXPECT_EQ(off, want_off) << "qev_first off: got " << describe(off) << ", want " << describe(want_off);
}

TEST(ClassifyAddressInput, EmptyAndInternalPages) {
  const Case cases[] = {
      {"", Empty{}},
      {"   ", Empty{}},
      {"\u3000\t\n\u00a0\u2028", Empty{}},  // Unicode white space only
      {"qev://", Empty{}},
      {"qev:///", Empty{}},
      {"  QEV://  ", Empty{}},
      {" About:Home ", About{"about:newtab"}},
      {"about:blank", About{"about:newtab"}},
      {"about:velmorin", About{"about:version"}},
      {"ABOUT:PREFERENCES", About{"about:settings"}},
      {"\u00a0about:history\u2003", About{"about:history"}},
      {"about:audit", About{"about:audit"}},
      {"about:foo", Text{"about:foo"}},
      {"about:history?x", Text{"about:history?x"}},
      {"about: history", Text{"about: history"}},
      // Only A-Z are lower-cased: a dotless capital I is no "i".
      {"about:h\u0130story", Text{"about:h\u0130story"}},
  };
  for (const Case& c : cases) expect_classified(c);
}

TEST(ClassifyAddressInput, QuestionsForASite) {
  const Case cases[] = {
      {"@example.com When are you open?", Ask{"example.com", "When are you open?"}},
      {"@Example.COM/ hi", Ask{"example.com", "hi"}},
      {"@qev://example.com hi", Ask{"example.com", "hi"}},
      {"@shop.example:8443 price?", Ask{"shop.example:8443", "price?"}},
      {"@my_shop\u3000  what now \u2003", Ask{"my_shop", "what now"}},  // any Unicode blank separates
      {"@shop a\nb", Ask{"shop", "a\nb"}},
      // "qev://" is stripped in its exact case only; ":" and "/" then fail the site test.
      {"@QEV://example.com hi", Text{"@QEV://example.com hi"}},
      {"@example.com", Text{"@example.com"}},
      {"@example.com \u00a0", Text{"@example.com"}},  // the question trims to nothing
      {"@ example", Text{"@ example"}},
      {"@/ hi", Text{"@/ hi"}},
      {"@qev:// hi", Text{"@qev:// hi"}},
      {"@exa<mple hi", Text{"@exa<mple hi"}},
      {"@b\u00fccher.de frage", Text{"@b\u00fccher.de frage"}},
      {"@user@example.com hi", Text{"@user@example.com hi"}},
  };
  for (const Case& c : cases) expect_classified(c);
}

TEST(ClassifyAddressInput, SchemesAndAnswersAddresses) {
  const Case cases[] = {
      {"QEV://Example/", QevAddress{"Example"}},
      {"qev://shop/menu//", QevAddress{"shop/menu"}},
      {"qev://a b", QevAddress{"a b"}},
      {"HTTPS://Example.com/A", Url{"HTTPS://Example.com/A"}},
      {" https://example.com/a b ", Url{"https://example.com/a b"}},
      {"https://user:pw@bank.example/", Url{"https://user:pw@bank.example/"}},
      {"http://[::1]:8080/", Url{"http://[::1]:8080/"}},
      {"file:///etc/passwd", Url{"file:///etc/passwd"}},
      {"FILE:///tmp/x", Url{"FILE:///tmp/x"}},
      {"http:/example.com", Text{"http:/example.com"}},
      {"file:/etc/passwd", Text{"file:/etc/passwd"}},
      // Script, data and other schemes never become something to load.
      {"javascript:alert(1)", Text{"javascript:alert(1)"}},
      {"JavaScript://example.com/%0aalert(1)", Text{"JavaScript://example.com/%0aalert(1)"}},
      {"javascript:80", Text{"javascript:80"}},
      {"data:text/html,<script>alert(1)</script>", Text{"data:text/html,<script>alert(1)</script>"}},
      {"vbscript:msgbox", Text{"vbscript:msgbox"}},
      {"ftp://example.com/", Text{"ftp://example.com/"}},
  };
  for (const Case& c : cases) expect_classified(c);
}

TEST(ClassifyAddressInput, AddressesWithoutAScheme) {
  const Case cases[] = {
      {"example.com/path/", BareHost{"example.com/path"}},
      {"example.com", BareHost{"example.com"}},
      {"www.example.co.uk", BareHost{"www.example.co.uk"}},
      {"example.com:8080", BareHost{"example.com:8080"}},
      {"xn--bcher-kva.de/x?y=1", BareHost{"xn--bcher-kva.de/x?y=1"}},
      {"\u00a0example.com\u3000", BareHost{"example.com"}},
      // Local addresses load over http at once, also with qev_first on.
      {"localhost:8080/app", Url{"http://localhost:8080/app"}},
      {"LocalHost", Url{"http://LocalHost"}},
      {"localhost/", Url{"http://localhost"}},
      {"192.168.1.1", Url{"http://192.168.1.1"}},
      {"127.0.0.1:3000/", Url{"http://127.0.0.1:3000"}},
      {"0000127.0.0.001", Url{"http://0000127.0.0.001"}},
      // Look-alikes of local addresses are ordinary hosts.
      {"127.0.0.1.evil.com", BareHost{"127.0.0.1.evil.com"}},
      {"localhost.evil.com", BareHost{"localhost.evil.com"}},
      {"10.0.0.300", Text{"10.0.0.300"}},
      {"1.2.3", Text{"1.2.3"}},
      {"1.2.3.4.5", Text{"1.2.3.4.5"}},
      // Not address-like.
      {"example.com:", Text{"example.com:"}},
      {"example.com:80a", Text{"example.com:80a"}},
      {"a.b", Text{"a.b"}},
      {".example.com", Text{".example.com"}},
      {"example..com", Text{"example..com"}},
      {"example.com.", Text{"example.com."}},
      {"exa mple.com", Text{"exa mple.com"}},
      {"example.com/a\u00a0b", Text{"example.com/a\u00a0b"}},
      {"b\u00fccher.de", Text{"b\u00fccher.de"}},
      {"user@example.com", Text{"user@example.com"}},
      {"user:pass@example.com/", Text{"user:pass@example.com/"}},
      {"[::1]:8080", Text{"[::1]:8080"}},
      {"example.com?q=1", Text{"example.com?q=1"}},
      {"example.c0m", Text{"example.c0m"}},
  };
  for (const Case& c : cases) expect_classified(c);
}

TEST(ClassifyAddressInput, NamesAndOtherText) {
  // 63 characters is the longest label DNS allows, so these two strings sit on either side of the
  // limit.
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  // A name is one label: lower-cased, with no hyphen at either end and not digits alone. A single
  // trailing slash is forgiven, while "example//" stays Text.
  const Case cases[] = {
      {"Example", QevName{"example"}},
      {"example/", QevName{"example"}},
      {"a", QevName{"a"}},
      {"web-2-go", QevName{"web-2-go"}},
      {label63, QevName{label63}},
      {label64, Text{label64}},
      {"example//", Text{"example//"}},
      {"-example", Text{"-example"}},
      {"example-", Text{"example-"}},
      {"123", Text{"123"}},
      {"what is the time", Text{"what is the time"}},
      {"caf\u00e9", Text{"caf\u00e9"}},
      {"\xff\xfe", Text{"\xff\xfe"}},  // ill-formed UTF-8 is kept, not repaired or dropped
      {"\xc2", Text{"\xc2"}},          // a cut-off no-break space is no white space
  };
  for (const Case& c : cases) expect_classified(c);
}

TEST(ClassifyAddressInput, VeryLongInputs) {
  // About a million letters: far over the limit for a name and without a dot, so the result is
  // Text with nothing cut off.
  const std::string words(1 << 20, 'a');
  EXPECT_EQ(classify_address_input(words, true), NavInput{Text{words}});

  std::string host;
  // Gives 50000 labels of one letter and then "com", 100003 characters in all. The label limit
  // applies to names, and no limit on the whole length turns this host into Text.
  for (int i = 0; i < 50000; ++i) host += "a.";
  host += "com";
  EXPECT_EQ(classify_address_input(host + "/", true), NavInput{BareHost{host}});

  // Every one of the 1048576 slashes after the x has to go, not just the last.
  const std::string slashes = "qev://x" + std::string(1 << 20, '/');
  EXPECT_EQ(classify_address_input(slashes, true), NavInput{QevAddress{"x"}});

  const std::string blanks(1 << 16, ' ');
  // Blanks are trimmed at both ends and also between site and question. The expected value stands
  // in parentheses because the preprocessor would split the macro's arguments at the comma inside
  // the braces.
  EXPECT_EQ(classify_address_input(blanks + "@site " + blanks + "why" + blanks, true),
            (NavInput{Ask{"site", "why"}}));
}

TEST(AddressTests, LooksLikeAddressAndLocalHosts) {
  struct Row {
    std::string_view text;
    bool address;
    bool local;
  } rows[] = {
      {"example.com:8080", true, false}, {"localhost", true, true},         {"LOCALHOST:1/x", true, true},
      {"255.255.255.255", true, true},   {"256.1.1.1", false, false},       {"1.1.1.01", true, true},
      {"example.com:", false, false},    {"example.com:80a", false, false}, {"a.b", false, false},
      {"a-b.example", true, false},      {"a_b.example", false, false},     {":80", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(looks_like_address(row.text), row.address) << row.text;
    EXPECT_EQ(is_localhost_or_ipv4(row.text), row.local) << row.text;
  }
}

}  // namespace
}  // namespace velmorin
