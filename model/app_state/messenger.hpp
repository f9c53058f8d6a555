#pragma once

#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/flex_vector.hpp"
#include "util/enum_names.hpp"
#include "util/workers.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zan::model {

enum class message_type : std::int32_t
{
    error = 0,
    progress = 1,
    cancellable_progress = 2,
    info = 3,
};

} // namespace zan::model

template<>
struct zan::util::enum_names<zan::model::message_type>
{
    static constexpr std::array<std::string_view, 4> names{ "error",
                                                            "progress",
                                                            "cancellable_progress",
                                                            "info" };
};

namespace zan::model {

using util::to_string;

// One user-visible message. A non-empty `id` names the job or subject it
// reports on, so a later message with the same id replaces it in place.
struct message
{
    message_type type = message_type::error;
    std::string content;
    std::string url;
    std::string id;
    float factor = 0.0f;
    util::work_id work_id;

    // Compares `factor` as a float, so a NaN factor never equals anything.
    friend bool operator==(const message&, const message&) = default;
};

// A bare text shown as an error.
inline message error_message(std::string content)
{
    return message{ message_type::error, std::move(content), {}, {}, 0.0f, {} };
}

// The messages in display order, oldest first.
struct messenger
{
    persist::flex_vector<message> messages;

    friend bool operator==(const messenger&, const messenger&) = default;
};

struct dismiss_message_by_id_action
{
    std::string id;
};
// A dismissal of the row at `index`. A click names the row as it was shown,
// since job reports reduced before it move rows and replace them; without a
// row named, the position alone decides.
struct dismiss_message_at_index_action
{
    std::uint64_t index = 0;
    std::optional<message> shown = std::nullopt;
};
struct dismiss_all_action
{};
// A cancel of the job of the row at `index`. A click names the job the row
// shown reported on; without it, the position alone decides.
struct cancel_at_index_action
{
    std::uint64_t index = 0;
    std::optional<util::work_id> shown_job = std::nullopt;
};

using messenger_action = std::variant<message,
                                      dismiss_message_by_id_action,
                                      dismiss_message_at_index_action,
                                      dismiss_all_action,
                                      cancel_at_index_action>;

using messenger_effect = flux::effect<messenger_action, flux::ref<util::workers>>;

// User thread, at the click: the action for the row at `index` of the list
// as shown, naming that row; nothing for a position past its end.
std::optional<dismiss_message_at_index_action> dismiss_at(
  const persist::flex_vector<message>& shown,
  std::uint64_t index);
std::optional<cancel_at_index_action> cancel_at(const persist::flex_vector<message>& shown,
                                                std::uint64_t index);

// User thread. A dismissal naming a row removes the listed message that is
// still that row: the same id and kind (a job's progress updated in place is
// still its row; the report that ends it is news), or for a message without
// an id, which never changes, the same message; the one at `index` when it
// is, else the first. A row no longer listed is left alone. A cancel naming a
// job cancels it only while a listed message still reports on it. Without a
// row or job named, both act on the position when it is inside the list. A
// cancel that acts cancels the job through the worker pool and leaves the
// list as it is.
std::pair<messenger, messenger_effect> update(messenger model, messenger_action action);

} // namespace zan::model
