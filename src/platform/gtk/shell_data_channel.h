#pragma once
// The road by which the shell hands data to its own scripts in the shell
// world of a view's main frame (WebView::deliver_to_shell_script).
//
// A script the UI process evaluates in a page counts as a user action for the
// whole page for about a second, isolated world or not, so a page's own DOM
// watcher could open windows on the back of it. Here nothing is evaluated:
// the shell world's prelude keeps one question open on a reply-capable
// message handler ("shellData"), and the data is the answer to it. Answering
// a question is no user action.

#include <webkit/webkit.h>

#include <deque>
#include <string>
#include <utility>

#include "platform/gtk/glib_ref.h"

namespace velmorin {

class ShellDataChannel {
 public:
  // Registers the handler in the shell world of `content`.
  explicit ShellDataChannel(WebKitUserContentManager* content);
  ~ShellDataChannel();
  ShellDataChannel(const ShellDataChannel&) = delete;
  ShellDataChannel& operator=(const ShellDataChannel&) = delete;

  // Answers the open question of the main frame's current document, or keeps
  // the data for the next question when none is open.
  void deliver(std::string channel, std::string data);

  // The shell-world script that asks and hands each answer to the receiver
  // registered with ipc.on(channel, fn).
  static const char* prelude();

 private:
  static gboolean on_question(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                              gpointer self);
  void answer(WebKitScriptMessageReply* reply, const std::pair<std::string, std::string>& item);

  WebKitUserContentManager* content_;
  using ReplyRef = GBoxedRef<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

  GObjectRef<JSCContext> values_;  // makes the answers' values
  ReplyRef open_;                  // the newest document's question; given back before values_
  std::deque<std::pair<std::string, std::string>> waiting_;
};

}  // namespace velmorin
