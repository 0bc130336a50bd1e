/*
 * Carries a question from a tab's page to its site and brings the answer back. start_qev_question
 * copies what the worker needs into a job, the worker posts throttled partial answers and then one
 * final event, and the handlers pass the HTML to hooks in the page. The tab may move on meanwhile,
 * so the handlers compare target and serial before touching the page. Two things span questions:
 * questions_in_flight, raised at the start and lowered by the final event, and the tab's turns,
 * which grow with good answers and supply later questions with history.
 */
#include "shell/answers/qev_question.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "answers/answer_cards.h"
#include "base/escape.h"
#include "base/json.h"
#include "base/thread.h"
#include "base/unicode.h"
#include "qev/site_urls.h"
#include "shell/answers/qev_address.h"
#include "shell/answers/qev_shell_text.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(60);

bool lists_feature(const std::vector<std::string>& supports, std::string_view feature) {
  for (const std::string& entry : supports)
    if (equals_ascii_nocase(entry, feature)) return true;
  return false;
}

AnswerOrigin origin_of(const std::string& target, const std::optional<qev::QevEndpoint>& endpoint) {
  // The endpoint's name goes first because a target may be a looked-up QEV name, which doesn't
  // tell the host.
  return {"https://" + (endpoint ? endpoint->sni : std::string(qev::site_host(target)))};
}

std::string hook_call(std::string_view hook, std::uint32_t request, const std::string& html) {
  // For request 3 this gives window.__qevAnswer&&__qevAnswer(3,"..."); so a page that hasn't
  // defined the hook does nothing. Quoting keeps the HTML a single string argument.
  return fmt::format("window.{0}&&{0}({1},{2});", hook, request, quote_js_string(html));
}

// The tab still shows the page that asked: same site, same load.
Tab* asking_tab(ShellState& state, std::uint32_t tab_id, const std::string& target, std::uint64_t serial) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  // A tab without a qev_target compares unequal to every target, so it is turned away here too.
  if (!tab || tab->qev_target != target || tab->load_serial != serial) return nullptr;
  return tab;
}

std::string answer_console_line(const QevQuestionJob& job, const qev::QevResponse& reply, std::uint64_t ms) {
  return fmt::format(
      "query qev://{} \u2192 {} blocks{}{}{} \u00b7 {} ms", job.target, reply.blocks.size(),
      reply.intent ? fmt::format(" ({})", *reply.intent) : std::string(),
      job.stream ? " \u00b7 streamed" : "",
      job.history.empty() ? std::string() : fmt::format(" \u00b7 {} turns of context", job.history.size()),
      ms);
}

}  // namespace

std::vector<qev::HistoryTurn> collect_history_turns(const std::vector<QevTurn>& turns, std::size_t skip) {
  std::vector<qev::HistoryTurn> history;
  for (std::size_t i = skip; i < turns.size(); ++i) history.push_back({turns[i].question, turns[i].answer});
  return history;
}

std::string exchanges_to_json(const std::vector<QevTurn>& turns) {
  std::string json = "[";
  for (const QevTurn& turn : turns) {
    // A length above 1 means that something follows the opening bracket, so the comma comes before
    // every turn but the first. No turns give "[]".
    if (json.size() > 1) json += ',';
    json += "{\"html\":" + quote_js_string(turn.html) + ",\"q\":" + quote_js_string(turn.question) + "}";
  }
  return json + "]";
}

void start_qev_question(ShellState& state, std::uint32_t tab_id, std::uint32_t request,
                        const std::string& question) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || !tab->qev_target) return;
  // The refusal goes through the same hook and request number as an answer, so the page can show
  // it in the question's place. It returns before the counter is raised, as no final event will
  // come to lower it.
  if (tab->questions_in_flight >= kMaxQuestionsInFlight) {
    eval_in_tab(
        state.window.tabs, tab_id,
        hook_call("__qevAnswer", request,
                  render_error_box("Too many questions at once. Wait for an answer, then ask again.")));
    return;
  }
  // The values are given by position and must keep the order of the job's fields. They are copies
  // taken on the UI thread, so the worker never reads the tab itself.
  QevQuestionJob job{state.proxy,
                     {},
                     question,
                     *tab->qev_target,
                     tab->qev_endpoint,
                     tab->question_watch,
                     tab->load_serial,
                     request,
                     tab_id,
                     lists_feature(tab->capabilities, "stream")};
  // History needs the user's preference, a site that lists the feature, and turns that belong to
  // this very site. Without the last check, exchanges with one site would be sent to another.
  if (state.prefs.qev_history && lists_feature(tab->capabilities, "context.history") &&
      tab->conversation_site == tab->qev_target) {
    // Only the newest turns are sent: with a limit of 4, a count of 6 skips 2 and sends the third
    // to the sixth, oldest first. Comparing before subtracting keeps the unsigned difference from
    // wrapping when there are fewer.
    const std::size_t count = tab->turns.size();
    job.history = collect_history_turns(tab->turns, count > kMaxHistoryTurns ? count - kMaxHistoryTurns : 0);
  }
  ++tab->questions_in_flight;
  tab->loading = true;
  push_tab_strip(state);
  start_worker([job = std::move(job)]() mutable { run_qev_question_thread(std::move(job)); });
}

// Two choices pick one of four calls. Without an endpoint IP the site is contacted by its target,
// otherwise at that IP with the endpoint's name and pin. An empty `progress` selects the plain
// form, which doesn't take `stop`, so only streamed queries can be broken off.
Result<qev::QevResponse> send_qev_query(const std::string& target,
                                        const std::optional<qev::QevEndpoint>& endpoint,
                                        const qev::QevQuery& query, const qev::ProgressCallback& progress,
                                        const qev::StopCheck& stop) {
  if (!endpoint || !endpoint->ip)
    return progress ? qev::query_qev_site_stream(target, query, progress, stop)
                    : qev::query_qev_site(target, query);
  if (progress)
    return qev::query_qev_endpoint_stream(*endpoint->ip, endpoint->sni, endpoint->pin, query, progress, stop);
  return qev::query_qev_endpoint(*endpoint->ip, endpoint->sni, endpoint->pin, query);
}

void run_qev_question_thread(QevQuestionJob job) {
  const auto started = std::chrono::steady_clock::now();
  qev::QevQuery query = qev::new_qev_query(fmt::format("q{}", job.request), job.question);
  if (!job.history.empty()) query.context.history = job.history;
  const AnswerOrigin origin = origin_of(job.target, job.endpoint);

  std::optional<std::chrono::steady_clock::time_point> last_progress;
  qev::ProgressCallback progress;
  if (job.stream) {
    progress = [&](const qev::QevResponse& so_far) {
      const auto now = std::chrono::steady_clock::now();
      // Partial answers arriving at 0, 30 and 70 ms are posted at 0 and 70. The skipped one isn't
      // made up for, which loses nothing, as the final event renders the whole reply.
      if (last_progress && now - *last_progress < kProgressInterval) return;
      last_progress = now;
      (void)job.proxy.post(user_event::QevAnswerProgress{job.target, render_streaming_blocks(so_far, origin),
                                                         job.serial, job.tab, job.request});
    };
  }
  // The job holds only a watch on the tab's object, not the object itself, so the check turns true
  // once that is gone and the stream can end early.
  const qev::StopCheck stop = [watch = job.tab_watch] { return watch.expired(); };
  auto reply = send_qev_query(job.target, job.endpoint, query, progress, stop);
  const std::uint64_t ms = elapsed_ms_since(started);

  user_event::QevAnswer answer;
  if (!reply) {
    // The failure as its outermost text says it, its causes after it.
    const std::string failure = reply.error().display();
    answer.html = render_error_box(fmt::format("Couldn't reach {}: {}", job.target, failure));
    answer.console_line =
        fmt::format("query qev://{} failed \u00b7 {} ms \u00b7 {}", job.target, ms, failure);
  } else if (equals_ascii_nocase(reply->type, "error")) {
    answer.html = render_error_box("The site couldn't answer that. Try rephrasing, or ask again.");
    answer.console_line = fmt::format("query qev://{} \u2192 error response \u00b7 {} ms", job.target, ms);
  } else {
    answer.html = render_answer_turn(*reply, ms, origin);
    answer.answer_digest = digest_answer_text(*reply, kAnswerDigestChars);
    answer.console_line = answer_console_line(job, *reply, ms);
    // Only this branch sets `ok`, so a failed query or an error reply never becomes a turn. The
    // digest, not the HTML, is what later questions send as the earlier answer.
    answer.ok = true;
  }
  answer.target = job.target;
  answer.question = job.question;
  answer.history_turns = job.history.size();
  answer.serial = job.serial;
  answer.tab = job.tab;
  answer.request = job.request;
  (void)job.proxy.post(std::move(answer));
}

void handle_qev_answer(ShellState& state, const user_event::QevAnswer& event) {
  const std::string context =
      event.history_turns == 0   ? std::string()
      : event.history_turns == 1 ? std::string(", with 1 earlier exchange as context")
                                 : fmt::format(", with {} earlier exchanges as context", event.history_turns);
  // The contact is recorded before the tab is checked, because the question was sent even if its
  // page is gone by now.
  audit_qev_contact(state, event.tab, "qev",
                    fmt::format("Asked qev://{} a question{}{} (the question isn't recorded here)",
                                event.target, context, event.ok ? "" : " \u2014 it failed"));
  if (Tab* tab = asking_tab(state, event.tab, event.target, event.serial)) {
    if (event.ok) tab->turns.push_back({event.question, event.html, event.answer_digest});
    eval_in_tab(state.window.tabs, event.tab, hook_call("__qevAnswer", event.request, event.html));
  }
  add_qev_console_line(state, event.console_line);
  // This looks the tab up by id alone, unlike the check above. A tab that has moved to another
  // page must still get its count lowered, or lost questions would add up to the limit and block
  // new ones.
  if (Tab* tab = find_tab(state.window.tabs, event.tab)) {
    if (tab->questions_in_flight > 0) --tab->questions_in_flight;
    tab->loading = false;
  }
  push_tab_strip(state);
}

void handle_qev_answer_progress(ShellState& state, const user_event::QevAnswerProgress& event) {
  // Partials for a page that was left are dropped. Nothing is counted or stored here, since that
  // belongs to the final event.
  if (!asking_tab(state, event.tab, event.target, event.serial)) return;
  eval_in_tab(state.window.tabs, event.tab, hook_call("__qevPartial", event.request, event.html));
}

}  // namespace velmorin
