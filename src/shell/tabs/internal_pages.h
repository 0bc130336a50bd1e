#pragma once
// Showing the pages the browser writes itself in a tab of the current window.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/webview.h"

namespace velmorin {

struct ShellState;
struct Tab;

// Whether an active tab's new page takes the keys. A page the user asked for
// just now takes them. A page that comes later (an answer from the network,
// a page drawn again) leaves them where the user has put them meanwhile,
// in the address bar, the find bar or the page itself; so does a new tab's
// own page, whose keys the new-tab command gave to the address field.
enum class PageFocus { Take, Leave };

// Shows a tab's new page in the chrome: its state (and the keys, as `focus`
// says) when the tab is active, else only the strip.
void follow_in_chrome(ShellState& state, std::uint32_t tab_id, PageFocus focus = PageFocus::Take);

// Shows an about: page in a tab of the current window: the page is drawn by
// the route for the exact address (unknown ones show the version page), the
// tab takes a fresh serial, loses its page title and answers state, records
// the address in its history, and the chrome follows.
void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url,
                     PageFocus focus = PageFocus::Take);

// Draws the about: page a tab of the current window shows again, for news
// of what it shows. A page whose drawing did not change is left alone, with
// whatever the user has done in it. While the primary button is held over
// the window, the page waits for its release: a new document would take
// the release from the old one and with it the click the user began there.
void render_about_page_again(ShellState& state, std::uint32_t tab_id);

// The primary button went up: draws the about: pages of the current window
// that waited for it.
void render_about_pages_held_for_release(ShellState& state);

// The ids of the tabs whose address is exactly "about:settings", in tab order.
std::vector<std::uint32_t> collect_settings_tab_ids(const std::vector<Tab>& tabs);

// Draws every settings page afresh, in every window (in the order of their
// ids), and leaves the window that was current current again.
void refresh_settings_pages(ShellState& state);

// Shows the page for typed text that is not an address while searching is
// off; reload and going back run the text through the address bar again.
void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text);

// Shows the error page in place of a web page whose load failed; "Try again"
// and reload run the failed address through the address bar again.
void show_load_error_page(ShellState& state, std::uint32_t tab_id, const std::string& url, WebLoadError kind,
                          CertificateProblems certificate_problems);

// The tab shows a page the shell wrote for typed text or a failed load.
bool shows_generated_page(const ShellState& state, std::uint32_t tab_id);
// The tab shows any page the shell wrote itself: an about: page, an answers
// conversation, or a generated page.
bool shows_shell_written_page(const Tab& tab);

}  // namespace velmorin
