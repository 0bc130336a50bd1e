#include "shell/session/session.h"

namespace velmorin {

void save_session_if_changed(ShellState&) {
  // TODO(session file): nothing is saved yet.
}

}  // namespace velmorin
