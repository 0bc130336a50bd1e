/*
 * Builds the HTML of the account page's cloud-profile section as strings, and loads the recovery
 * code it can show. render_account_sync_section joins one part chosen by the controller's state
 * variant with two more, the recovery code and the other devices' tabs, which stay empty unless
 * that state is Synced. The renderers only read the controller, so a change in it shows once the
 * page is rendered again; reveal_recovery_code is the one function here that writes to it. Buttons
 * act by handing strings such as 'sync-now' to the page's script, so those strings must match what
 * its receiver expects.
 */
#include "sync/sync_section.h"

#include <fmt/format.h>

#include "account/account_page.h"
#include "base/escape.h"
#include "base/overloaded.h"
#include "sync/pairing_crypto.h"

namespace velmorin {
namespace {

// Links per device card; more would bury the rest of the page.
constexpr std::size_t kDeviceTabLinks = 30;

// Milliseconds, the unit of now_ms and last_sync; SyncToken::expires_at counts seconds.
constexpr std::uint64_t kMinuteMs = 60'000;
constexpr std::uint64_t kHourMs = 3'600'000;
constexpr std::uint64_t kDayMs = 86'400'000;

constexpr std::string_view kSettingUp = "<p class=\"desc\">Setting up your cloud profile…</p>";
// Shared by the request statuses that have ended without a key: Received, Expired, Declined,
// TooManyWaiting and Failed.
constexpr std::string_view kAskAgainChip =
    "<button class=\"chip\" onclick=\"send('sync-pair-again')\">Ask again</button>";

bool is_synced(const SyncState& state) {
  return std::holds_alternative<sync_state::Synced>(state);
}

// The text is a fmt format string, so a literal brace added to it has to be doubled.
std::string on_text(std::uint64_t last_sync, std::uint64_t now_ms) {
  return fmt::format(
      "<p class=\"desc\">On — settings, bookmarks and open tabs follow you to every device signed in to this "
      "account. End-to-end encrypted. Last synced {}.</p><div class=\"chips\"><button class=\"chip\" "
      "onclick=\"send('sync-now')\">Sync now</button><button class=\"chip\" "
      "onclick=\"send('sync-pair-offer')\">Add a device</button><button class=\"chip ghost\" "
      "onclick=\"send('sync-show-code')\">Show recovery code</button></div><p class=\"desc\">New device? "
      "Sign in to this account there and approve it here: while you're signed in, Velmorin checks for "
      "devices asking to join. Or choose <b>Add a device</b> and scan the code.</p>",
      relative_time_text(last_sync, now_ms));
}

// Both halves of the card are rendered, the expired one hidden, and data-until carries the expiry
// in milliseconds, so the page has what it needs to count down and swap them without a new render.
std::string offer_card(const AddDeviceOffer& offer) {
  // A link too long for a QR code still leaves the card, its countdown and Cancel.
  const std::string qr = render_pairing_qr(offer.link, QrErrorCorrection::Medium).value_or("");
  // The 10 minutes are fixed wording while the deadline comes from offer.expires_at; a change to
  // an offer's lifetime has to be made here too.
  return fmt::format(
      "<div class=\"pair-card offer\" data-until=\"{}\"><div class=\"pair-live\"><div "
      "class=\"pair-head\"><b>Add a device</b></div><div class=\"qr\">{}</div><p class=\"desc\">Scan "
      "this with your phone's camera, or Velmorin's <b>Scan a QR code</b>. It works once, for 10 minutes.</p>"
      "<p class=\"desc pair-left\" data-left></p><button class=\"chip ghost\" "
      "onclick=\"send('sync-pair-cancel')\">Cancel</button></div>"
      "<div class=\"pair-dead\" hidden><p class=\"desc\">That code has expired.</p><button class=\"chip\" "
      "onclick=\"send('sync-pair-offer')\">Make a new code</button></div></div>",
      offer.expires_at, qr);
}

// Other devices' requests and this device's Add-a-device offer.
std::string pairing_cards(const SyncController& controller, std::uint64_t now_ms) {
  std::string out = render_pairing_request_cards(controller.requests);
  // A pending offer wins over a stored one, so an older code is not shown while a new one is being
  // made. The expiry is exclusive: with expires_at 600000 the card is drawn at 599999 and gone at
  // 600000.
  if (controller.offer_pending)
    out += "<div class=\"pair-card\"><p class=\"desc\">Making a code to scan…</p></div>";
  else if (controller.offer && now_ms < controller.offer->expires_at)
    out += offer_card(*controller.offer);
  return out;
}

std::string key_request_card(const KeyRequest& request) {
  // Worked out from the request's public key at each render instead of being stored, so it follows
  // the key if the request is replaced. Only Asking and Waiting show it, since the other statuses
  // leave nothing to approve.
  const std::string code_head = fmt::format(
      "<div class=\"pair-head\">Approve this device on one that has your cloud profile — the code there "
      "should read</div><div class=\"pair-code\" aria-label=\"Code\">{}</div>",
      escape_html(derive_pairing_code(request.keys.public_key)));
  // The final format call inserts these as they are, so text from outside has to be escaped before
  // it goes in, as Failed does. chip can be a view because it points only at literals, while head
  // and status own text built during the visit.
  struct Parts {
    std::string head;
    std::string status;
    std::string_view chip;
  };
  namespace kr = key_request_status;
  // There is no catch-all lambda, so a new status alternative fails to compile until it gets its
  // own text. Each lambda has to return Parts, because std::visit needs one common return type.
  const Parts parts = std::visit(
      Overloaded{
          [&](const kr::Asking&) {
            return Parts{code_head, "Asking your other devices…", ""};
          },
          [&](const kr::Waiting&) {
            return Parts{code_head,
                         "Waiting for approval. Velmorin on your other devices asks within half a minute, or "
                         "find this device under Account → Cloud profile there.",
                         ""};
          },
          [](const kr::Received&) {
            return Parts{"", "The recovery code your other device sent doesn't open this cloud profile.",
                         kAskAgainChip};
          },
          [](const kr::Expired&) {
            return Parts{"", "The request expired before a device approved it.", kAskAgainChip};
          },
          [](const kr::Declined&) {
            return Parts{"", "The request was declined on your other device.", kAskAgainChip};
          },
          [](const kr::TooManyWaiting&) {
            return Parts{"", "Too many devices are waiting; try again in a few minutes.", kAskAgainChip};
          },
          [](const kr::Failed& failed) {
            return Parts{"", fmt::format("Couldn't ask your other devices: {}.", escape_html(failed.text)),
                         kAskAgainChip};
          },
      },
      request.status);
  return fmt::format("<div class=\"pair-card\">{}<p class=\"desc\">{}</p>{}</div>", parts.head, parts.status,
                     parts.chip);
}

// Offers three ways to unlock, in this order: approval by another device, the link from a QR code,
// and the recovery code.
std::string unlock_part(const SyncController& controller, const sync_state::NeedsKey& needs) {
  std::string_view message =
      "Your account already has a cloud profile. Unlock it here from a device that has it.";
  // wrong_code is tested first, so with both flags set the user reads about the code and not about
  // the reset.
  if (needs.wrong_code)
    message = "That recovery code doesn't open this account's cloud profile. Check it and try again.";
  else if (needs.reset_elsewhere)
    message =
        "Your cloud profile was started again on another device. Unlock it here from that device, or enter "
        "the "
        "new recovery code shown there.";
  const std::string request_card = controller.key_request ? key_request_card(*controller.key_request) : "";
  // While a link is being opened the notice replaces the input field, which leaves nowhere to
  // paste a second link.
  const std::string_view link_part =
      controller.fetch_pending
          ? "<div class=\"pair-card\"><p class=\"desc\">Opening the code from your other device…</p></div>"
          : "<p class=\"desc\" style=\"margin-top:18px\"><b>Or scan the code.</b> On a device that has your "
            "cloud "
            "profile, choose <b>Add a device</b> and scan its QR code with this computer's camera app. If "
            "you have "
            "the link it holds (<code>velmorin://pair…</code>), paste it here.</p><div "
            "style=\"display:flex;gap:8px;margin-top:10px\"><input class=\"field\" id=\"pl\" "
            "placeholder=\"velmorin://pair?…\" spellcheck=\"false\" autocomplete=\"off\" aria-label=\"Link "
            "from "
            "the QR code\"><button class=\"btn\" "
            "onclick=\"send('sync-pair-link:'+document.getElementById('pl').value)\">Use code</button></div>";
  // The button reads the input by its id "rc", as the link form does with "pl", so an id and its
  // onclick have to change together. This text is passed to fmt as an argument, so braces in it
  // need no doubling.
  constexpr std::string_view kRecoveryForm =
      "<div style=\"display:flex;gap:8px;margin-top:10px\"><input class=\"field\" id=\"rc\" "
      "placeholder=\"XXXX-XXXX-…\" spellcheck=\"false\" autocomplete=\"off\" aria-label=\"Recovery "
      "code\"><button class=\"btn\" onclick=\"send('sync-code:'+document.getElementById('rc').value)\">Unlock"
      "</button></div><p class=\"desc\" style=\"margin-top:10px\">Lost it? <button class=\"chip danger\" "
      "onclick=\"arm(this,'sync-reset')\">Start a new cloud profile from this device</button> — the old one "
      "is "
      "deleted.</p>";
  return fmt::format(
      "<p class=\"desc\">{}</p>{}{}<p class=\"desc\" style=\"margin-top:18px\"><b>No other device?</b> Enter "
      "your "
      "recovery code.</p>{}",
      message, request_card, link_part, kRecoveryForm);
}

// Off, Idle, Syncing and Synced. Request and offer cards wait for a first
// sync: until then this device may not hold the key they hand out.
std::string running_part(const SyncController& controller, bool synced, bool cards_allowed,
                         std::uint64_t now_ms) {
  // A last_sync of 0 stands for "never", not for a time in 1970.
  const bool never_synced = controller.last_sync == 0;
  // Synced passes even with last_sync 0; Off, Idle and Syncing show the setup line until a first
  // sync has been recorded.
  if (never_synced && !synced) return std::string(kSettingUp);
  std::string out = on_text(controller.last_sync, now_ms);
  if (cards_allowed && !never_synced) out += pairing_cards(controller, now_ms);
  return out;
}

std::string state_part(const SyncController& controller, const AccountState& account, std::uint64_t now_ms) {
  namespace ss = sync_state;
  // Off and Idle differ from Syncing only in leaving out the pairing cards. As in
  // key_request_card, a new state has to be handled here before the code compiles.
  return std::visit(
      Overloaded{
          [&](const ss::Off&) { return running_part(controller, false, false, now_ms); },
          [&](const ss::Idle&) { return running_part(controller, false, false, now_ms); },
          [&](const ss::Syncing&) { return running_part(controller, false, true, now_ms); },
          [&](const ss::Synced&) { return running_part(controller, true, true, now_ms); },
          [&](const ss::NeedsKey& needs) { return unlock_part(controller, needs); },
          [&](const ss::NeedsConsent&) {
            return fmt::format(
                "<p class=\"desc\">This browser was last synced with another account. Merge its settings, "
                "bookmarks and open tabs into <b>{}</b>?</p><button class=\"btn\" "
                "onclick=\"send('sync-merge')\">Merge into this account</button>",
                escape_html(account.email));
          },
          [](const ss::Failed& failed) {
            // The failure text lands in mid-sentence with a full stop added after it, so it should
            // come without one of its own.
            return fmt::format(
                "<p class=\"desc\">Couldn't sync: {}. Your browser keeps working; it tries again on its "
                "own.</p><button class=\"chip\" onclick=\"send('sync-now')\">Try again</button>",
                escape_html(failed.text));
          },
      },
      controller.state);
}

std::string recovery_code_part(const SyncController& controller) {
  // Leaving Synced hides the code but does not clear it: if shown_code is still set when the state
  // returns to Synced, the code appears again.
  if (!is_synced(controller.state) || !controller.shown_code) return {};
  return fmt::format(
      "<div class=\"group\" style=\"margin-top:12px\"><b>{}</b><p class=\"desc\">You need it once on each "
      "new "
      "device. Keep it somewhere safe, like a password manager. Nobody else can recover it — not even us.</p>"
      "<code style=\"display:block;font-size:15px;letter-spacing:.04em;user-select:all;padding:10px "
      "0\">{}</code></div>",
      controller.shown_code_is_new ? "Your recovery code" : "Recovery code",
      escape_html(*controller.shown_code));
}

std::string other_devices_part(const SyncController& controller, std::uint64_t now_ms) {
  // The empty check keeps the heading from standing over nothing.
  if (!is_synced(controller.state) || controller.other_devices.empty()) return {};
  return "<h2 style=\"margin-top:18px\">Open on your other devices</h2>" +
         render_device_tabs_cards(controller.other_devices, now_ms);
}

}  // namespace

std::string relative_time_text(std::uint64_t time_ms, std::uint64_t now_ms) {
  // The times are unsigned, so a time ahead of now, say from another device's faster clock, would
  // wrap to a huge age without this test.
  const std::uint64_t elapsed = now_ms > time_ms ? now_ms - time_ms : 0;
  const std::uint64_t minutes = elapsed / kMinuteMs;
  // Division rounds down: 59'999 ms gives 0 and "just now", 119'999 ms gives "a minute ago", and
  // 120'000 ms gives "2 minutes ago".
  if (minutes == 0) return "just now";
  if (minutes == 1) return "a minute ago";
  if (elapsed < kHourMs) return fmt::format("{} minutes ago", minutes);
  // Hours run on to two full days, so the count of days starts at 2: 172'799'999 ms reads "47
  // hours ago" and 172'800'000 ms "2 days ago".
  if (elapsed < 2 * kDayMs) return fmt::format("{} hours ago", elapsed / kHourMs);
  return fmt::format("{} days ago", elapsed / kDayMs);
}

std::string render_pairing_request_cards(const std::vector<PairRequestRow>& rows) {
  std::string out;
  for (const auto& row : rows) {
    // Once an answer is on its way the buttons go, so the card cannot send a second one. The id
    // sits in a JavaScript string inside an HTML attribute, which needs quoting for both;
    // quote_js_attr_string also supplies the quotes that send({}) lacks.
    const std::string actions =
        row.answering
            ? std::string("<p class=\"desc\">Sending…</p>")
            : fmt::format(
                  "<div class=\"chips\"><button class=\"btn\" onclick=\"send({})\">Approve</button><button "
                  "class=\"chip ghost\" onclick=\"send({})\">Decline</button></div>",
                  quote_js_attr_string("sync-pair-approve:" + row.id),
                  quote_js_attr_string("sync-pair-decline:" + row.id));
    out += fmt::format(
        "<div class=\"pair-card ask\"><div class=\"pair-head\"><b>{}</b> wants your cloud profile.</div><div "
        "class=\"pair-row\"><span class=\"desc\">Code</span><span class=\"pair-code\">{}</span></div><p "
        "class=\"desc\">Approve it only if the new device shows the same code.</p>{}</div>",
        escape_html(row.device), escape_html(row.code), actions);
  }
  return out;
}

std::string render_device_tabs_cards(const std::vector<DeviceTabs>& devices, std::uint64_t now_ms) {
  std::string out;
  for (const auto& device : devices) {
    // device.time is measured against this device's now_ms, so the age shown depends on how well
    // the two clocks agree.
    out += fmt::format(
        "<div style=\"margin-top:10px\"><b>{}</b> <span class=\"desc\">· {}</span><ul style=\"margin:6px 0 0 "
        "18px;padding:0\">{}</ul></div>",
        escape_html(device.name), relative_time_text(device.time, now_ms),
        render_device_tab_links(device.windows, kDeviceTabLinks));
  }
  return out;
}

std::optional<std::string> render_pairing_qr(std::string_view text, QrErrorCorrection level) {
  auto svg = render_qr_svg(text, level);
  if (!svg) return std::nullopt;
  // Only the element itself goes into the page, announced as an image.
  if (auto start = svg->find("<svg"); start != std::string::npos) svg->erase(0, start);
  // The 5 characters replaced are "<svg" and its space. The replacement also ends in a space, so
  // the element's own attributes follow on unchanged.
  if (auto tag = svg->find("<svg "); tag != std::string::npos)
    svg->replace(tag, 5, "<svg role=\"img\" aria-label=\"QR code for adding a device\" ");
  return svg;
}

std::string render_account_sync_section(const SyncController& controller, const AccountState* account,
                                        std::uint64_t now_ms) {
  // The null test has to come first, as the second test and state_part dereference the account.
  if (!account || !sync_service_url(*account)) return {};
  return fmt::format("<section class=\"group\"><h2>Cloud profile</h2>{}{}{}</section>",
                     state_part(controller, *account, now_ms), recovery_code_part(controller),
                     other_devices_part(controller, now_ms));
}

void reveal_recovery_code(SyncController& controller, const AccountState* account) {
  // Without an account the controller keeps whatever code it already had.
  if (!account) return;
  auto code = load_recovery_code(controller, *account);
  // A failed load clears shown_code, so a code revealed earlier does not stay on the page as if it
  // were current.
  controller.shown_code = code ? std::optional<std::string>(secret_text(*code)) : std::nullopt;
  controller.shown_code_is_new = false;
}

}  // namespace velmorin
