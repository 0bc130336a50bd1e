/*
 * Renders the load error page, the page for text that is no address, and the general notice page,
 * then compares pieces of the HTML with literal text. Most checks cut one element out with
 * between() and compare it whole, so a stray character fails as surely as a missing one. Two tests
 * pin the full notice block, which means a change of wording, order or line breaks in those pages
 * has to be repeated here. The rest feed in markup and check that it comes out as text.
 */
#include "pages/notice_pages.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Returns the text from the first open marker to the first close marker after it. A missing open
// marker gives "<missing>", which shows up clearly in a failed comparison. With no close marker
// the length becomes huge and substr cuts it at the end of the page, so the result is everything
// that is left.
std::string between(const std::string& html, std::string_view open, std::string_view close) {
  const auto start = html.find(open);
  if (start == std::string::npos) return "<missing>";
  const auto from = start + open.size();
  return html.substr(from, html.find(close, from) - from);
}

TEST(LoadErrorPage, EachKindHasItsTitleExplanationAndName) {
  // The explanation is compared as markup, since it holds the bold host, while the name is the
  // bare identifier shown under the technical details.
  struct Case {
    LoadErrorKind kind;
    std::string_view heading;
    std::string_view explanation;
    std::string_view name;
  } cases[] = {
      {LoadErrorKind::NoSuchHost, "Can\u2019t find shop.example",
       "No address could be found for <b>shop.example</b>. Check the spelling, or check your internet "
       "connection.",
       "NoSuchHost"},
      {LoadErrorKind::TimedOut, "shop.example took too long to answer",
       "Velmorin found <b>shop.example</b> but got no answer from it. The site may be down, or something "
       "between "
       "here and it (the network, a firewall, a proxy) isn't letting the connection through.",
       "TimedOut"},
      {LoadErrorKind::NoConnection, "Can\u2019t connect to shop.example",
       "<b>shop.example</b> didn't accept the connection. The site may be down, or your network may be "
       "blocking it.",
       "NoConnection"},
      {LoadErrorKind::Certificate, "shop.example\u2019s security certificate isn\u2019t valid",
       "Velmorin didn't open <b>shop.example</b>: its certificate is expired, revoked or for a different "
       "site, so "
       "this may not be the real site. Nothing was sent to it.",
       "Certificate"},
      {LoadErrorKind::Other, "Can\u2019t open shop.example", "<b>shop.example</b> couldn't be loaded.",
       "Other"},
  };
  for (const Case& c : cases) {
    const std::string html = render_load_error_page("https://shop.example/a", c.kind);
    EXPECT_EQ(between(html, "<h1>", "</h1>"), c.heading);
    EXPECT_EQ(between(html, "<p class=\"desc\">", "</p>"), c.explanation);
    EXPECT_EQ(between(html, "<pre>", "</pre>"), c.name);
    // The title is the host alone, whatever the kind of error.
    EXPECT_EQ(between(html, "<title>", "</title>"), "shop.example");
  }
}

TEST(LoadErrorPage, KindsOutsideTheRangeReadAsNoSuchHost) {
  // Numbers on either side of the accepted range fall back to the same kind instead of failing.
  EXPECT_EQ(load_error_kind_from_number(-1), LoadErrorKind::NoSuchHost);
  EXPECT_EQ(load_error_kind_from_number(5), LoadErrorKind::NoSuchHost);
  EXPECT_EQ(load_error_kind_from_number(3), LoadErrorKind::Certificate);
  // A cast can make an enum value that has no enumerator, so the name lookup needs the same
  // fallback as the conversion from a number.
  EXPECT_EQ(load_error_kind_name(static_cast<LoadErrorKind>(9)), "NoSuchHost");
}

TEST(LoadErrorPage, TheBodyHasTheFixedBlocksInOrder) {
  // The address has a port, path, query and fragment to show which parts go where: the heading,
  // description and title keep "example.com:8443", and only the address line shows all of it.
  const std::string html =
      render_load_error_page("https://example.com:8443/path?q#x", LoadErrorKind::NoConnection);
  // The page's own script follows the body content, so its start tag serves as the end marker.
  const std::string body = between(html, "<body class=\"\">", "<script>");
  EXPECT_TRUE(body.starts_with("<style>")) << body;
  // 8 is the length of "</style>", so the notice starts right after the styles and their contents
  // are not pinned here.
  const std::string notice = body.substr(body.find("</style>") + 8);
  EXPECT_EQ(
      notice,
      "<div class=\"notice\"><div class=\"icon\" aria-hidden=\"true\">!</div>\n"
      "<div class=\"eyebrow\">Velmorin</div>\n"
      "<h1>Can\u2019t connect to example.com:8443</h1>\n"
      "<p class=\"addr\">https://example.com:8443/path?q#x</p>\n"
      "<p class=\"desc\"><b>example.com:8443</b> didn't accept the connection. The site may be down, or your "
      "network may be blocking it.</p>\n"
      "<div class=\"actions\"><button class=\"btn\" onclick=\"send('reload')\">Try again</button></div>\n"
      "<details><summary>Technical details</summary><pre>NoConnection</pre></details></div>");
  EXPECT_EQ(between(html, "<title>", "</title>"), "example.com:8443");
}

// Addresses come from pages: whatever they hold stays text.
TEST(LoadErrorPage, HostileAddressesAreEscapedEverywhere) {
  // The heading shows the part after "://" up to the next slash, and the address line shows
  // everything. In the second case the slash inside "</script>" ends the host, leaving "'&< to be
  // escaped. The third has no "://", so its text is taken from the start up to the first slash.
  // The last has no slash after the scheme, so all the rest is the host.
  struct Case {
    std::string_view url;
    std::string_view heading;
    std::string_view addr;
  } cases[] = {
      {"http://a<img src=x onerror=alert(1)>b/", "Can\u2019t connect to a&lt;img src=x onerror=alert(1)&gt;b",
       "http://a&lt;img src=x onerror=alert(1)&gt;b/"},
      {"https://\"'&</script>", "Can\u2019t connect to &quot;&#39;&amp;&lt;",
       "https://&quot;&#39;&amp;&lt;/script&gt;"},
      {"javascript:alert(1)//", "Can\u2019t connect to javascript:alert(1)", "javascript:alert(1)//"},
      {"https://<!--<script>x", "Can\u2019t connect to &lt;!--&lt;script&gt;x",
       "https://&lt;!--&lt;script&gt;x"},
  };
  for (const Case& c : cases) {
    const std::string html = render_load_error_page(c.url, LoadErrorKind::NoConnection);
    EXPECT_EQ(between(html, "<h1>", "</h1>"), c.heading) << c.url;
    EXPECT_EQ(between(html, "<p class=\"addr\">", "</p>"), c.addr) << c.url;
    const std::string desc = between(html, "<p class=\"desc\">", "</p>");
    // The description opens with "<b>", three characters long, so the search starts behind it. The
    // next "<" must belong to the closing "</b>", which proves that the host between them brought
    // no tag of its own.
    EXPECT_EQ(desc.find('<', 3), desc.find("</b>")) << c.url;
    EXPECT_EQ(html.find("<img"), std::string::npos) << c.url;
    // An unescaped comment opener could hide the rest of the page from the parser.
    EXPECT_EQ(html.find("<!--"), std::string::npos) << c.url;
  }
}

TEST(NotAnAddressPage, TheTextIsEscapedInEachOfItsPlaces) {
  // One text holds what could break each place it lands in: a double quote for the attribute, tags
  // for the element content, and a script end and comment opener for the page as a whole.
  const std::string text = "buy \"milk\" <b>&</b> '</script><!--";
  const std::string e = "buy &quot;milk&quot; &lt;b&gt;&amp;&lt;/b&gt; &#39;&lt;/script&gt;&lt;!--";
  const std::string html = render_not_an_address_page(text);
  EXPECT_EQ(between(html, "<title>", "</title>"), e);
  EXPECT_EQ(between(html, "<p class=\"addr\">", "</p>"), e);
  // The value is read up to the first raw double quote, so an unescaped quote in the text would
  // cut it short and fail the comparison.
  EXPECT_EQ(between(html, "data-q=\"", "\""), e);
  EXPECT_EQ(between(html, "<span class=\"q\">", "</span>"), e);
  // The search uses the whole typed fragment because the page has bold text of its own.
  EXPECT_EQ(html.find("<b>&</b>"), std::string::npos);
}

TEST(NotAnAddressPage, TheBodyHasTheFixedBlocksInOrder) {
  // Plain text needs no escaping, which keeps the expected block readable. It lands in three
  // places there: the address line, the form's data-q attribute and the visible span beside the
  // input.
  const std::string html = render_not_an_address_page("buy milk");
  const std::string body = between(html, "<body class=\"\">", "<script>");
  EXPECT_EQ(
      body.substr(body.find("</style>") + 8),
      "<div class=\"notice\"><div class=\"icon\" aria-hidden=\"true\">?</div>\n"
      "<div class=\"eyebrow\">Velmorin</div>\n"
      "<h1>That isn't an address or a QEV name</h1>\n"
      "<p class=\"addr\">buy milk</p>\n"
      "<p class=\"desc\">Searching the web from the address bar is off, so Velmorin kept this text here. It "
      "hasn't been sent anywhere.</p>\n"
      "<h2>Ask a QEV site</h2>\n"
      "<p class=\"desc\">Start with <code>@</code> and a site's QEV name to ask it directly, for example "
      "<code>@omberly when are you open?</code></p>\n"
      "<form class=\"askform\" data-q=\"buy milk\" autocomplete=\"off\"><span class=\"at\">@</span><input "
      "name=\"site\" placeholder=\"site name\" spellcheck=\"false\" aria-label=\"QEV site to ask\"><span "
      "class=\"q\">buy milk</span><button class=\"btn\" type=\"submit\">Ask</button></form>\n"
      "<h2>Search the web instead</h2>\n"
      "<p class=\"desc\">Turn on <b>Search the web from the address bar</b> in Settings to send text like "
      "this to a search engine you choose.</p>\n"
      "<div class=\"actions\"><button class=\"chip\" onclick=\"go('about:settings')\">Open "
      "Settings</button></div></div>");
}

TEST(NoticePage, TheIconAndBodyGoInAsGivenAfterTheNoticeStyles) {
  // Only the title is escaped. The icon and body are inserted as markup, so a caller has to escape
  // any outside text before passing it in.
  const std::string html = render_notice_page("A < B", "\u2605", "<p>ready</p>");
  EXPECT_EQ(between(html, "<title>", "</title>"), "A &lt; B");
  EXPECT_NE(html.find("</style><div class=\"notice\"><div class=\"icon\" "
                      "aria-hidden=\"true\">\u2605</div>\n<p>ready</p></div>"),
            std::string::npos);
  // The notice styles come after the shared ones, so they win.
  EXPECT_LT(html.find(".wrap{"), html.find(".notice .icon{"));
}

}  // namespace
}  // namespace velmorin
