#pragma once

#include "audio/settings.hpp"
#include "lib/flux/context.hpp"
#include "model/app_state/messenger.hpp"

#include <string>

namespace zan::model {

using audio_engine_error_context = flux::context<messenger_action>;

// The audio engine's error callback of both application roots: a
// configuration error (or a warning, shown as a notice) is one message that
// each later one replaces and `clear` removes; system and file errors are
// only logged by the engine.
// Any thread: it only dispatches.
void audio_engine_error(audio_engine_error_context const& ctx,
                        audio::error_type type,
                        std::string const& text);

} // namespace zan::model
