#pragma once
// Names shared by the UI process and the web-process extension. Kept free of
// toolkit headers so both sides and their tests can include it.

namespace velmorin::webext {

// The isolated script world of the shell's own bridges.
inline constexpr char kShellWorld[] = "velmorin-shell";

// Extension → view: a page message, parameters "(sssb)": body, the sending
// document's address, its origin ("null" when opaque), whether its frame is
// the main frame.
inline constexpr char kPageMessage[] = "velmorin-page-message";

// The main frame's document requests (first request and each redirect) leave
// only when the shell decided them.
// UI → every extension: the shell allowed a main frame's navigation to this
// address, parameters "(s)"; the next main document request to it may leave.
inline constexpr char kMainNavigationAllowed[] = "velmorin-main-navigation-allowed";
// UI → every extension: a main frame committed this address, parameters "(s)";
// what was left of its allowance elsewhere goes.
inline constexpr char kMainNavigationDone[] = "velmorin-main-navigation-done";
// A main document request the shell had not decided is sent, before it
// leaves, to this scheme instead: "<scheme>:navigate:<address>" or
// "<scheme>:redirect:<address>", the address percent-encoded. The UI process
// answers it with an error and asks the shell. Unlike a message to the view,
// such a request names its view even when the navigation has moved the view
// to a page in another process that is not yet the view's.
inline constexpr char kDecideScheme[] = "velmorin-decide";
inline constexpr char kDecideNavigation[] = "navigate:";
inline constexpr char kDecideRedirect[] = "redirect:";
// Extension → view: the main frame is about to submit a form (no parameters);
// the next form navigation the view is asked about is the main frame's.
inline constexpr char kMainFrameFormSubmit[] = "velmorin-main-frame-form";

// UI → every extension: the rules in their wire form, parameters "(s)".
inline constexpr char kFilterRules[] = "velmorin-filter-rules";
inline constexpr char kFilterRulesType[] = "(s)";

// Extension → view: the filter blocked a request of this page, parameters
// "(s)": the request's address. Only counted by the shell.
inline constexpr char kRequestBlocked[] = "velmorin-request-blocked";
inline constexpr char kRequestBlockedType[] = "(s)";

// UI → every extension: the request filter of one page (by its page id) is
// on or off, parameters "(tb)". A page no message named is filtered.
inline constexpr char kFilterPageState[] = "velmorin-filter-page";
inline constexpr char kFilterPageStateType[] = "(tb)";

// The extensions' initialization data: the rules' wire form, the ids of the
// pages whose filter is off, and the addresses allowed as a main frame's that
// were not yet requested.
inline constexpr char kInitType[] = "(satas)";

// Blocked requests are rewritten to this scheme; the UI process answers every
// request to it with an empty 403, so nothing reaches the network.
inline constexpr char kBlockedScheme[] = "velmorin-blocked";
inline constexpr char kBlockedUrl[] = "velmorin-blocked:403";
inline constexpr char kBlockedReason[] = "Blocked by Velmorin";

// Longest page message carried; longer ones are dropped in the page process.
inline constexpr unsigned long kMaxMessageBytes = 16UL * 1024 * 1024;

}  // namespace velmorin::webext
