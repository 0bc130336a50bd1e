#pragma once
// Facts of a document read where its page scripts cannot lie about them.

#include <webkit/webkit-web-process-extension.h>

#include <string>

namespace velmorin::webext {

// The string a script gives in a world of our own, which page scripts cannot
// reach or redefine (document.URL, self.origin); empty for anything else.
std::string read_in_own_world(WebKitFrame* frame, const char* script);
// Runs a script there, for what it does: the engine's own calls, which no
// page script has replaced.
void run_in_own_world(WebKitFrame* frame, const char* script);

// Whether the user has just acted in the frame's document (its transient
// activation), which its scripts cannot fake.
bool has_users_activation(WebKitFrame* frame);

}  // namespace velmorin::webext
