/*
 * Resets the controller while keeping what must outlast the reset, and extracts the service's host
 * name for messages.
 */
#include "sync/controller_lifecycle.h"

namespace velmorin {

void reset_sync_controller(SyncController& controller) {
  // Replacing the controller drops the request, so its worker is signalled first.
  if (controller.key_request) controller.key_request->cancel->store(true);
  SyncController fresh = create_sync_controller(controller.sync_folder);
  fresh.device = std::move(controller.device);
  fresh.link = std::move(controller.link);
  fresh.sign_in = std::move(controller.sign_in);
  controller = std::move(fresh);
}

std::string sync_service_host(const AccountState& account) {
  auto url = sync_service_url(account);
  if (!url) return {};
  std::string_view rest = *url;
  for (int slash = 0; slash < 2; ++slash) {
    auto at = rest.find('/');
    if (at == std::string_view::npos) return {};
    rest.remove_prefix(at + 1);
  }
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace velmorin
