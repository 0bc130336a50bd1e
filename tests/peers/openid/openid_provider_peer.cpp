/*
 * Installs an npm package into a folder and runs an OpenID provider script there with node.
 * install_oidc_provider has to succeed for a folder before an OpenIdProviderPeer is built on it,
 * since the constructor places its script beside the installed modules and starts it. Install
 * failures come back as text, whereas a peer that cannot start throws. Tests and provider then
 * share a temporary work folder, where a file named deny changes the sign-in answers and
 * requests.jsonl lists what arrived.
 */
#include "peers/openid/openid_provider_peer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "base/files.h"

extern char** environ;

namespace velmorin::testing {
namespace {

// npm retries a registry it cannot reach for minutes; a test waits less.
constexpr auto kInstallLimit = std::chrono::seconds(150);

std::string provider_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/openid/provider.mjs";
  return VELMORIN_OPENID_PROVIDER_SCRIPT;
}

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("OpenID provider test peer: " + why);
}

// Held while npm runs, so two test programs never install into one folder at once.
class FolderLock {
 public:
  // The lock belongs to the open file, so a child that inherited the descriptor could keep it held
  // after this object is gone; O_CLOEXEC prevents that. The kernel also drops it if the program
  // dies.
  explicit FolderLock(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    // Waits without a time limit while another program holds the lock.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Written after npm finished and the package's manifest named the pinned
// version, so an install cut short is tried again.
std::filesystem::path install_marker(const std::filesystem::path& prefix) {
  return prefix / "installed.txt";
}

bool manifest_has_pinned_version(const std::filesystem::path& prefix) {
  auto text = read_file(prefix / "node_modules" / "oidc-provider" / "package.json");
  // A missing or unreadable manifest counts as not installed, not as an error of its own.
  if (!text) return false;
  auto manifest = parse_json_strict(*text);
  if (!manifest || !manifest->is_object()) return false;
  const std::string_view pinned = std::string_view(kOidcProviderPackage).substr(sizeof("oidc-provider@") - 1);
  return manifest->value("version", std::string()) == pinned;
}

std::string last_lines(const std::filesystem::path& file, std::size_t count) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    lines.push_back(std::move(line));
    // Keeps a sliding window: with a count of 15, the sixteenth non-empty line pushes out the
    // first.
    if (lines.size() > count) lines.erase(lines.begin());
  }
  std::string text;
  for (const auto& line : lines) text += "\n  " + line;
  return text.empty() ? std::string(" (npm printed nothing)") : text;
}

// `npm install` of the pinned package into `prefix`, its output in `log`.
std::expected<void, std::string> run_npm_install(const std::filesystem::path& prefix,
                                                 const std::filesystem::path& log) {
  const std::string what = std::string("npm install ") + kOidcProviderPackage;
  // Truncated, so the lines quoted in an error come from this run.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) return std::unexpected(what + ": cannot open " + log.string());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open in npm, while the originals close on exec. Output and errors
  // share one open file and thus one write position, so neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  // Its own process group, so a time-out ends npm's children too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Zero makes npm's own pid the group id, which is why the time-out can signal -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  const std::string prefix_text = prefix.string();
  // The array holds bare pointers, so prefix_text has to live until the spawn, and the list must
  // end in a null pointer.
  std::vector<const char*> argv{
      "npm",       "install",          "--prefix",          prefix_text.c_str(), "--no-audit",
      "--no-fund", "--prefer-offline", "--fetch-retries=1", "--loglevel=error",  kOidcProviderPackage,
      nullptr};
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so the message below uses that value and not
  // errno.
  const int spawned =
      ::posix_spawnp(&pid, "npm", &actions, &attributes, const_cast<char**>(argv.data()), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  ::close(in);
  if (spawned != 0)
    return std::unexpected("npm could not be started: " + std::string(std::strerror(spawned)));

  const auto deadline = std::chrono::steady_clock::now() + kInstallLimit;
  int status = 0;
  // With WNOHANG, waitpid gives 0 as long as npm runs; the call that sees it end also collects its
  // status.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // The steady clock keeps the limit unaffected by changes to the system time. After the kill, a
    // blocking wait reaps npm so that no zombie remains.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::unexpected(
          fmt::format("{} did not finish within {} s:{}", what, kInstallLimit.count(), last_lines(log, 15)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // WEXITSTATUS means something only after a normal exit, so that is tested first. Exit code 1
  // reads "failed (exit 1)", and a kill by signal 9 reads "failed (signal 9)".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected(fmt::format("{} failed ({} {}):{}", what, WIFEXITED(status) ? "exit" : "signal",
                                       WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                                       last_lines(log, 15)));
  return {};
}

std::vector<std::string> peer_arguments(const std::filesystem::path& workdir, const std::string& host,
                                        const std::string& client_id,
                                        const std::vector<std::uint16_t>& redirect_ports) {
  std::vector<std::string> args{"--workdir", workdir.string(), "--host", host, "--client-id", client_id};
  // The option is repeated for each port: 5001 and 5002 give --redirect-port 5001 --redirect-port
  // 5002.
  for (std::uint16_t port : redirect_ports) {
    args.emplace_back("--redirect-port");
    args.push_back(std::to_string(port));
  }
  return args;
}

// The script goes beside node_modules, where its import of the package resolves.
std::string placed_script(const std::filesystem::path& prefix) {
  // Copied for every peer, so a changed script takes effect even in a folder whose package is
  // already installed.
  auto source = read_file(provider_script());
  if (!source) give_up("cannot read " + provider_script());
  const std::filesystem::path placed = prefix / "provider.mjs";
  if (!write_file_atomically(placed, *source)) give_up("cannot write " + placed.string());
  return placed.string();
}

}  // namespace

std::expected<void, std::string> install_oidc_provider(const std::filesystem::path& prefix) {
  // The folder must exist first, as the lock file is created inside it.
  if (!create_dirs(prefix)) return std::unexpected("cannot make the folder " + prefix.string());
  FolderLock lock(prefix / ".install-lock");
  // Read under the lock, so a program that waited for another's install finds the marker and skips
  // npm. The marker holds name and version, so a new pinned version no longer matches and is
  // installed.
  if (read_file(install_marker(prefix)).value_or(std::string()) == kOidcProviderPackage) return {};
  auto installed = run_npm_install(prefix, prefix / "npm-install.log");
  if (!installed) return installed;
  if (!manifest_has_pinned_version(prefix))
    return std::unexpected(std::string("npm finished, but node_modules holds no ") + kOidcProviderPackage);
  // Written last: a failure in any earlier step leaves no matching marker, and the next call runs
  // npm again.
  if (!write_file_atomically(install_marker(prefix), kOidcProviderPackage))
    return std::unexpected("cannot write " + install_marker(prefix).string());
  return {};
}

// The work folder is declared before the process, so it exists when the arguments name it and is
// removed only after the process has ended.
OpenIdProviderPeer::OpenIdProviderPeer(const std::filesystem::path& prefix, const std::string& host,
                                       const std::string& client_id,
                                       const std::vector<std::uint16_t>& redirect_ports)
    : process_("OpenID provider", placed_script(prefix),
               peer_arguments(workdir_.path(), host, client_id, redirect_ports), "node") {
  const JsonValue& ready = process_.ready();
  if (ready.value("status", std::string()) != "ready") give_up("not ready: " + ready.dump());
  port_ = ready.at("port").get<int>();
  ca_file_ = ready.at("ca_file").get<std::string>();
}

void OpenIdProviderPeer::deny_sign_ins() {
  // The file stays for the life of the work folder, so a refusal cannot be undone on the same
  // peer.
  if (!write_file_atomically(workdir_.path() / "deny", "")) give_up("cannot write the deny file");
}

std::vector<JsonValue> OpenIdProviderPeer::requests(std::string_view kind) const {
  std::vector<JsonValue> entries;
  std::ifstream file(workdir_.path() / "requests.jsonl");
  for (std::string line; std::getline(file, line);) {
    auto entry = parse_json_strict(line);
    // Unreadable lines are dropped, and an entry without a kind compares as an empty one.
    if (entry && entry->value("kind", std::string()) == kind) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace velmorin::testing
