/*
 * Turns a message action into the next list and an effect. Posting replaces by id or appends, and
 * dismissals erase; a cancel leaves the list alone and is the one action whose effect does work.
 * `dismiss_at` and `cancel_at` build the positional actions from the list as shown, and `row_at`
 * and `job_of` later resolve them against the list as it stands then, which may have changed in
 * between.
 */
#include "model/app_state/messenger.hpp"

#include "model/arrangement/overloaded.hpp"

#include <algorithm>

namespace zan::model {

namespace {

using message_list = persist::flex_vector<message>;

message_list post(const message_list& messages, const message& posted)
{
    // Without this, an empty id would match the other messages that have none and overwrite them.
    if (posted.id.empty())
        return messages.push_back(posted);
    auto result = messages;
    bool matched = false;
    // Runs on after a match, so each message under the id takes the new value. `set` keeps length
    // and order, so positions read from `messages` also fit `result`.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id == posted.id) {
            result = std::move(result).set(i, posted);
            matched = true;
        }
    }
    return matched ? result : messages.push_back(posted);
}

template<typename Keep>
message_list keep_if(const message_list& messages, Keep keep)
{
    auto result = messages;
    // Backwards, so positions of the elements still to visit stay valid.
    for (auto i = messages.size(); i-- > 0;) {
        if (!keep(messages[i]))
            result = std::move(result).erase(i);
    }
    return result;
}

// Whether `listed` is the row the person saw as `shown`. A message under an
// id is updated in place while its job runs, so its id and kind name it; one
// without an id never changes, so it names itself (bar the factor, which as a
// NaN would not even match itself).
bool is_row(const message& listed, const message& shown)
{
    if (listed.id != shown.id || listed.type != shown.type)
        return false;
    return !shown.id.empty() || (listed.content == shown.content && listed.url == shown.url &&
                                 listed.work_id == shown.work_id);
}

// Where the dismissed row is now, if it is still listed.
std::optional<std::size_t> row_at(const message_list& messages,
                                  const dismiss_message_at_index_action& a)
{
    auto const in_range = a.index < messages.size();
    // Usable only when `in_range` is true, which the lines below test before they index with it.
    auto const at = static_cast<std::size_t>(a.index);
    if (!a.shown)
        return in_range ? std::optional{ at } : std::nullopt;
    // The position is tried before the search: of two equal messages without an id at 1 and 3, a
    // click on 3 removes 3, where the search alone would find 1.
    if (in_range && is_row(messages[at], *a.shown))
        return at;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (is_row(messages[i], *a.shown))
            return i;
    }
    return std::nullopt;
}

// The job to cancel, if any.
std::optional<util::work_id> job_of(const message_list& messages, const cancel_at_index_action& a)
{
    if (!a.shown_job) {
        if (a.index >= messages.size())
            return std::nullopt;
        return messages[static_cast<std::size_t>(a.index)].work_id;
    }
    // Looks for the job anywhere in the list, so a row that moved from 2 to 0 since the click
    // still cancels its own job. A nil id names no job and gives nothing.
    auto const job = *a.shown_job;
    auto const listed = std::any_of(
      messages.begin(), messages.end(), [&](const message& m) { return m.work_id == job; });
    return listed && !job.is_nil() ? std::optional{ job } : std::nullopt;
}

} // namespace

std::optional<dismiss_message_at_index_action> dismiss_at(const message_list& shown,
                                                          std::uint64_t index)
{
    if (index >= shown.size())
        return std::nullopt;
    // Copies the message into the action, which can then still name the row after the list has
    // changed.
    return dismiss_message_at_index_action{ index, shown[static_cast<std::size_t>(index)] };
}

std::optional<cancel_at_index_action> cancel_at(const message_list& shown, std::uint64_t index)
{
    if (index >= shown.size())
        return std::nullopt;
    return cancel_at_index_action{ index, shown[static_cast<std::size_t>(index)].work_id };
}

std::pair<messenger, messenger_effect> update(messenger model, messenger_action action)
{
    auto& messages = model.messages;
    auto effect = std::visit(
      overloaded{ [&](const message& posted) -> messenger_effect {
                     messages = post(messages, posted);
                     return flux::noop;
                 },
                  [&](const dismiss_message_by_id_action& a) -> messenger_effect {
                      // An unknown id removes nothing; an empty one removes each message posted
                      // without an id.
                      messages = keep_if(messages, [&](const message& m) { return m.id != a.id; });
                      return flux::noop;
                  },
                  [&](const dismiss_message_at_index_action& a) -> messenger_effect {
                      if (auto at = row_at(messages, a))
                          messages = messages.erase(*at);
                      return flux::noop;
                  },
                  [&](const dismiss_all_action&) -> messenger_effect {
                      // Errors and infos go, while both progress kinds stay listed. No job is
                      // cancelled by this.
                      messages = keep_if(messages, [](const message& m) {
                          return m.type == message_type::progress ||
                                 m.type == message_type::cancellable_progress;
                      });
                      return flux::noop;
                  },
                  [&](const cancel_at_index_action& a) -> messenger_effect {
                      auto const job = job_of(messages, a);
                      if (!job)
                          return flux::noop;
                      // The effect keeps its own copy of the job id, because `job` and `a` end
                      // with this call.
                      return
                        [job = *job](
                          const flux::context<messenger_action, flux::ref<util::workers>>& ctx) {
                            ctx.get<util::workers>().cancel(job);
                        };
                  } },
      action);
    // `messages` refers into `model`, so the move has to wait until the visit is done.
    return { std::move(model), std::move(effect) };
}

} // namespace zan::model
