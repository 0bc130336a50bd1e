/*
 * Runs the Python cloud peer as a child process and steers it over plain HTTP on loopback. The
 * constructor builds the base address from the port in the peer's ready line, so the other calls
 * need no waiting. Setters, log and reset all go through `control`, which sends one request below
 * /_control/ with a client of its own and returns the answer's text. A call that cannot be sent or
 * read throws std::runtime_error.
 */
#include "peers/cloud/cloud_peer.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "net/http_client.h"

namespace velmorin::sync_testing {
namespace {

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("cloud test peer: " + why);
}

std::string peer_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/cloud/cloud_peer.py";
  return "tests/peers/cloud/cloud_peer.py";
}

}  // namespace

CloudPeer::CloudPeer() : process_("cloud", peer_script(), {}) {
  const JsonValue& ready = process_.ready();
  // A ready line without a status reads as an empty one and is reported whole, like any other
  // refusal.
  if (ready.value("status", std::string()) != "ready") give_up("not ready: " + ready.dump());
  base_url_ = "http://127.0.0.1:" + std::to_string(ready.at("port").get<int>());
}

std::string CloudPeer::control(std::string_view method, std::string_view what,
                               const std::string& body) const {
  HttpClientOptions options;
  options.protocols = "http";
  // A proxy named in the environment could otherwise receive these loopback requests in place of
  // the peer.
  options.allow_environment_proxy = false;
  auto client = HttpClient::build(options);
  if (!client) give_up("no HTTP client");
  auto response =
      client->send(HttpRequest{std::string(method), base_url_ + "/_control/" + std::string(what), {}, body});
  if (!response) give_up("control call failed: " + response.error().display());
  auto text = response->read_body();
  if (!text) give_up("control answer unreadable");
  return *text;
}

void CloudPeer::set_tokens(const JsonValue& tokens) const {
  control("POST", "tokens", write_json_compact(tokens));
}

void CloudPeer::add_fault(std::string_view method, std::string_view path, int status,
                          const JsonValue& headers, int times, std::string_view body) const {
  JsonValue fault = {
      {"method", method}, {"path", path}, {"status", status}, {"times", times}, {"body", body}};
  // Null, the default, leaves the member out, so the peer is not sent a null in place of headers.
  if (!headers.is_null()) fault["headers"] = headers;
  // The body is a list even for a single fault.
  control("POST", "faults", write_json_compact(JsonValue::array({fault})));
}

void CloudPeer::add_closing_fault(std::string_view method, std::string_view path) const {
  JsonValue fault = {{"method", method}, {"path", path}, {"close", true}};
  control("POST", "faults", write_json_compact(JsonValue::array({fault})));
}

void CloudPeer::set_allowance(std::size_t bytes) const {
  control("POST", "allowance", write_json_compact(JsonValue{{"bytes", bytes}}));
}

void CloudPeer::set_pairing_lifetime(std::uint64_t seconds) const {
  control("POST", "lifetime", write_json_compact(JsonValue{{"seconds", seconds}}));
}

JsonValue CloudPeer::log() const {
  auto parsed = parse_json_strict(control("GET", "log", {}));
  if (!parsed) give_up("unreadable log");
  return *parsed;
}

void CloudPeer::reset() const {
  control("POST", "reset", {});
}

}  // namespace velmorin::sync_testing
