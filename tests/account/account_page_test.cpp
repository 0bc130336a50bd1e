// about:account, signed in and signed out.
#include "account/account_page.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

bool has(const std::string& html, std::string_view part) {
  return html.find(part) != std::string::npos;
}

TEST(AccountPageTest, SignedInShowsTheAccountEscaped) {
  AccountState account;
  // A name of nothing but spaces counts as none, so the avatar falls back to the email's first
  // character, here a less-than sign that must still be escaped.
  account.display_name = "   ";
  account.email = "<b>@example.com";
  account.permissions = {"velmorin:admin", "<x>"};
  account.storage = SessionStorage::File;
  const std::string html = render_account_page(&account, "<section id=\"sync\"></section>", {});
  EXPECT_TRUE(has(html, "<div class=\"avatar\">&lt;</div>"));
  EXPECT_FALSE(has(html, "<b>@"));
  // The velmorin:admin permission shows twice, as the Admin badge and in the permission list,
  // where its neighbour proves that entries are escaped.
  EXPECT_TRUE(has(html, "<span class=\"badge ok\">Admin</span>"));
  EXPECT_TRUE(has(
      html, "<span class=\"badge run\">velmorin:admin</span> <span class=\"badge run\">&lt;x&gt;</span>"));
  EXPECT_TRUE(has(html, "Your sign-in is remembered in a file readable only by you."));
  EXPECT_TRUE(has(html, "<section id=\"sync\"></section>"));
  EXPECT_TRUE(has(html, "send('sign-out')"));

  // The literal is split because a hex escape swallows every hex digit that follows, so the a
  // would join \x9F. The avatar uses the first character only, giving SS.
  account.display_name =
      "\xC3\x9F"
      "a";  // ß upper-cases to two letters
  account.permissions.clear();
  const std::string plain = render_account_page(&account, "", {});
  EXPECT_TRUE(has(plain, "<div class=\"avatar\">SS</div>"));
  EXPECT_TRUE(has(plain, "No app permissions"));
  EXPECT_FALSE(has(plain, "Admin"));
}

TEST(AccountPageTest, SignedOutShowsPickerAndStatus) {
  SignInState state;
  state.picker = {"org", "\"><script>x</script>"};
  state.status = AccountStatus{AccountStatusKind::Busy, "Looking <up>"};
  const std::string html = render_account_page(nullptr, "<section id=\"sync\">", state);
  // A null account selects the signed-out page, which drops the sync section it was handed.
  EXPECT_FALSE(has(html, "<section id=\"sync\">"));
  EXPECT_TRUE(has(html, "aria-checked=\"true\" data-choice=\"org\""));
  EXPECT_TRUE(has(html, "aria-checked=\"false\" data-choice=\"velmorin\""));
  EXPECT_TRUE(has(html, "value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""));
  EXPECT_TRUE(has(html, "<div class=\"notice busy\" id=\"status\" role=\"status\">Looking &lt;up&gt;</div>"));
  EXPECT_TRUE(has(html, "id=\"go\" disabled>Continue"));
  EXPECT_TRUE(has(html, "var choice=\"org\";"));

  state.status = AccountStatus{AccountStatusKind::Error, "no"};
  const std::string failed = render_account_page(nullptr, "", state);
  EXPECT_TRUE(has(failed, "<div class=\"notice error\" id=\"status\" role=\"alert\">no</div>"));
  // The bracket right after the id shows that an error leaves the button enabled, unlike the busy
  // state above.
  EXPECT_TRUE(has(failed, "id=\"go\">Continue"));
}

TEST(AccountPageTest, DeviceTabLinksStopAtTheLimit) {
  std::vector<std::vector<std::string>> windows(2);
  for (int i = 0; i < 20; ++i) {
    windows[0].push_back("https://a.example/" + std::to_string(i));
    windows[1].push_back("https://b.example/" + std::to_string(i));
  }
  // The limit runs across windows: the first gives all 20 links and the second the remaining 10,
  // numbered 0 to 9.
  const std::string links = render_device_tab_links(windows, 30);
  std::size_t count = 0;
  for (std::size_t at = links.find("<li>"); at != std::string::npos; at = links.find("<li>", at + 1)) ++count;
  EXPECT_EQ(count, 30u);
  EXPECT_TRUE(has(links, "https://b.example/9<"));
  EXPECT_FALSE(has(links, "https://b.example/10<"));
  // Inside onclick the apostrophe gets a backslash for the script string; in the visible text it
  // becomes an entity instead. The double quote is an entity in both.
  EXPECT_EQ(render_device_tab_links({{"x'\"<"}}, 30),
            "<li><a href=\"#\" onclick=\"openUrl('x\\'&quot;&lt;');return false\">x&#39;&quot;&lt;</a></li>");
}

}  // namespace
}  // namespace velmorin
