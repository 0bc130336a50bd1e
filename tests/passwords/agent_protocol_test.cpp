// The request side of the agent protocol, the error texts, and frame reading.
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/json.h"
#include "passwords/agent_frame.h"
#include "passwords/agent_request.h"
#include "passwords/lockwen_error.h"
#include "passwords/secret_json.h"

namespace velmorin {
namespace {

// A fixed nonce and time let the tests compare whole bodies with literal text.
LockwenCtx fixed_ctx(std::string why) {
  return {std::move(why), "", "velmorin 0.14.0", "", "00112233445566778899aabbccddeeff", 1700000000};
}

TEST(LockwenBody, EachOperationWritesItsKeysInOrderWithoutWhiteSpace) {
  // The context comes last in each body, so its tail is shared: the first closing brace ends the
  // context, the second the body. Empty model and folder values are still written out.
  const std::string ctx =
      R"("ctx":{"why":"w","model":"","app":"velmorin 0.14.0","folder":"","nonce":"00112233445566778899aabbccddeeff","time":1700000000}})";
  EXPECT_EQ(write_lockwen_body(
                lockwen_op::Pair{"Velmorin", "desk", SecretString("123 456"), "browser", fixed_ctx("w")})
                .view(),
            R"({"op":"pair","name":"Velmorin","machine":"desk","code":"123 456","kind":"browser",)" + ctx);
  // Quotes inside the origin gain a backslash, while slashes stay as they are.
  EXPECT_EQ(write_lockwen_body(lockwen_op::Suggest{"https://a.test/x?y=\"z\"", fixed_ctx("w")}).view(),
            R"({"op":"suggest","origin":"https://a.test/x?y=\"z\"",)" + ctx);
  EXPECT_EQ(write_lockwen_body(lockwen_op::Fill{"item\\1", "https://a.test/", fixed_ctx("w")}).view(),
            R"({"op":"fill","item":"item\\1","origin":"https://a.test/",)" + ctx);
}

// The sv suffix takes the length from the literal, so the text with a zero byte in the middle is
// tested whole, all four bytes of it, rather than cut at the zero.
TEST(LockwenBody, TextsAreEscapedAsTheGeneralJsonWriterEscapesThem) {
  using namespace std::string_view_literals;
  // A lone 0xFF byte is written in octal: a hex escape would take the "b" after it as a digit.
  for (std::string_view text : {"plain"sv, "q\"b\\s/"sv, "\b\f\n\r\t"sv, "\x01\x1f\0x"sv,
                                "\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"sv, "\x7f"sv, "a\377b"sv}) {
    SecretString out;
    append_secret_json_string(out, text);
    EXPECT_EQ(out.view(), write_json_compact(JsonValue(std::string(text)))) << text;
  }
}

TEST(LockwenBody, ContextIsFreshForEveryCall) {
  auto a = new_lockwen_ctx("list the sign-ins for a.test");
  auto b = new_lockwen_ctx("list the sign-ins for a.test");
  EXPECT_EQ(a.why, "list the sign-ins for a.test");
  EXPECT_EQ(a.app, "velmorin 0.14.0");
  EXPECT_TRUE(a.model.empty());
  EXPECT_TRUE(a.folder.empty());
  ASSERT_EQ(a.nonce.size(), 32u);
  EXPECT_EQ(a.nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Everything else passed in is the same for both calls, so the nonce is what must tell them
  // apart.
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_GT(a.time, 1'600'000'000);
}

// The body is JSON text carried as a string inside another JSON object, so it exists in two forms:
// raw, and escaped in the envelope. The signature has to match the raw form with the prefix in
// front, which is what a reader holds after parsing the envelope.
TEST(LockwenEnvelope, SignatureCoversPrefixAndUnescapedBody) {
  BrowserKey key = BrowserKey::generate();
  std::string body(write_lockwen_body(lockwen_op::Suggest{"https://a.test/\"q\"", fixed_ctx("w")}).view());
  std::string envelope_text(write_lockwen_envelope(key, body).view());
  auto envelope = parse_json_strict(envelope_text).value();

  std::vector<std::string> keys;
  for_each_member(envelope, [&](const std::string& name, const JsonValue&) { keys.push_back(name); });
  EXPECT_EQ(keys, (std::vector<std::string>{"client", "body", "sig"}));
  EXPECT_EQ(envelope["client"], hex_lower(key.public_key()));
  EXPECT_EQ(envelope["body"], body);

  auto signature = decode_hex(envelope["sig"].get<std::string>()).value();
  ASSERT_EQ(signature.size(), 64u);
  // Encoding the decoded bytes again gives the same text only if the signature was written in
  // lower-case hex.
  EXPECT_EQ(envelope["sig"].get<std::string>(), hex_lower(signature));
  std::string message = std::string(kLockwenSigningPrefix) + body;
  EXPECT_TRUE(verify_ed25519(key.public_key(), as_bytes(message), signature));
  // Not over the body alone, nor over its escaped form.
  EXPECT_FALSE(verify_ed25519(key.public_key(), as_bytes(body), signature));
  EXPECT_FALSE(verify_ed25519(
      key.public_key(), as_bytes(std::string(kLockwenSigningPrefix) + write_json_compact(JsonValue(body))),
      signature));
}

// The size check also guards the zero byte: 21 printable characters and the zero make 22, and a
// prefix measured as a C string would come out as 21.
TEST(LockwenEnvelope, SigningPrefixIsALabelAndOneZeroByte) {
  ASSERT_EQ(kLockwenSigningPrefix.size(), 22u);
  EXPECT_EQ(kLockwenSigningPrefix.back(), '\0');
  for (char c : kLockwenSigningPrefix.substr(0, 21)) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
}

TEST(BrowserKeyTest, SeedGivesTheRfc8032KeyPair) {
  // RFC 8032, section 7.1, test 1.
  auto key = browser_key_from_seed_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  ASSERT_TRUE(key);
  EXPECT_EQ(hex_lower(key->public_key()), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Ed25519 signatures are deterministic, so signing the empty message can be compared with a
  // fixed value.
  EXPECT_EQ(hex_lower(key->sign({})),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
            "d25bf5f0595bbe24655141438e7a100b");
  // Upper-case digits decode too.
  EXPECT_TRUE(browser_key_from_seed_hex("9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60"));
}

TEST(BrowserKeyTest, BadSeedTextsGiveNoKey) {
  const std::string good(64, 'a');
  // In order: one digit short, two digits too many, the right length with letters outside hex, the
  // right length in bytes with a non-ASCII character, and nothing at all.
  for (const std::string& text : {good.substr(0, 63), good + "aa", good.substr(0, 62) + "zz",
                                  good.substr(0, 62) + "\xC3\xA9", std::string()})
    EXPECT_FALSE(browser_key_from_seed_hex(text)) << text;
}

TEST(LockwenSite, HostAndPortOfAnOriginOrAddress) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"https://user:pw@Host.example:8443/path?q=1#frag", "Host.example:8443"},
      {"https://a.test", "a.test"},
      {"a.test:99/x", "a.test:99"},
      {"a.test?x#y", "a.test"},
      {"https://u@v@w.test/", "w.test"},
      {"", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lockwen_site_of_origin(c.in), c.out) << c.in;
}

TEST(LockwenErrors, TextsThePersonSees) {
  using namespace lockwen_error;
  EXPECT_EQ(describe_lockwen_error(NotRunning{}), "Lockwen is not running. Start it, then try again.");
  EXPECT_EQ(describe_lockwen_error(NotPaired{}),
            "Velmorin is not paired with Lockwen. Connect it in Settings.");
  EXPECT_EQ(describe_lockwen_error(NotBrowser{}),
            "Lockwen knows Velmorin, but not as a browser. Remove Velmorin in Lockwen, then connect again.");
  EXPECT_EQ(describe_lockwen_error(Locked{}), "Lockwen is locked. Unlock it to fill.");
  EXPECT_EQ(describe_lockwen_error(Message{"as the agent says"}), "as the agent says");
  EXPECT_EQ(describe_lockwen_error(Unreachable{"frame too large"}),
            "Lockwen could not be reached: frame too large");

  // On a Unix socket these two mean that no socket file exists or that nobody listens on it. Other
  // codes, such as EACCES below, keep the system's own text.
  EXPECT_EQ(lockwen_error_from_io(ENOENT), LockwenError(NotRunning{}));
  EXPECT_EQ(lockwen_error_from_io(ECONNREFUSED), LockwenError(NotRunning{}));
  EXPECT_EQ(lockwen_error_from_io(EACCES), LockwenError(Unreachable{std::strerror(EACCES)}));
}

// The text is matched from its first character and with its case, so a longer sentence still
// counts, but a lower-case first letter or a leading space turns it into a plain message. The
// locked flag wins over whatever the text says.
TEST(LockwenErrors, RefusalRule) {
  using namespace lockwen_error;
  struct Case {
    std::string_view text;
    bool locked;
    LockwenError expected;
  } cases[] = {
      {"This client is not paired", false, NotPaired{}},
      {"This client is not paired with Lockwen.", false, NotPaired{}},
      {"this client is not paired", false, Message{"this client is not paired"}},
      {"Only a browser paired with Lockwen may ask.", false, NotBrowser{}},
      {" Only a browser paired", false, Message{" Only a browser paired"}},
      {"", false, Message{""}},
      {"This client is not paired", true, Locked{}},
  };
  for (const auto& c : cases) EXPECT_EQ(lockwen_error_from_refusal(c.text, c.locked), c.expected) << c.text;
}

// Feeds a frame from memory; ends like a closed socket when the bytes run out.
ReadExactly memory_source(const std::string& bytes) {
  // The position sits behind a shared pointer so that copies of the returned function advance
  // together, and because a lambda may not change what it captured by value.
  auto pos = std::make_shared<std::size_t>(0);
  return [bytes, pos](std::span<std::uint8_t> out) -> ReadOutcome {
    // A read is all or nothing: with too few bytes left it copies none and reports a closed
    // connection. The position never passes the end, so the subtraction cannot wrap.
    if (bytes.size() - *pos < out.size()) return {ReadOutcome::Stop::Closed};
    std::memcpy(out.data(), bytes.data() + *pos, out.size());
    *pos += out.size();
    return {};
  };
}

// The announced length is given apart from the body so that a case can announce more than it
// sends.
std::string frame(std::uint32_t announced, std::string_view body) {
  auto header = encode_frame_length(announced);
  return std::string(reinterpret_cast<const char*>(header.data()), 4) + std::string(body);
}

TEST(LockwenFrame, LengthIsLittleEndian) {
  // The lowest byte goes first, so 0x00100000 becomes 00 00 10 00; big-endian order would give 00
  // 10 00 00.
  auto header = encode_frame_length(0x00100000);
  EXPECT_EQ(header, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x10, 0x00}));
  EXPECT_EQ(decode_frame_length(header), 0x00100000u);
}

// The limit itself is still allowed and one byte more is not. The oversized cases carry hardly any
// body, yet expect "frame too large" and not a closed connection, so the length must be judged
// before the body is read. The last two cases run dry in different places: four of ten body bytes,
// then two of four header bytes.
TEST(LockwenFrame, ReadsWithinTheLimit) {
  std::string largest(kLockwenMaxFrame, 'x');
  struct Case {
    std::string wire;
    std::string expected;  // the body, or the error text
    bool ok;
  } cases[] = {
      {frame(2, "{}"), "{}", true},
      {frame(0, ""), "", true},
      {frame(kLockwenMaxFrame, largest), largest, true},
      {frame(kLockwenMaxFrame + 1, "{}"), "Lockwen could not be reached: frame too large", false},
      {frame(0xFFFFFFFF, ""), "Lockwen could not be reached: frame too large", false},
      {frame(10, "{\"ok"), "Lockwen could not be reached: Lockwen closed the connection", false},
      {std::string("\x02\x00", 2), "Lockwen could not be reached: Lockwen closed the connection", false},
  };
  for (const auto& c : cases) {
    auto body = read_lockwen_frame(memory_source(c.wire));
    // This has to stop the test on a mismatch, since the lines below read either the value or the
    // error. The text is cut to 60 characters because one expected body is as long as the largest
    // frame.
    ASSERT_EQ(body.has_value(), c.ok) << c.expected.substr(0, 60);
    if (c.ok)
      EXPECT_EQ(as_text(*body), c.expected);
    else
      EXPECT_EQ(describe_lockwen_error(body.error()), c.expected);
  }
}

TEST(LockwenFrame, ReadFailuresAreMappedByKind) {
  // This source ignores the buffer and fails on its first call, so the error arises while the
  // header is being read.
  auto failing = [](ReadOutcome outcome) {
    return read_lockwen_frame([outcome](std::span<std::uint8_t>) { return outcome; });
  };
  EXPECT_EQ(describe_lockwen_error(failing({ReadOutcome::Stop::TimedOut}).error()),
            "Lockwen could not be reached: Lockwen did not answer in time");
  // A refused connection met while reading gives the same error as one met through
  // lockwen_error_from_io, and EIO falls through to the system's text.
  EXPECT_EQ(failing({ReadOutcome::Stop::Failed, ECONNREFUSED}).error(),
            LockwenError(lockwen_error::NotRunning{}));
  EXPECT_EQ(describe_lockwen_error(failing({ReadOutcome::Stop::Failed, EIO}).error()),
            "Lockwen could not be reached: " + std::string(std::strerror(EIO)));
}

}  // namespace
}  // namespace velmorin
