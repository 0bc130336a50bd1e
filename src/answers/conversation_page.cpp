/*
 * Writes two complete HTML documents as strings: the conversation page of a site and the fallback
 * for an address with no usable reply. For the first, the site's name, avatar and colours are
 * worked out up front and then placed in the markup from top to bottom, with the stylesheets in
 * the head and the page script last. The second shares the stylesheets but carries its own small
 * script. No state is kept between calls.
 */
#include "answers/conversation_page.h"

#include <fmt/format.h>

#include <array>

#include "base/escape.h"
#include "base/unicode.h"
#include "pages/brand_colors.h"
#include "pages/page_assets.h"
#include "qev/config.h"

namespace velmorin {

namespace {

constexpr std::string_view kDefaultBrand = "#818cf8";
constexpr std::string_view kDefaultBrand2 = "#22d3ee";

// Steps by whole code points, so a multi-byte letter is copied complete. "(élan)" skips the
// bracket and gives "É"; a name with no letter or digit gives "Q".
std::string site_initial(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(name, pos);
    if (is_unicode_alphanumeric(c)) return to_upper_unicode(name.substr(start, pos - start));
  }
  return "Q";
}

std::string render_badges(const qev::RegistryListing& listing) {
  std::string css = "warn";
  std::string text = "Unknown";
  if (equals_ascii_nocase(listing.status, "active")) {
    css = "active";
    text = "Active";
  } else if (!listing.status.empty()) {
    // After the call the position is the byte length of the first character, so "paused" splits
    // into "p" and "aused" and becomes "Paused". The warn style stays.
    std::size_t pos = 0;
    next_code_point(listing.status, pos);
    text = to_upper_unicode(listing.status.substr(0, pos)) + listing.status.substr(pos);
  }
  std::string out = fmt::format(
      "<div class=\"badges\"><span class=\"tbadge {}\" title=\"Service liveness \u2014 Active means it is up "
      "and "
      "answering (probe-driven)\">{}</span>",
      css, escape_html(text));
  // Only whether the field holds visible text matters; the badge's wording is fixed and the
  // field's own text is not shown.
  if (listing.trust_badge && !trim_unicode_whitespace(*listing.trust_badge).empty())
    out += fmt::format(
        "<span class=\"tbadge trusted\" title=\"Vetted by {} \u2014 trust is granted by the operator, not "
        "earned "
        "by being live or by paying\">Trusted</span>",
        escape_html(qev::registry_domain(qev::qev_settings())));
  out += "</div>";
  return out;
}

std::string render_starters(const std::vector<std::string>& capabilities) {
  if (capabilities.empty()) return {};
  std::string out = "<section class=\"starters\"><div class=\"label\">Try asking</div><div class=\"chips\">";
  for (const std::string& entry : capabilities)
    out += "<button class=\"chip\" onclick=\"askText(" + quote_js_attr_string(entry) + ")\">" +
           escape_html(entry) + "</button>";
  out += "</div></section>";
  return out;
}

void append_styles(std::string& html) {
  html += page_asset("design.css");
  html += page_asset("answers.css");
}

}  // namespace

BrandTokens choose_brand_tokens(const qev::QevBrand& brand) {
  const std::array<std::string, 3> colors{brand.primary, brand.secondary, brand.accent};
  std::size_t position = 0;
  BrandTokens tokens{std::string(kDefaultBrand), std::string(kDefaultBrand2)};
  const auto first = next_usable_brand_color(colors, position);
  if (!first) return tokens;
  tokens.brand = *first;
  // The search goes on from the position the first call left. With "#112233", "#112233" and
  // "#445566" the repeat is passed over and the second accent is "#445566"; if no different colour
  // follows, the default stays.
  while (auto next = next_usable_brand_color(colors, position)) {
    if (*next != tokens.brand) {
      tokens.brand_2 = *next;
      break;
    }
  }
  return tokens;
}

// The initial is needed in both cases, because an image that fails to load replaces itself with
// it. The result is finished markup and must not be escaped again.
std::string render_site_avatar(const qev::QevSite& site) {
  const std::string initial = site_initial(site.name);
  if (site.logo && site.logo->size() >= 8 && site.logo->starts_with("https://"))
    return "<img src=\"" + escape_html(*site.logo) +
           "\" alt=\"\" onerror=\"this.replaceWith(document.createTextNode(" + quote_js_attr_string(initial) +
           "))\">";
  return escape_html(initial);
}

std::string render_qev_conversation_page(const qev::QevMetadata& metadata, std::string_view target,
                                         const std::optional<qev::RegistryListing>& listing) {
  const std::string name = escape_html(metadata.site.name);
  const std::string avatar = render_site_avatar(metadata.site);
  const BrandTokens tokens = choose_brand_tokens(metadata.site.brand);
  std::string html;
  html.reserve(32 * 1024);
  html += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" + name +
          "</title>\n<style>";
  // The shared sheets come before the :root rule, so the site's two colours win over equal rules
  // in them.
  append_styles(html);
  // Both tokens can only be "#" and hex digits (usable colours were parsed as such).
  html += ":root{--brand:" + tokens.brand + ";--brand-2:" + tokens.brand_2 + ";}";
  // A template's content is not drawn, so this copy of the avatar stays hidden until a script
  // clones it.
  html += "</style></head>\n<body class=\"qev\"><template id=\"avatar\">" + avatar +
          "</template><div class=\"col\">";
  html += "<header class=\"site\"><div class=\"mark\">" + avatar + "</div><div class=\"eyebrow\">" +
          escape_html(metadata.protocol) + " " + escape_html(metadata.version) + " \u00b7 " +
          escape_html(target) + "</div><h1>" + name + "</h1><p class=\"desc\">" +
          escape_html(metadata.site.description) + "</p>";
  if (listing) html += render_badges(*listing);
  html += "</header>";
  html += render_starters(metadata.capabilities);
  // The thread starts empty; the log role with polite live updates lets screen readers announce
  // what is added later.
  html +=
      "<main id=\"thread\" class=\"thread\" role=\"log\" aria-live=\"polite\" "
      "aria-label=\"Conversation\"></main>";
  html +=
      "<div class=\"dock\"><form id=\"composer\" class=\"composer\" autocomplete=\"off\"><textarea id=\"q\" "
      "rows=\"1\" "
      "placeholder=\"Ask " +
      name + "\u2026\" aria-label=\"Ask " + name +
      "\" spellcheck=\"true\"></textarea><button id=\"send\" class=\"send\" type=\"submit\" "
      "aria-label=\"Send\" "
      "disabled><svg width=\"18\" height=\"18\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\"M12 "
      "19V5M5 "
      "12l7-7 7 7\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2.2\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\"/></svg></button></form>";
  html +=
      "<div class=\"hint\"><span><kbd>Enter</kbd> send</span><span><kbd>Shift</kbd>+<kbd>Enter</kbd> new "
      "line</span><span><kbd>\u2191</kbd> last question</span><span><kbd>/</kbd> or "
      "<kbd>Ctrl</kbd>+<kbd>K</kbd> focus</span></div></div>";
  // The script stands after the elements it may look up, since it runs as soon as the parser
  // reaches it.
  html += "</div><script>";
  html += page_asset("answers.js");
  html += "</script></body></html>";
  return html;
}

std::string render_not_qev_site_page(std::string_view target, std::string_view detail) {
  const std::string shown = escape_html(target);
  std::string html;
  html += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  html +=
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Not a QEV "
      "site</title>\n<style>";
  append_styles(html);
  html += "</style></head>\n<body class=\"qev\"><div class=\"col fallback\">";
  html += "<div class=\"eyebrow\">Velmorin \u00b7 QEV</div><h1>No QEV answer from " + shown + "</h1>";
  html += "<p class=\"desc\">Velmorin asked <code>qev://" + shown +
          "</code> on the QEV protocol (port 710) and got no usable reply.<br>The site may not publish a QEV "
          "endpoint, or it may be down.</p><div class=\"actions\">";
  // A target without a dot gets no web button. For "shop.example/menu" only "shop.example" is
  // kept; without a "/" the whole target is the host, since substr accepts npos as a length.
  if (target.find('.') != std::string_view::npos) {
    const std::string_view host = target.substr(0, target.find('/'));
    html += "<button class=\"btn\" onclick=\"openUrl(" +
            quote_js_attr_string("https://" + std::string(host)) + ")\">Open https://" + escape_html(host) +
            " on the web</button>";
  }
  html += "<button class=\"chip\" onclick=\"send('reload')\">Try again</button></div>";
  html +=
      "<details><summary>Technical details</summary><pre>" + escape_html(detail) + "</pre></details></div>";
  // This page does not load answers.js, so it defines the two functions its buttons call. They
  // exist by the time of a click, although the buttons stand earlier. If the message bridge is
  // missing, the error is caught and the click does nothing.
  html +=
      "<script>function send(m){try{window.ipc.postMessage(String(m));}catch(e){}}"
      "function openUrl(u){send('open:'+u);}</script></body></html>";
  return html;
}

}  // namespace velmorin
