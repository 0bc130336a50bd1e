/*
 * Covers a menu's two ends: the ids of chosen items travel through the platform's event channel to
 * a waiting thread, and shortcuts written for display are converted to GTK accelerator strings.
 * The channel test uses the fake platform; the conversion needs none.
 */
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_platform.h"

namespace velmorin {
namespace {

TEST(MenuChannel, ChoicesReachTheForwarderThreadInOrderAndCloseEndsIt) {
  FakePlatform platform;
  auto menu = platform.create_menu({MenuEntry::item("new-tab", "New tab", true, "Ctrl+T"),
                                    MenuEntry::divider(), MenuEntry::item("signout", "Sign out", false)});
  auto& fake = static_cast<FakeMenu&>(*menu);
  std::vector<std::string> forwarded;
  // The loop ends when wait_next returns empty, which happens after close. Close must therefore
  // come before join, or the join would wait forever.
  std::thread forwarder([&] {
    while (auto id = platform.menu_events().wait_next()) forwarded.push_back(*id);
  });

  EXPECT_TRUE(fake.choose("new-tab"));
  EXPECT_FALSE(fake.choose("signout")) << "a disabled item cannot be chosen";
  EXPECT_FALSE(fake.choose("")) << "nor can a separator";
  menu->set_enabled("signout", true);
  menu->set_label("signout", "Sign out now");
  EXPECT_TRUE(fake.choose("signout"));
  EXPECT_EQ(fake.find("signout")->label, "Sign out now");
  platform.menu_events().close();
  forwarder.join();
  // Reading the vector needs no lock because the thread has been joined. Refused choices leave no
  // id behind, and both accepted ones arrive even if close ran before the thread woke.
  EXPECT_EQ(forwarded, (std::vector<std::string>{"new-tab", "signout"}));
}

TEST(MenuAccelerator, ShownShortcutsBecomeToolkitAccelerators) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+T", "<Control>t"},
      {"Ctrl+Shift+N", "<Control><Shift>n"},
      {"Ctrl+=", "<Control>equal"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+0", "<Control>0"},
      {"Ctrl+,", "<Control>comma"},
      {"Ctrl+/", "<Control>slash"},
      {"F11", "F11"},
      {"F12", "F12"},
      {"Ctrl++", "<Control>plus"},
  };
  for (auto [shown, toolkit] : cases) {
    const auto converted = accelerator_to_toolkit(shown);
    ASSERT_TRUE(converted) << shown;
    EXPECT_EQ(*converted, toolkit) << shown;
  }
  // Each of these must give an empty result, not a partial accelerator: modifiers without a key,
  // an unknown modifier, function keys F0 and F25, a non-ASCII key, two letters.
  for (const char* bad : {"", "Ctrl+", "Ctrl+Shift+", "Hyper+T", "F0", "F25", "Ctrl+é", "Ctrl+TT"}) {
    EXPECT_FALSE(accelerator_to_toolkit(bad)) << bad;
  }
}

}  // namespace
}  // namespace velmorin
