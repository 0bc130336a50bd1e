/*
 * Builds the signed message for one agent call. write_lockwen_body turns the operation into JSON
 * text, and write_lockwen_envelope signs that text behind a fixed prefix and wraps it, with the
 * public key and the signature, in a second JSON object. The body travels as an escaped string, so
 * a reader that unescapes it gets back the bytes that were signed after the prefix.
 */
#include "passwords/agent_request.h"

#include <algorithm>
#include <string>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/random.h"
#include "passwords/secret_json.h"

namespace velmorin {
namespace {

// Members are written by hand, in order, straight into wiped memory: a JSON
// library would keep copies of the values in buffers nobody wipes.
class BodyWriter {
 public:
  explicit BodyWriter(SecretString& out) : out_(out) {}

  void operator()(const lockwen_op::Pair& op) const {
    text("op", "pair");
    text("name", op.name);
    text("machine", op.machine);
    text("code", op.code.view());
    text("kind", op.kind);
    ctx(op.ctx);
  }
  void operator()(const lockwen_op::Suggest& op) const {
    text("op", "suggest");
    text("origin", op.origin);
    ctx(op.ctx);
  }
  void operator()(const lockwen_op::Fill& op) const {
    text("op", "fill");
    text("item", op.item);
    text("origin", op.origin);
    ctx(op.ctx);
  }

 private:
  void key(std::string_view name) const {
    // A comma is due unless an object has just been opened. A value can't be mistaken for that:
    // the string "a{" still leaves its closing quote last.
    if (!out_.view().ends_with('{')) out_.push_back(',');
    append_secret_json_string(out_, name);
    out_.push_back(':');
  }
  void text(std::string_view name, std::string_view value) const {
    key(name);
    append_secret_json_string(out_, value);
  }
  void ctx(const LockwenCtx& context) const {
    key("ctx");
    out_.push_back('{');
    text("why", context.why);
    text("model", context.model);
    text("app", context.app);
    text("folder", context.folder);
    text("nonce", context.nonce);
    key("time");
    out_.append(std::to_string(context.time));
    out_.push_back('}');
  }

  SecretString& out_;
};

}  // namespace

LockwenCtx new_lockwen_ctx(std::string why) {
  LockwenCtx ctx;
  ctx.why = std::move(why);
  ctx.app = std::string(kLockwenAppName);
  // Sixteen random bytes give 32 hex digits, drawn anew for each context.
  ctx.nonce = hex_lower(random_bytes(16));
  // A clock set before 1970 would read negative; the time is then held at 0.
  ctx.time = std::max<std::int64_t>(unix_now_seconds(), 0);
  return ctx;
}

SecretString write_lockwen_body(const LockwenRequest& request) {
  SecretString body;
  body.push_back('{');
  // The writer holds a reference to body and adds the members between the braces. An operation
  // added to the variant needs its own overload, or this won't compile.
  std::visit(BodyWriter(body), request);
  body.push_back('}');
  return body;
}

SecretString lockwen_signed_message(std::string_view body) {
  SecretString message;
  message.reserve(kLockwenSigningPrefix.size() + body.size());
  message.append(kLockwenSigningPrefix);
  message.append(body);
  return message;
}

SecretString write_lockwen_envelope(const BrowserKey& key, std::string_view body) {
  // Signs the plain body, not its escaped form. The temporary message lives until the end of this
  // statement, so the view stays valid during sign.
  auto signature = key.sign(as_bytes(lockwen_signed_message(body).view()));
  SecretString envelope;
  // The body roughly doubles at worst once escaped; one block, grown rarely.
  envelope.reserve(body.size() + body.size() / 4 + 256);
  envelope.append(R"({"client":")");
  envelope.append(hex_lower(key.public_key()));
  envelope.append(R"(","body":)");
  append_secret_json_string(envelope, body);
  envelope.append(R"(,"sig":")");
  envelope.append(hex_lower(signature));
  envelope.append(R"("})");
  return envelope;
}

std::string lockwen_site_of_origin(std::string_view origin) {
  std::string_view rest = origin;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

}  // namespace velmorin
