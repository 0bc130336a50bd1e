#pragma once
// The page a tab shows when a QEV name lookup failed: what the name is, what
// was tried with what result, where to look instead, and the technical
// detail. It never opens anything on its own; every way onward is a button.

#include <optional>
#include <string>
#include <string_view>

#include "answers/answer_records.h"

namespace velmorin {

std::string render_go_button(std::string_view css_class, std::string_view address, std::string_view label);

std::string render_qev_lookup_report(std::string_view name, const QevLookup& failure,
                                     const std::optional<std::string>& search_address);

}  // namespace velmorin
