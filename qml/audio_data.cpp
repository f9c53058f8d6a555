#include "qml/audio_data.hpp"

#include <utility>
#include <variant>

namespace zan::qml {

namespace {

flux::reader<audio::stereo_buffer> decoded_audio(flux::reader<model::audio_data> const& entry)
{
    return entry.map([](model::audio_data const& d) {
        auto const* decoded = std::get_if<audio::stereo_buffer>(&d);
        return decoded ? *decoded : audio::stereo_buffer{};
    });
}

} // namespace

flux::reader<preview_pair> preview_of(audio::processors::buffer_player const& player)
{
    return flux::with(flux::reader<audio::stereo_buffer>{ player.buffer },
                      flux::reader<std::uint64_t>{ player.position })
      .map([](audio::stereo_buffer const& b, std::uint64_t p) { return preview_pair{ b, p }; });
}

bool previews(audio::stereo_buffer const& data, preview_pair const& preview)
{
    auto const& [buffer, position] = preview;
    // Same arrays compare at once; arrays of other lengths at once too.
    return data.frames() != 0 && data == buffer && position != 0 &&
           position < static_cast<std::uint64_t>(buffer.frames());
}

double preview_fraction(audio::stereo_buffer const& data, preview_pair const& preview)
{
    if (!previews(data, preview))
        return 0.0;
    return static_cast<double>(std::get<1>(preview)) /
           static_cast<double>(std::get<0>(preview).frames());
}

AudioData::AudioData(waveform_cache& cache,
                     flux::reader<model::audio_data> entry,
                     flux::reader<preview_pair> preview,
                     QObject* parent)
  : WaveformSource{ cache, decoded_audio(entry), parent }
  , loading_{ "loading",
              entry.map([](model::audio_data const& d) {
                  return std::holds_alternative<model::audio_data_loading>(d);
              }),
              this,
              &AudioData::loadingChanged }
  , error_{ "error",
            entry.map([](model::audio_data const& d) {
                auto const* failed = std::get_if<model::audio_data_error>(&d);
                return failed ? QString::fromStdString(failed->error) : QString{};
            }),
            this,
            &AudioData::errorChanged }
  , duration_s_{ "durationS",
                 buffer.map([](audio::stereo_buffer const& b) {
                     auto const rate = b.left.sample_rate;
                     return rate == 0 ? 0.0
                                      : static_cast<double>(b.frames()) / static_cast<double>(rate);
                 }),
                 this,
                 &AudioData::durationSChanged }
  , sample_rate_{ "sampleRate",
                  buffer.map([](audio::stereo_buffer const& b) { return b.left.sample_rate; }),
                  this,
                  &AudioData::sampleRateChanged }
  , channels_{ "channels",
               buffer.map([](audio::stereo_buffer const& b) { return b.shares_samples() ? 1 : 2; }),
               this,
               &AudioData::channelsChanged }
  , playing_{ "playing", flux::with(buffer, preview).map(previews), this, &AudioData::playingChanged }
  , play_position_{ "playPosition",
                    flux::with(buffer, preview).map(preview_fraction),
                    this,
                    &AudioData::playPositionChanged }
{
}

} // namespace zan::qml
