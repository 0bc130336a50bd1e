#include "base/url_user_info.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(UrlUserInfo, OnlyTheAuthoritysUserInformationGoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@host.example/?session=1", "https://host.example/?session=1"},
      {"http://user@host.example:8080", "http://host.example:8080"},
      {"https://a@b:c@host.example/p", "https://host.example/p"},  // up to the last "@"
      {"ftp://:@host/", "ftp://host/"},
      {"HTTPS://U:P@Host/", "HTTPS://Host/"},
      // An "@" past the authority is the path's, query's or fragment's own.
      {"https://host.example/@user", "https://host.example/@user"},
      {"https://host.example?to=a@b", "https://host.example?to=a@b"},
      {"https://host.example#@evil.example", "https://host.example#@evil.example"},
      {"https://host.example\\@evil.example", "https://host.example\\@evil.example"},
      {"mailto:user@host.example", "mailto:user@host.example"},
      {"about:history", "about:history"},
      {"not a url user:pw@host", "not a url user:pw@host"},
      {"://user@host", "://user@host"},
      {"", ""},
  };
  for (const auto& [url, stripped] : cases) EXPECT_EQ(without_user_info(url), stripped) << url;
}

}  // namespace
}  // namespace velmorin
