/*
 * Parses JSON text into a SecretJson tree and writes strings back as JSON. A Reader makes one
 * forward pass with a single shared position: read_document calls read_value, which picks a method
 * by the first byte, and objects and arrays call read_value again for their contents. A false
 * result is passed up through every caller and ends the whole parse, so a failing method need not
 * restore the position or its output.
 */
#include "passwords/secret_json.h"

#include <limits>

#include "base/encoding.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> text) : text_(text) {}

  std::optional<SecretJson> read_document() {
    skip_blanks();
    SecretJson value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_blanks();
    // Whatever follows the one value fails the document: in 01 the number reader takes only the 0,
    // and the 1 is left over here.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Has no bounds check, so callers test at_end() first.
  std::uint8_t peek() const { return text_[pos_]; }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // Moves the position only on a full match. The byte after the word is not checked: in truex the
  // x is left for the caller, which accepts only blanks, a comma, a closing bracket or the end.
  bool take_literal(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (text_[pos_ + i] != static_cast<std::uint8_t>(word[i])) return false;
    pos_ += word.size();
    return true;
  }

  // depth counts the containers around this value, 0 for the outermost one. Only an opening brace
  // or bracket adds to it.
  bool read_value(SecretJson& out, std::size_t depth) {
    if (at_end()) return false;
    switch (peek()) {
      case '{':
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"': {
        SecretString text;
        if (!read_string(text)) return false;
        out.value = std::move(text);
        return true;
      }
      case 't':
        out.value = true;
        return take_literal("true");
      case 'f':
        out.value = false;
        return take_literal("false");
      case 'n':
        out.value = std::monostate{};
        return take_literal("null");
      default:
        return read_number(out);
    }
  }

  bool read_object(SecretJson& out, std::size_t depth) {
    // Checked before any recursion, which bounds the stack use: the outermost container has depth
    // 1, the 64th nested one is read and the 65th fails.
    if (depth > kSecretJsonMaxDepth) return false;
    ++pos_;
    SecretJsonObject members;
    skip_blanks();
    // The empty object is handled apart because each turn of the loop below demands a member,
    // which is also why a comma before the closing brace fails.
    if (!at_end() && peek() == '}') {
      ++pos_;
      out.value = std::move(members);
      return true;
    }
    while (true) {
      skip_blanks();
      if (at_end() || peek() != '"') return false;
      SecretString name;
      if (!read_string(name)) return false;
      skip_blanks();
      if (at_end() || peek() != ':') return false;
      ++pos_;
      skip_blanks();
      SecretJson member;
      if (!read_value(member, depth)) return false;
      members.push_back({std::move(name), std::move(member)});
      skip_blanks();
      if (at_end()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != '}') return false;
      ++pos_;
      out.value = std::move(members);
      return true;
    }
  }

  bool read_array(SecretJson& out, std::size_t depth) {
    if (depth > kSecretJsonMaxDepth) return false;
    ++pos_;
    SecretJsonArray items;
    skip_blanks();
    if (!at_end() && peek() == ']') {
      ++pos_;
      out.value = std::move(items);
      return true;
    }
    while (true) {
      skip_blanks();
      SecretJson item;
      // After a comma an item must follow: in [1,] this call meets the bracket, passes it to
      // read_number and fails there.
      if (!read_value(item, depth)) return false;
      items.push_back(std::move(item));
      skip_blanks();
      if (at_end()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return false;
      ++pos_;
      out.value = std::move(items);
      return true;
    }
  }

  // Checks the grammar first, remembering where the integer part ends, and converts the digits in
  // a second pass.
  bool read_number(SecretJson& out) {
    std::size_t start = pos_;
    bool negative = false;
    if (!at_end() && peek() == '-') {
      negative = true;
      ++pos_;
    }
    // Bytes that start no JSON value end here too, since read_value sends all it does not
    // recognise to this method.
    if (at_end() || peek() < '0' || peek() > '9') return false;
    // A leading zero stands alone.
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    std::size_t int_end = pos_;
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return false;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || peek() < '0' || peek() > '9') return false;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!integral) {
      // The form decides, not the value: 1.0 and 1e2 are whole numbers but still land here, and
      // their digits are not kept.
      out.value = JsonOtherNumber{};
      return true;
    }
    // Accumulate as a negative number so that the smallest int64 fits.
    std::int64_t value = 0;
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = start + (negative ? 1 : 0); i < int_end; ++i) {
      int digit = text_[i] - '0';
      // Tests before multiplying, because signed overflow is undefined. With value at
      // -922337203685477580, the digit 8 gives that same limit and passes, reaching the minimum
      // exactly; the digit 9 gives the limit -922337203685477579 and is refused.
      if (value < (min + digit) / 10) {
        out.value = JsonOtherNumber{};
        return true;
      }
      value = value * 10 - digit;
    }
    if (!negative) {
      // The minimum has no positive counterpart, so 9223372036854775808 without a sign is out of
      // range and must not be negated.
      if (value == min) {
        out.value = JsonOtherNumber{};
        return true;
      }
      value = -value;
    }
    out.value = value;
    return true;
  }

  bool read_hex4(char32_t& out) {
    if (text_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int v = hex_digit_value(text_[pos_++]);
      if (v < 0) return false;
      out = out << 4 | static_cast<char32_t>(v);
    }
    return true;
  }

  // Encodes as UTF-8 without checking c; read_escape passes no surrogates and nothing above
  // U+10FFFF. For example, U+20AC becomes E2 82 AC.
  static void append_code_point(char32_t c, SecretString& out) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // Starts just after the backslash, which read_string has consumed.
  bool read_escape(SecretString& out) {
    if (at_end()) return false;
    std::uint8_t c = text_[pos_++];
    switch (c) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    char32_t unit = 0;
    if (!read_hex4(unit)) return false;
    // A low surrogate is valid only as the second half of a pair, which the next branch reads
    // itself.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (!take_literal("\\u") || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_code_point(unit, out);
    return true;
  }

  // Copies one well-formed UTF-8 sequence (shortest form, no surrogates, at most U+10FFFF).
  bool copy_utf8_sequence(SecretString& out) {
    std::uint8_t lead = peek();
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // Only the second byte has a narrower range. The raised lower bounds for E0 and F0 refuse
      // overlong forms, the lowered upper bound for ED refuses surrogates, and the one for F4
      // refuses values above U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text_.size() - pos_ < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      std::uint8_t c = text_[pos_ + i];
      std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
      if (c < lo || c > hi) return false;
    }
    // Copied only after the whole sequence has passed, so no partial character reaches the output.
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text_[pos_ + i]));
    pos_ += length;
    return true;
  }

  // Must be called with the position on the opening quote. It appends to out, so callers pass an
  // empty text.
  bool read_string(SecretString& out) {
    ++pos_;  // the opening quote
    while (true) {
      if (at_end()) return false;
      std::uint8_t c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        if (!read_escape(out)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
      } else if (!copy_utf8_sequence(out)) {
        return false;
      }
    }
  }

  std::span<const std::uint8_t> text_;
  // Never exceeds text_.size(), because each advance follows a bounds check; the unsigned
  // subtractions text_.size() - pos_ rely on this.
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<SecretJson> parse_secret_json(std::span<const std::uint8_t> text) {
  return Reader(text).read_document();
}

std::optional<SecretJson> parse_secret_json(std::string_view text) {
  return parse_secret_json(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void append_secret_json_string(SecretString& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // Moves pos past the character, so start to pos spans its source bytes. The continue
    // statements in the switch go on with the next character of the while loop.
    const char32_t c = next_code_point(text, pos);
    switch (c) {
      case '"':
        out.append("\\\"");
        continue;
      case '\\':
        out.append("\\\\");
        continue;
      case '\b':
        out.append("\\b");
        continue;
      case '\f':
        out.append("\\f");
        continue;
      case '\n':
        out.append("\\n");
        continue;
      case '\r':
        out.append("\\r");
        continue;
      case '\t':
        out.append("\\t");
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(std::string_view(escaped, sizeof escaped));
    } else if (c == 0xFFFD) {
      out.append("\xEF\xBF\xBD");  // also stands for an invalid byte
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
}

}  // namespace velmorin
