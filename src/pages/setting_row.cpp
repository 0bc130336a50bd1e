/*
 * Builds the row by nesting divs: a control placed Under goes in before the text column closes,
 * one placed Beside after it, and an empty control adds nothing.
 */
#include "pages/setting_row.h"

#include "base/escape.h"

namespace velmorin {

std::string setting_row(std::string_view name, std::string_view help_html, std::string_view control,
                        ControlPlace place) {
  std::string row = "<div class=\"setting\"><div class=\"text\"><div class=\"name\">";
  row += escape_html(name);
  row += "</div><div class=\"help\">";
  row += help_html;
  row += "</div>";
  if (place == ControlPlace::Under) row += control;
  row += "</div>";
  if (place == ControlPlace::Beside) row += control;
  row += "</div>";
  return row;
}

}  // namespace velmorin
