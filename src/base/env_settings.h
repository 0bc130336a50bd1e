#pragma once
// Settings a deployment or a test gives through environment variables at
// start, read through a lookup so that tests need not touch the process
// environment.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

// A variable's value; null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// The value of a variable that is set and not empty.
std::optional<std::string> env_value(const EnvLookup& lookup, const char* name);

// The error for a variable whose value was refused: its name and why.
std::unexpected<Error> bad_env_value(const char* name, std::string_view why);

// An absolute path that names an existing regular file (a certificate
// authority file, say): a relative one would depend on where the browser
// was started.
bool is_absolute_file_path(const std::string& path);

}  // namespace velmorin
