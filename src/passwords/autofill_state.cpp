#include "passwords/autofill_state.h"

namespace velmorin {

std::string autofill_page_script() {
  // TODO(autofill): the sign-in field watcher.
  return {};
}

}  // namespace velmorin
