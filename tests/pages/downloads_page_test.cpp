// about:downloads: newest first, a badge per state, and the "Show in folder"
// button only for a completed file.

#include "pages/downloads_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmorin {
namespace {

// Counts matches that don't overlap, since each search resumes past the end of the last hit: "aa"
// in "aaaa" gives 2. The part must not be empty, or the search position would never advance and
// the loop would not end.
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(DownloadsPage, NamesComeFromTheLastPartOfThePath) {
  // A path that is empty or ends in a slash has no last part and falls back to "file". Each byte
  // that is not valid UTF-8 becomes one U+FFFD, so \xff\xfe turns into two of them.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ann/Downloads/report.pdf", "report.pdf"},
      {"/home/ann/Downloads/", "file"},
      {"", "file"},
      {"plain.txt", "plain.txt"},
      {"/dl/bad\xff\xfename.bin", "bad\uFFFD\uFFFDname.bin"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(download_file_name(path), name);
  }
}

TEST(DownloadsPage, AnEmptyListSaysSoAndHasNoRows) {
  const std::string page = render_downloads_page({});
  EXPECT_NE(page.find("<div class=\"empty\">No downloads yet this session. Files are saved to your Downloads "
                      "folder.</div>"),
            std::string::npos);
  EXPECT_EQ(page.find("class=\"item\""), std::string::npos);
  EXPECT_NE(page.find("<title>Downloads</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1 class=\"page\">Downloads</h1>"), std::string::npos);
}

TEST(DownloadsPage, RowsRunNewestFirstWithTheirBadgesAndOnlyCompletedOnesReveal) {
  // The list runs oldest first, so the page has to reverse it. The two flags give the state: true,
  // true is completed, true, false is failed, and false, false is still running.
  const std::vector<DownloadEntry> downloads{
      {11, "https://a.example/one.zip", "/dl/one.zip", true, true},
      {12, "https://b.example/two.zip", "/dl/two.zip", true, false},
      {13, "https://c.example/three.zip", "/dl/three.zip", false, false},
  };
  const std::string page = render_downloads_page(downloads);
  const auto three = page.find("three.zip");
  const auto two = page.find("two.zip");
  const auto one = page.find("one.zip");
  // Only this position needs its own check. A missing name gives npos, the largest value, which
  // would let the second comparison pass for one.zip but makes a comparison fail for either of the
  // others.
  ASSERT_NE(one, std::string::npos);
  EXPECT_LT(three, two);
  EXPECT_LT(two, one);
  EXPECT_EQ(count_of(page, "Show in folder"), 1u);
  // The button carries the entry's place in the list, neither its id 11 nor its place on the page,
  // where this row comes last.
  EXPECT_NE(page.find("send('reveal:0')"), std::string::npos) << "the oldest entry is index 0";
  EXPECT_EQ(page.find("class=\"empty\""), std::string::npos);

  EXPECT_EQ(
      render_download_row(0, downloads[0]),
      "<div class=\"item\"><span class=\"fav\">\u2193</span><div class=\"meta\"><div class=\"t\">one.zip"
      "</div><div class=\"u\">https://a.example/one.zip</div></div><button class=\"x act\" "
      "onclick=\"event.stopPropagation();send('reveal:0')\">Show in folder</button><span class=\"badge "
      "ok\">Completed</span></div>");
  const std::string failed = render_download_row(1, downloads[1]);
  EXPECT_NE(failed.find("<span class=\"badge err\">Failed</span>"), std::string::npos);
  EXPECT_EQ(failed.find("<button"), std::string::npos);
  const std::string running = render_download_row(2, downloads[2]);
  EXPECT_NE(running.find("<span class=\"badge run\">Downloading\u2026</span>"), std::string::npos);
  EXPECT_EQ(running.find("<button"), std::string::npos);
}

TEST(DownloadsPage, AHostileNameAndAddressStayText) {
  const DownloadEntry entry{1, "https://evil.example/?q=<script>alert(1)</script>",
                            "/dl/<img src=x onerror=alert(1)>.html", true, true};
  const std::string row = render_download_row(0, entry);
  EXPECT_EQ(row.find("<img"), std::string::npos);
  EXPECT_EQ(row.find("<script>"), std::string::npos);
  // The checks above would also pass if the row dropped the name, so this one proves it is there
  // in escaped form.
  EXPECT_NE(row.find("&lt;img src=x onerror=alert(1)&gt;.html"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
