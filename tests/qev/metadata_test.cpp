/*
 * Checks the reader for a site's description of itself, from the smallest reply that is accepted
 * to the exact wording and position of errors. Five top-level members are required, while app and
 * supports may be left out. Structures can be given as objects or as positional arrays, and each
 * form has its own rule about what may be missing. Contents such as colours and addresses are
 * taken as written, so a successful read says nothing about whether they are usable.
 */
#include "qev/metadata.h"

#include <gtest/gtest.h>

namespace velmorin::qev {
namespace {

// The text is 95 characters long, which the position test below depends on: a character appended
// to it is at column 96. Changing this string means changing that expectation.
constexpr const char* kMinimal =
    R"({"protocol":"qev","version":"0.4","site":{"name":"Acme"},"capabilities":[],"response_types":[]})";

// With no brand at all, each of the three colours takes its default. This does not extend to a
// brand that is given in part, which is refused below.
TEST(QevMetadataReader, MinimalReplyTakesEveryDefault) {
  auto metadata = parse_qev_metadata(kMinimal);
  ASSERT_TRUE(metadata) << metadata.error().display();
  EXPECT_EQ(metadata->protocol, "qev");
  EXPECT_EQ(metadata->version, "0.4");
  EXPECT_EQ(metadata->site.name, "Acme");
  EXPECT_EQ(metadata->site.description, "");
  EXPECT_FALSE(metadata->site.logo);
  EXPECT_EQ(metadata->site.brand.primary, "#818cf8");
  EXPECT_EQ(metadata->site.brand.secondary, "#22d3ee");
  EXPECT_EQ(metadata->site.brand.accent, "#818cf8");
  EXPECT_FALSE(metadata->app);
  EXPECT_TRUE(metadata->supports.empty());
}

// The accent "nonsense" is kept because colours are not checked here, and "/app" is not resolved
// against the site's address. Unknown members are skipped, and the capital in "Stream" is
// preserved.
TEST(QevMetadataReader, ReadsAFullReply) {
  auto metadata = parse_qev_metadata(R"({
    "protocol": "qev", "version": "0.4",
    "site": {"name": "Acme", "description": "Tools", "logo": "https://acme/logo.png",
             "brand": {"primary": "#111111", "secondary": "#222222", "accent": "nonsense"}},
    "capabilities": ["hours", "stock"], "response_types": ["text"],
    "app": {"url": "/app"}, "supports": ["Stream", "context.history"], "x-extra": {"a": [1, 2]}
  })");
  ASSERT_TRUE(metadata) << metadata.error().display();
  EXPECT_EQ(metadata->site.logo, "https://acme/logo.png");
  EXPECT_EQ(metadata->site.brand.accent, "nonsense");
  EXPECT_EQ(metadata->capabilities, (std::vector<std::string>{"hours", "stock"}));
  // The app is optional, so its presence has to be asserted before it is dereferenced.
  ASSERT_TRUE(metadata->app);
  EXPECT_EQ(metadata->app->url, "/app");
  EXPECT_FALSE(metadata->app->title);
  EXPECT_EQ(metadata->supports, (std::vector<std::string>{"Stream", "context.history"}));
}

// Each case replaces one part of the minimal reply.
TEST(QevMetadataReader, RefusesBrokenRepliesWithTheReadersText) {
  struct Case {
    const char* json;
    const char* error;  // null when the reply reads
  } cases[] = {
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[],"app":null})",
       nullptr},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A","brand":{"primary":"#fff"}},"capabilities":[],)"
       R"("response_types":[]})",
       "missing field `secondary`"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[],)"
       R"("supports":null})",
       "expected an array"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A","description":null},"capabilities":[],)"
       R"("response_types":[]})",
       "expected a string"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A","brand":null},"capabilities":[],"response_types":[]})",
       "expected"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":["a",1],"response_types":[]})",
       "expected a string"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A","brand":{"primary":1,"secondary":"","accent":""}},)"
       R"("capabilities":[],"response_types":[]})",
       "expected a string"},
      {R"({"protocol":"qev","protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],)"
       R"("response_types":[]})",
       "duplicate field `protocol`"},
      {R"({"Protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[]})",
       "missing field `protocol`"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[]} x)",
       "trailing characters"},
      {"{\"protocol\":\"qev\",\"version\":\"0.4\",\"site\":{\"name\":\"A\"},\"capabilities\":[],"
       "\"response_types\":[]} \t\r\n",
       nullptr},
      {R"({"protocol":"qev","version":"0.4","site":["A","about"],"capabilities":[],"response_types":[]})",
       "invalid length 2, expected struct QevSite with 4 elements"},
      {R"({"protocol":"qev","version":"0.4","site":["A"],"capabilities":[],"response_types":[]})",
       "invalid length 2, expected struct QevSite with 4 elements"},
      {R"({"protocol":"qev","version":"0.4","site":[],"capabilities":[],"response_types":[]})",
       "invalid length 0, expected struct QevSite with 4 elements"},
      {R"({"protocol":"qev","version":"0.4","site":["A","about",null],"capabilities":[],"response_types":[]})",
       nullptr},
      {R"({"protocol":"qev","version":"0.4","site":["A","",null,null,5],"capabilities":[],"response_types":[]})",
       "invalid length 5"},
      {R"(["qev","0.4",{"name":"A"},[],[]])", nullptr},
      {R"(["qev","0.4",{"name":"A"},[]])", "invalid length 4, expected struct QevMetadata with 7 elements"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[],)"
       R"("app":{"title":"t"}})",
       "missing field `url`"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[],"app":["/a"]})",
       nullptr},
      {R"("qev")", "invalid type"},
  };
  for (const auto& c : cases) {
    auto metadata = parse_qev_metadata(c.json);
    if (!c.error) {
      EXPECT_TRUE(metadata) << c.json << ": " << metadata.error().display();
      // A reply that reads has no error to look at, so the checks below must be skipped.
      continue;
    }
    ASSERT_FALSE(metadata) << c.json;
    EXPECT_EQ(metadata.error().kind, ErrorKind::Decode);
    // Looks for a fragment, since the displayed text also carries the position and may have more
    // around it.
    EXPECT_NE(metadata.error().display().find(c.error), std::string::npos)
        << c.json << "\n  gave: " << metadata.error().display();
  }
}

// Every reading error ends with where the reader stopped; only text after a
// whole value is "trailing characters".
TEST(QevMetadataReader, ErrorsNameTheirKindAndPosition) {
  struct Case {
    std::string json;
    std::string message;  // the innermost error's whole text
  } cases[] = {
      {R"({"protocol":"QEV",)", "at line 1 column 18"},
      {"{\"protocol\":\"QEV\",\n  \"version\":", "at line 2 column 12"},
      {std::string(kMinimal) + "\n  x", "trailing characters at line 2 column 3"},
      {std::string(kMinimal) + "}", "trailing characters at line 1 column 96"},
      {R"({"protocol":"qev","version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[],)"
       "\n\"supports\":null}",
       "invalid type: null, expected an array at line 2 column 16"},
      {R"({"protocol":1,"version":"0.4","site":{"name":"A"},"capabilities":[],"response_types":[]})",
       "invalid type: an integer, expected a string at line 1 column 88"},
      {"{\"protocol\":\"qev\"}\n\n", "missing field `version` at line 1 column 18"},
      {R"("qev")", "invalid type: a string, expected struct QevMetadata at line 1 column 5"},
  };
  for (const Case& c : cases) {
    auto metadata = parse_qev_metadata(c.json);
    ASSERT_FALSE(metadata) << c.json;
    EXPECT_EQ(metadata.error().kind, ErrorKind::Decode);
    const std::string& message = metadata.error().message;
    // Compares the end of the message, because the position comes last and text may precede the
    // expected part.
    EXPECT_TRUE(message.ends_with(c.message)) << c.json << "\n  gave: " << message;
    // A reply that is cut short or has a wrong type must not be blamed on extra text, so the
    // phrase may not appear anywhere in those messages.
    if (!c.message.starts_with("trailing")) {
      EXPECT_EQ(message.find("trailing characters"), std::string::npos) << c.json << "\n  gave: " << message;
    }
  }
}

}  // namespace
}  // namespace velmorin::qev
