// Downloads on the fake backend: the list and its states, files that are
// never overwritten, the notices, about:downloads kept current, and showing a
// file in the file manager only when the downloads page asks.

#include "shell/downloads/downloads.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "shell/core/page_seal.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tabs.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// The tests take the tab that start() opens to have id 1.
constexpr std::uint32_t kWebTab = 1;
constexpr char kUrl[] = "https://files.example/get?f=a";

class DownloadsTest : public ShellTest {
 protected:
  // The folder is set on the engine before a download begins, so files land under the test's own
  // temporary home. The load reported last lets notices reach the tab from the first download on.
  void SetUp() override {
    start({"https://files.example/"});
    platform_.engines().front()->options.download_dir = folder().string();
    make_ready(kWebTab);
  }

  // The tab's document is there: scripts and deliveries reach it at once.
  void make_ready(std::uint32_t id) {
    FakeWebView& view = tab_view(id);
    // A view that holds no address yet reports about:blank, so the load event carries an address
    // in either case.
    view.post_load(view.current_url.empty() ? "about:blank" : view.current_url, true);
    run();
  }

  // SetUp does not create this folder; a test that wants a file there beforehand creates it first.
  std::filesystem::path folder() const { return home_.path() / "Incoming"; }

  // A second tab showing about:downloads; returns its id.
  std::uint32_t open_downloads_tab() {
    const auto created = create_content_webview(state(), std::nullopt, false);
    EXPECT_TRUE(created.created);
    // The new tab is the last in the list, so its id is read before anything else can add one.
    const std::uint32_t id = state().window.tabs.back().id;
    show_about_page(state(), id, "about:downloads");
    run();
    make_ready(id);
    return id;
  }

  // How often the tab's page was drawn since the last call.
  int pages_written(std::uint32_t tab_id) {
    // Each page drawn adds one entry to loaded_html, so the growth since the last call is the
    // count. With 2 remembered and 3 there now the result is 1. A tab not asked about before
    // counts from 0, and a call whose result is dropped just resets the count.
    const std::size_t drawn = tab_view(tab_id).loaded_html.size();
    const std::size_t before = std::exchange(pages_counted_[tab_id], drawn);
    return static_cast<int>(drawn - before);
  }
  std::string last_page(std::uint32_t tab_id) { return shell_page(tab_id); }
  bool toast_shown(std::uint32_t tab_id, std::string_view text) {
    const auto shown = toasts(tab_id);
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }

  void send_from_about_tab(std::uint32_t tab_id, const std::string& body) {
    // The secret is read from the tab at each call, so the seal belongs to the page the tab holds
    // now. The tab must be in the current window, as the lookup covers that window alone.
    const std::string secret = find_tab(state().window.tabs, tab_id)->shell_page_secret;
    tab_view(tab_id).post_message(seal_page_message(secret, body), "about:blank");
    run();
  }

  static std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::map<std::uint32_t, std::size_t> pages_counted_;
};

TEST_F(DownloadsTest, TwoDownloadsOfOneAddressKeepTheirOwnRowsFilesAndEnds) {
  std::filesystem::create_directories(folder());
  // The file already there takes the plain name, so the first download must move on to (1). The
  // second gets (2) while the first is still running.
  std::ofstream(folder() / "a.zip") << "was here before";
  FakeWebView& view = tab_view(kWebTab);
  const auto first = view.start_download(kUrl, "a.zip");
  const auto second = view.start_download(kUrl, "a.zip");
  run();
  ASSERT_EQ(state().downloads.size(), 2u);
  EXPECT_EQ(state().downloads[0].path, (folder() / "a (1).zip").string());
  EXPECT_EQ(state().downloads[1].path, (folder() / "a (2).zip").string());
  EXPECT_TRUE(toast_shown(kWebTab, "Downloading a (1).zip\u2026"));
  EXPECT_TRUE(toast_shown(kWebTab, "Downloading a (2).zip\u2026"));
  for (const DownloadEntry& entry : state().downloads) EXPECT_FALSE(entry.finished);

  // The older one ends first: matching by address would close the newer row.
  view.finish_download(first, true, "first body");
  run();
  EXPECT_TRUE(state().downloads[0].finished);
  EXPECT_TRUE(state().downloads[0].succeeded);
  EXPECT_FALSE(state().downloads[1].finished);
  EXPECT_TRUE(toast_shown(kWebTab, "Downloaded a (1).zip"));

  view.finish_download(second, false);
  run();
  EXPECT_TRUE(state().downloads[1].finished);
  EXPECT_FALSE(state().downloads[1].succeeded);
  EXPECT_TRUE(toast_shown(kWebTab, "Download failed: a (2).zip"));
  EXPECT_EQ(read_all(folder() / "a.zip"), "was here before");
  EXPECT_EQ(read_all(folder() / "a (1).zip"), "first body");
}

TEST_F(DownloadsTest, AnEndThatMatchesNoRunningDownloadIsToldButChangesNoRow) {
  // This makes row 0 with download id 5, which the events below match or miss.
  tab_view(kWebTab).post_download_started(5, kUrl, "/dl/one.bin");
  run();
  post(user_event::DownloadFinished{6, kUrl, "/dl/other.bin", true});  // unknown id, same address
  // The same address is not enough: id 6 belongs to no row, so row 0 stays open while the notice
  // still names other.bin.
  EXPECT_FALSE(state().downloads[0].finished);
  EXPECT_TRUE(toast_shown(kWebTab, "Downloaded other.bin"));

  post(user_event::DownloadFinished{5, kUrl, "", false});  // no path: the row keeps its own
  EXPECT_TRUE(state().downloads[0].finished);
  EXPECT_EQ(state().downloads[0].path, "/dl/one.bin");
  // With no path in the event, the notice falls back to the word "file", even though the row knows
  // its own path.
  EXPECT_TRUE(toast_shown(kWebTab, "Download failed: file"));

  post(user_event::DownloadFinished{5, kUrl, "/dl/late.bin", true});  // a second end of a closed one
  // The row closed as failed, and a late success changes neither that result nor the path.
  EXPECT_FALSE(state().downloads[0].succeeded);
  EXPECT_EQ(state().downloads[0].path, "/dl/one.bin");
}

TEST_F(DownloadsTest, TheDownloadsPageRedrawsOnlyWhileItIsTheActiveTab) {
  const std::uint32_t page = open_downloads_tab();
  ASSERT_EQ(state().window.active_tab, page);
  EXPECT_NE(last_page(page).find("No downloads yet this session."), std::string::npos);
  // This drops the draws made while the tab was opened, so the counts below start from zero.
  pages_written(page);

  FakeWebView& web = tab_view(kWebTab);
  const auto id = web.start_download(kUrl, "report.txt");
  run();
  make_ready(page);  // a redraw is written once its fresh document has loaded
  EXPECT_EQ(pages_written(page), 0) << "a start does not redraw the page";
  web.finish_download(id, true, "body");
  run();
  make_ready(page);
  const std::string redrawn = last_page(page);
  EXPECT_EQ(pages_written(page), 1);
  EXPECT_NE(redrawn.find("report.txt"), std::string::npos);
  EXPECT_NE(redrawn.find("Completed"), std::string::npos);

  activate_tab(state(), kWebTab);
  run();
  // Switching tabs may draw too, so the count is reset after the switch.
  pages_written(page);
  const auto later = web.start_download(kUrl, "later.txt");
  web.finish_download(later, true, "body");
  run();
  // The background page is given a loaded document all the same, so a redraw that was waiting for
  // one would be written and counted here.
  make_ready(page);
  EXPECT_EQ(pages_written(page), 0) << "a downloads page in the background waits until shown again";
}

TEST_F(DownloadsTest, RevealShowsTheEntrysFileOnlyForTheDownloadsPageAndAValidIndex) {
  FakeWebView& web = tab_view(kWebTab);
  const auto id = web.start_download(kUrl, "shown.txt");
  web.finish_download(id, true, "x");
  run();
  const std::uint32_t page = open_downloads_tab();

  // The list has one row, so index 1 is just past its end. The forms "0x0" and " 0" would give row
  // 0 if numbers were read loosely.
  for (const char* bad : {"reveal:1", "reveal:-1", "reveal:0x0", "reveal:", "reveal: 0"}) {
    send_from_about_tab(page, bad);
  }
  // A web page cannot ask, however it words the message.
  web.post_message("reveal:0", "https://files.example/");
  web.post_message("reveal:0", "about:blank", false);
  run();
  EXPECT_TRUE(platform_.revealed_paths.empty());

  send_from_about_tab(page, "reveal:0");
  // Comparing the whole list shows that the sealed request revealed one file, once.
  EXPECT_EQ(platform_.revealed_paths, (std::vector<std::string>{(folder() / "shown.txt").string()}));
}

}  // namespace
}  // namespace velmorin
