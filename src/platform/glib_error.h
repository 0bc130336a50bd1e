#pragma once
// Turns a GLib error into message text and frees it. Include from GLib-using .cpp files only.

#include <glib.h>

#include <string>

namespace velmorin {

// "what" alone when there is no error, else "what: <the error's message>".
inline std::string take_gerror_message(GError* error, const char* what) {
  std::string text = what;
  if (error) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return text;
}

}  // namespace velmorin
