/*
 * Compares the previous attempt's outcome with the latest and yields an action only when they
 * differ.
 */
#include "model/app/failure_notice.hpp"

#include <fmt/format.h>

namespace zan::model {

std::optional<messenger_action> failure_notice(bool had_failed,
                                               std::optional<std::string> const& failure,
                                               std::string const& id,
                                               std::string const& text)
{
    if (failure && !had_failed) {
        auto m = error_message(fmt::format(fmt::runtime(text), *failure));
        m.id = id;
        return m;
    }
    if (!failure && had_failed)
        return dismiss_message_by_id_action{ id };
    // Still failing, even for a new reason, or still succeeding: the window already shows the
    // right thing.
    return std::nullopt;
}

} // namespace zan::model
