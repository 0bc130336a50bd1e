#include "qev/config.h"

#include <mutex>
#include <string_view>

namespace velmorin::qev {
namespace {

std::mutex settings_mutex;

// Never destroyed: a lookup thread still running while the program exits
// reads the settings after static objects are gone.
QevSettings& settings_in_force() {
  static QevSettings& settings = *new QevSettings{
      .registry_base_url = VELMORIN_QEV_REGISTRY_BASE_URL,
      .registry_address = VELMORIN_QEV_REGISTRY_ADDRESS,
      .registry_public_key = VELMORIN_QEV_REGISTRY_PUBLIC_KEY,
      .extra_ca_file = VELMORIN_QEV_EXTRA_CA_FILE,
  };
  return settings;
}

}  // namespace

std::string registry_authority(const QevSettings& settings) {
  std::string_view base = settings.registry_base_url;
  if (const auto scheme = base.find("://"); scheme != std::string_view::npos) base.remove_prefix(scheme + 3);
  return std::string(base.substr(0, base.find('/')));
}

std::string registry_domain(const QevSettings& settings) {
  std::string authority = registry_authority(settings);
  // A port follows the last ":", unless that colon belongs to a bracketed address.
  if (const auto colon = authority.rfind(':'); colon != std::string::npos && !authority.ends_with(']'))
    authority.resize(colon);
  return authority;
}

QevSettings qev_settings() {
  std::lock_guard lock(settings_mutex);
  return settings_in_force();
}

void set_qev_settings(QevSettings settings) {
  std::lock_guard lock(settings_mutex);
  settings_in_force() = std::move(settings);
}

}  // namespace velmorin::qev
