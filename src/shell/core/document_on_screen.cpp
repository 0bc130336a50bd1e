#include "shell/core/document_on_screen.h"

namespace velmorin {

namespace {

template <class Said>
DocumentOnScreen what_is_said(const Said& said) {
  return DocumentOnScreen{said.url,         said.title,   said.qev_target, said.qev_endpoint,
                          said.qev_listing, said.qev_app, said.not_loaded};
}

}  // namespace

bool shell_load_under_way(const Tab& tab) {
  // Each load of the shell's takes a new serial; a commit or a load given
  // up leaves the tab and what it remembered on the same one.
  return tab.load_serial != tab.shown.load_serial;
}

DocumentOnScreen document_on_screen(const Tab& tab) {
  return shell_load_under_way(tab) ? what_is_said(tab.shown) : what_is_said(tab);
}

bool named_by_document_shown(const Tab& tab) {
  return shell_load_under_way(tab) && !tab.shown.url.empty();
}

DocumentOnScreen document_naming_tab(const Tab& tab) {
  return named_by_document_shown(tab) ? what_is_said(tab.shown) : what_is_said(tab);
}

}  // namespace velmorin
