#pragma once
// Asking the site of a conversation page a question: the job leaves the UI
// thread with copies of the tab's QEV state and its page serial, the worker
// sends the query (streamed when the site offers it) and posts partial answers
// and then the answer; the UI thread applies them only to the page that asked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "answers/answer_records.h"
#include "qev/client.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Questions of one tab on their way at once; a further one is refused on the page.
inline constexpr std::uint32_t kMaxQuestionsInFlight = 3;
// Earlier turns sent with a follow-up question.
inline constexpr std::size_t kMaxHistoryTurns = 6;

struct QevQuestionJob {
  ShellProxy proxy;
  std::vector<qev::HistoryTurn> history;
  std::string question;
  std::string target;
  std::optional<qev::QevEndpoint> endpoint;
  std::weak_ptr<const bool> tab_watch;  // expires with the tab
  std::uint64_t serial = 0;
  std::uint32_t request = 0;
  std::uint32_t tab = 0;
  bool stream = false;
};

void start_qev_question(ShellState& state, std::uint32_t tab_id, std::uint32_t request,
                        const std::string& question);
void run_qev_question_thread(QevQuestionJob job);

// Chooses the query operation: by host without an endpoint address, else at
// the endpoint; streamed only with a progress callback.
Result<qev::QevResponse> send_qev_query(const std::string& target,
                                        const std::optional<qev::QevEndpoint>& endpoint,
                                        const qev::QevQuery& query, const qev::ProgressCallback& progress,
                                        const qev::StopCheck& stop);

std::vector<qev::HistoryTurn> collect_history_turns(const std::vector<QevTurn>& turns, std::size_t skip);
// [{"html":…,"q":…}, …] for the page's restore hook.
std::string exchanges_to_json(const std::vector<QevTurn>& turns);

void handle_qev_answer(ShellState& state, const user_event::QevAnswer& event);
void handle_qev_answer_progress(ShellState& state, const user_event::QevAnswerProgress& event);

}  // namespace velmorin
