#include "passwords/agent_request.h"

#include <algorithm>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/json.h"
#include "base/random.h"

namespace velmorin {
namespace {

JsonValue ctx_to_json(const LockwenCtx& ctx) {
  JsonValue out = JsonValue::object();
  out["why"] = ctx.why;
  out["model"] = ctx.model;
  out["app"] = ctx.app;
  out["folder"] = ctx.folder;
  out["nonce"] = ctx.nonce;
  out["time"] = ctx.time;
  return out;
}

struct BodyWriter {
  JsonValue operator()(const lockwen_op::Pair& op) const {
    JsonValue out = JsonValue::object();
    out["op"] = "pair";
    out["name"] = op.name;
    out["machine"] = op.machine;
    out["code"] = op.code;
    out["kind"] = op.kind;
    out["ctx"] = ctx_to_json(op.ctx);
    return out;
  }
  JsonValue operator()(const lockwen_op::Suggest& op) const {
    JsonValue out = JsonValue::object();
    out["op"] = "suggest";
    out["origin"] = op.origin;
    out["ctx"] = ctx_to_json(op.ctx);
    return out;
  }
  JsonValue operator()(const lockwen_op::Fill& op) const {
    JsonValue out = JsonValue::object();
    out["op"] = "fill";
    out["item"] = op.item;
    out["origin"] = op.origin;
    out["ctx"] = ctx_to_json(op.ctx);
    return out;
  }
};

}  // namespace

LockwenCtx new_lockwen_ctx(std::string why) {
  LockwenCtx ctx;
  ctx.why = std::move(why);
  ctx.app = std::string(kLockwenAppName);
  ctx.nonce = hex_lower(random_bytes(16));
  ctx.time = std::max<std::int64_t>(unix_now_seconds(), 0);
  return ctx;
}

std::string write_lockwen_body(const LockwenRequest& request) {
  return write_json_compact(std::visit(BodyWriter{}, request));
}

std::string lockwen_signed_message(std::string_view body) {
  std::string message;
  message.reserve(kLockwenSigningPrefix.size() + body.size());
  message.append(kLockwenSigningPrefix);
  message.append(body);
  return message;
}

std::string write_lockwen_envelope(const BrowserKey& key, std::string_view body) {
  auto signature = key.sign(as_bytes(lockwen_signed_message(body)));
  JsonValue envelope = JsonValue::object();
  envelope["client"] = hex_lower(key.public_key());
  envelope["body"] = std::string(body);
  envelope["sig"] = hex_lower(signature);
  return write_json_compact(envelope);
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
