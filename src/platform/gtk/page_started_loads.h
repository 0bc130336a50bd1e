#pragma once
// Which main-frame loads a page started by itself, without a user action (a
// script's location.href from a timer). The engine asks about every frame's
// navigation without saying which frame it is: nothing it offers when it asks
// (the request and its headers, the view's address or main resource) tells
// the main frame's apart, nor does the order, since frames' decisions come
// between the main frame's and the start of its load. What it does name is
// the load the main frame started (its main resource, once started), and the
// document that commits. So the decisions wait by address until the main
// frame starts a load; that load takes its verdict from the decisions on its
// own address then, a user's winning over a page's, and keeps it until it
// commits or fails, whatever frames decide meanwhile.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

class PageStartedLoads {
 public:
  // The engine decided on a navigation to `url`. `without_user_action`: the
  // page started it with no gesture (its own location.reload() too); not a
  // load of the shell's, the user's reload among them, nor a step through
  // the engine's list.
  void decided(std::string url, bool without_user_action);
  // The main frame started its load of `url`.
  void started(std::string_view url);
  // A server sent the load of `from` on to `to`: the load stays what it was,
  // whatever the engine says of the redirect's gesture.
  void redirected(std::string_view from, std::string to);
  // The main frame's load of `url` ended without a document: its verdict
  // goes. The decisions still waiting may be of the load that stopped it.
  void failed(std::string_view url);
  // The main frame committed a document at `url`: whether the page started
  // its load without a user action. The decisions end with the commit.
  bool committed(std::string_view url);

  // Addresses decided on and waiting for a start. A page can make its frames
  // navigate without end; past this, an address the page alone decided on
  // goes first, so that what the user started is the last to go, and a load
  // whose decision went counts as the user's.
  static constexpr std::size_t kMostWaiting = 1024;

 private:
  struct Decision {
    std::string url;  // without its fragment, which no request carries
    // Every decision on the address was without a user action: a frame's
    // decision may come with the main frame's, and must not make a load the
    // user started the page's.
    bool without_user_action = false;
  };
  Decision* waiting(std::string_view url);
  void drop_one_waiting();
  std::vector<Decision> waiting_;      // oldest first, one per address
  std::optional<Decision> main_load_;  // the main frame's load under way
};

}  // namespace velmorin
