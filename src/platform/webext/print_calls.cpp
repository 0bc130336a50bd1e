#include "platform/webext/print_calls.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/webext/own_world.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

WebKitWebProcessExtension* the_extension = nullptr;

// A frame's document, as a print of ours was made for it.
struct FrameDocument {
  GWeakRef frame;
  guint64 page_id = 0;
  std::string serial;
};

FrameDocument* new_frame_document(WebKitFrame* frame, guint64 page_id, std::string serial) {
  auto* document = new FrameDocument;
  g_weak_ref_init(&document->frame, frame);
  document->page_id = page_id;
  document->serial = std::move(serial);
  return document;
}

void free_frame_document(gpointer data) {
  auto* document = static_cast<FrameDocument*>(data);
  g_weak_ref_clear(&document->frame);
  delete document;
}

using OwnedDocument = std::unique_ptr<FrameDocument, decltype(&free_frame_document)>;

// A mark of each document in our own world, where the page cannot write: a
// print kept from a document the frame has left must not print the next one.
constexpr char kDocumentMark[] = "self.__velmorinPrintDocument";

// The frame, while it still shows the document.
WebKitFrame* frame_showing(FrameDocument& document) {
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&document.frame));
  if (!frame) return nullptr;
  const std::string mark = std::string("String(") + kDocumentMark + ")";
  if (read_in_own_world(frame, mark.c_str()) == document.serial) return frame;
  g_object_unref(frame);
  return nullptr;
}

// A document's print waiting for its turn.
struct PrintCall {
  OwnedDocument document;
  bool frame_acted = false;
};

// A page's prints: the one whose word is out, and those waiting behind it
// (one per document: asking again while waiting adds nothing but its
// activation, so a page asking in a loop holds no one else up for long).
struct PagePrints {
  bool word_out = false;
  std::deque<PrintCall> waiting;
};

std::map<guint64, PagePrints>& pages() {
  static auto* prints = new std::map<guint64, PagePrints>;
  return *prints;
}

guint64 next_word = 1;

void send_next_word(guint64 page_id);

// A word out, and the document it is for.
struct WordOut {
  OwnedDocument document;
  guint64 word = 0;
};

// The word's print (the engine's own, from a world the page cannot reach),
// once the view has taken the word and if the frame still shows the
// document; then the word is done, and the next may go. The engine's command
// prints at once: print() would put it off while the document loads, and a
// print coming later would stand outside its word.
void print_once_taken(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WordOut> out(static_cast<WordOut*>(data));
  const guint64 page_id = out->document->page_id;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  gboolean taken = FALSE;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kPrintWordTakenType)))
    g_variant_get(parameters, "(b)", &taken);
  if (taken) {
    if (g_autoptr(WebKitFrame) frame = frame_showing(*out->document))
      run_in_own_world(frame, "document.execCommand('print')");
  }
  webkit_web_page_send_message_to_view(
      WEBKIT_WEB_PAGE(page),
      webkit_user_message_new(kPrintWordDone, g_variant_new(kPrintWordDoneType, page_id, out->word)), nullptr,
      nullptr, nullptr);
  pages()[page_id].word_out = false;
  send_next_word(page_id);
}

void send_next_word(guint64 page_id) {
  PagePrints& prints = pages()[page_id];
  WebKitWebPage* page = webkit_web_process_extension_get_page(the_extension, page_id);
  if (!page) {
    pages().erase(page_id);
    return;
  }
  while (!prints.word_out && !prints.waiting.empty()) {
    PrintCall call = std::move(prints.waiting.front());
    prints.waiting.pop_front();
    g_autoptr(WebKitFrame) frame = frame_showing(*call.document);
    if (!frame) continue;
    auto* out = new WordOut{std::move(call.document), next_word++};
    // The message takes the floating parameters, and the page the floating message.
    GVariant* parameters = g_variant_new(kPrintAskedType, page_id, out->word, call.frame_acted);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPrintAsked, parameters), nullptr,
                                         print_once_taken, out);
    prints.word_out = true;
  }
}

// The page's print() and execCommand('print') of the document.
void ask_to_print(gpointer data) {
  auto* document = static_cast<FrameDocument*>(data);
  g_autoptr(WebKitFrame) frame = frame_showing(*document);
  if (!frame) return;
  const bool frame_acted = has_users_activation(frame);
  PagePrints& prints = pages()[document->page_id];
  for (PrintCall& call : prints.waiting) {
    if (call.document->serial == document->serial) {
      call.frame_acted = call.frame_acted || frame_acted;
      return;
    }
  }
  prints.waiting.push_back(
      {OwnedDocument(new_frame_document(frame, document->page_id, document->serial), free_frame_document),
       frame_acted});
  send_next_word(document->page_id);
}

// The documents' execCommand, which gives a command named print (in any
// case) to `print` and every other to the engine's own, wherever a document
// kind has one of its own. The command is read as a string once, as the
// engine does, and handed on as that string: a name that reads one way for
// us and another for the engine gets nowhere.
constexpr char kExecCommandShim[] = R"((function (print) {
  'use strict';
  var apply = Reflect.apply, getOwn = Object.getOwnPropertyDescriptor, define = Object.defineProperty,
      codeAt = String.prototype.charCodeAt, printCodes = [112, 114, 105, 110, 116];
  function wrap(execCommand) {
    return {execCommand(command) {
      var name = `${command}`;
      var isPrint = name.length === 5;
      for (var i = 0; isPrint && i < 5; ++i) {
        var code = apply(codeAt, name, [i]);
        isPrint = (code >= 65 && code <= 90 ? code + 32 : code) === printCodes[i];
      }
      if (isPrint) {
        print();
        return true;
      }
      var args = [name];
      for (var j = 1; j < arguments.length; ++j)
        define(args, j, {value: arguments[j], writable: true, enumerable: true, configurable: true});
      return apply(execCommand, this, args);
    }}.execCommand;
  }
  var kinds = [self.Document, self.HTMLDocument, self.XMLDocument];
  for (var k = 0; k < kinds.length; ++k) {
    var prototype = kinds[k] && kinds[k].prototype;
    var own = prototype && getOwn(prototype, 'execCommand');
    if (!own || typeof own.value !== 'function') continue;
    own.value = wrap(own.value);
    define(prototype, 'execCommand', own);
  }
}))";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  static guint64 next_document = 1;
  auto* document = new_frame_document(frame, webkit_web_page_get_id(page), std::to_string(next_document++));
  run_in_own_world(frame, (std::string(kDocumentMark) + "='" + document->serial + "'").c_str());
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  g_autoptr(JSCValue) print = jsc_value_new_function(context, "print", G_CALLBACK(ask_to_print), document,
                                                     free_frame_document, G_TYPE_NONE, 0);
  jsc_value_object_set_property(global, "print", print);
  g_autoptr(JSCValue) shim = jsc_context_evaluate(context, kExecCommandShim, -1);
  if (shim && jsc_value_is_function(shim)) {
    g_autoptr(JSCValue) done = jsc_value_function_call(shim, JSC_TYPE_VALUE, print, G_TYPE_NONE);
  }
  jsc_context_clear_exception(context);
}

}  // namespace

void report_print_calls(WebKitWebProcessExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace velmorin::webext
