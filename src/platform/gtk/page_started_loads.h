#pragma once
// Which main-frame loads a page started by itself, without a user action (a
// script's location.href from a timer). The engine asks about every frame's
// navigation without saying which frame it is, and names the main frame's
// load for sure only when it commits: the decisions wait by address until
// then.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

class PageStartedLoads {
 public:
  // The engine decided on a navigation to `url`. `without_user_action`: the
  // page started it with no gesture; not a load of the shell's, a reload or
  // a step through the engine's list.
  void decided(std::string url, bool without_user_action);
  // A server sent the load of `from` on to `to`: the load stays what it was,
  // whatever the engine says of the redirect's gesture.
  void redirected(std::string_view from, std::string to);
  // The main frame committed a document at `url`: whether the page started
  // its load without a user action. The decisions end with the commit.
  bool committed(std::string_view url);

  // Frames decide too; the main frame's load is among the latest.
  static constexpr std::size_t kKept = 16;

 private:
  struct Decision {
    std::string url;  // without its fragment, which no request carries
    bool without_user_action = false;
  };
  // The newest decision on `url`, when there is one.
  const Decision* latest(std::string_view url) const;
  std::vector<Decision> decisions_;  // oldest first
};

}  // namespace velmorin
