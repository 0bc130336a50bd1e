/*
 * Checks where the profile folder is placed, how it is created with private permissions, and which
 * address serves as the profile store. The folder and store tests steer the code through
 * environment variables held by ScopedEnv objects, so each setting belongs to one scope. An
 * override for the store passes a strict filter first, and a refused one gives way to the built-in
 * address.
 */
#include "profile/profile_dir.h"

#include <gtest/gtest.h>

#include "profile/profile_store_url.h"
#include "profile_env.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;

// LOCALAPPDATA is tried first, then XDG_DATA_HOME, then .local/share under HOME. An empty or
// relative LOCALAPPDATA is passed over rather than treated as an error.
TEST(ResolveProfileDir, FirstUsableBaseFolderWins) {
  struct Case {
    const char* local_app_data;
    const char* xdg_data_home;
    const char* home;
    fs::path expected;
  } cases[] = {
      {"/l", "/x", "/h", "/l/Velmorin"},
      {nullptr, "/x", "/h", "/x/Velmorin"},
      {"", "/x", "/h", "/x/Velmorin"},     // empty counts as unset
      {"rel", "/x", "/h", "/x/Velmorin"},  // relative would depend on the current folder
      {nullptr, nullptr, "/h", "/h/.local/share/Velmorin"},
      {nullptr, "", "/h", "/h/.local/share/Velmorin"},
  };
  for (const auto& c : cases) {
    ScopedEnv local("LOCALAPPDATA", c.local_app_data);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    ScopedEnv home("HOME", c.home);
    // Streaming a null char pointer is undefined, so an unset variable is printed as a word
    // instead.
    EXPECT_EQ(resolve_profile_dir(), c.expected) << (c.local_app_data ? c.local_app_data : "(unset)");
  }
}

TEST(EnsureProfileDir, CreatesTheFolderAndParentsOwnerOnly) {
  TempDir base;
  ScopedEnv local("LOCALAPPDATA", (base.path() / "deep" / "er").c_str());
  auto dir = ensure_profile_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, base.path() / "deep" / "er" / "Velmorin");
  EXPECT_EQ(fs::status(*dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(ensure_profile_dir());  // already there
}

TEST(EnsureProfileDir, TightensAnExistingFolderThatOthersCouldRead) {
  TempDir base;
  ScopedEnv local("LOCALAPPDATA", base.path().c_str());
  const auto dir = base.path() / "Velmorin";
  fs::create_directory(dir);
  // This sets mode 0755 explicitly, because the mode create_directory gives depends on the process
  // umask. The call below must bring it down to 0700.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(ensure_profile_dir());
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(ProfileStoreOverride, AcceptsHttpsAndExactLoopbackHttpOnly) {
  struct Case {
    const char* value;
    std::optional<std::string> taken;
  } cases[] = {
      {"https://profiles.example/api", "https://profiles.example/api"},
      {"  https://profiles.example/api \n", "https://profiles.example/api"},  // the trimmed value is used
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://127.0.0.1/", "http://127.0.0.1/"},
      {"http://127.0.0.1:8080/api/profile/v1", "http://127.0.0.1:8080/api/profile/v1"},
      {"http://127.0.0.1.evil.example", std::nullopt},
      {"http://127.0.0.1@evil.example", std::nullopt},
      {"http://127.0.0.1:80@evil.example/", std::nullopt},
      {"http://127.0.0.1:/x", std::nullopt},
      {"http://127.0.0.1:99999/", std::nullopt},
      {"http://localhost:8080/", std::nullopt},
      {"http://example.org/", std::nullopt},
      {"HTTPS://profiles.example/", std::nullopt},
      {"ftp://profiles.example/", std::nullopt},
      {"", std::nullopt},
      {"https://\xff", std::nullopt},  // not valid Unicode
  };
  for (const auto& c : cases) EXPECT_EQ(profile_store_override(c.value), c.taken) << c.value;
}

TEST(ResolveProfileStoreUrl, OnlyOwnAccountsHaveACloudProfile) {
  {
    ScopedEnv store("VELMORIN_PROFILE_STORE", "http://127.0.0.1:9000");
    EXPECT_EQ(resolve_profile_store_url(0), "http://127.0.0.1:9000");
    // The override in force here is usable, as the line above shows, so the missing address is due
    // to the account number alone.
    EXPECT_EQ(resolve_profile_store_url(1), std::nullopt);
    EXPECT_EQ(resolve_profile_store_url(2), std::nullopt);
  }
  {
    ScopedEnv store("VELMORIN_PROFILE_STORE", "http://localhost:9000");
    // The override names localhost, which the filter refuses, so the built-in address is used
    // instead of failing.
    EXPECT_EQ(resolve_profile_store_url(0), std::string(builtin_profile_store_url()));
  }
  ScopedEnv store("VELMORIN_PROFILE_STORE", nullptr);
  auto builtin = resolve_profile_store_url(0);
  ASSERT_TRUE(builtin);
  EXPECT_TRUE(builtin->starts_with("https://"));
  EXPECT_TRUE(builtin->ends_with("/api/profile/v1"));
}

}  // namespace
}  // namespace velmorin
