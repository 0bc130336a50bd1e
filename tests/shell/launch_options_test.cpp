/*
 * Checks how command-line words become the addresses a starting shell opens. The fixture tests
 * hand arguments and a temporary folder to parse_launch_options and compare the resulting
 * start_urls and new_instance flag. That folder holds a real page.html, because a relative path
 * yields a file URL only when it exists there. The plain tests cover the steps around this:
 * dropping the program path from argv, recognising velmorin: addresses, and separating pairing
 * links from other addresses.
 */
#include "shell/main/launch_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pages/address_input.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

class LaunchOptionsTest : public ::testing::Test {
 protected:
  // dir_ is declared further down but is already constructed when this body runs, since members
  // are initialised first. gtest builds a new fixture for each test, so no test sees another's
  // files.
  LaunchOptionsTest() {
    std::ofstream(dir_.path() / "page.html") << "<p>x</p>";
    std::filesystem::create_directory(dir_.path() / "sub");
  }

  LaunchOptions parse(std::vector<std::string> args) { return parse_launch_options(args, dir_.path()); }
  // Joins the raw path without percent-encoding, so it equals the parser's result only while the
  // temporary folder's path needs no escaping; a space in a plain path comes back as %20.
  std::string file_url(const std::string& name) { return "file://" + (dir_.path() / name).string(); }

  TempDir dir_;
};

TEST_F(LaunchOptionsTest, NewInstanceOptionAndTheEndOfOptions) {
  auto options = parse({"--new-instance", "https://example.org/"});
  EXPECT_TRUE(options.new_instance);
  EXPECT_EQ(options.start_urls, std::vector<std::string>{"https://example.org/"});

  options = parse({"--", "--new-instance"});  // after "--" it is a relative path, which does not exist
  EXPECT_FALSE(options.new_instance);
  EXPECT_TRUE(options.start_urls.empty());

  options = parse({"https://a/", "--new-instance", "-x", "--other"});  // options after an address
  EXPECT_TRUE(options.new_instance);
  EXPECT_EQ(options.start_urls, std::vector<std::string>{"https://a/"});
}

TEST_F(LaunchOptionsTest, ReadsEachArgument) {
  struct Case {
    std::string arg;
    // No value means the argument is skipped, which leaves start_urls empty.
    std::optional<std::string> url;
  } cases[] = {
      {"  \"https://example.org/a b\"  ", "https://example.org/a b"},
      {"'http://example.org'", "http://example.org"},
      {"HTTPS://EXAMPLE.ORG/", "HTTPS://EXAMPLE.ORG/"},
      {"qev://example", "qev://example"},
      {"velmorin://pairing?x=1", "velmorin://pairing?x=1"},
      {"VELMORIN://PAIR", "VELMORIN://PAIR"},
      {"\u3000https://a/\u00a0", "https://a/"},  // Unicode white space
      {"httpx://example.org", std::nullopt},     // a relative path that does not exist
      {"velmorin:other", std::nullopt},
      {"FILE:/C:/a b.html", "file:///C:/a b.html"},
      {"file://server/share/x", "file://server/share/x"},
      {"File:///tmp/x", "file:///tmp/x"},
      {"file:", std::nullopt},
      {"file:C:/x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\"\"", std::nullopt},
      {"%1", std::nullopt},
      {"%U", std::nullopt},
      {"%*", std::nullopt},
      {"page.html", file_url("page.html")},
      {"./sub/../page.html", file_url("page.html")},
      {"missing.html", std::nullopt},
      {"/no/such/dir/a b.html", "file:///no/such/dir/a%20b.html"},  // absolute: taken even when missing
      {"/tmp/./x/../y", "file:///tmp/y"},
  };
  for (const auto& c : cases) {
    // The leading "--" ends the options, so each case is read as an address or path whatever it
    // starts with.
    auto options = parse({"--", c.arg});
    std::vector<std::string> expected;
    if (c.url) expected.push_back(*c.url);
    EXPECT_EQ(options.start_urls, expected) << c.arg;
  }
}

TEST_F(LaunchOptionsTest, KeepsEveryAddressInOrder) {
  auto options = parse({"https://a/", "page.html", "qev://b", "https://c/", "https://d/"});
  // The extra parentheses keep the commas inside the braces from splitting the vector into several
  // macro arguments.
  EXPECT_EQ(options.start_urls, (std::vector<std::string>{"https://a/", file_url("page.html"), "qev://b",
                                                          "https://c/", "https://d/"}));
}

TEST(LaunchOptions, WithoutACurrentFolderRelativePathsAreSkipped) {
  // With an empty folder, "README.md" has nothing to be resolved against and is dropped, while
  // "/abs" needs no folder.
  std::vector<std::string> args = {"README.md", "/abs"};
  EXPECT_EQ(parse_launch_options(args, {}).start_urls, std::vector<std::string>{"file:///abs"});
}

TEST(CollectStartArgs, DropsTheProgramPath) {
  const char* argv[] = {"/usr/bin/velmorin", "--new-instance", "x"};
  EXPECT_EQ(collect_start_args(3, argv), (std::vector<std::string>{"--new-instance", "x"}));
}

TEST(IsVelmorinUrl, PrefixInAnyCaseAfterTrimming) {
  struct Case {
    std::string_view text;
    bool product;
  } cases[] = {
      {"velmorin://pair?x", true}, {"  VELMORIN://PAIR  ", true}, {"velmorin:", true},
      {"velmorin", false},         {"velmori:", false},           {"xvelmorin:", false},
      {"velmorin:\xC3\xA4", true}, {"https://velmorin:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_velmorin_url(c.text), c.product) << c.text;
}

TEST(SplitPairingLinks, KeepsOrderOnBothSides) {
  std::vector<std::string> urls = {"https://a/", "velmorin://pair?1", "qev://b", "Velmorin://pair?2"};
  auto [links, others] = split_pairing_links(urls);
  EXPECT_EQ(links, (std::vector<std::string>{"velmorin://pair?1", "Velmorin://pair?2"}));
  EXPECT_EQ(others, (std::vector<std::string>{"https://a/", "qev://b"}));
}

}  // namespace
}  // namespace velmorin
