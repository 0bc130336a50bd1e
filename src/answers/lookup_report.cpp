/*
 * Builds the page shown when a QEV name could not be opened. The failure's kind is first turned
 * into a small record of texts, partly plain and partly HTML; the renderer then adds the buttons,
 * escapes the plain parts and joins the pieces into the body of a notice page. The order and look
 * of the buttons depend on the kind: retrying leads except where the registry has no record.
 * Nothing is looked up or opened here.
 */
#include "answers/lookup_report.h"

#include <fmt/format.h>

#include <vector>

#include "base/escape.h"
#include "pages/notice_pages.h"
#include "profile/search.h"
#include "qev/config.h"

namespace velmorin {

namespace {

constexpr std::string_view kTryAgainPrimary =
    "<button class=\"btn\" onclick=\"send('reload')\">Try again</button>";
constexpr std::string_view kTryAgainSecondary =
    "<button class=\"chip ghost\" onclick=\"send('reload')\">Try again</button>";

// The text goes in as HTML, so outside values in it must be escaped by the caller.
std::string tried_line(bool worked, std::string_view html) {
  return fmt::format(
      "<li class=\"{}\"><span class=\"mark\" aria-hidden=\"true\">{}</span><span>{}</span></li>",
      worked ? "ok" : "no", worked ? "\u2713" : "\u2715", html);
}

std::string registry_and_direct_details(std::string_view registry_error, std::string_view direct_error) {
  return fmt::format("Registry: {}\nDirect: {}", registry_error, direct_error);
}

// What the report says for one kind of failure.
struct ReportText {
  std::string title;
  std::string description;  // HTML
  std::string tried;        // HTML list items
  std::string details;      // plain text
  std::string web_host;
  // Cleared only for a missing registry record, where the web button leads and retrying goes last.
  bool try_again_first = true;
};

// Takes the name twice: raw for the title and host, which are escaped when drawn, and escaped as n
// for the HTML fields. Mixing them up would show entities or let a name act as markup.
ReportText report_for(std::string_view name, const std::string& n, const QevLookup& failure) {
  const std::string direct_line = tried_line(
      false, fmt::format("Checked <code>{}</code> directly on the QEV port (710): nothing answered", n));
  // "acme" becomes "acme.com", the host offered on the web when the failure names no better one.
  const std::string dot_com = std::string(name) + ".com";
  if (const auto* f = std::get_if<NoRegistryRecord>(&failure)) {
    return {
        fmt::format("{} has no QEV site set up", name),
        fmt::format(
            "Velmorin found no record of <b>{}</b> on the QEVProto registry, the public directory it "
            "uses to find QEV sites by name, and nothing answered at that name directly. It's like "
            "typing a .com that nobody has claimed: there's no site there to open. If you expected one, "
            "look the name up on QEVProto or try again later.",
            n),
        tried_line(false, fmt::format("Looked up <b>{}</b> in the QEVProto registry: no record found", n)) +
            direct_line,
        f->direct_error,
        dot_com,
        false};
  }
  if (const auto* f = std::get_if<RegistryUnreachable>(&failure)) {
    return {
        fmt::format("Couldn\u2019t look up {}", name),
        fmt::format("Velmorin couldn't reach the QEVProto registry to find out whether <b>{}</b> has a QEV "
                    "site. Check your internet connection, then try again.",
                    n),
        tried_line(
            false,
            "Reached the QEVProto registry: no, it couldn't be reached or its answer couldn't be verified") +
            direct_line,
        registry_and_direct_details(f->registry_error, f->direct_error), dot_com};
  }
  if (const auto* f = std::get_if<NoRegistryKey>(&failure)) {
    return {fmt::format("Couldn\u2019t look up {}", name),
            fmt::format(
                "This copy of Velmorin has no key for the QEVProto registry, so it can't tell whether the "
                "registry's answers are genuine and doesn't use them. Nothing answered at <b>{}</b> directly "
                "either. Whoever built or set up this copy of Velmorin needs to give it the registry's key.",
                n),
            tried_line(false,
                       "Checked the QEVProto registry's answer: no, Velmorin has no registry key to check it "
                       "with") +
                direct_line,
            registry_and_direct_details(f->registry_error, f->direct_error), dot_com};
  }
  // The list has no line about a direct check, since the name is not tried elsewhere after a
  // failed signature.
  if (const auto* f = std::get_if<RegistryTampered>(&failure)) {
    return {fmt::format("The registry\u2019s answer about {} couldn\u2019t be trusted", name),
            fmt::format(
                "Velmorin asked the QEVProto registry about <b>{}</b>, but the answer it got did not pass "
                "the registry's signature check. Someone between you and the registry may have altered it, "
                "so Velmorin didn't use it and didn't try the name anywhere else. Try again later, or from "
                "another network.",
                n),
            tried_line(false, "Checked the QEVProto registry's signature on its answer: it didn't match"),
            f->registry_error, dot_com};
  }
  // The four other kinds have returned by now, so this get succeeds; a kind added to the variant
  // without its own branch above would make it throw.
  const auto& f = std::get<RegisteredNotAnswering>(failure);
  const std::string found =
      f.ip ? fmt::format("Found <b>{}</b> in the QEVProto registry: <code>{}</code> at <code>{}</code>{}", n,
                         escape_html(f.sni), escape_html(*f.ip), f.pinned ? ", key pinned" : "")
           : fmt::format(
                 "Found <b>{}</b> in the QEVProto registry, but its record lists no address for the site", n);
  std::string asked;
  std::string reason;
  // Each reason is the middle of a sentence: it follows "registry, " and the description closes it
  // with a period, so it starts in lower case and ends without one. With no address nothing was
  // asked, and that text stays empty.
  switch (f.failure) {
    case EndpointFailure::NoAddress:
      reason = "but its registry record doesn't say where the site is";
      break;
    case EndpointFailure::NoAnswer:
      asked = "Asked its QEV site on port 710: no answer";
      reason = "but its QEV site didn't reply. It may be down or busy";
      break;
    case EndpointFailure::ErrorStatus:
      asked = fmt::format("Asked its QEV site on port 710: it answered with an error ({})", f.status_code);
      reason = "but its QEV site answered with an error. It may be down for maintenance";
      break;
    case EndpointFailure::Unreadable:
      asked = "Asked its QEV site on port 710: it replied, but the reply couldn't be read as a QEV site";
      reason =
          "but its QEV site's reply couldn't be read. The site may be misconfigured, or use something this "
          "version "
          "of Velmorin doesn't understand yet";
      break;
  }
  return {
      fmt::format("{}\u2019s QEV site isn\u2019t answering", name),
      fmt::format("<b>{}</b> is registered on the QEVProto registry, {}. Try again in a moment.", n, reason),
      tried_line(true, found) + (asked.empty() ? std::string() : tried_line(false, asked)), f.error,
      f.sni.find('.') != std::string::npos ? f.sni : dot_com};
}

}  // namespace

// The label is escaped here, so it must arrive as plain text; the class goes in unchanged.
std::string render_go_button(std::string_view css_class, std::string_view address, std::string_view label) {
  return fmt::format("<button class=\"{}\" onclick=\"go({})\">{}</button>", css_class,
                     quote_js_attr_string(address), escape_html(label));
}

std::string render_qev_lookup_report(std::string_view name, const QevLookup& failure,
                                     const std::optional<std::string>& search_address) {
  const std::string n = escape_html(name);
  const ReportText report = report_for(name, n, failure);
  // Keeps one button in the leading style: the web button takes it when there is no record,
  // otherwise Try again has it.
  const bool no_record = std::holds_alternative<NoRegistryRecord>(failure);
  std::string buttons;
  if (report.try_again_first) buttons += kTryAgainPrimary;
  buttons += render_go_button(no_record ? "btn" : "chip", "https://" + report.web_host,
                              fmt::format("Open {} on the web", report.web_host));
  // The raw name is encoded for the query but stays plain in the label, which the helper escapes.
  buttons +=
      render_go_button("chip",
                       fmt::format("https://{}/providers?q={}", qev::registry_authority(qev::qev_settings()),
                                   encode_query_component(name)),
                       fmt::format("Look up {} on QEVProto", name));
  if (search_address)
    buttons += render_go_button("chip", *search_address, fmt::format("Search the web for {}", name));
  if (!report.try_again_first) buttons += kTryAgainSecondary;

  // Title and details are plain and are escaped here. Description, tried list and buttons are
  // already HTML, and escaping them again would show their tags.
  const std::vector<std::string> pieces{
      "<div class=\"eyebrow\">Velmorin \u00b7 QEV name</div>",
      "<h1>" + escape_html(report.title) + "</h1>",
      "<p class=\"addr\">qev://" + n + "</p>",
      "<p class=\"desc\">" + report.description + "</p>",
      "<h2>What Velmorin tried</h2>",
      "<ul class=\"tried\">" + report.tried + "</ul>",
      "<h2>Where to try instead</h2>",
      "<div class=\"actions\">" + buttons + "</div>",
      "<p class=\"note\">Velmorin doesn't open any of these on its own.</p>",
      "<details><summary>Technical details</summary><pre>" + escape_html(report.details) + "</pre></details>",
  };
  std::string body;
  // Line breaks go between pieces only, so the body neither starts nor ends with one.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) body += '\n';
    body += pieces[i];
  }
  return render_notice_page(name, "QEV", body);
}

}  // namespace velmorin
