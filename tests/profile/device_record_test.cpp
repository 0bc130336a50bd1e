/*
 * Checks how a device record is read from JSON text: an object with named members or an array with
 * the same values by position both give a Device, and anything else gives no value.
 */
#include "profile/device_record.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Unknown object members are ignored, a null or absent account reads as none, and an empty id is
// accepted.
TEST(VisitDeviceRecord, ReadsObjectAndArrayForms) {
  struct Case {
    std::string_view text;
    Device device;
  } cases[] = {
      {R"({"id": "ab12"})", {"ab12", std::nullopt}},
      {R"({"id": "ab12", "last_account": null, "note": [1, 2]})", {"ab12", std::nullopt}},
      {R"( {"last_account": "acct", "id": ""} )", {"", "acct"}},
      {R"(["ab12"])", {"ab12", std::nullopt}},
      {R"(["ab12", "acct"])", {"ab12", "acct"}},
      {R"(["ab12", null])", {"ab12", std::nullopt}},
  };
  for (const auto& c : cases) {
    auto device = visit_device_record(c.text);
    ASSERT_TRUE(device) << c.text;
    EXPECT_EQ(*device, c.device) << c.text;
  }
}

// The id must be a string and present once, under its exact lower-case name. A repeated member
// fails even if its second value is null.
TEST(VisitDeviceRecord, Failures) {
  const char* texts[] = {
      R"({"last_account": "x"})",
      R"({"id": 7})",
      R"({"id": null})",
      R"({"id": "a", "id": "b"})",
      R"({"id": "a", "last_account": 1})",
      R"({"id": "a", "last_account": "x", "last_account": null})",
      R"({"ID": "a"})",
      R"([])",
      R"(["a", "b", "c"])",
      R"("a")",
      R"({"id": "a"} x)",
      "",
  };
  for (const char* text : texts) EXPECT_FALSE(visit_device_record(text)) << text;
}

}  // namespace
}  // namespace velmorin
