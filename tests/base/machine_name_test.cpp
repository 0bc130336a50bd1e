#include "base/machine_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_support/map_env_lookup.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

TEST(MachineName, TheFirstSourceWithANameWinsTrimmed) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> hostname_file;  // none: there is no such file
    std::optional<std::string> name;
  };
  const std::string em_space = "\xE2\x80\x83";
  const std::vector<Case> cases{
      {"COMPUTERNAME first", {{"COMPUTERNAME", "  DESK-7 \t"}, {"HOSTNAME", "laptop"}}, "box\n", "DESK-7"},
      {"blank COMPUTERNAME", {{"COMPUTERNAME", " \t "}, {"HOSTNAME", " laptop\n"}}, "box\n", "laptop"},
      {"empty COMPUTERNAME", {{"COMPUTERNAME", ""}, {"HOSTNAME", "laptop"}}, std::nullopt, "laptop"},
      {"not UTF-8", {{"COMPUTERNAME", "desk\xFF"}, {"HOSTNAME", "laptop"}}, std::nullopt, "laptop"},
      {"Unicode blanks only", {{"COMPUTERNAME", em_space}, {"HOSTNAME", em_space + " "}}, "box\n", "box"},
      {"the file alone", {}, "\n  box.example.org \n", "box.example.org"},
      {"inner blanks kept", {{"HOSTNAME", " Ada's  desk "}}, std::nullopt, "Ada's  desk"},
      {"a blank file", {{"HOSTNAME", " "}}, " \n\n", std::nullopt},
      {"a file not UTF-8", {}, "box\xC3\n", std::nullopt},
      {"nothing at all", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir.path() / "hostname";
    if (c.hostname_file) std::ofstream(file, std::ios::binary) << *c.hostname_file;
    EXPECT_EQ(machine_name(lookup_in(c.env), file), c.name);
  }
}

}  // namespace
}  // namespace velmorin
