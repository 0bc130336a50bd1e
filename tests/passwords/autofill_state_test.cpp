// The per-tab autofill records, the replies a page gets, and the Passwords
// section of the settings page.
#include "passwords/autofill_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/json.h"
#include "passwords/autofill_replies.h"
#include "passwords/passwords_settings.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Follows one tab's autofill record through its life and checks the texts produced from it. A
// focus is queued and clears the old offer, a listing reply creates a new offer with a token, and
// a fill must present that token, in time and from the same origin, to get an item back. Connect
// tokens and pairing codes are covered beside this, as is the settings section, whose content
// depends on the shared state and on the key prefix passed in. The helpers build a tab with a
// known offer and parse replies back into JSON.
const std::string kOrigin = "https://example.com";
// Field indices in the order account, password, code: account 0, password 1 and no code field.
const LoginFields kSignIn{0, 1, std::nullopt};

// The token is 32 times the letter a and there are two rows, so picks 0 and 1 are valid and 2 is
// the first one past the end. The caller sets the creation time, which lets a test choose the
// offer's age without waiting.
AutofillTabState tab_with_offer(AutofillClock::time_point created) {
  AutofillTabState tab;
  tab.offer = AutofillOffer{kSignIn, std::string(32, 'a'), kOrigin, {"item-0", "item-1"}, created};
  return tab;
}

JsonValue data_of(const std::string& text) {
  return parse_json_strict(text).value();
}

TEST(AutofillTabState, FocusesQueueOneRequestAndDropTheOffer) {
  AutofillTabState tab = tab_with_offer(AutofillClock::now());
  // True tells the caller to send a request. The offer goes at once, since it belonged to the
  // earlier focus.
  EXPECT_TRUE(queue_autofill_focus(tab, {kSignIn, kOrigin, 1}));
  EXPECT_FALSE(tab.offer);
  // A second focus before the answer: no second request, the newer focus waits.
  EXPECT_FALSE(queue_autofill_focus(tab, {kSignIn, kOrigin, 2}));
  ASSERT_TRUE(tab.pending);
  // The newer focus replaced the waiting one, so the answer to the single running request will be
  // sent for req 2 and not for req 1.
  EXPECT_EQ(tab.pending->req, 2u);
}

// A wrong token, an expired age or a foreign origin leaves the offer in place, so a bad attempt
// cannot use up the person's list. Once those three match, the offer is spent, even if the pick
// then turns out to be out of range.
TEST(AutofillTabState, AFillMustMatchTokenAgeAndOriginAndUsesTheOfferUp) {
  const auto t0 = AutofillClock::now();
  const std::string token(32, 'a');
  struct Case {
    const char* what;
    std::string token;
    std::uint64_t pick;
    std::string origin;
    // Added to the creation time to give the moment of the fill. The limit is inclusive: 120 s
    // still works, 121 s does not.
    std::chrono::seconds age;
    std::optional<std::string> item;
    bool offer_stays;
  } cases[] = {
      {"the first row", token, 0, kOrigin, 0s, "item-0", false},
      {"the last row at exactly 120 s", token, 1, kOrigin, 120s, "item-1", false},
      {"a wrong token", std::string(32, 'b'), 0, kOrigin, 0s, std::nullopt, true},
      {"a shorter token", token.substr(1), 0, kOrigin, 0s, std::nullopt, true},
      {"after 121 s", token, 0, kOrigin, 121s, std::nullopt, true},
      {"another origin", token, 0, "https://example.com:444", 0s, std::nullopt, true},
      {"a pick past the rows", token, 2, kOrigin, 0s, std::nullopt, false},
  };
  for (const Case& c : cases) {
    AutofillTabState tab = tab_with_offer(t0);
    // Time is passed in rather than read from the clock inside, which makes the boundary at 120 s
    // exact.
    const auto request = take_fill_request(tab, c.token, c.pick, c.origin, t0 + c.age);
    EXPECT_EQ(request ? std::optional(request->item) : std::nullopt, c.item) << c.what;
    EXPECT_EQ(tab.offer.has_value(), c.offer_stays) << c.what;
    if (request) {
      EXPECT_EQ(request->origin, kOrigin);
      EXPECT_EQ(request->fields, kSignIn);
      // Replaying the same pick finds nothing.
      EXPECT_FALSE(take_fill_request(tab, c.token, c.pick, c.origin, t0)) << c.what;
    }
  }
  // A wrong token first leaves the right one working.
  AutofillTabState tab = tab_with_offer(t0);
  EXPECT_FALSE(take_fill_request(tab, std::string(32, 'b'), 0, kOrigin, t0));
  EXPECT_TRUE(take_fill_request(tab, token, 0, kOrigin, t0));
}

TEST(AutofillTabState, AConnectTokenWorksOnce) {
  AutofillTabState tab;
  // With no token issued, an empty text must not count as a match for the missing one.
  EXPECT_FALSE(take_autofill_token(tab, ""));
  tab.connect_token = new_one_time_token();
  // A copy is needed, because a successful take clears the token in the tab and the last check has
  // to present it again.
  const std::string token = *tab.connect_token;
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(take_autofill_token(tab, std::string(32, '0')));
  EXPECT_TRUE(take_autofill_token(tab, token));
  EXPECT_FALSE(take_autofill_token(tab, token));
  // 32 hex digits carry 128 bits, so two equal draws would point to a broken generator rather than
  // to chance.
  EXPECT_NE(new_one_time_token(), new_one_time_token());
}

TEST(PairingCode, SixDigitsInTwoZeroPaddedGroups) {
  // The code is the number modulo one million, padded to six digits and split in the middle:
  // 4,294,967,295 leaves 967,295, and 1,000,042 leaves 42, shown as 000 042.
  EXPECT_EQ(pairing_code_from_number(4'294'967'295u), "967 295");
  EXPECT_EQ(pairing_code_from_number(1'000'042u), "000 042");
  EXPECT_EQ(pairing_code_from_number(0u), "000 000");
  EXPECT_EQ(pairing_code_from_number(999'999u), "999 999");
  EXPECT_EQ(draw_pairing_code().size(), 7u);
}

// A code someone could know beforehand would let another program pair in the
// person's name: each draw is new.
TEST(PairingCode, DrawsDiffer) {
  std::set<std::string> drawn;
  for (int i = 0; i < 20; ++i) {
    const std::string code = draw_pairing_code();
    EXPECT_TRUE(code.size() == 7 && code[3] == ' ') << code;
    drawn.insert(code);
  }
  // Twenty draws of a million codes hardly ever meet twice.
  EXPECT_GE(drawn.size(), 18u) << *drawn.begin();
}

TEST(AutofillReplies, AListHidesTheItemsAndIsBoundToANewOffer) {
  AutofillState state;
  AutofillTabState tab = tab_with_offer(AutofillClock::now());
  const PendingFocus focus{kSignIn, kOrigin, 7};
  const std::vector<Suggestion> list{{"secret-item-1", "Mail", "ada", true},
                                     {"secret-item-2", "", "bob", false}};
  const auto now = AutofillClock::now();
  const std::string text = send_autofill_suggestions(state, tab, focus, list, now);
  // The page learns titles, user names and a code flag, but no item identifiers. It answers with a
  // row number instead, which the tab's offer turns back into an item.
  EXPECT_EQ(text.find("secret-item"), std::string::npos) << text;
  const JsonValue data = data_of(text);
  EXPECT_EQ(data["req"], 7);
  EXPECT_EQ(data["reply"]["state"], "list");
  EXPECT_EQ(data["reply"]["rows"].dump(),
            R"([{"title":"Mail","username":"ada","code":true},{"title":"","username":"bob","code":false}])");
  ASSERT_TRUE(tab.offer);
  EXPECT_EQ(data["reply"]["token"], tab.offer->token);
  // The order must equal that of the rows sent to the page: pick 1 has to mean secret-item-2, the
  // row shown for bob.
  EXPECT_EQ(tab.offer->rows, (std::vector<std::string>{"secret-item-1", "secret-item-2"}));
  // The offer's age counts from the time passed in, which starts the 120 s in which a fill is
  // accepted.
  EXPECT_EQ(tab.offer->created, now);
}

// Connect is offered only when the agent does not know this browser, the person has not declined
// and no pairing is running. An agent message or an unreachable agent gives the quiet state none,
// so merely focusing a field does not raise an error on the page.
TEST(AutofillReplies, EachListingOutcomeGivesItsReply) {
  using LE = LockwenError;
  struct Case {
    const char* what;
    LockwenResult<std::vector<Suggestion>> result;
    bool declined;
    bool pairing;
    std::string state;
    std::string text;
  } cases[] = {
      {"an empty list", std::vector<Suggestion>{}, false, false, "none", ""},
      {"not paired", std::unexpected(LE(lockwen_error::NotPaired{})), false, false, "connect", ""},
      {"paired, not as a browser", std::unexpected(LE(lockwen_error::NotBrowser{})), false, false, "connect",
       ""},
      {"not paired after Not now", std::unexpected(LE(lockwen_error::NotPaired{})), true, false, "none", ""},
      {"not paired while pairing", std::unexpected(LE(lockwen_error::NotPaired{})), false, true, "none", ""},
      {"not running", std::unexpected(LE(lockwen_error::NotRunning{})), false, false, "note",
       "Lockwen is not running"},
      {"locked", std::unexpected(LE(lockwen_error::Locked{})), false, false, "locked",
       "Unlock Lockwen to fill"},
      {"the agent's words", std::unexpected(LE(lockwen_error::Message{"no"})), false, false, "none", ""},
      {"unreachable", std::unexpected(LE(lockwen_error::Unreachable{"x"})), false, false, "none", ""},
  };
  for (const Case& c : cases) {
    AutofillState state;
    state.connect_declined = c.declined;
    // A code being present is what marks a pairing as running.
    if (c.pairing) state.pairing_code = "123 456";
    // The tab starts with an old offer so that the check below proves these outcomes clear it,
    // leaving no earlier list to fill from.
    AutofillTabState tab = tab_with_offer(AutofillClock::now());
    const JsonValue data =
        data_of(send_autofill_suggestions(state, tab, {kSignIn, kOrigin, 3}, c.result, AutofillClock::now()));
    EXPECT_EQ(data["reply"]["state"], c.state) << c.what;
    EXPECT_FALSE(tab.offer) << c.what;
    // Cases without an expected text skip this comparison, so for them a text in the reply would
    // go unnoticed.
    if (!c.text.empty()) {
      EXPECT_EQ(data["reply"]["text"], c.text) << c.what;
    }
    if (c.state == "connect") {
      // A connect reply and the tab must hold the same token, as the page has to send it back; the
      // other states must not leave one behind.
      ASSERT_TRUE(tab.connect_token) << c.what;
      EXPECT_EQ(data["reply"]["token"], *tab.connect_token);
    } else {
      EXPECT_FALSE(tab.connect_token) << c.what;
    }
  }
}

// The same errors are worded differently from the listing: after a pick the person expects a
// result, so an unreachable agent and the agent's own message are now shown, and a locked agent
// gives a note instead of the state locked.
TEST(AutofillReplies, FillFailuresBecomeNotes) {
  EXPECT_EQ(data_of(send_autofill_error(4, lockwen_error::Unreachable{"timed out"}))["reply"]["text"],
            "Lockwen could not be reached: timed out");
  EXPECT_EQ(data_of(send_autofill_error(4, lockwen_error::Message{"No such sign-in."}))["reply"]["text"],
            "No such sign-in.");
  EXPECT_EQ(data_of(send_autofill_error(4, lockwen_error::NotRunning{}))["reply"]["text"],
            "Lockwen is not running. Start it, then try again.");
  EXPECT_EQ(data_of(send_autofill_error(4, lockwen_error::Locked{}))["reply"]["state"], "note");
}

TEST(AutofillReplies, FillValuesNameTheFieldsAndStayExactText) {
  // The password holds a quote, a backslash, a line break and a closing script tag, the characters
  // most likely to be damaged when a value is embedded in JSON or page script.
  FilledSignIn with_code{SecretString("ada"), SecretString("p\"a\\s\ns</script>"), SecretString("123456")};
  // The view points into the temporary returned by the call. It is copied into a string within the
  // same expression, before that temporary is destroyed.
  JsonValue data = data_of(std::string(send_autofill_fill(9, kOrigin, {0, 1, 2}, with_code).view()));
  EXPECT_EQ(data["req"], 9);
  EXPECT_EQ(data["origin"], kOrigin);
  EXPECT_EQ(data["values"].dump(), R"({"a":0,"p":1,"c":2,"u":"ada","w":"p\"a\\s\ns</script>","k":"123456"})");

  FilledSignIn no_code{SecretString("ada"), SecretString("pw"), std::nullopt};
  data = data_of(std::string(send_autofill_fill(1, kOrigin, {0, 1, std::nullopt}, no_code).view()));
  // A missing field is sent as -1, because 0 is a valid index; a missing code value is sent as
  // null.
  EXPECT_EQ(data["values"]["c"], -1);
  EXPECT_TRUE(data["values"]["k"].is_null());
  // A code-only step.
  data =
      data_of(std::string(send_autofill_fill(1, kOrigin, {std::nullopt, std::nullopt, 0}, with_code).view()));
  EXPECT_EQ(data["values"]["a"], -1);
  EXPECT_EQ(data["values"]["p"], -1);
}

TEST(PasswordsSettings, TheRowFollowsThePairingState) {
  AutofillState state;
  // The second argument is the prefix of the paired key; without one the section renders as not
  // paired.
  std::string html = render_passwords_settings(state, std::nullopt);
  EXPECT_TRUE(
      html.starts_with("<section class=\"group\" id=\"lockwen\"><h2>Passwords</h2><div class=\"panel\">\n  "
                       "<div class=\"setting\">"
                       "<div class=\"text\"><div class=\"name\">Lockwen</div>"));
  EXPECT_TRUE(html.ends_with("</div>\n</div></section>"));
  EXPECT_NE(html.find("<button class=\"chip\" onclick=\"send('lkw-connect')\">Connect Lockwen</button>"),
            std::string::npos);

  // A failure shows only while not paired, escaped.
  state.lockwen_status = lockwen_status::Failed{"<no> & more"};
  html = render_passwords_settings(state, std::nullopt);
  EXPECT_NE(html.find("<br><b>&lt;no&gt; &amp; more</b>"), std::string::npos) << html;
  // The failure is still stored in the state, yet it disappears because a key prefix is now given.
  html = render_passwords_settings(state, "abcdef012345");
  EXPECT_NE(html.find("<div class=\"name\">Lockwen is connected</div>"), std::string::npos);
  EXPECT_EQ(html.find("&lt;no&gt;"), std::string::npos);
  EXPECT_NE(html.find(" Paired with Lockwen key <code>abcdef012345\u2026</code>."), std::string::npos);
  EXPECT_NE(html.find("onclick=\"arm(this,'lkw-disconnect')\">Disconnect</button>"), std::string::npos);

  // True selects the sentence about the key being kept in a file. Unlike a failure, this note
  // shows only while paired.
  state.lockwen_status = lockwen_status::Note{lockwen_paired_note(true)};
  html = render_passwords_settings(state, "abcdef012345");
  EXPECT_NE(html.find("\u2026</code>.<br>Its key is kept in a file readable only by you."), std::string::npos);
  EXPECT_EQ(render_passwords_settings(state, std::nullopt).find("Its key"), std::string::npos);

  // While a pairing runs the code shows, before any paired state, with no control.
  state.pairing_code = "012 345";
  html = render_passwords_settings(state, "abcdef012345");
  EXPECT_NE(html.find("<div class=\"name\">Connecting to Lockwen</div>"), std::string::npos);
  // Matching from the code through to the closing tags proves that nothing follows it in the row.
  EXPECT_NE(html.find("letter-spacing:.12em;margin:10px 0 2px\">012 345</div></div></div></div>\n</div></section>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<button"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
