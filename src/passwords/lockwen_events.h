#pragma once
// What the password manager's worker threads report to the browser.

#include <vector>

#include "passwords/agent_reply.h"
#include "passwords/field_classification.h"
#include "passwords/lockwen_error.h"
#include "passwords/lockwen_sign_ins.h"

namespace velmorin {

struct LockwenSuggestionsResult {
  LockwenResult<std::vector<Suggestion>> result;
};
struct LockwenFillResult {
  LoginFields fields;                  // where the values go
  LockwenResult<FilledSignIn> result;  // wiped with the event
};
struct LockwenPairedResult {
  LockwenResult<bool> result;  // true: the key went to a profile file
};

}  // namespace velmorin
