#pragma once
// The HTML of QEV answers on the conversation page: one card per block, the
// follow-up chips and tools of a finished turn, the thinner streaming form,
// the error box, and the plain-text digest kept as conversation history.
// Pure functions; every outside text is escaped here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qev/block.h"
#include "qev/records.h"

namespace velmorin {

// Where the answer came from: images an answer names are shown only when they
// come from this https origin ("https://host", no trailing "/"), so that the
// page never fetches from hosts the site merely names.
struct AnswerOrigin {
  std::string site_url;
};

std::string render_block_card(const qev::QevBlock& block, const AnswerOrigin& origin);
std::string render_answer_turn(const qev::QevResponse& response, std::uint64_t elapsed_ms,
                               const AnswerOrigin& origin);
std::string render_streaming_blocks(const qev::QevResponse& response_so_far, const AnswerOrigin& origin);
std::string render_error_box(std::string_view text);

// The answer as plain text, cut after `max_chars` code points with "…".
std::string digest_answer_text(const qev::QevResponse& response, std::size_t max_chars);

inline constexpr std::size_t kAnswerDigestChars = 1200;

// Whether an image address comes from the site itself over https.
bool is_own_site_image(std::string_view image, const AnswerOrigin& origin);

}  // namespace velmorin
