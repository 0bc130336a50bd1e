#include "qev/config.h"

#include <mutex>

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

QevSettings qev_settings() {
  std::lock_guard lock(settings_mutex);
  return settings_in_force();
}

void set_qev_settings(QevSettings settings) {
  std::lock_guard lock(settings_mutex);
  settings_in_force() = std::move(settings);
}

}  // namespace velmorin::qev
