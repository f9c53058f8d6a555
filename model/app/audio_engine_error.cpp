/*
 * Translates error reports of the audio engine into messages under one fixed id, so that a later
 * report can replace or dismiss the earlier one.
 */
#include "model/app/audio_engine_error.hpp"

#include <fmt/format.h>

namespace zan::model {

namespace {

constexpr auto config_error_id = "audio_engine::config";

} // namespace

void audio_engine_error(audio_engine_error_context const& ctx,
                        audio::error_type type,
                        std::string const& text)
{
    switch (type) {
        case audio::error_type::clear:
            ctx.dispatch(dismiss_message_by_id_action{ config_error_id });
            break;
        case audio::error_type::config:
            // The text is passed as an argument, not as the format string, so braces in a device's
            // name or error are shown literally.
            ctx.dispatch(message{
              message_type::error, fmt::format("{}", text), {}, config_error_id, 0.0f, {} });
            break;
        case audio::error_type::warning:
            // Under the same id: the device's next report replaces it.
            ctx.dispatch(message{
              message_type::info, fmt::format("{}", text), {}, config_error_id, 0.0f, {} });
            break;
        case audio::error_type::system:
        case audio::error_type::file:
            break;
    }
}

} // namespace zan::model
