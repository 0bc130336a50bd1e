/*
 * Checks how environment variables are laid over built-in QEV settings, and how the registry's
 * authority and domain are read from its base address. settings_with_environment gets the
 * variables through a lookup function, so the tests pass maps and leave the real environment
 * alone. The outcome is all or nothing: a complete set of settings, or an error naming the
 * variable at fault.
 */
#include "qev/settings_from_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "qev/config.h"
#include "test_support/map_env_lookup.h"
#include "test_support/temp_dir.h"

namespace velmorin::qev {
namespace {

constexpr const char* kKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";  // 32 bytes
// Filled by position, so a changed order of QevSettings' members would shift these values.
const QevSettings kBuiltIn{"https://registry.example/registry", "",
                           "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", ""};

TEST(QevSettingsFromEnvironment, UnsetOrEmptyVariablesKeepTheBuiltInSettings) {
  for (const auto& env :
       {std::map<std::string, std::string>{},
        {{kRegistryUrlVariable, ""}, {kRegistryKeyVariable, ""}, {kExtraCaFileVariable, ""}}}) {
    auto settings = settings_with_environment(kBuiltIn, lookup_in(env));
    ASSERT_TRUE(settings) << settings.error().display();
    EXPECT_EQ(settings->registry_base_url, kBuiltIn.registry_base_url);
    EXPECT_EQ(settings->registry_public_key, kBuiltIn.registry_public_key);
    EXPECT_EQ(settings->registry_address, "");
    EXPECT_EQ(settings->extra_ca_file, "");
  }
}

TEST(QevSettingsFromEnvironment, EveryVariableSetReplacesItsSetting) {
  TempDir folder;
  const auto ca = (folder.path() / "ca.pem").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // settings are read. Its text is no certificate, yet the set is accepted: parsing the PEM is not
  // part of this step.
  std::ofstream(ca) << "pem";
  auto settings = settings_with_environment(
      kBuiltIn, lookup_in({{kRegistryUrlVariable, "https://registry.qev.test:4431/registry"},
                           {kRegistryAddressVariable, "127.5.6.1"},
                           {kRegistryKeyVariable, kKey},
                           {kExtraCaFileVariable, ca}}));
  ASSERT_TRUE(settings) << settings.error().display();
  EXPECT_EQ(settings->registry_base_url, "https://registry.qev.test:4431/registry");
  EXPECT_EQ(settings->registry_address, "127.5.6.1");
  EXPECT_EQ(settings->registry_public_key, kKey);
  EXPECT_EQ(settings->extra_ca_file, ca);
}

// A bad value fails the whole set and names the variable that was wrong.
TEST(QevSettingsFromEnvironment, RefusesValuesThatWouldWeakenOrRedirectTheRegistry) {
  struct Case {
    const char* variable;
    std::string value;
  } cases[] = {
      {kRegistryUrlVariable, "http://127.0.0.1:8080/registry"},
      {kRegistryUrlVariable, "HTTP://registry.example/registry"},
      {kRegistryUrlVariable, "https://registry.example/registry/"},
      {kRegistryUrlVariable, "https://registry.example/other"},
      {kRegistryUrlVariable, "https:///registry"},
      {kRegistryUrlVariable, "https://user@evil.example/registry"},
      {kRegistryUrlVariable, "https://evil.example/x?/registry"},
      {kRegistryUrlVariable, "https://evil.example/a/registry"},
      {kRegistryUrlVariable, "https://reg istry.example/registry"},
      {kRegistryUrlVariable, "https://registry.example/registry\n"},
      {kRegistryAddressVariable, "registry.example"},
      {kRegistryAddressVariable, "127.0.0.1:443"},
      {kRegistryAddressVariable, "127.0.0.1; rm -rf /"},
      {kRegistryKeyVariable, "not base64"},
      {kRegistryKeyVariable, "AAAA"},
      {kRegistryKeyVariable, "11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo"},
      {kExtraCaFileVariable, "relative/ca.pem"},
      {kExtraCaFileVariable, "/no/such/ca.pem"},
      {kExtraCaFileVariable, "/tmp"},
  };
  for (const auto& c : cases) {
    // Beside a good value of another setting, which must not be taken alone either.
    const char* other = c.variable == kRegistryKeyVariable ? kRegistryAddressVariable : kRegistryKeyVariable;
    // The good value belongs to a different variable than the bad one, so the map can hold both:
    // for a bad key it is an address, otherwise a key.
    const char* good = c.variable == kRegistryKeyVariable ? "127.0.0.1" : kKey;
    auto settings = settings_with_environment(kBuiltIn, lookup_in({{c.variable, c.value}, {other, good}}));
    ASSERT_FALSE(settings) << c.variable << "=" << c.value << " was accepted";
    EXPECT_NE(settings.error().display().find(c.variable), std::string::npos) << settings.error().display();
  }
}

// The registry is named by one domain everywhere, taken from its base address.
TEST(QevSettings, TheRegistryDomainIsTheBaseAddresssHostWithoutItsPort) {
  struct Case {
    const char* base_url;
    const char* authority;
    const char* domain;
  } cases[] = {
      {"https://registry.qevproto.org/registry", "registry.qevproto.org", "registry.qevproto.org"},
      {"https://registry.qev.test:8443/registry", "registry.qev.test:8443", "registry.qev.test"},
      {"https://[::1]:8443/registry", "[::1]:8443", "[::1]"},
      {"https://[::1]/registry", "[::1]", "[::1]"},
  };
  for (const auto& c : cases) {
    QevSettings settings;
    // Only the base address is set, so both results derive from it. The port is dropped but the
    // brackets stay: [::1]:8443 gives [::1], which cutting at the first colon would reduce to a
    // lone bracket.
    settings.registry_base_url = c.base_url;
    EXPECT_EQ(registry_authority(settings), c.authority) << c.base_url;
    EXPECT_EQ(registry_domain(settings), c.domain) << c.base_url;
  }
}

}  // namespace
}  // namespace velmorin::qev
