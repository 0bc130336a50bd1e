/*
 * Builds the About page as one HTML string: the facts table, the legal line, the first release of
 * the notes and then the full changelog, all wrapped by the page shell. The notes are parsed once,
 * and that list feeds both the release section and the changelog.
 */
#include "pages/version_page.h"

#include "base/escape.h"
#include "pages/page_shell.h"
#include "pages/release_notes.h"
#include "pages/version_info.h"

namespace velmorin {

namespace {

// Only the value is escaped; the label goes in as markup, so it must be fixed text from the code.
std::string fact_row(std::string_view label, std::string_view value) {
  return "<tr><td>" + std::string(label) + "</td><td class=\"ver\">" + escape_html(value) + "</td></tr>";
}

std::string render_facts() {
  return "<table class=\"keys facts\">" + fact_row("Version", kProductVersion) +
         fact_row("Release", kReleaseTag) + fact_row("Built", kBuildDate) +
         fact_row("Platform", kPlatformName) + fact_row("Engine", kEngineName) + "</table>";
}

std::string render_legal_line() {
  // "return false" keeps the click from following the "#" link after go() has run.
  return "<p class=\"desc\">\u00a9 2026 The Velmorin authors. Use of this build is subject to the "
         "<a href=\"#\" onclick=\"go(" +
         quote_js_attr_string(kTermsUrl) + ");return false\">terms of use</a>.</p>";
}

}  // namespace

std::string render_version_page_with_notes(std::string_view notes) {
  const std::vector<Release> releases = parse_release_notes(notes);
  std::string body =
      "<div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 class=\"page\">About Velmorin</h1>";
  body += render_facts();
  body += render_legal_line();
  // The first parsed release counts as the newest, so the notes must begin with it. An empty list
  // has no front(), hence the test.
  if (!releases.empty()) {
    body += "<h2 class=\"section\">What's new in " + escape_html(releases.front().version) +
            "</h2><div class=\"release latest\">" + render_release_body(releases.front()) + "</div>";
  }
  body += "<h2 class=\"section\">Full changelog</h2>";
  body += render_changelog_releases(releases);
  body += "</div>";
  return render_page_shell("About Velmorin", "", body);
}

std::string render_version_page() {
  return render_version_page_with_notes(shipped_release_notes());
}

}  // namespace velmorin
