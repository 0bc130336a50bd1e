/*
 * Escapes text for four different places: HTML content, a script string inside an HTML attribute,
 * a script string on its own, and a whole script inside an HTML element. The results are not
 * interchangeable, since each function handles only the characters that matter where its output
 * goes. The two quoting functions add the surrounding quotes themselves.
 */
#include "base/escape.h"

#include "base/unicode.h"

namespace velmorin {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // A single pass over the input keeps the "&" of an entity just written from being escaped again.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string quote_js_attr_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    switch (c) {
      // A raw line break would end the script literal with an error, so line breaks and tabs
      // become blanks and are not recoverable.
      case '\t':
      case '\n':
      case '\r':
        out += ' ';
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      // The HTML parser decodes entities before the script is read, so an entity here would turn
      // back into a quote that closes the literal. The backslash survives that step. The
      // apostrophe itself stays in the output, so the attribute must be enclosed in double quotes.
      case '\'':
        out += "\\'";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  out += '\'';
  return out;
}

std::string quote_js_string(std::string_view input) {
  // The literal must also read as JSON, so ill-formed UTF-8 is repaired first.
  std::string repaired;
  // The view points at the input or at repaired, which is declared outside the branch so that it
  // outlives the view.
  std::string_view text = input;
  if (!is_valid_utf8(input)) {
    repaired = to_valid_utf8(input);
    text = repaired;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  // U+2028 and U+2029 end a line inside older script parsers, so they are escaped too.
  constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
  constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    std::string_view rest = text.substr(i);
    if (rest.starts_with(kLineSeparator) || rest.starts_with(kParagraphSeparator)) {
      // The two separators differ only in their third byte. Adding 2 here, with the loop's own
      // step, passes all three bytes.
      out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Removes every "<", so the script cannot contain a closing script tag that would end its element
// early. The escape keeps its meaning inside a string literal but is a syntax error as an
// operator, so the script passed in must not use "<" that way.
std::string script_for_html_element(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (const char c : script) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  return out;
}

}  // namespace velmorin
