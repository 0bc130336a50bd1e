#pragma once
// What a QEV site says of itself in its discovery reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin::qev {

// Colour texts, kept unchanged; the page decides which it may use.
struct QevBrand {
  std::string primary;
  std::string secondary;
  std::string accent;
};

// The brand used as a whole when a site gives none.
QevBrand default_qev_brand();

struct QevSite {
  std::string name;
  std::string description;
  std::optional<std::string> logo;
  QevBrand brand = default_qev_brand();
};

struct QevApp {
  std::string url;  // absolute, or a path relative to the site
  std::optional<std::string> title;
};

struct QevMetadata {
  std::string protocol;
  std::string version;
  QevSite site;
  std::vector<std::string> capabilities;
  std::vector<std::string> response_types;
  std::optional<QevApp> app;
  std::vector<std::string> supports;  // protocol features, such as "stream" and "context.history"
};

// Reads a whole discovery reply body.
Result<QevMetadata> parse_qev_metadata(std::string_view body);

}  // namespace velmorin::qev
