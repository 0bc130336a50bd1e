#pragma once
// One row of a settings panel, as about:settings, the sections other areas
// hand it and about:account draw them: the setting's name, its help under the
// name, and the control. A switch or button sits at the row's right end; a
// text field goes under the help, where it has the text's width to itself.

#include <string>
#include <string_view>

namespace velmorin {

enum class ControlPlace { Beside, Under };

// `name` is plain text and escaped here; `help_html` and `control` are markup
// of our own, placed as they are.
std::string setting_row(std::string_view name, std::string_view help_html, std::string_view control = {},
                        ControlPlace place = ControlPlace::Beside);

}  // namespace velmorin
