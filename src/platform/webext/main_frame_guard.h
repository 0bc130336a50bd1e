#pragma once
// Keeps the main frame's document requests (its first request and every
// redirect) from leaving before the shell has decided them. The engine's
// policy hook in the UI process cannot tell a frame's navigation from the main
// frame's; here in the page process the main document's requests are known.
// A request the shell has not allowed goes to the UI process's decide scheme
// instead of the network; the view asks the shell and, when it agrees, loads
// the address again.

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace velmorin::webext {

// Call once per page, before any other send-request handler is connected.
void guard_main_frame_navigations(WebKitWebPage* page);

// The shell allowed a main frame's navigation to `url`: its next main
// document request to that address may leave, in whichever page it comes.
void allow_main_document(const std::string& url);
// A main frame committed `url`: allowances for it that other pages or
// processes did not use are void.
void forget_main_document(const std::string& url);
// The same as allow_main_document for an "as" list (the initialization data of a new process).
void allow_main_documents(GVariant* addresses);

}  // namespace velmorin::webext
