/*
 * Checks how a device label is picked from COMPUTERNAME, then HOSTNAME, then a hostname file. Each
 * table row describes an environment and perhaps a file; the loop sets these up, calls
 * make_device_label and compares the label. A variable that is not valid UTF-8 is passed over for
 * the next source, and a generic label stands in when no usable name results.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/sync_files.h"
#include "test_support/map_env_lookup.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// The first source that is set names the machine: a blank COMPUTERNAME is a
// choice of no name, not a gap to fill from HOSTNAME.
TEST(DeviceLabel, TheFirstSourceSetNamesTheDevice) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> hostname_file;  // none: there is no such file
    std::string label;
  };
  // U+2003 in UTF-8: trimming has to know Unicode blanks, not just the ASCII ones.
  const std::string em_space = "\xE2\x80\x83";
  const std::vector<Case> cases{
      {"COMPUTERNAME trimmed", {{"COMPUTERNAME", "  DESK-7 \t"}, {"HOSTNAME", "laptop"}}, "box\n", "DESK-7 (Linux)"},
      {"blank COMPUTERNAME", {{"COMPUTERNAME", " \t "}, {"HOSTNAME", "laptop"}}, "box\n", "Velmorin on Linux"},
      {"empty COMPUTERNAME", {{"COMPUTERNAME", ""}, {"HOSTNAME", "laptop"}}, "box\n", "Velmorin on Linux"},
      {"Unicode blanks only", {{"COMPUTERNAME", em_space}, {"HOSTNAME", "laptop"}}, std::nullopt,
       "Velmorin on Linux"},
      {"COMPUTERNAME not UTF-8", {{"COMPUTERNAME", "desk\xFF"}, {"HOSTNAME", " laptop\n"}}, "box\n",
       "laptop (Linux)"},
      {"blank HOSTNAME", {{"HOSTNAME", "  "}}, "box\n", "Velmorin on Linux"},
      {"the file when no variable is set", {}, "\n  box.example.org \n", "box.example.org (Linux)"},
      {"inner blanks kept", {{"HOSTNAME", " Ada's  desk "}}, std::nullopt, "Ada's  desk (Linux)"},
      {"a blank file", {}, " \n\n", "Velmorin on Linux"},
      {"a file not UTF-8", {}, "box\xC3\n", "Velmorin on Linux"},
      {"nothing at all", {}, std::nullopt, "Velmorin on Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each row keeps an earlier row's file from standing in where none should
    // exist.
    TempDir dir;
    const auto file = dir.path() / "hostname";
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, before the file is read.
    if (c.hostname_file) std::ofstream(file, std::ios::binary) << *c.hostname_file;
    EXPECT_EQ(make_device_label(lookup_in(c.env), file), c.label);
  }
}

}  // namespace
}  // namespace velmorin
