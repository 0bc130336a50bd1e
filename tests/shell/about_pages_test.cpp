// The about: pages in the shell: each is drawn from the shell's own store,
// audit log, permissions and settings, and the changes they post are checked
// before they touch anything.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/files.h"
#include "pages/downloads_page.h"
#include "profile/audit_log.h"
#include "profile/site_permissions.h"
#include "shell/core/list_helpers.h"
#include "shell/core/page_seal.h"
#include "shell/session/session.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class AboutPagesTest : public ShellTest {
 protected:
  // The last page loaded into the tab.
  std::string shown(std::uint32_t id, const std::string& url) {
    show_about_page(state(), id, url);
    run();
    return shell_page(id);
  }

  // A message from the page the shell wrote into the tab.
  void send_from_page(std::uint32_t id, const std::string& body) {
    const Tab& tab = *find_tab(state().window.tabs, id);
    tab_view(id).post_message(seal_page_message(tab.shell_page_secret, body), "about:blank");
    run();
  }

  std::string prefs_text() { return read_file(profile_dir() / "prefs.json").value_or("<none>"); }
};

bool has(const std::string& text, std::string_view needle) {
  return text.find(needle) != std::string::npos;
}

// A user name and password in an address reach no file and no page: the
// visit, the bookmark, tabs.json, the synced tabs, the address bar and the
// list and downloads pages all carry the address without them.
TEST_F(AboutPagesTest, AnAddressesPasswordIsNeitherStoredNorShown) {
  const std::string with_password = "https://user:s3cr3t@docs.example/?session=x";
  const std::string without = "https://docs.example/?session=x";
  start({with_password});
  commit(1, with_password);
  tab_view(1).post_load(with_password, false);
  tab_view(1).post_title("Docs");
  tab_view(1).post_load(with_password, true);
  run();
  ASSERT_EQ(find_tab(state().window.tabs, 1)->url, with_password);  // the page itself still gets them
  auto visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  ASSERT_FALSE(visits->empty());
  for (const Visit& visit : *visits) EXPECT_EQ(visit.url, without);

  ASSERT_TRUE(add_bookmark(state().storage, with_password, "Docs"));
  EXPECT_EQ(is_bookmarked(state().storage, with_password).value_or(false), true);
  auto bookmarks = list_bookmarks(state().storage);
  ASSERT_TRUE(bookmarks);
  ASSERT_EQ(bookmarks->size(), 1u);
  EXPECT_EQ((*bookmarks)[0].url, without);

  take_chrome_scripts();
  refresh_chrome_state(state());
  std::string chrome;
  for (const std::string& script : take_chrome_scripts()) chrome += script;
  // The identity chip's address too.
  EXPECT_TRUE(has(chrome, "__setUrl(\"" + without + "\",\"" + without + "\",\"\")")) << chrome;
  EXPECT_TRUE(has(chrome, "__setStar(true)")) << chrome;

  save_session_if_changed(state());
  const std::string saved = read_file(profile_dir() / "tabs.json").value_or("<none>");
  EXPECT_TRUE(has(saved, without)) << saved;
  // The open tabs the cloud profile would carry, and a download's row.
  EXPECT_EQ(collect_sync_tab_urls(state().window.tabs, state()), std::vector<std::string>{without});
  const std::string download =
      render_download_row(0, DownloadEntry{.id = 1, .url = with_password, .path = "/tmp/a"});
  EXPECT_TRUE(has(download, without)) << download;

  // Rows a store of an earlier build kept with the password are shown without it.
  ASSERT_TRUE(state().storage.conn.execute_batch(
      "INSERT INTO visits (url, title) VALUES ('https://old:s3cr3t@old.example/', 'Old')"));
  const std::string history = shown(1, "about:history");
  EXPECT_TRUE(has(history, without)) << history;
  EXPECT_TRUE(has(history, "https://old.example/")) << history;
  const std::string bookmarks_page = shown(1, "about:bookmarks");
  EXPECT_TRUE(has(bookmarks_page, without)) << bookmarks_page;
  for (const std::string& text : {saved, chrome, history, bookmarks_page, download})
    EXPECT_FALSE(has(text, "s3cr3t") || has(text, "user:")) << text;
}

TEST_F(AboutPagesTest, EachPageIsDrawnFromTheShellsOwnData) {
  start();
  ASSERT_TRUE(record_visit(state().storage, "https://visited.example/", "Visited page"));
  ASSERT_TRUE(add_bookmark(state().storage, "qev://kept.example", "Kept site"));
  append_audit_entry("probe", "Checked news.example for a QEV site");
  PermissionStore permissions;
  remember_site_permission(permissions, "https://camera.example", PermissionKind::Camera, true);
  save_site_permissions(permissions);
  state().prefs.theme = "light";

  EXPECT_TRUE(has(shown(1, "about:history"), "https://visited.example/"));
  EXPECT_TRUE(has(shown(1, "about:bookmarks"), "qev://kept.example"));
  EXPECT_TRUE(has(shown(1, "about:audit"), "Checked news.example for a QEV site"));
  const std::string settings = shown(1, "about:settings");
  EXPECT_TRUE(has(settings, "https://camera.example"));
  EXPECT_TRUE(has(settings, R"(<button data-value="light" aria-pressed="true">)"));
  EXPECT_TRUE(has(settings, profile_dir().string()));
  EXPECT_TRUE(has(shown(1, "about:newtab"), "Kept site"));
  EXPECT_TRUE(has(shown(1, "about:version"), "What's new in 0.14.0"));
  EXPECT_TRUE(has(shown(1, "about:nonsense"), "What's new in 0.14.0"));

  ASSERT_TRUE(create_content_webview(state(), std::nullopt, true).created);
  const std::uint32_t private_tab = state().window.tabs.back().id;
  const std::string private_newtab = shown(private_tab, "about:newtab");
  EXPECT_TRUE(has(private_newtab, "<title>Private tab</title>"));
  EXPECT_FALSE(has(shown(1, "about:newtab"), "<title>Private tab</title>"));
}

TEST_F(AboutPagesTest, ASettingIsSavedOnlyWithAValueItAllows) {
  start();
  show_about_page(state(), 1, "about:settings");
  run();
  const Prefs before = state().prefs;
  const std::string file_before = prefs_text();
  for (const std::string bad :
       {"pref:theme=purple", "pref:theme=Light", "pref:search_engine=evil.example", "pref:web_search=yes",
        "pref:web_search=", "pref:no_such_key=true", "pref:theme", "pref:=dark"}) {
    send_from_page(1, bad);
    EXPECT_EQ(state().prefs, before) << bad;
    EXPECT_EQ(prefs_text(), file_before) << bad;
  }
  send_from_page(1, "pref:search_engine=brave");
  send_from_page(1, "pref:web_search=true");
  EXPECT_EQ(state().prefs.search_engine, "brave");
  EXPECT_TRUE(state().prefs.web_search);
  const Prefs saved = load_prefs();
  EXPECT_EQ(saved.search_engine, "brave");
  EXPECT_TRUE(saved.web_search);
}

TEST_F(AboutPagesTest, RemovingAVisitOrABookmarkFromItsPageDeletesItFromTheStore) {
  start();
  ASSERT_TRUE(record_visit(state().storage, "https://gone.example/", "Gone"));
  ASSERT_TRUE(record_visit(state().storage, "https://stays.example/", "Stays"));
  ASSERT_TRUE(add_bookmark(state().storage, "https://mark.example/", "Mark"));
  auto visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  const auto gone = std::ranges::find(*visits, std::string("https://gone.example/"), &Visit::url);
  ASSERT_NE(gone, visits->end());

  show_about_page(state(), 1, "about:history");
  run();
  send_from_page(1, "delete-visit:" + std::to_string(gone->id));
  send_from_page(1, "delete-visit:not-a-number");
  visits = list_recent_visits(state().storage, 10);
  ASSERT_TRUE(visits);
  ASSERT_EQ(visits->size(), 1u);
  EXPECT_EQ(visits->front().url, "https://stays.example/");

  show_about_page(state(), 1, "about:bookmarks");
  run();
  send_from_page(1, "remove-bookmark: https://mark.example/ ");
  EXPECT_EQ(is_bookmarked(state().storage, "https://mark.example/").value_or(true), false);
}

}  // namespace
}  // namespace velmorin
