#pragma once

#include "model/app_state/messenger.hpp"

#include <string_view>

namespace zan::model {

// The id of an upload's messages begins with this, followed by the bundle's
// absolute path.
inline constexpr std::string_view publish_message_prefix = "publish::";

// Whether an upload runs: its progress message is shown until it ends, in a
// result or an error. It runs on the I/O thread, so the worker pool does not
// know of it.
bool publishing(messenger const& m);

} // namespace zan::model
