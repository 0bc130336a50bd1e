#pragma once
// The records of a QEV question: the query the browser sends, the reply a site
// returns in one piece, and the events of a streamed reply (one per line).

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "qev/block.h"

namespace velmorin::qev {

struct HistoryTurn {
  std::string input;   // an earlier question of the conversation
  std::string answer;  // the digest of the answer it got
};

struct QueryContext {
  std::string client = "Velmorin";
  std::string language = "en-US";
  // Earlier turns, oldest first; absent leaves the key out of the query entirely.
  std::optional<std::vector<HistoryTurn>> history;
};

struct QevQuery {
  std::string type = "query";
  std::string id;
  std::string input;
  QueryContext context;
};

struct QevResponse {
  std::string type;
  std::string id;  // never compared with the query's id
  std::optional<std::string> intent;
  std::vector<QevBlock> blocks;
  std::vector<std::string> suggestions;
};

namespace stream_event {
struct Start {
  std::optional<std::string> intent;
};
struct Text {
  std::string delta;
};
struct Block {
  QevBlock block;
};
struct Done {
  std::optional<std::string> intent;
  std::vector<std::string> suggestions;
};
struct Error {
  std::string message;
};
// A line of a type this program does not know; folding skips it.
struct Unknown {};
}  // namespace stream_event

using StreamEvent = std::variant<stream_event::Start, stream_event::Text, stream_event::Block,
                                 stream_event::Done, stream_event::Error, stream_event::Unknown>;

QevQuery new_qev_query(std::string id, std::string input);

// Compact JSON with the keys in wire order; never fails.
std::string serialize_qev_query(const QevQuery& query);
// Appends the same text to `out` (the request body is written in place).
void serialize_qev_query_into(const QevQuery& query, std::string& out);

Result<QevResponse> deserialize_qev_response(std::string_view json_text);
Result<StreamEvent> deserialize_stream_event(std::string_view line);

}  // namespace velmorin::qev
