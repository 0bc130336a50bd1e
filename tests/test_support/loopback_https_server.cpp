#include "test_support/loopback_https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support/loopback_sockets.h"

extern char** environ;

namespace velmorin {
namespace {

// Runs a program with its output discarded; true when it ended with status 0.
bool run_quietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stalled peer never holds a relay longer than this. Long enough for a
// machine at full load, which can keep the engine's network process away
// for seconds in the middle of a handshake: a server that hung up then would
// turn the engine's refusal of the certificate into a broken handshake. The
// server's end shuts every open relay at once.
void limit_waits(int connection) {
  const timeval limit{60, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool ssl_write_all(SSL* ssl, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const int wrote = SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent));
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The request head and as much of its body as Content-Length names; empty
// when the client sent no whole head.
std::string read_request(SSL* ssl) {
  std::string request;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  while ((head_end = request.find("\r\n\r\n")) == std::string::npos) {
    if (request.size() > 65536) return {};
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) return {};
    request.append(buffer, static_cast<std::size_t>(got));
  }
  std::size_t body = 0;
  for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"})
    if (const auto at = request.find(name); at != std::string::npos && at < head_end)
      body = std::strtoul(request.c_str() + at + std::string(name).size(), nullptr, 10);
  while (request.size() < head_end + 4 + body && body <= 1 << 20) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  return request;
}

// Sends the request to the plain server and hands its answer on to the
// client as it comes, so an answer the server trickles stays in flight (it
// closes every connection after one answer); false when the client went.
bool relay_answer(const std::string& address, int port, const std::string& request, SSL* client) {
  const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (backend < 0) return false;
  limit_waits(backend);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  bool client_there = true;
  if (::connect(backend, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(backend, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t got; client_there && (got = ::recv(backend, buffer, sizeof buffer, 0)) > 0;)
      client_there = ssl_write_all(client, std::string(buffer, static_cast<std::size_t>(got)));
  }
  ::close(backend);
  return client_there;
}

}  // namespace

bool make_test_certificate(const std::filesystem::path& folder, const std::vector<std::string>& addresses,
                           TestCertificate* made) {
  std::string names;
  for (const std::string& address : addresses) names += (names.empty() ? "IP:" : ",IP:") + address;
  const TestCertificate files{folder / "cert.pem", folder / "key.pem"};
  if (!run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=velmorin test site", "-addext",
                    "subjectAltName=" + names, "-keyout", files.key.string(), "-out",
                    files.certificate.string()}))
    return false;
  *made = files;
  return true;
}

bool make_expired_test_certificate(const std::filesystem::path& folder,
                                   const std::vector<std::string>& addresses, TestCertificate* made) {
  TestCertificate fresh;
  if (!make_test_certificate(folder, addresses, &fresh)) return false;
  // Signed again with the same key, its end now a day before its start.
  const std::filesystem::path expired = folder / "expired.pem";
  if (!run_quietly({"openssl", "x509", "-in", fresh.certificate.string(), "-signkey", fresh.key.string(),
                    "-days", "-1", "-out", expired.string()}))
    return false;
  *made = TestCertificate{expired, fresh.key};
  return true;
}

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificate& certificate,
                                         const std::string& listen_address)
    : pages_(listen_address) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_chain_file(context, certificate.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1)
    std::abort();
  context_ = context;

  const ListeningSocket listening = listen_on_loopback(listen_address);
  listener_ = listening.fd;
  port_ = listening.port;
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  stopping_ = true;
  thread_.join();
  {
    std::lock_guard lock(mutex_);
    for (const int connection : open_) ::shutdown(connection, SHUT_RDWR);
  }
  for (std::thread& connection : connections_) connection.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string LoopbackHttpsServer::url(const std::string& path) const {
  return "https://" + address() + ":" + std::to_string(port_) + path;
}

void LoopbackHttpsServer::serve() {
  accept_until_stopped(listener_, stopping_, [this](int connection) {
    std::lock_guard lock(mutex_);
    open_.insert(connection);
    connections_.emplace_back([this, connection] {
      relay(connection);
      std::lock_guard done(mutex_);
      open_.erase(connection);
      ::close(connection);
    });
  });
}

void LoopbackHttpsServer::relay(int connection) {
  limit_waits(connection);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  if (!ssl) return;
  SSL_set_fd(ssl, connection);
  // A client that refuses the certificate ends the handshake: nothing to relay.
  if (SSL_accept(ssl) == 1) {
    const std::string request = read_request(ssl);
    if (!request.empty() && relay_answer(pages_.address(), pages_.port(), request, ssl)) SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace velmorin
