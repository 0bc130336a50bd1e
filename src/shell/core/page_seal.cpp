/*
 * Makes a secret, plants it in a page's HTML and later uses it to tell which posted messages came
 * from that page. A sealed text is the prefix, the 32-digit secret, a colon and the body. Nothing
 * is stored here, so the secret given to seal_shell_page has to come back as tab_secret when a
 * message is read.
 */
#include "shell/core/page_seal.h"

#include <cstddef>

#include "base/encoding.h"
#include "base/escape.h"
#include "base/random.h"

namespace velmorin {

namespace {

constexpr std::string_view kSealPrefix = "shell-page:";
constexpr std::size_t kSecretBytes = 16;
constexpr std::size_t kSecretLength = kSecretBytes * 2;

// Compares without stopping at the first difference, so that the time taken
// says nothing about how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::string make_shell_page_secret() {
  std::string secret;
  append_hex_lower(random_bytes(kSecretBytes), secret);
  return secret;
}

std::string seal_page_message(std::string_view secret, std::string_view body) {
  std::string sealed(kSealPrefix);
  sealed += secret;
  sealed += ':';
  sealed += body;
  return sealed;
}

// Sealing an empty body gives just the prefix, secret and colon, which the script puts before each
// message. It binds the real postMessage before replacing window.ipc, because the wrapper still
// posts through it; the locked property and frozen object keep later scripts from swapping the
// wrapper.
std::string shell_page_seal_script(std::string_view secret) {
  return "(function(){var channel=window.ipc;var post=channel.postMessage.bind(channel);var seal=" +
         quote_js_string(seal_page_message(secret, "")) +
         ";Object.defineProperty(window,'ipc',{value:Object.freeze({postMessage:function(m){post(seal+"
         "String(m));}}),writable:false,configurable:false});})();";
}

std::string seal_shell_page(std::string_view html, std::string_view secret) {
  const std::string script =
      "<script>" + script_for_html_element(shell_page_seal_script(secret)) +
      "document.currentScript.remove();</script>";
  constexpr std::string_view head = "<head>";
  const auto at = html.find(head);
  // A head tag found at 6 puts the script at 12, right after it; without an exact lower-case match
  // it goes at 0.
  const std::size_t insert_at = at == std::string_view::npos ? 0 : at + head.size();
  std::string page;
  page.reserve(html.size() + script.size());
  page.append(html.substr(0, insert_at));
  page += script;
  page.append(html.substr(insert_at));
  return page;
}

std::optional<ReadPageMessage> read_page_message(std::string_view text, std::string_view frame_url,
                                                 bool main_frame, std::string_view tab_secret) {
  if (!text.starts_with(kSealPrefix)) return ReadPageMessage{text, false};
  std::string_view rest = text.substr(kSealPrefix.size());
  // Needs at least 33 characters, so the read at index 32 is in range; exactly 33 is a sealed
  // empty body.
  if (rest.size() <= kSecretLength || rest[kSecretLength] != ':') return std::nullopt;
  const std::string_view secret = rest.substr(0, kSecretLength);
  // The shell writes its pages only into the main frame's blank document.
  if (tab_secret.size() != kSecretLength || !main_frame || frame_url != "about:blank") return std::nullopt;
  if (!same_secret(secret, tab_secret)) return std::nullopt;
  return ReadPageMessage{rest.substr(kSecretLength + 1), true};
}

}  // namespace velmorin
