#pragma once
// How the shell knows a page message comes from a document it wrote itself.
// Every internal page the shell writes into a tab gets a fresh secret, which
// only the shell and that document hold: the document's messages go out
// sealed with it. A page cannot tell its own blank, data: or blob: document
// to pass for one of the shell's; the address alone proves nothing.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// A fresh secret for one shell-written document: 32 lower-case hex digits.
std::string make_shell_page_secret();

// The text a shell-written document posts for `body`.
std::string seal_page_message(std::string_view secret, std::string_view body);

// The page-world script that makes a document's window.ipc seal every
// message with the secret; it must run before any other script of the page.
std::string shell_page_seal_script(std::string_view secret);

// The shell's page with the seal as the first script of its head (or of the
// document, for a page without one); the seal's element removes itself.
std::string seal_shell_page(std::string_view html, std::string_view secret);

// A page message as the trust rules see it.
struct ReadPageMessage {
  std::string_view body;        // without the seal
  bool shell_document = false;  // sealed with the tab's current secret by its main frame's blank document
};

// Reads a posted text: unsealed text is a web page's; text sealed with the
// tab's current secret, from the main frame's about:blank document, is the
// shell's own document's. None when it carries any other seal (a stale
// document, a forgery or a frame): such a message is dropped whole.
std::optional<ReadPageMessage> read_page_message(std::string_view text, std::string_view frame_url,
                                                 bool main_frame, std::string_view tab_secret);

}  // namespace velmorin
