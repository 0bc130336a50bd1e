#pragma once
// The account page's status line and picker: one process-wide record behind
// one lock, written by the sign-in threads and read by the UI thread. The
// picker survives restarts in signin.json.

#include <functional>
#include <optional>
#include <string>

namespace velmorin {

enum class AccountStatusKind { Busy, Info, Error };

struct AccountStatus {
  AccountStatusKind kind = AccountStatusKind::Info;
  std::string text;
  friend bool operator==(const AccountStatus&, const AccountStatus&) = default;
};

struct Picker {
  std::string choice = "velmorin";  // "velmorin" or "org"
  std::string org;
  friend bool operator==(const Picker&, const Picker&) = default;
};

struct SignInState {
  std::optional<AccountStatus> status;
  Picker picker;
};

// The picker read from signin.json's text: defaults for anything unreadable,
// and "velmorin" for a choice other than "org" or "velmorin".
Picker read_picker(std::string_view text);
std::string write_picker(const Picker& picker);

// Runs `work` on the record under its lock, loading it from signin.json first
// when this is its first use in the process.
template <class Work>
auto with_sign_in_state(Work&& work) -> decltype(work(std::declval<SignInState&>()));

void set_account_status(std::optional<AccountStatus> status);
// A copy of the whole record, for rendering the account page.
SignInState account_page_state();
// Writes the picker to signin.json; failures are ignored.
void save_picker(const Picker& picker);
// Forgets the loaded record so that the next use reads signin.json again (tests, a new profile).
void reset_sign_in_state();

namespace detail {
void lock_sign_in_state(const std::function<void(SignInState&)>& work);
}

template <class Work>
auto with_sign_in_state(Work&& work) -> decltype(work(std::declval<SignInState&>())) {
  using Out = decltype(work(std::declval<SignInState&>()));
  if constexpr (std::is_void_v<Out>) {
    detail::lock_sign_in_state([&](SignInState& state) { work(state); });
  } else {
    std::optional<Out> out;
    detail::lock_sign_in_state([&](SignInState& state) { out.emplace(work(state)); });
    return std::move(*out);
  }
}

}  // namespace velmorin
