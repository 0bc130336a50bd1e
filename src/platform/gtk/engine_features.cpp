/*
 * Finds a WebKit feature by scanning the engine's whole list for its identifier, stops at the
 * first match and switches it; an unknown identifier leaves the settings untouched.
 */
#include "platform/gtk/engine_features.h"

namespace velmorin {

bool set_engine_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier != webkit_feature_get_identifier(feature)) continue;
    webkit_settings_set_feature_enabled(settings, feature, enabled);
    found = true;
  }
  return found;
}

}  // namespace velmorin
