#include "sync/device_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

TEST(DeviceName, NormalizedForSending) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  Desk\tLaptop\u200B", "Desk Laptop"},
      {"a\n\n  b", "a b"},
      {std::string("\x01\x02\x1f\x7f", 4), "A Velmorin browser"},
      {"", "A Velmorin browser"},
      {std::string(100, 'x'), std::string(60, 'x')},
      // A word that reaches the limit leaves no blank at the end.
      {std::string(59, 'x') + " y", std::string(59, 'x')},
      {"\u202EevilNAME\u202C", "evilNAME"},
      {"caf\u00E9\u00A0bar", "caf\u00E9 bar"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_device_name(c.in), c.out) << c.in;

  // Characters, not bytes, are counted.
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "\u00FC";
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00FC";
  EXPECT_EQ(normalize_device_name(umlauts), sixty);
}

TEST(DeviceName, ListedNamesAreCleanedBeforeAnyoneSeesThem) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      // Direction overrides and isolates could make a name read as something else.
      {"Bob\u202E\u2066moc.liame\u2069", "Bobmoc.liame"},
      // Control characters go; a line break becomes a blank, so a dialog shows one line.
      {"Phone\r\nCode: 123 456", "Phone  Code: 123 456"},
      {std::string("a\0b", 3), "ab"},
      {" \t ", "A new device"},
      {"\u200B\u200F", "A new device"},
      {std::string(70, 'n'), std::string(60, 'n')},
      // Kept as listed otherwise: leading blanks stay.
      {"  Tablet", "  Tablet"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_listed_device_name(c.in, "A new device"), c.out) << c.in;

  // Cut after 60 characters, never inside one, and bad UTF-8 shows as replacement characters.
  std::string emoji;
  for (int i = 0; i < 61; ++i) emoji += "\U0001F600";
  const std::string cut = clean_listed_device_name(emoji, "-");
  EXPECT_EQ(cut.size(), 60u * 4);
  EXPECT_EQ(clean_listed_device_name("ab\xF0\x9F", "-"), "ab\uFFFD");
}

}  // namespace
}  // namespace velmorin
