#pragma once
// Reading back what a rendered page holds: its page data and counts of texts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmorin {

// The page data a list page hands its script, parsed back; null when there is none.
inline nlohmann::json page_data_of(const std::string& html) {
  constexpr std::string_view start = "<script>window.__DATA=";
  const auto at = html.find(start);
  if (at == std::string::npos) return nullptr;
  const auto end = html.find(";</script>", at);
  if (end == std::string::npos) return nullptr;
  return nlohmann::json::parse(html.substr(at + start.size(), end - at - start.size()));
}

inline std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

inline bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// A title and an address that would run script if either reached the page as markup.
inline constexpr std::string_view kHostileTitle = "</script><img src=x onerror=alert(1)>\"'&";
inline constexpr std::string_view kHostileUrl = "https://evil.example/?a=\"><script>alert('x')</script>";

}  // namespace velmorin
