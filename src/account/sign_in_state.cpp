/*
 * Holds the account page's record in a process-wide optional that is filled from the picker file
 * on first use. Readers and writers go through lock_sign_in_state, which locks, loads if needed
 * and runs the caller's function, while a reset just empties the optional. Saving the picker is a
 * separate step that takes no lock.
 */
#include "account/sign_in_state.h"

#include <array>
#include <mutex>

#include "base/files.h"
#include "base/json.h"
#include "profile/profile_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kPickerFile = "signin.json";

std::mutex state_mutex;
std::optional<SignInState> loaded_state;

SignInState& loaded(std::optional<SignInState>& slot) {
  if (!slot) {
    slot.emplace();
    auto text = read_profile_file(kPickerFile, 64 * 1024);
    slot->picker = text ? read_picker(*text) : read_picker("");
  }
  return *slot;
}

}  // namespace

Picker read_picker(std::string_view text) {
  Picker picker{"", ""};
  const std::array fields{JsonField{"choice", json_take(picker.choice)},
                          JsonField{"org", json_take(picker.org)}};
  // A failed parse may already have filled one field, so both are cleared before the default
  // choice is set.
  if (!parse_json_record(text, fields, RecordForm::ObjectOnly, JsonLimits{16, 64 * 1024}))
    picker = Picker{"", ""};
  if (picker.choice != "org" && picker.choice != "velmorin") picker.choice = "velmorin";
  return picker;
}

std::string write_picker(const Picker& picker) {
  JsonValue value = JsonValue::object();
  value["choice"] = picker.choice;
  value["org"] = picker.org;
  return write_json_pretty(value);
}

void save_picker(const Picker& picker) {
  auto dir = ensure_profile_dir();
  if (!dir) return;
  ignore_error(write_file_atomically(*dir / kPickerFile, write_picker(picker), 0600));
}

// The lock is held while `work` runs, so `work` must not call set_account_status or
// account_page_state: std::mutex isn't recursive.
void detail::lock_sign_in_state(const std::function<void(SignInState&)>& work) {
  std::lock_guard lock(state_mutex);
  work(loaded(loaded_state));
}

void set_account_status(std::optional<AccountStatus> status) {
  with_sign_in_state([&](SignInState& state) { state.status = std::move(status); });
}

SignInState account_page_state() {
  return with_sign_in_state([](SignInState& state) { return state; });
}

void reset_sign_in_state() {
  std::lock_guard lock(state_mutex);
  loaded_state.reset();
}

}  // namespace velmorin
