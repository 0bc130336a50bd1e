#include "platform/gtk/shell_data_channel.h"

#include <fmt/core.h>

#include <string_view>

#include "platform/webext/protocol.h"

namespace velmorin {
namespace {

constexpr char kHandler[] = "shellData";
constexpr std::string_view kFirst = "first:";
constexpr std::string_view kNext = "next:";
constexpr std::string_view kItem = "item:";
constexpr std::string_view kStop = "stop";

}  // namespace

const char* ShellDataChannel::prelude() {
  // Only the top frame asks: the data is for the main frame's document. Each
  // document names itself. Every answer is the text of the reply's rejection
  // (see the header): "item:<channel>\n<data>" hands data to the receiver and
  // asks again; anything else (the channel's "stop", or an error of the
  // engine's own) ends the asking, until the document comes back from the
  // engine's cache. Only the engine's own pageshow says so: the page can fire
  // its own, which would drop the answers of the round before. A failing
  // receiver must not stop the next question.
  return "(function(){if(window.top!==window)return;var handlers=window.__velmorinShellHandlers;"
         "var ask=window.webkit.messageHandlers.shellData;var words=new Uint32Array(4);"
         "crypto.getRandomValues(words);var me=Array.prototype.join.call(words,'.');var round=0;"
         "var next=function(kind){var mine=round;ask.postMessage(kind+me).then(function(){},function(e){"
         "var text=typeof e==='string'?e:(e&&typeof e.message==='string'?e.message:'');"
         "if(mine!==round||text.slice(0,5)!=='item:')return;var cut=text.indexOf('\\n');if(cut<0)return;"
         "try{var fn=handlers.get(text.slice(5,cut));if(fn)fn(text.slice(cut+1));}catch(x){}next('next:');});};"
         "next('first:');addEventListener('pageshow',function(e){"
         "if(e.isTrusted&&e.persisted){round++;next('first:');}});"
         "})();";
}

ShellDataChannel::ShellDataChannel(WebKitUserContentManager* content)
    : content_(content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                         webext::kShellWorld);
  g_signal_connect(content_, "script-message-with-reply-received::shellData", G_CALLBACK(on_question), this);
}

ShellDataChannel::~ShellDataChannel() {
  g_signal_handlers_disconnect_by_data(content_, this);
}

void ShellDataChannel::deliver(std::string channel, std::string data) {
  // The channel names end at the first line break of an answer.
  if (channel.find('\n') != std::string::npos) {
    g_warning("shell data channel name with a line break: %s", channel.c_str());
    return;
  }
  g_autofree char* valid_channel = g_utf8_make_valid(channel.c_str(), static_cast<gssize>(channel.size()));
  g_autofree char* valid_data = g_utf8_make_valid(data.c_str(), static_cast<gssize>(data.size()));
  answer(routes_.deliver(ShellDataItem{valid_channel, valid_data}));
}

gboolean ShellDataChannel::on_question(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<ShellDataChannel*>(data);
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  const std::string_view question = text ? text : "";
  const bool first = question.starts_with(kFirst);
  if (!first && !question.starts_with(kNext)) {
    // Not the prelude's: the engine answers undefined, which asks nothing again.
    return FALSE;
  }
  const std::string document(question.substr(first ? kFirst.size() : kNext.size()));
  const ShellDataRoutes::QuestionId id = self->next_question_++;
  self->open_.emplace(id, ReplyRef(webkit_script_message_reply_ref(reply)));
  self->answer(self->routes_.ask(id, document, first));
  return TRUE;
}

void ShellDataChannel::answer(const std::vector<ShellDataRoutes::Answer>& answers) {
  for (const ShellDataRoutes::Answer& answer : answers) {
    const auto open = open_.find(answer.question);
    if (open == open_.end()) continue;
    const std::string text =
        answer.item ? fmt::format("{}{}\n{}", kItem, answer.item->channel, answer.item->data) : std::string(kStop);
    webkit_script_message_reply_return_error_message(open->second.get(), text.c_str());
    open_.erase(open);
  }
}

}  // namespace velmorin
