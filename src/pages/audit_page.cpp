/*
 * Builds the audit page in two parts: markup for the heading, the description and the weekly
 * counts, and a JSON object with the rows for the page script to draw into the empty list. Both
 * parts come from the same span of entries, so the counts cover only what the caller passes in.
 * The rows are not limited to the week; older entries are listed but not counted.
 */
#include "pages/audit_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "pages/page_shell.h"

namespace velmorin {

namespace {

constexpr std::int64_t kWeekSeconds = 604'800;

struct WeeklyCounter {
  std::string_view kind;
  std::string_view chip;  // {} is the count
};

// Kinds outside this table (sync, for one) are listed but counted nowhere.
constexpr std::array<WeeklyCounter, 5> kCounters{{
    {"qev", "This week <b>{}</b> QEV"},
    {"probe", "<b>{}</b> QEV-first checks"},
    {"arko", "<b>{}</b> Arko"},
    {"lists", "<b>{}</b> Tracker list"},
    {"consent", "<b>{}</b> Cookie banners rejected"},
}};

// Scans the entries once per counter and compares `kind` exactly. An entry at the threshold itself
// still counts, and a counter with no match shows 0 rather than disappearing.
std::string render_counter_chips(std::span<const AuditEntry> entries, std::int64_t threshold) {
  std::string chips = "<div class=\"chips\">";
  for (const WeeklyCounter& counter : kCounters) {
    const auto count = std::ranges::count_if(
        entries, [&](const AuditEntry& e) { return e.ts >= threshold && e.kind == counter.kind; });
    // The format string comes from the table at run time, hence fmt::runtime. It is not checked
    // during compilation, so a malformed `chip` would throw here.
    chips += "<span class=\"achip\">" + fmt::format(fmt::runtime(counter.chip), count) + "</span>";
  }
  return chips + "</div>";
}

constexpr std::string_view kDescription =
    "<p class=\"desc\">Velmorin sends <b>no telemetry</b>. This is every request the browser itself made: "
    "QEV "
    "lookups and questions,\nQEV-first checks, Arko sign-in, and tracker-list downloads. It also notes each "
    "cookie "
    "banner Velmorin answered for you. The web pages you open aren't listed (that's your <a href=\"#\" "
    "onclick=\"go('about:history');return false\">history</a>);\nneither is anything you do in a private tab "
    "beyond the fact that it happened. Tab icons are fetched from each site's own "
    "<code>/favicon.ico</code>.\n"
    "Nothing has been sent to Orvasta: it isn't enabled in this build.</p>";

}  // namespace

nlohmann::json audit_rows_to_json(std::span<const AuditEntry> entries) {
  // Starting from an explicit array makes an empty log "[]" rather than null.
  nlohmann::json items = nlohmann::json::array();
  for (const AuditEntry& entry : entries)
    items.push_back({{"ts", entry.ts}, {"kind", entry.kind}, {"title", entry.detail}});
  return items;
}

std::string render_audit_page(std::span<const AuditEntry> entries, std::int64_t now) {
  // Clamped so that a small clock value cannot give a negative threshold: `now` = 1,000,000 gives
  // 395,200, while `now` = 100 gives 0.
  const std::int64_t threshold = std::max<std::int64_t>(0, now - kWeekSeconds);
  std::string body =
      "<div class=\"wrap\"><div class=\"head\"><div class=\"grow\"><div class=\"eyebrow\">Velmorin "
      "\u00b7 Privacy</div><h1 class=\"page\">What Velmorin sent</h1></div>";
  if (!entries.empty())
    body += "<button class=\"chip danger\" onclick=\"arm(this,'clear-audit')\">Clear log</button>";
  body += "</div>";
  body += kDescription;
  body += render_counter_chips(entries, threshold);
  body += "<div class=\"list\" id=\"list\"></div></div>";
  const nlohmann::json data = {
      {"kind", "audit"},
      {"items", audit_rows_to_json(entries)},
      {"empty", "Nothing yet. Requests the browser makes on its own will show up here."}};
  return render_page_shell("What Velmorin sent", "", body, &data);
}

}  // namespace velmorin
