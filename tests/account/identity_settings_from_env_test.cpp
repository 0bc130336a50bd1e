/*
 * Checks how environment variables are laid over a base set of identity settings. Each case passes
 * kBuiltIn and a lookup made from a map to identity_settings_with_environment, so a test chooses
 * its variables without changing the real environment. The result is either a complete set of
 * settings or an error whose text names the variable at fault. The last test stands apart: it
 * looks at the settings the program itself holds, not at kBuiltIn.
 */
#include "account/identity_settings_from_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "account/identity_config.h"
#include "test_support/map_env_lookup.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// Filled by position, so the order must match the fields of IdentitySettings: domain, development
// host, its name, production client, development client, digest, connect address, extra CA file.
const IdentitySettings kBuiltIn{"arko.id",
                                "dev.arko-sandbox.net",
                                "Arko Sandbox",
                                "velmorindesktop0000000000000000000000000",
                                "velmorinsandbox0000000000000000000000000",
                                std::string(64, '0'),
                                "",
                                ""};

TEST(IdentitySettingsFromEnvironment, UnsetOrEmptyVariablesKeepTheBuiltInSettings) {
  // The first element spells out the map type because the bare braces of the second cannot supply
  // it. An empty value has to act like an unset one, not replace the setting with nothing.
  for (const auto& env : {std::map<std::string, std::string>{},
                          {{kIdentityDomainVariable, ""}, {kIdentityDevDigestVariable, ""}}}) {
    auto settings = identity_settings_with_environment(kBuiltIn, lookup_in(env));
    ASSERT_TRUE(settings) << settings.error().display();
    EXPECT_EQ(settings->identity_domain, "arko.id");
    EXPECT_EQ(settings->dev_provider_digest, kBuiltIn.dev_provider_digest);
    EXPECT_EQ(settings->connect_address, "");
    EXPECT_EQ(settings->extra_ca_file, "");
  }
}

TEST(IdentitySettingsFromEnvironment, EveryVariableSetReplacesItsSetting) {
  TempDir folder;
  const auto ca = (folder.path() / "ca.pem").string();
  // The file has to exist, since a path to a missing one is refused. The temporary stream closes
  // at the end of this statement, so the content is written before the settings are read.
  std::ofstream(ca) << "pem";
  const std::string digest(64, 'a');
  auto settings = identity_settings_with_environment(
      kBuiltIn, lookup_in({{kIdentityDomainVariable, "arko.test:4431"},
                           {kIdentityDevHostVariable, "dev.arkodev.test:4431"},
                           {kIdentityDevNameVariable, "Peer Sandbox"},
                           {kIdentityProductionClientVariable, "velmorin-test-production-client-00000000"},
                           {kIdentityDevClientVariable, "velmorin-test-development-client-0000000"},
                           {kIdentityDevDigestVariable, digest},
                           {kIdentityAddressVariable, "127.0.0.1"},
                           {kIdentityExtraCaFileVariable, ca}}));
  ASSERT_TRUE(settings) << settings.error().display();
  EXPECT_EQ(*settings,
            (IdentitySettings{"arko.test:4431", "dev.arkodev.test:4431", "Peer Sandbox",
                              "velmorin-test-production-client-00000000",
                              "velmorin-test-development-client-0000000", digest, "127.0.0.1", ca}));
}

// A bad value fails the whole set, names the variable, and nothing it
// carries can reshape the addresses, queries or forms it is pasted into.
TEST(IdentitySettingsFromEnvironment, RefusesValuesThatWouldReshapeOrWeakenSignIn) {
  // Each row sets one variable over kBuiltIn, so a refusal can come only from that value. Some
  // rows sit just past a limit: port 0, port 99999 (above 65535), and a digest of 63 characters
  // where 64 lowercase ones pass.
  struct Case {
    const char* variable;
    std::string value;
  } cases[] = {
      {kIdentityDomainVariable, "evil.example/arko.id"},
      {kIdentityDomainVariable, "user@arko.id"},
      {kIdentityDomainVariable, "Arko.ID"},
      {kIdentityDomainVariable, "arko.id:0"},
      {kIdentityDomainVariable, "arko.id:99999"},
      {kIdentityDomainVariable, ".arko.id"},
      {kIdentityDomainVariable, "arko..id"},
      {kIdentityDevHostVariable, "dev.arko.id#"},
      {kIdentityDevNameVariable, "Sandbox\n"},
      {kIdentityProductionClientVariable, "client&scope=admin"},
      {kIdentityDevClientVariable, "client id"},
      {kIdentityDevDigestVariable, std::string(64, 'A')},
      {kIdentityDevDigestVariable, std::string(63, 'a')},
      {kIdentityAddressVariable, "localhost"},
      {kIdentityAddressVariable, "::1"},
      {kIdentityExtraCaFileVariable, "relative/ca.pem"},
      {kIdentityExtraCaFileVariable, "/nonexistent/ca.pem"},
  };
  for (const Case& c : cases) {
    auto settings = identity_settings_with_environment(kBuiltIn, lookup_in({{c.variable, c.value}}));
    ASSERT_FALSE(settings) << c.variable << "=" << c.value;
    EXPECT_NE(settings.error().display().find(c.variable), std::string::npos) << settings.error().display();
  }
}

// The identity service knows the browser by these: forty ASCII letters and digits each.
TEST(IdentitySettings, TheBuiltInClientIdsAreFortyLettersAndDigits) {
  // Reads the live settings, so a test in the same process that replaces them must put them back,
  // as AccountTest does.
  const IdentitySettings built_in = identity_settings();
  for (const std::string& id : {built_in.production_client_id, built_in.dev_client_id}) {
    EXPECT_EQ(id.size(), 40u) << id;
    // The parameter is unsigned char because isalnum is undefined for negative values other than
    // EOF, which a plain char can hold.
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c); })) << id;
  }
}

}  // namespace
}  // namespace velmorin
