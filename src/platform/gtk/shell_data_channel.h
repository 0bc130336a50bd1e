#pragma once
// The road by which the shell hands data to its own scripts in the shell
// world of a view's main frame (WebView::deliver_to_shell_script).
//
// A script the UI process evaluates in a page counts as a user action for the
// whole page for about a second, isolated world or not, so a page's own DOM
// watcher could open windows on the back of it. Here nothing is evaluated:
// the shell world's prelude of each document keeps one question open on a
// reply-capable message handler ("shellData"), naming its document, and the
// data is the answer to the shown document's question (ShellDataRoutes).
// Answering a question is no user action.
//
// The answer is carried as the text of the reply's error message, never as a
// JavaScriptCore value. The engine takes a reply value to come from its own
// shared context of the UI process, which it drops after a while idle and
// makes anew later; a question stays open until data comes, often past that,
// and a value made in a dropped context, or in a context of our own (a second
// VM in the process), corrupts the engine's shared strings. A text has no
// context: the page process makes the rejection, and the prelude reads it.

#include <webkit/webkit.h>

#include <map>
#include <string>

#include "platform/gtk/glib_ref.h"
#include "platform/gtk/shell_data_routes.h"

namespace velmorin {

class ShellDataChannel {
 public:
  // Registers the handler in the shell world of `content`.
  explicit ShellDataChannel(WebKitUserContentManager* content);
  ~ShellDataChannel();
  ShellDataChannel(const ShellDataChannel&) = delete;
  ShellDataChannel& operator=(const ShellDataChannel&) = delete;

  // Answers the open question of the main frame's shown document, or keeps
  // the data for its next question.
  void deliver(std::string channel, std::string data);

  // The shell-world script that asks and hands each answer to the receiver
  // registered with ipc.on(channel, fn).
  static const char* prelude();

 private:
  static gboolean on_question(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self);
  void answer(const std::vector<ShellDataRoutes::Answer>& answers);

  using ReplyRef = GBoxedRef<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

  WebKitUserContentManager* content_;
  ShellDataRoutes routes_;
  ShellDataRoutes::QuestionId next_question_ = 1;
  std::map<ShellDataRoutes::QuestionId, ReplyRef> open_;
};

}  // namespace velmorin
