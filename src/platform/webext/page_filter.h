#pragma once
// The request filter's side in the page process. The engine may move a tab to
// a new page process at any cross-site navigation, so nothing here depends on
// a message that reached an earlier process: every process starts with the
// rules and the list of pages whose filter is off (its initialization data),
// every change goes to all processes, and a page the process was told
// nothing about is filtered.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void start_request_filter(WebKitWebProcessExtension* extension, GVariant* initialization_data);

}  // namespace velmorin::webext
