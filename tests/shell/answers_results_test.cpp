// The answers results on the UI thread: pages, answers and lookups are applied
// only to the page that asked for them; every contact leaves its audit line.

#include "profile/audit_log.h"
#include "shell/answers/qev_probe.h"
#include "shell/answers/qev_question.h"
#include "shell/answers/worker_results.h"
#include "shell/chrome/chrome_messages.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

// Posts result events by hand, as a finished worker would, and then reads what the shell did with
// them: the tab's fields, the scripts sent to its page and the audit log. The helpers meet in the
// tab's load_serial: show_site starts a new load and stamps its page with that number, and answer
// copies the number current when it is called. So start comes first, then show_site, then answer.
// Scripts pile up in the view and in the tab, so a test that expects a script to be absent empties
// both lists before it posts.
class AnswersResultsTest : public ShellTest {
 protected:
  // Every script the tab's page got or will get, joined.
  std::string tab_scripts(std::uint32_t id) {
    // A script may have run in the view already or still wait in the tab, so both lists are
    // searched. The tab must exist: find_tab's result is dereferenced unchecked.
    std::string all;
    for (const auto& e : tab_view(id).evaluated) all += e.script + "\n";
    for (const std::string& s : find_tab(state().window.tabs, id)->pending_scripts) all += s + "\n";
    return all;
  }
  Tab& tab(std::uint32_t id) { return *find_tab(state().window.tabs, id); }

  // The tab shows the conversation page of `site`, as a resolve result brings it.
  void show_site(std::uint32_t id, const std::string& site, bool is_private = false) {
    tab(id).is_private = is_private;
    // A fresh number makes this a new load even for the same site, so an answer built earlier no
    // longer matches the tab.
    tab(id).load_serial = ++state().nav_serial;
    user_event::QevPage page;
    page.target = site;
    page.html = "<p>conversation of " + site + "</p>";
    page.capabilities = {"Stream", "CONTEXT.HISTORY"};
    page.console_line = "discover qev://" + site;
    page.title = "Site " + site;
    page.endpoint = qev::QevEndpoint{site, "192.0.2.9", std::nullopt};
    page.serial = tab(id).load_serial;
    page.tab = id;
    page.found = true;
    post(std::move(page));
  }

  // Builds the event without posting it, so a test can hold it back while the tab moves on. The
  // request number runs through the texts: request 2 gives question "q2" and a block reading
  // "answer 2".
  user_event::QevAnswer answer(std::uint32_t id, const std::string& site, std::uint32_t request,
                               bool ok = true) {
    user_event::QevAnswer a;
    a.target = site;
    a.question = "q" + std::to_string(request);
    a.html = "<div class=\"blocks\">answer " + std::to_string(request) + "</div>";
    a.answer_digest = "digest " + std::to_string(request);
    a.console_line = "query";
    a.serial = tab(id).load_serial;
    a.tab = id;
    a.request = request;
    a.ok = ok;
    return a;
  }

  // One "kind: detail" string for each entry, in the order the log returns them, so that whole
  // logs can be compared.
  std::vector<std::string> audit_details() {
    std::vector<std::string> out;
    for (const AuditEntry& entry : read_audit_entries()) out.push_back(entry.kind + ": " + entry.detail);
    return out;
  }
};

TEST_F(AnswersResultsTest, AnAnswerLandsOnlyOnThePageThatAsked) {
  start();
  show_site(1, "shop.example");
  post(answer(1, "shop.example", 1));
  EXPECT_NE(tab_scripts(1).find("__qevAnswer(1,"), std::string::npos);
  ASSERT_EQ(tab(1).turns.size(), 1u);

  // The page was written again (same site, new load): a late answer numbered 2
  // for the old page must not fill the new page's question 2.
  user_event::QevAnswer late = answer(1, "shop.example", 2);
  // The site and tab still match the held answer; only its older serial tells it from one meant
  // for this page.
  show_site(1, "shop.example");
  tab_view(1).evaluated.clear();
  tab(1).pending_scripts.clear();
  post(std::move(late));
  EXPECT_EQ(tab_scripts(1).find("__qevAnswer(2,"), std::string::npos);
  // The one turn is answer 1, kept across the rewrite of the same site; the late answer added
  // none.
  EXPECT_EQ(tab(1).turns.size(), 1u);

  // Another site in the tab: neither the answer nor a partial one is applied.
  show_site(1, "other.example");
  tab_view(1).evaluated.clear();
  tab(1).pending_scripts.clear();
  // This partial answer and the stray one below carry the current serial and tab, so the site name
  // is the only thing that can rule them out.
  user_event::QevAnswerProgress partial{"shop.example", "<p>so far</p>", tab(1).load_serial, 1, 3};
  post(std::move(partial));
  user_event::QevAnswer stray = answer(1, "shop.example", 3);
  stray.serial = tab(1).load_serial;
  post(std::move(stray));
  // The bare prefix also covers __qevRestore and any other call beginning with it, not just
  // __qevAnswer.
  EXPECT_EQ(tab_scripts(1).find("__qev"), std::string::npos);
  EXPECT_TRUE(tab(1).turns.empty());
  EXPECT_FALSE(tab(1).loading);
}

TEST_F(AnswersResultsTest, KeptTurnsComeBackForTheSameSiteAndGoForAnother) {
  start();
  show_site(1, "shop.example");
  post(answer(1, "shop.example", 1));
  post(answer(1, "shop.example", 2, false));  // a failure keeps no turn
  ASSERT_EQ(tab(1).turns.size(), 1u);
  show_site(1, "shop.example");
  // The new page gets the kept turn as JSON holding its html and question. The quotes around
  // blocks are escaped once for JSON and again for this C++ literal.
  EXPECT_NE(
      tab_scripts(1).find("window.__qevRestore&&__qevRestore([{\"html\":\"<div class=\\\"blocks\\\">answer "
                          "1</div>\",\"q\":\"q1\"}]);"),
      std::string::npos);
  show_site(1, "other.example");
  EXPECT_TRUE(tab(1).turns.empty());
  EXPECT_EQ(tab(1).conversation_site, "other.example");
}

TEST_F(AnswersResultsTest, AuditLinesNeverNameThePrivateTabsSiteNorAnyQuestion) {
  start();
  // The log is compared as a whole below, so it must hold nothing from before this point.
  clear_audit_log();
  show_site(1, "shop.example");
  user_event::QevAnswer one = answer(1, "shop.example", 1, false);
  // This count becomes the words "with 1 earlier exchange as context" in the expected line.
  one.history_turns = 1;
  post(std::move(one));
  // The tab turns private before the page is posted, so the visit's own audit line already hides
  // the site.
  show_site(1, "hidden.example", true);
  post(answer(1, "hidden.example", 1));
  post(user_event::QevAudit{"Looked up hidden in the QEVProto registry \u2014 no record found", "qev", 1});
  // No tab 99 exists. The expected line treats a contact from an unknown tab as private, because
  // nothing shows that it wasn't; the kind "probe" is kept.
  post(user_event::QevAudit{"Looked up gone", "probe", 99});
  // Six contacts, six lines: the open visit and its failed question, then the private visit, the
  // private question and the two posted lookups, all four reduced to the same sentence.
  const std::vector<std::string> expected{
      "qev: Looked up qev://shop.example in the signed registry and fetched its QEV page from 192.0.2.9",
      "qev: Asked qev://shop.example a question, with 1 earlier exchange as context \u2014 it failed (the "
      "question "
      "isn't recorded here)",
      "qev: A private tab contacted a QEV site (which one isn't recorded)",
      "qev: A private tab contacted a QEV site (which one isn't recorded)",
      "qev: A private tab contacted a QEV site (which one isn't recorded)",
      "probe: A private tab contacted a QEV site (which one isn't recorded)",
  };
  EXPECT_EQ(audit_details(), expected);
  for (const std::string& line : audit_details()) EXPECT_EQ(line.find("q1"), std::string::npos);
}

TEST_F(AnswersResultsTest, ATabTakesOnlyAFewQuestionsAtOnce) {
  start();
  show_site(1, "shop.example");
  // The limit is set by hand; no question is really running.
  tab(1).questions_in_flight = kMaxQuestionsInFlight;
  tab_view(1).evaluated.clear();
  tab(1).pending_scripts.clear();
  start_qev_question(state(), 1, 7, "one more");
  // The refusal comes back as the answer to request 7, so the page can fill that question's place
  // instead of leaving it waiting.
  EXPECT_NE(tab_scripts(1).find("__qevAnswer(7,"), std::string::npos);
  EXPECT_NE(tab_scripts(1).find("Too many questions at once"), std::string::npos);
  EXPECT_EQ(tab(1).questions_in_flight, kMaxQuestionsInFlight);
  // An answer that arrives frees one place, while the refused question above never took one.
  post(answer(1, "shop.example", 1));
  EXPECT_EQ(tab(1).questions_in_flight, kMaxQuestionsInFlight - 1);
}

// A question whose site cannot be reached says what failed first ("QEV query
// request failed"), then why.
TEST_F(AnswersResultsTest, AFailedQuestionShowsTheFailureBeforeItsCause) {
  start();
  show_site(1, "shop.example");
  // Nothing listens there: the connection is refused at once.
  tab(1).qev_endpoint = qev::QevEndpoint{"shop.example", "127.77.0.1", std::nullopt};
  tab_view(1).evaluated.clear();
  tab(1).pending_scripts.clear();
  start_qev_question(state(), 1, 4, "open today?");
  // The question is asked on a worker, so each poll runs the waiting workers before looking for
  // the answer.
  ASSERT_TRUE(wait_for_condition([&] {
    run_workers();
    return tab_scripts(1).find("__qevAnswer(4,") != std::string::npos;
  }));
  const std::string scripts = tab_scripts(1);
  // The message is escaped for HTML before it goes into the script, so the apostrophe is searched
  // for as an entity.
  EXPECT_NE(scripts.find("Couldn&#39;t reach shop.example: QEV query request failed: "), std::string::npos)
      << scripts;
}

// A host found by the QEV-first probe was reached by its own name: the panel
// over its page shows no endpoint and no pinned key.
TEST_F(AnswersResultsTest, AProbedSiteCarriesNoEndpoint) {
  start();
  tab(1).load_serial = ++state().nav_serial;
  qev::QevMetadata metadata;
  metadata.site.name = "Acme";
  post(probe_site_event("acme.example", metadata, tab(1).load_serial, 1, 12));
  ASSERT_EQ(tab(1).qev_target, "acme.example");
  EXPECT_FALSE(tab(1).qev_endpoint);
  FakeWebView& view = tab_view(1);
  commit(1, "about:blank");
  view.post_load(view.current_url.empty() ? "about:blank" : view.current_url, true);
  run();
  // The message is handled directly, and the panel is then the data of the view's last delivery.
  handle_chrome_message(state(), "site-info:10");
  ASSERT_FALSE(view.deliveries.empty());
  const std::string panel = view.deliveries.back().second;
  EXPECT_NE(panel.find("QEV \u00b7 acme.example"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("Endpoint"), std::string::npos) << panel;
  EXPECT_EQ(panel.find("Key"), std::string::npos) << panel;

  // With an app in the metadata the same call yields a different event, QevAppUrl, whose address
  // joins the host and the app's path. It is inspected here without being posted.
  metadata.app = qev::QevApp{"/app"};
  const UserEvent app = probe_site_event("acme.example", metadata, 1, 1, 12);
  const auto* app_url = std::get_if<user_event::QevAppUrl>(&app.kind);
  ASSERT_NE(app_url, nullptr);
  EXPECT_EQ(app_url->app_url, "https://acme.example/app");
  EXPECT_FALSE(app_url->endpoint);
}

TEST_F(AnswersResultsTest, HistoryIsTheLastSixTurnsOldestFirst) {
  std::vector<QevTurn> turns;
  for (int i = 1; i <= 8; ++i) turns.push_back({"q" + std::to_string(i), "h", "a" + std::to_string(i)});
  // The second argument is the index to start from: 8 turns less 6 gives 2, which is q3. The
  // subtraction is unsigned, so the list must hold at least kMaxHistoryTurns turns.
  const auto history = collect_history_turns(turns, turns.size() - kMaxHistoryTurns);
  ASSERT_EQ(history.size(), 6u);
  EXPECT_EQ(history.front().input, "q3");
  EXPECT_EQ(history.back().answer, "a8");
}

TEST_F(AnswersResultsTest, AHostWithoutQevSiteOpensItsWebPageOnlyForTheCurrentLoad) {
  start();
  clear_audit_log();
  tab(1).load_serial = ++state().nav_serial;
  // Keeps the first load's number; the second load on the next line makes it out of date.
  const std::uint64_t stale = tab(1).load_serial;
  tab(1).load_serial = ++state().nav_serial;
  post(user_event::QevFallbackUrl{"news.example", stale, 1});
  EXPECT_NE(tab(1).url, "https://news.example");
  post(user_event::QevFallbackUrl{"news.example", tab(1).load_serial, 1});
  EXPECT_EQ(tab(1).url, "https://news.example");
  EXPECT_EQ(tab(1).pending_note, "No QEV site at news.example \u2014 opened the web page instead");
  // Both results leave a line, even the stale one that opened nothing, since the host was
  // contacted each time.
  const std::vector<std::string> expected(
      2, "probe: Checked news.example for a QEV site (QEV-first) \u2014 none, opened the web page");
  EXPECT_EQ(audit_details(), expected);
}

TEST_F(AnswersResultsTest, AFailedLookupShowsTheReportUnlessATypedNameHasNoRecord) {
  start();
  state().prefs.web_search = true;
  // Each call starts a new load and stamps the event with it, so no case is dropped as stale and
  // only the outcome and the typed flag differ.
  const auto failed = [&](QevLookup outcome, bool typed) {
    tab(1).load_serial = ++state().nav_serial;
    user_event::QevLookupFailed event;
    event.name = "shop";
    event.console_line = "lookup qev://shop";
    event.outcome = std::move(outcome);
    event.serial = tab(1).load_serial;
    event.tab = 1;
    event.web_fallback = typed;
    post(std::move(event));
  };
  // Typed with no record: the tab leaves for a web address containing the name instead of showing
  // a report.
  failed(NoRegistryRecord{"none"}, true);
  EXPECT_NE(tab(1).url.find("shop"), std::string::npos);
  EXPECT_FALSE(tab(1).url.starts_with("qev://"));

  // Typed as well, but a record that fails its check is reported and never turned into a web
  // search.
  failed(RegistryTampered{"bad signature"}, true);
  EXPECT_EQ(tab(1).url, "qev://shop");
  // The report counts as the page of this load, yet the tab has no QEV target, because no site was
  // opened.
  EXPECT_EQ(tab(1).page_serial, tab(1).load_serial);
  EXPECT_FALSE(tab(1).qev_target);
  EXPECT_NE(shell_page(1).find("couldn\u2019t be trusted"), std::string::npos);

  // The same outcome as the first case, but the name was not typed, so the report stays in the
  // tab.
  failed(NoRegistryRecord{"none"}, false);
  EXPECT_EQ(tab(1).url, "qev://shop");
  EXPECT_NE(shell_page(1).find("has no QEV site set up"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
