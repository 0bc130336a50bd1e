#pragma once
// The one document every page the browser writes itself is built from: the
// shared head with the design tokens and page styles, the page's own body,
// optional page data, and the page script with its small vocabulary (send,
// openUrl, go, arm, favEl). Pages talk back only through window.ipc.postMessage.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace velmorin {

// The whole document. `title` is plain text (escaped here); `body_class` is a
// fixed class name (inserted as it is); `body` is ready HTML; `page_data`,
// when given, becomes window.__DATA for list pages. The start tag is exactly
// `<html lang="en">`, which the shell's page writer gives the theme.
std::string render_page_shell(std::string_view title, std::string_view body_class, std::string_view body,
                              const nlohmann::json* page_data = nullptr);

// The JSON of the page data as it stands inside the data script: compact,
// with every "<" written as \u003c so that no text in it can end the script
// or open a comment the HTML parser would act on.
std::string page_data_literal(const nlohmann::json& page_data);

}  // namespace velmorin
