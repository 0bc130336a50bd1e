#pragma once
// about:settings, drawn whole from the settings each time it is shown. The
// page script only flips the controls and posts each change as "pref:key=value";
// the shell checks and applies it.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "profile/prefs.h"
#include "profile/site_permissions.h"

namespace velmorin {

struct SettingsPageInputs {
  const Prefs& prefs;
  std::span<const PermissionAnswer> permissions;  // in the store's order
  std::filesystem::path profile_dir;
  std::string_view list_host;  // where the weekly block lists come from
  // Ready-made fragments of other areas, placed as they are.
  std::string_view default_browser_row;
  std::string_view passwords_section;
};

std::string render_settings_page(const SettingsPageInputs& inputs);

std::string render_theme_buttons(const Prefs& prefs);
std::string render_search_engine_button(std::string_view value, std::string_view label,
                                        std::string_view current);
std::string render_search_engine_buttons(const Prefs& prefs);
// One row per answer, in the order given.
std::string render_site_permission_rows(std::span<const PermissionAnswer> answers);

}  // namespace velmorin
