#pragma once
// Names shared by the UI process and the web-process extension. Kept free of
// toolkit headers so both sides and their tests can include it.

namespace velmorin::webext {

// The isolated script world of the shell's own bridges.
inline constexpr char kShellWorld[] = "velmorin-shell";

// Extension → view: a page message, parameters "(ssb)": body, the sending
// frame's address, whether that frame is the main frame.
inline constexpr char kPageMessage[] = "velmorin-page-message";

// UI → every extension: the rules in their wire form, parameters "(s)".
inline constexpr char kFilterRules[] = "velmorin-filter-rules";
inline constexpr char kFilterRulesType[] = "(s)";

// UI → every extension: the request filter of one page (by its page id) is
// on or off, parameters "(tb)". A page no message named is filtered.
inline constexpr char kFilterPageState[] = "velmorin-filter-page";
inline constexpr char kFilterPageStateType[] = "(tb)";

// The extensions' initialization data: the rules and the ids of the pages
// whose filter is off.
inline constexpr char kFilterInitType[] = "(sat)";

// Blocked requests are rewritten to this scheme; the UI process answers every
// request to it with an empty 403, so nothing reaches the network.
inline constexpr char kBlockedScheme[] = "velmorin-blocked";
inline constexpr char kBlockedUrl[] = "velmorin-blocked:403";
inline constexpr char kBlockedReason[] = "Blocked by Velmorin";

// Longest page message carried; longer ones are dropped in the page process.
inline constexpr unsigned long kMaxMessageBytes = 16UL * 1024 * 1024;

}  // namespace velmorin::webext
