#pragma once

#include "model/app_state/messenger.hpp"

#include <optional>
#include <string>

namespace zan::model {

// What the window is told of a failure that may repeat at every attempt:
// one message under `id` when attempts begin to fail (`text` with the reason
// in place of its "{}"), its removal once one succeeds again, else nothing.
// User thread.
std::optional<messenger_action> failure_notice(bool had_failed,
                                               std::optional<std::string> const& failure,
                                               std::string const& id,
                                               std::string const& text);

} // namespace zan::model
