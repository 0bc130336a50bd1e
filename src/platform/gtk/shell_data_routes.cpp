#include "platform/gtk/shell_data_routes.h"

#include <utility>

namespace velmorin {

std::vector<ShellDataRoutes::Answer> ShellDataRoutes::ask(QuestionId question, const std::string& document,
                                                          bool first) {
  std::vector<Answer> answers;
  if (first && document != shown_) {
    // Another document is shown now: the one before it stops asking, and
    // what waited for it is not for this one. Data given before any document
    // asked is for the first one.
    if (open_) answers.push_back(Answer{*std::exchange(open_, std::nullopt), std::nullopt});
    if (!shown_.empty()) waiting_.clear();
    shown_ = document;
  }
  if (document != shown_) {
    answers.push_back(Answer{question, std::nullopt});
    return answers;
  }
  // A document asks once at a time; an earlier question still open is stopped.
  if (open_) answers.push_back(Answer{*open_, std::nullopt});
  open_ = question;
  for (Answer& answer : serve_waiting()) answers.push_back(std::move(answer));
  return answers;
}

std::vector<ShellDataRoutes::Answer> ShellDataRoutes::deliver(ShellDataItem item) {
  if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
  waiting_.push_back(std::move(item));
  return serve_waiting();
}

std::vector<ShellDataRoutes::Answer> ShellDataRoutes::serve_waiting() {
  if (!open_ || waiting_.empty()) return {};
  Answer answer{*std::exchange(open_, std::nullopt), std::move(waiting_.front())};
  waiting_.pop_front();
  return {std::move(answer)};
}

}  // namespace velmorin
