/*
 * Asks the agent for the sign-ins of a page and for the data of one picked sign-in. Both calls
 * take the same path: get the pairing, build the request, call with its own time limit, read the
 * reply, and turn a refusal into a LockwenError. Without a pairing they stop before the agent is
 * contacted.
 */
#include "passwords/lockwen_sign_ins.h"

#include "passwords/agent_call.h"

namespace velmorin {
namespace {

constexpr std::size_t kMaxSuggestions = 8;

}  // namespace

LockwenResult<std::vector<Suggestion>> lockwen_suggest(LockwenBridge& bridge, std::string_view address) {
  // This reference keeps the key alive during the blocking call, even if another thread replaces
  // or drops the bridge's pairing meanwhile.
  auto pairing = bridge.cached_pairing();
  if (!pairing) return std::unexpected(lockwen_error::NotPaired{});
  LockwenRequest request = lockwen_op::Suggest{
      .origin = std::string(address),
      .ctx = new_lockwen_ctx("list the sign-ins for " + lockwen_site_of_origin(address)),
  };
  auto bytes =
      call_lockwen_agent(pairing->key, request, bridge.setup().transport, bridge.setup().time_limits.suggest);
  if (!bytes) return std::unexpected(bytes.error());
  auto reply = read_lockwen_reply(*bytes);
  if (!reply) return lockwen_unreachable("an unreadable answer");
  if (!reply->ok)
    return std::unexpected(lockwen_error_from_refusal(reply->text, reply_data_says_locked(reply->data)));
  auto list = read_suggestions(reply->data);
  if (!list) return lockwen_unreachable("an unreadable list");
  // Entries without an item go first, so they take up none of the 8 places. Of 10 entries with 3
  // such among them, 7 remain; cutting first could leave only 5.
  drop_suggestions_without_item(*list);
  if (list->size() > kMaxSuggestions) list->resize(kMaxSuggestions);
  // *list is not a local variable by name, so without the move the vector would be copied into the
  // result.
  return std::move(*list);
}

LockwenResult<FilledSignIn> lockwen_fill(LockwenBridge& bridge, std::string_view item,
                                         std::string_view address) {
  auto pairing = bridge.cached_pairing();
  if (!pairing) return std::unexpected(lockwen_error::NotPaired{});
  LockwenRequest request = lockwen_op::Fill{
      .item = std::string(item),
      .origin = std::string(address),
      .ctx = new_lockwen_ctx("fill the sign-in the person picked on " + lockwen_site_of_origin(address)),
  };
  auto bytes =
      call_lockwen_agent(pairing->key, request, bridge.setup().transport, bridge.setup().time_limits.fill);
  if (!bytes) return std::unexpected(bytes.error());
  auto reply = read_fill_reply(*bytes);
  if (!reply) return lockwen_unreachable("an unreadable answer");
  if (!reply->ok) {
    // A refusal may come without data, and then counts as not locked.
    bool locked = reply->data && reply->data->locked;
    return std::unexpected(lockwen_error_from_refusal(reply->text, locked));
  }
  // A successful reply without data still succeeds, with empty texts and no code.
  FilledSignIn filled;
  if (reply->data) {
    // Moved, never copied: no unwiped copy of a password is left behind.
    if (reply->data->username) filled.username = std::move(*reply->data->username);
    if (reply->data->password) filled.password = std::move(*reply->data->password);
    // An empty code is treated as absent, so a code that is set is never empty.
    if (reply->data->code && !reply->data->code->empty()) filled.code = std::move(*reply->data->code);
  }
  return filled;
}

}  // namespace velmorin
