/*
 * Gives each test its own profile folder through LOCALAPPDATA, with helpers that put files into it
 * and read them back.
 */
#pragma once
// Points the profile folder at a fresh temporary folder for one test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/files.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {

class ProfileTest : public ::testing::Test {
 protected:
  std::filesystem::path profile_dir() const { return base_.path() / "Velmorin"; }
  std::filesystem::path file(const char* name) const { return profile_dir() / name; }

  // The folder is first created here, so a test that writes nothing starts without one. A failed
  // assertion ends this helper, not the calling test.
  void write(const char* name, std::string_view content) {
    ASSERT_TRUE(create_dirs(profile_dir()));
    ASSERT_TRUE(write_file_atomically(file(name), content));
  }
  // A missing or unreadable file gives an empty string, the same as an empty file.
  std::string read(const char* name) const {
    auto text = read_file(file(name));
    return text ? *text : std::string();
  }

 private:
  // Must be declared before local_app_data_, whose initializer uses this path; members are
  // destroyed in reverse, so the folder outlives the variable that points to it.
  TempDir base_;
  ScopedEnv local_app_data_{"LOCALAPPDATA", base_.path().c_str()};
};

}  // namespace velmorin
