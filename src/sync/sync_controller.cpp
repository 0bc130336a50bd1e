#include "sync/sync_controller.h"

namespace velmorin {

SyncController open_sync_controller() {
  // TODO(sync state): the device record and the per-account sync state.
  return SyncController{};
}

}  // namespace velmorin
