// The page script of the browser's own pages in the real engine: list rows
// are built as text whatever the page data holds, and the page vocabulary
// (go, arm, favEl, the filter and the remove buttons) posts what it should.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account_page.h"
#include "e2e/real_webview.h"
#include "pages/page_shell.h"
#include "sync/sync_section.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// Markup that would act if it were parsed: an image whose onerror posts 'pwned', a closing tag
// that would end an inline data script early, and a comment opener with a script tag, which
// changes where the HTML parser sees a script end.
const std::string kHostileTitle =
    "<img src=x onerror=\"window.ipc.postMessage('pwned')\"></script><!--<script>";

// Each test gets a web view of its own. The handlers only record messages and finished loads in
// the members; the tests wait by running the platform's loop and then read what was recorded.
class PageScript : public ::testing::Test {
 protected:
  void SetUp() override {
    WebViewOptions options;
    options.bounds = Rect{0, 0, 900, 700};
    options.url.clear();
    WebViewHandlers handlers;
    handlers.on_message = [this](const WebMessage& message) { messages_.push_back(message.body); };
    // Once set, the flag stays set through later load events until show() clears it.
    handlers.on_load = [this](const WebLoadEvent& load) { loaded_ = loaded_ || load.finished; };
    auto opened = e2e::open_real_webview("page script test", options, std::move(handlers));
    ASSERT_TRUE(opened) << opened.error().display();
    real_ = std::move(*opened);
  }

  void show(const std::string& html) {
    // Cleared before the load starts, or the flag left by the page before would end the wait at
    // once: the countdown test shows seven pages in one view.
    loaded_ = false;
    real_.view->load_html(html, "about:blank");
    ASSERT_TRUE(run_loop_until(
        *real_.platform, [&] { return loaded_; }, 60s))
        << "the page never loaded";
  }

  // The JSON text of the script's value.
  std::string eval(const std::string& script) {
    auto result = e2e::evaluate_and_wait(real_, script, 30s);
    // Covers both no answer in time and a script that failed. "<failed>" is not valid JSON, so it
    // cannot equal an expected value.
    if (!result || !*result) return "<failed>";
    return **result;
  }

  // Lets posted messages arrive: a marker message is posted last and waited for.
  std::vector<std::string> take_messages() {
    eval("window.ipc.postMessage('--end--')");
    run_loop_until(
        *real_.platform, [&] { return !messages_.empty() && messages_.back() == "--end--"; }, 30s);
    // Leaves out the marker at the end; the guard keeps the range valid when nothing arrived at
    // all. Clearing the list afterwards makes each call report only what came since the one
    // before.
    std::vector<std::string> taken(messages_.begin(), messages_.end() - (messages_.empty() ? 0 : 1));
    messages_.clear();
    return taken;
  }

  // Two visits: 7 has the hostile title, 8 has no title and a javascript: address that would post
  // 'js' if it were run.
  std::string history_page() {
    nlohmann::json items = nlohmann::json::array();
    items.push_back(
        {{"id", 7}, {"url", "https://a.example/one"}, {"title", kHostileTitle}, {"ts", 1'700'000'000}});
    items.push_back({{"id", 8},
                     {"url", "javascript:window.ipc.postMessage('js')"},
                     {"title", ""},
                     {"ts", 1'700'000'100}});
    const nlohmann::json data = {{"kind", "history"}, {"items", items}, {"empty", "No history yet."}};
    return render_page_shell("History", "", "<input id=\"filter\"><div id=\"list\"></div>", &data);
  }

  // Evaluates the condition until it holds or the time is up.
  bool eventually(const std::string& condition, std::chrono::milliseconds limit) {
    // The limit is checked only between evaluations, so one slow evaluation can overrun it. A
    // failed evaluation counts as not yet true and is tried again.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
      if (eval(condition) == "true") return true;
    return false;
  }

  // The signed-in account page with a synced cloud profile: one hostile key
  // request and an Add-a-device offer that lives until `until` (ms since the
  // Unix epoch). `before` goes ahead of the section, before the page script.
  std::string account_page_with_offer(std::uint64_t until, const std::string& before = "") {
    AccountState account;
    account.email = "ann@example.com";
    SyncController sync;
    sync.state = sync_state::Synced{};
    sync.last_sync = until - 1;
    sync.requests.push_back(PairRequestRow{
        .id = std::string(kHostileRequestId), .device = "Bob's <b>phone</b>", .pub = {}, .code = "1"});
    sync.offer = AddDeviceOffer{"o1", "velmorin://pair?o=o1&k=secret", until};
    // The section is rendered for one millisecond before the offer ends, whatever `until` is, so
    // the offer is in the page even when that time has passed. Whether it shows as live or expired
    // is then up to the page's own clock.
    return render_account_page(&account, before + render_account_sync_section(sync, &account, until - 1),
                               SignInState{});
  }

  // Would close a quoted argument of an inline handler, post 'pwned' and open a new string; it
  // also holds both kinds of quote and a "<".
  static constexpr std::string_view kHostileRequestId = "x');window.ipc.postMessage('pwned');('\"<";

  std::vector<std::string> messages_;
  bool loaded_ = false;
  // Declared last, so it is destroyed first, while the members its handlers write to still exist.
  e2e::RealWebView real_;
};

TEST_F(PageScript, HostileListDataIsShownAsTextAndReadBackUnchanged) {
  show(history_page());
  EXPECT_EQ(eval("document.querySelectorAll('#list .item').length"), "2");
  // eval() gives JSON text, quotes and escapes included, so the expected string is dumped as JSON
  // too.
  EXPECT_EQ(eval("document.querySelector('#list .item .t').textContent"),
            nlohmann::json(kHostileTitle).dump());
  EXPECT_EQ(eval("window.__DATA.items[0].title"), nlohmann::json(kHostileTitle).dump());
  EXPECT_EQ(eval("document.querySelector('img[src=\"x\"]') === null"), "true");
  // An empty title shows the address; nothing of the page data ran.
  EXPECT_EQ(eval("document.querySelectorAll('#list .item .t')[1].textContent"),
            nlohmann::json("javascript:window.ipc.postMessage('js')").dump());
  EXPECT_EQ(take_messages(), std::vector<std::string>{});
}

TEST_F(PageScript, TheFilterAndTheRemoveButtonWorkOnThePagesCopy) {
  show(history_page());
  // Setting a value from script fires no input event, so one is dispatched by hand. `f` is a
  // global of the page, which the later evaluation uses again.
  eval("var f=document.getElementById('filter');f.value='zzz';f.dispatchEvent(new Event('input'))");
  EXPECT_EQ(eval("document.querySelector('#list .empty').textContent"),
            nlohmann::json("Nothing matches \u201czzz\u201d.").dump());
  eval("f.value='';f.dispatchEvent(new Event('input'))");
  EXPECT_EQ(eval("document.querySelectorAll('#list .item').length"), "2");

  eval("document.querySelector('#list .item .x').click()");
  // This one message also shows that a click on the remove button does not open the row around it,
  // which would have posted an "open:" message.
  EXPECT_EQ(take_messages(), std::vector<std::string>{"delete-visit:7"});
  EXPECT_EQ(eval("document.querySelectorAll('#list .item').length"), "1");
  eval("document.querySelector('#list .item').click()");
  // The address of visit 8 is posted as text; had it been run, the message would be "js".
  EXPECT_EQ(take_messages(), std::vector<std::string>{"open:javascript:window.ipc.postMessage('js')"});
  eval("document.querySelector('#list .item .x').click()");
  take_messages();
  // With the filter cleared and the last row gone, the text is the one from the page data, not the
  // "Nothing matches" line.
  EXPECT_EQ(eval("document.querySelector('#list .empty').textContent"),
            nlohmann::json("No history yet.").dump());
}

TEST_F(PageScript, TheVocabularyPostsWhatItShould) {
  show(render_page_shell("t", "", "<button id=\"b\" class=\"chip\">Clear history</button>"));
  // Blank and undefined targets post nothing, and the spaces around the last one are trimmed, so
  // three calls give one message.
  eval("go('   '); go(undefined); go(' about:settings ')");
  EXPECT_EQ(take_messages(), std::vector<std::string>{"go:about:settings"});

  // The first call only changes the label and posts nothing; the second posts the message and puts
  // the label and the attribute back.
  eval("arm(document.getElementById('b'), 'clear-history')");
  EXPECT_EQ(eval("document.getElementById('b').textContent"), "\"Click again to confirm\"");
  EXPECT_EQ(take_messages(), std::vector<std::string>{});
  eval("arm(document.getElementById('b'), 'clear-history')");
  EXPECT_EQ(take_messages(), std::vector<std::string>{"clear-history"});
  EXPECT_EQ(eval("document.getElementById('b').textContent"), "\"Clear history\"");
  EXPECT_EQ(eval("document.getElementById('b').hasAttribute('data-armed')"), "false");

  EXPECT_EQ(eval("favEl('qev://shop').textContent + '|' + favEl('qev://shop').className"), "\"S|fav qev\"");
  EXPECT_EQ(eval("favEl('about:history').textContent"), "\"\u2022\"");
  EXPECT_EQ(eval("favEl('https://www.example.com/x').querySelector('img').getAttribute('src')"),
            "\"https://www.example.com/favicon.ico\"");
  EXPECT_EQ(eval("favEl('http://localhost:8080/').textContent"), "\"L\"");
}

// Even the line for an empty list comes from the page data, so without data the list has no child
// at all.
TEST_F(PageScript, WithoutPageDataTheListStaysEmpty) {
  show(render_page_shell("t", "", "<div id=\"list\"></div>"));
  EXPECT_EQ(eval("document.getElementById('list').childElementCount"), "0");
}

TEST_F(PageScript, TheCloudProfileCardsPostTheirMessages) {
  show(account_page_with_offer(sync_now_ms() + 65'000));
  EXPECT_EQ(eval("document.querySelector('.pair-card.ask b').textContent"),
            nlohmann::json("Bob's <b>phone</b>").dump());
  // Both buttons are clicked before the messages are read, so the check covers their order and
  // that the card still answers after the first click.
  eval("document.querySelector('.pair-card.ask .btn').click()");
  eval("document.querySelector('.pair-card.ask .chip.ghost').click()");
  EXPECT_EQ(take_messages(),
            (std::vector<std::string>{"sync-pair-approve:" + std::string(kHostileRequestId),
                                      "sync-pair-decline:" + std::string(kHostileRequestId)}));

  EXPECT_EQ(eval("document.querySelector('.pair-card.offer .pair-dead').hidden"), "true");
  // The code fills its white square instead of drawing one pixel per module.
  EXPECT_EQ(eval("document.querySelector('.qr svg[role=img]').getBoundingClientRect().width >= 180"), "true");
  eval("document.querySelector('.pair-card.offer .pair-live .chip').click()");
  EXPECT_EQ(take_messages(), std::vector<std::string>{"sync-pair-cancel"});
}

TEST_F(PageScript, AnOfferSwapsToItsExpiredPartWhenItsTimeHasPassed) {
  // The offer is still live when the page is made and runs out by the real clock, so the page has
  // to swap the parts by itself, without a reload.
  show(account_page_with_offer(sync_now_ms() + 1'500));
  ASSERT_TRUE(eventually("document.querySelector('.pair-card.offer .pair-dead').hidden === false", 30s));
  EXPECT_EQ(eval("document.querySelector('.pair-card.offer .pair-live').hidden"), "true");
  eval("document.querySelector('.pair-card.offer .pair-dead .chip').click()");
  EXPECT_EQ(take_messages(), std::vector<std::string>{"sync-pair-offer"});
}

TEST_F(PageScript, TheOfferCountdownReadsTheTimeLeftUntilItHasPassed) {
  // The page's clock stands still, so every reading is exact.
  constexpr std::uint64_t kPageNow = 1'800'000'000'000;
  // Doubled braces come out as single ones, so the script reads function(){return 1800000000000;}.
  // It goes ahead of the section to be in place before the page script reads the time.
  const std::string fixed_clock =
      fmt::format("<script>Date.now=function(){{return {};}};</script>", kPageNow);
  // Time left is rounded up to whole seconds: 64'001 ms counts as 65 s and reads 1:05, and 400 ms
  // still reads 0:01. An empty label stands for an expired offer, which begins at exactly 0.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {65'000, "Expires in 1:05"},
      {64'001, "Expires in 1:05"},
      {60'000, "Expires in 1:00"},
      {9'000, "Expires in 0:09"},
      {400, "Expires in 0:01"},
      {0, ""},
      {-5'000, ""},
  };
  for (const auto& [left_ms, label] : cases) {
    SCOPED_TRACE(left_ms);
    // left_ms is converted to unsigned for the sum, which wraps around to the right value: -5'000
    // gives 1'799'999'995'000.
    show(account_page_with_offer(kPageNow + left_ms, fixed_clock));
    const bool live = !label.empty();
    EXPECT_EQ(eval("document.querySelector('.pair-card.offer .pair-live').hidden"), live ? "false" : "true");
    EXPECT_EQ(eval("document.querySelector('.pair-card.offer .pair-dead').hidden"), live ? "true" : "false");
    if (live) {
      EXPECT_EQ(eval("document.querySelector('.pair-card.offer [data-left]').textContent"),
                nlohmann::json(label).dump());
    }
  }
}

}  // namespace
}  // namespace velmorin
