#pragma once
// An environment lookup over a map, so that settings read from variables
// can be tested without touching the process environment.

#include <map>
#include <string>

#include "base/env_settings.h"

namespace velmorin {

inline EnvLookup lookup_in(const std::map<std::string, std::string>& env) {
  return [env](const char* name) -> const char* {
    auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  };
}

}  // namespace velmorin
