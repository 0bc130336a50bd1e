/*
 * Turns the blocks of a parsed QEV answer into HTML strings, and into a plain-text digest. One
 * visitor builds the card for a block by appending to the caller's string; the finished turn, the
 * streaming form and the single-card call go through it. Suggestion blocks are held back from the
 * card list and come out as follow-up chips, which only a finished turn gets. Nothing is kept
 * between calls.
 */
#include "answers/answer_cards.h"

#include <fmt/format.h>

#include <variant>

#include "base/escape.h"
#include "base/overloaded.h"
#include "base/unicode.h"
#include "pages/page_text.h"
#include "profile/search.h"
#include "qev/site_urls.h"

namespace velmorin {

namespace {

// The outside map service a place card opens; its search page takes "query".
constexpr std::string_view kMapServiceHost = "www.openstreetmap.org";

// The label goes in as it is, so a caller with outside text must escape it first. The quoting
// helper supplies the script string's own quote marks, which is why none are written here.
void append_open_chip(std::string& out, std::string_view url, std::string_view label_html) {
  out += "<button class=\"chip\" onclick=\"openUrl(";
  out += quote_js_attr_string(url);
  out += ")\">";
  out += label_html;
  out += "</button>";
}

// Unlike the open chip, this takes raw text, quoted once for the script call and escaped once for
// the label; text escaped beforehand would show its entities.
void append_ask_chip(std::string& out, std::string_view text) {
  out += "<button class=\"chip\" onclick=\"askText(";
  out += quote_js_attr_string(text);
  out += ")\">";
  out += escape_html(text);
  out += "</button>";
}

void append_actions(std::string& out, std::string_view url, std::string_view label_html) {
  out += "<div class=\"actions\">";
  append_open_chip(out, url, label_html);
  out += "</div>";
}

// A missing text gives no element at all; one that is present but empty still gives an empty
// element.
void append_line(std::string& out, std::string_view css_class, const std::optional<std::string>& text) {
  if (!text) return;
  out += fmt::format("<div class=\"{}\">{}</div>", css_class, escape_html(*text));
}

void append_row(std::string& out, std::string_view icon, std::string_view text) {
  out += fmt::format("<div class=\"row\"><span class=\"ic\">{}</span><span>{}</span></div>", icon,
                     escape_html(text));
}

// Appends to what the string already holds, so several blocks can share one buffer. A new block
// kind needs its own branch, because there is no generic one to fall back on.
void push_block_card(std::string& out, const qev::QevBlock& block, const AnswerOrigin& origin) {
  std::visit(
      Overloaded{
          [&](const qev::TextBlock& b) { out += render_paragraphs(b.text); },
          [&](const qev::LinkBlock& b) {
            // A div does not act as a link by itself, so the same quoted address serves the click
            // and the Enter key, and tabindex makes it reachable from the keyboard.
            const std::string url = quote_js_attr_string(b.url);
            out += "<div class=\"link\" role=\"link\" tabindex=\"0\" onclick=\"openUrl(" + url +
                   ")\" onkeydown=\"if(event.key==='Enter')openUrl(" + url +
                   ")\"><div class=\"lbody\"><div class=\"link-label\">" + escape_html(b.label) + "</div>";
            append_line(out, "sub", b.description);
            out += "<div class=\"sub url\">" + escape_html(b.url) +
                   "</div></div><span class=\"go\" aria-hidden=\"true\">\u2197</span></div>";
          },
          [&](const qev::ContactCardBlock& b) {
            out += "<div class=\"card contact\"><div class=\"link-label\">" + escape_html(b.name) + "</div>";
            if (b.phone_display || b.phone)
              append_row(out, "\u260e", b.phone_display ? *b.phone_display : *b.phone);
            if (b.address) append_row(out, "\u2302", *b.address);
            if (b.url) append_actions(out, *b.url, "Website \u2197");
            out += "</div>";
          },
          [&](const qev::LocationBlock& b) {
            out += "<div class=\"card place\">";
            append_line(out, "link-label", b.name);
            append_row(out, "\u2316", b.formatted);
            append_actions(out,
                           fmt::format("https://{}/search?query={}", kMapServiceHost,
                                       encode_query_component(b.formatted)),
                           "Open map \u2197");
            out += "</div>";
          },
          [&](const qev::SuggestionBlock& b) { append_ask_chip(out, b.text); },
          [&](const qev::FormBlock& b) {
            out += "<div class=\"card form\"><div class=\"link-label\">" + escape_html(b.label) + "</div>";
            append_line(out, "sub", b.hint);
            append_actions(out, b.url, "Open form \u2197");
            out += "</div>";
          },
          [&](const qev::SponsoredBlock& b) {
            // The disclosure comes before the text and depends on no optional field, so a
            // sponsored card cannot appear without it.
            out += "<div class=\"card sponsored\"><div class=\"disclosure\">Sponsored \u00b7 " +
                   escape_html(b.sponsor) + "</div>" + render_paragraphs(b.text);
            if (b.url) append_actions(out, *b.url, escape_html(b.label.value_or("Learn more")));
            out += "</div>";
          },
          [&](const qev::ProductBlock& b) {
            out += "<div class=\"card product\">";
            if (b.image && is_own_site_image(*b.image, origin))
              out += "<img src=\"" + escape_html(*b.image) + "\" alt=\"\" loading=\"lazy\">";
            out += "<div><div class=\"link-label\">" + escape_html(b.name) + "</div>";
            if (b.price)
              out += "<div class=\"price\">" + escape_html(*b.price) + " " +
                     escape_html(b.currency.value_or("")) + "</div>";
            append_line(out, "sub", b.description);
            append_actions(out, qev::add_affiliate_param(b.url, b.attribution), "View product \u2197");
            out += "</div></div>";
          },
          [](const qev::UnknownBlock&) {},
      },
      block);
}

// Suggestions are skipped because a finished turn draws them as chips below the cards. Their
// branch in the visitor therefore serves only a direct render_block_card call.
void push_cards(std::string& out, const qev::QevResponse& response, const AnswerOrigin& origin) {
  for (const qev::QevBlock& block : response.blocks)
    if (!std::holds_alternative<qev::SuggestionBlock>(block)) push_block_card(out, block, origin);
}

// Chips from the blocks come first, then the answer's separate suggestion list, with repeats kept.
// A block with an address opens it; one without, and each list entry, goes to askText.
std::string render_suggestion_chips(const qev::QevResponse& response) {
  std::string chips;
  for (const qev::QevBlock& block : response.blocks) {
    const auto* suggestion = std::get_if<qev::SuggestionBlock>(&block);
    if (!suggestion) continue;
    if (suggestion->url)
      append_open_chip(chips, *suggestion->url, escape_html(suggestion->text) + " \u2197");
    else
      append_ask_chip(chips, suggestion->text);
  }
  for (const std::string& entry : response.suggestions) append_ask_chip(chips, entry);
  return chips;
}

// Erasing leaves the position at the text after the marker, so the search goes on from there:
// "**a** b" loses the marker at 0, then at 1, and becomes "a b". The marker must not be empty, or
// the loop would not end.
std::string without(std::string text, std::string_view marker) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
    text.erase(at, marker.size());
  return text;
}

}  // namespace

bool is_own_site_image(std::string_view image, const AnswerOrigin& origin) {
  if (!origin.site_url.starts_with("https://") || origin.site_url.size() <= 8) return false;
  // The character after the origin must be "/". For the host "shop.example", an image at
  // "shop.example/a.png" passes, while "shop.example.net/a.png" has "." there and fails. The size
  // test comes first to keep the index inside the string.
  return image.size() > origin.site_url.size() && image.starts_with(origin.site_url) &&
         image[origin.site_url.size()] == '/';
}

std::string render_block_card(const qev::QevBlock& block, const AnswerOrigin& origin) {
  std::string out;
  push_block_card(out, block, origin);
  return out;
}

std::string render_answer_turn(const qev::QevResponse& response, std::uint64_t elapsed_ms,
                               const AnswerOrigin& origin) {
  std::string out;
  if (response.intent && !trim_unicode_whitespace(*response.intent).empty())
    out += "<div class=\"intent\">" + escape_html(*response.intent) + "</div>";
  // Cards are collected apart from the output, so that an answer with nothing to draw, such as one
  // made only of suggestions, shows up as an empty string and gets a sentence instead.
  std::string cards;
  push_cards(cards, response, origin);
  if (cards.empty()) cards = "<p class=\"text\">The site returned an empty answer.</p>";
  out += "<div class=\"blocks\">" + cards + "</div>";
  const std::string chips = render_suggestion_chips(response);
  if (!chips.empty())
    out += "<div class=\"follow\"><div class=\"label\">Follow up</div><div class=\"chips\">" + chips +
           "</div></div>";
  out += fmt::format(
      "<div class=\"tools\"><button onclick=\"copyTurn(this)\">Copy</button><button "
      "onclick=\"retry(this)\">Ask again</button><span class=\"ms\">{} ms</span></div>",
      elapsed_ms);
  return out;
}

std::string render_streaming_blocks(const qev::QevResponse& response_so_far, const AnswerOrigin& origin) {
  // Holds all cards so far, not just the newest, with the caret after the last. Before the first
  // block arrives it gives the caret alone.
  std::string out = "<div class=\"blocks streaming\">";
  push_cards(out, response_so_far, origin);
  out += "<span class=\"caret\" aria-hidden=\"true\"></span></div>";
  return out;
}

std::string render_error_box(std::string_view text) {
  return "<div class=\"errbox\"><p class=\"err\">" + escape_html(text) +
         "</p><button class=\"chip\" onclick=\"retry(this)\">Retry</button></div>";
}

std::string digest_answer_text(const qev::QevResponse& response, std::size_t max_chars) {
  std::string digest;
  bool first = true;
  // The flag, not the digest's length, decides on the line break: an empty first piece still
  // counts, so "" and "a" give a line break and then "a".
  const auto add = [&](std::string piece) {
    if (!first) digest += '\n';
    digest += piece;
    first = false;
  };
  // A product "Lamp" priced "20" becomes "Lamp: 20". Suggestions and unknown blocks fall to the
  // generic branch and add no line. Nothing is escaped, since the result is not markup.
  for (const qev::QevBlock& block : response.blocks) {
    std::visit(Overloaded{
                   [&](const qev::TextBlock& b) { add(without(without(b.text, "**"), "`")); },
                   [&](const qev::LinkBlock& b) { add(b.label + " (" + b.url + ")"); },
                   [&](const qev::ContactCardBlock& b) { add(b.name); },
                   [&](const qev::LocationBlock& b) { add(b.formatted); },
                   [&](const qev::FormBlock& b) { add(b.label); },
                   [&](const qev::SponsoredBlock& b) { add("[Sponsored by " + b.sponsor + "] " + b.text); },
                   [&](const qev::ProductBlock& b) { add(b.price ? b.name + ": " + *b.price : b.name); },
                   [](const auto&) {},
               },
               block);
  }
  // The limit applies to the joined text, so a long first block can push out the later ones.
  return cut_with_ellipsis(digest, max_chars);
}

}  // namespace velmorin
