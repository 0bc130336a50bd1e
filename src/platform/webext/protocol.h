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

// Extension → view: the main frame's document changed its own address
// without a load (history.pushState or replaceState, a fragment, a step
// through its own history), parameters "(tsb)": the page id, the address and
// whether the user had just acted on the page (its transient activation).
inline constexpr char kSameDocument[] = "velmorin-same-document";
inline constexpr char kSameDocumentType[] = "(tsb)";

// Extension → view: a word on a frame's print (print() or
// execCommand('print')), parameters "(ttb)": the page id, the word's number
// in its page process, and whether that frame has the user's activation. The
// view answers "(b)": whether it took the word, and only then does the
// engine's print of that frame follow; then kPrintWordDone, "(tt)": the same
// page id and number, ends the word whether or not anything was printed.
inline constexpr char kPrintAsked[] = "velmorin-print-asked";
inline constexpr char kPrintAskedType[] = "(ttb)";
inline constexpr char kPrintWordTakenType[] = "(b)";
inline constexpr char kPrintWordDone[] = "velmorin-print-word-done";
inline constexpr char kPrintWordDoneType[] = "(tt)";

// UI → every extension: HTTPS-only mode, parameters "(bas)": whether it is
// on and the hosts allowed over http until quit.
inline constexpr char kHttpsOnly[] = "velmorin-https-only";
inline constexpr char kHttpsOnlyType[] = "(bas)";
// A main frame's document request (its first request or a redirect) that the
// mode refuses is sent, before it leaves, to this scheme instead:
// "<scheme>:<address>", the address percent-encoded. The UI process fails
// every request to it, so the view's failed load names the refused address
// even when the navigation had moved the view to a page in another process
// (a message from that page would not reach the view yet). Nothing else may
// name it: the page process turns any other request to it into a blocked one,
// and the UI process refuses navigations to it.
inline constexpr char kHttpsOnlyStopScheme[] = "velmorin-https-stop";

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

// UI → one page: answered at once and empty. Messages to a page are taken in
// the order they were sent, so the answer says that the page process has
// taken everything the engine sent it before (see ShellLoadWatch).
inline constexpr char kLoadProbe[] = "velmorin-load-probe";

// The extensions' initialization data: the rules' wire form, the ids of the
// pages whose filter is off, and HTTPS-only mode as kHttpsOnly carries it.
inline constexpr char kInitType[] = "(sat(bas))";

// Blocked requests are rewritten to this scheme; the UI process answers every
// request to it with an empty 403, so nothing reaches the network.
inline constexpr char kBlockedScheme[] = "velmorin-blocked";
inline constexpr char kBlockedUrl[] = "velmorin-blocked:403";
inline constexpr char kBlockedReason[] = "Blocked by Velmorin";

// Longest page message carried; longer ones are dropped in the page process.
inline constexpr unsigned long kMaxMessageBytes = 16UL * 1024 * 1024;

}  // namespace velmorin::webext
