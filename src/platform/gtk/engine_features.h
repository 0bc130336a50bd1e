#pragma once
// Switches of the engine's own web features for one view's settings.

#include <webkit/webkit.h>

#include <string_view>

namespace velmorin {

// Sets a feature by its engine identifier ("ServiceWorkers"); false when this
// engine has no feature of that name.
bool set_engine_feature(WebKitSettings* settings, std::string_view identifier, bool enabled);

}  // namespace velmorin
