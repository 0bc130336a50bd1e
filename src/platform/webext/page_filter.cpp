/*
 * Holds this process's blocking rules and the ids of its unfiltered pages, and checks each page's
 * outgoing requests against them. The initialization data fills that state first; later user
 * messages replace the rules or switch single pages. Each created page gets a send-request handler
 * that reads the shared state afresh, so a change applies from the next request on, without
 * reconnecting anything.
 */
#include "platform/webext/page_filter.h"

#include <malloc.h>

#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/request_filter.h"
#include "platform/webext/protocol.h"

namespace velmorin::webext {
namespace {

struct FilterState {
  // Built from no rules at first, so the request handler has a decider to call even when no
  // initialization data came.
  std::unique_ptr<RequestDecider> decider = make_request_decider({});
  // Pages whose filter the UI process switched off; every other page is filtered.
  std::unordered_set<guint64> unfiltered_pages;
};

FilterState& filter_state() {
  static FilterState instance;
  return instance;
}

void apply_rules(const char* wire) {
  filter_state().decider = make_request_decider(decode_request_filter_rules(wire ? wire : ""));
  // Building from whole block lists leaves megabytes of freed copies behind;
  // given back, they are not held by every page process for its lifetime.
  malloc_trim(0);
}

// Repeats are harmless, as the set holds an id once: page 7 switched off twice and on once is
// filtered again.
void apply_page_state(guint64 page_id, bool filtered) {
  if (filtered) {
    filter_state().unfiltered_pages.erase(page_id);
  } else {
    filter_state().unfiltered_pages.insert(page_id);
  }
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const FilterState& state = filter_state();
  if (state.unfiltered_pages.contains(webkit_web_page_get_id(page))) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  const char* page_uri = webkit_web_page_get_uri(page);
  if (uri && state.decider->blocks(uri, page_uri ? page_uri : "")) {
    // Told before the rewrite: the request's address is gone after it.
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kRequestBlocked, g_variant_new(kRequestBlockedType, uri)), nullptr,
        nullptr, nullptr);
    webkit_uri_request_set_uri(request, kBlockedUrl);
  }
  // FALSE lets the request go on, now to the rewritten address if it was blocked; TRUE would
  // cancel the load.
  return FALSE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

gboolean on_extension_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (std::strcmp(name, kFilterRules) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kFilterRulesType))) {
      const char* wire = nullptr;
      g_variant_get(parameters, "(&s)", &wire);
      apply_rules(wire);
    }
    // Claimed even when the parameters have the wrong type; the old rules then stay in force.
    return TRUE;
  }
  if (std::strcmp(name, kFilterPageState) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kFilterPageStateType))) {
      guint64 page_id = 0;
      // Must be a gboolean, not a bool: g_variant_get writes a whole gboolean through the pointer.
      gboolean filtered = TRUE;
      g_variant_get(parameters, "(tb)", &page_id, &filtered);
      apply_page_state(page_id, filtered);
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void start_request_filter(WebKitWebProcessExtension* extension, GVariant* initialization_data) {
  if (initialization_data && g_variant_is_of_type(initialization_data, G_VARIANT_TYPE(kInitType))) {
    const char* wire = nullptr;
    GVariantIter* unfiltered = nullptr;
    // The string is borrowed from the data, while the iterator is ours to free. The null skips the
    // last member, which this filter does not use.
    g_variant_get(initialization_data, "(&sat@(bas))", &wire, &unfiltered, nullptr);
    apply_rules(wire);
    guint64 page_id = 0;
    while (g_variant_iter_loop(unfiltered, "t", &page_id)) apply_page_state(page_id, false);
    g_variant_iter_free(unfiltered);
  }
  // Connected after the state is filled, so a page's first request already meets the rules, and
  // connected even when the data was absent or of another type.
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
}

}  // namespace velmorin::webext
