#pragma once
// The request side of an agent call: the body of each operation with its
// context object, the signed message, and the envelope that goes on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "passwords/browser_key.h"
#include "passwords/secret.h"

namespace velmorin {

// The label the agent expects in front of every signed body: 21 ASCII
// characters and one zero byte. Shared with the agent; never change it.
inline constexpr std::string_view kLockwenSigningPrefix{"lockwen agent call v1\0", 22};
inline constexpr std::string_view kLockwenAppName = "velmorin 0.14.0";

struct LockwenCtx {
  std::string why;
  std::string model;
  std::string app;
  std::string folder;
  std::string nonce;  // 32 lower-case hex digits, new for every call
  std::int64_t time = 0;
};

namespace lockwen_op {
struct Pair {
  std::string name;
  std::string machine;
  SecretString code;
  std::string kind;
  LockwenCtx ctx;
};
struct Suggest {
  std::string origin;
  LockwenCtx ctx;
};
struct Fill {
  std::string item;
  std::string origin;
  LockwenCtx ctx;
};
}  // namespace lockwen_op

using LockwenRequest = std::variant<lockwen_op::Pair, lockwen_op::Suggest, lockwen_op::Fill>;

// A fresh context: the given sentence, a new random nonce, the current time.
LockwenCtx new_lockwen_ctx(std::string why);

// The body as compact JSON, keys in the order the agent reads them. It and
// the texts made from it carry the pairing code, so all live in wiped memory.
SecretString write_lockwen_body(const LockwenRequest& request);
// The signing prefix followed by the body bytes.
SecretString lockwen_signed_message(std::string_view body);
// {"client", "body", "sig"}: the public key, the body as a JSON string, the signature.
SecretString write_lockwen_envelope(const BrowserKey& key, std::string_view body);

// The host and port of an origin or a whole address, for the "why" sentences:
// the text after the first "://", cut before the first "/", "?" or "#", and
// after the last "@".
std::string lockwen_site_of_origin(std::string_view origin);

}  // namespace velmorin
