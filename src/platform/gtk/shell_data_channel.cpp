#include "platform/gtk/shell_data_channel.h"

#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

constexpr char kHandler[] = "shellData";

}  // namespace

const char* ShellDataChannel::prelude() {
  // Only the top frame asks: the data is for the main frame's document. A
  // failing receiver must not stop the next question.
  return "(function(){if(window.top!==window)return;var handlers=window.__velmorinShellHandlers;"
         "var ask=window.webkit.messageHandlers.shellData;"
         "var next=function(){ask.postMessage('next').then(function(item){"
         "try{var fn=handlers.get(item[0]);if(fn)fn(item[1]);}catch(e){}next();},function(){});};"
         "next();})();";
}

ShellDataChannel::ShellDataChannel(WebKitUserContentManager* content)
    : content_(content), values_(jsc_context_new()) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                         webext::kShellWorld);
  g_signal_connect(content_, "script-message-with-reply-received::shellData", G_CALLBACK(on_question), this);
}

ShellDataChannel::~ShellDataChannel() {
  g_signal_handlers_disconnect_by_data(content_, this);
}

void ShellDataChannel::deliver(std::string channel, std::string data) {
  g_autofree char* valid_channel = g_utf8_make_valid(channel.c_str(), static_cast<gssize>(channel.size()));
  g_autofree char* valid_data = g_utf8_make_valid(data.c_str(), static_cast<gssize>(data.size()));
  std::pair<std::string, std::string> item{valid_channel, valid_data};
  if (!open_) {
    waiting_.push_back(std::move(item));
    return;
  }
  const ReplyRef reply = std::move(open_);
  answer(reply.get(), item);
}

gboolean ShellDataChannel::on_question(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* self = static_cast<ShellDataChannel*>(data);
  if (!self->waiting_.empty()) {
    auto item = std::move(self->waiting_.front());
    self->waiting_.pop_front();
    self->answer(reply, item);
    return TRUE;
  }
  // A new document asks: the question of the one before it is never answered.
  self->open_.reset(webkit_script_message_reply_ref(reply));
  return TRUE;
}

void ShellDataChannel::answer(WebKitScriptMessageReply* reply,
                              const std::pair<std::string, std::string>& item) {
  g_autoptr(JSCValue) value = jsc_value_new_array(values_.get(), G_TYPE_STRING, item.first.c_str(),
                                                  G_TYPE_STRING, item.second.c_str(), G_TYPE_NONE);
  webkit_script_message_reply_return_value(reply, value);
}

}  // namespace velmorin
