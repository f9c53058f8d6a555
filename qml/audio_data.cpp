/*
 * Turns one cache entry and the shared preview into the values a QML row shows. The entry is
 * reduced to a stereo buffer, from which duration, sample rate and channel count derive, while
 * loading and error come from the entry itself. Whether that buffer is also the preview's decides
 * which preview readers the row listens to, and changes seen there are signalled only when they
 * differ from the values last shown.
 */
#include "qml/audio_data.hpp"

#include <utility>
#include <variant>

namespace zan::qml {

namespace {

flux::reader<audio::stereo_buffer> decoded_audio(flux::reader<model::audio_data> const& entry)
{
    return entry.map([](model::audio_data const& d) {
        auto const* decoded = std::get_if<audio::stereo_buffer>(&d);
        // A loading, failed or absent entry gives a default buffer, so the properties derived from
        // it need no case of their own.
        return decoded ? *decoded : audio::stereo_buffer{};
    });
}

bool inside_preview(preview_pair const& preview)
{
    auto const& [buffer, position] = preview;
    // Position 0 means no voice, and the end is exclusive: with 1000 frames, 1 to 999 are inside,
    // 0 and 1000 are not. An empty buffer has no inside at all.
    return position != 0 && position < static_cast<std::uint64_t>(buffer.frames());
}

double fraction_of_preview(preview_pair const& preview)
{
    // This test also keeps the division below from a zero frame count. Frame 250 of 1000 gives
    // 0.25, and the result stays under 1.
    if (!inside_preview(preview))
        return 0.0;
    return static_cast<double>(std::get<1>(preview)) /
           static_cast<double>(std::get<0>(preview).frames());
}

// Same arrays compare at once, and so do arrays of other lengths.
bool is_previewed(audio::stereo_buffer const& data, audio::stereo_buffer const& previewed)
{
    // Without the frame test, rows that have no audio would match an empty preview buffer and
    // start to follow it.
    return data.frames() != 0 && data == previewed;
}

} // namespace

preview_readers preview_readers_of(flux::reader<preview_pair> const& pair)
{
    // The two constants have the same reader types as sounding and fraction, so a row can switch
    // between them by assignment.
    return { pair.map([](preview_pair const& p) { return std::get<0>(p); }),
             pair.map(inside_preview),
             pair.map(fraction_of_preview),
             flux::make_constant(false),
             flux::make_constant(0.0) };
}

preview_readers preview_readers_of(audio::processors::buffer_player const& player)
{
    return preview_readers_of(flux::with(flux::reader<audio::stereo_buffer>{ player.buffer },
                                         flux::reader<std::uint64_t>{ player.position })
                                .map([](audio::stereo_buffer const& b, std::uint64_t p) {
                                    return preview_pair{ b, p };
                                }));
}

AudioData::AudioData(waveform_cache& cache,
                     flux::reader<model::audio_data> entry,
                     preview_readers preview,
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
                     // A buffer without a sample rate lasts 0 seconds; 96000 frames at 48000 last
                     // 2.0.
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
  , preview_{ std::move(preview) }
  , previewed_{ flux::with(buffer, preview_.buffer).map(is_previewed) }
{
    // The shown values are filled before the watches are set, so the starting state is not
    // signalled as a change.
    auto const previewed = previewed_.get();
    playing_source_ = previewed ? preview_.sounding : preview_.never;
    position_source_ = previewed ? preview_.fraction : preview_.nowhere;
    playing_shown_ = playing_source_.get();
    position_shown_ = position_source_.get();
    // follow_preview assigns new sources to these members without watching again, so it relies on
    // the watches staying with them.
    playing_source_.watch([this] { show_preview_state(); });
    position_source_.watch([this] { show_preview_state(); });
    previewed_.watch([this](bool now) { follow_preview(now); });
}

void AudioData::follow_preview(bool previewed)
{
    playing_source_ = previewed ? preview_.sounding : preview_.never;
    position_source_ = previewed ? preview_.fraction : preview_.nowhere;
    // The switch itself can change both values: a row left at 0.4 has to signal false and 0.0 now.
    show_preview_state();
}

// Both values are shown through here, so a commit that changes the buffer
// and the position at once still signals each change once.
void AudioData::show_preview_state()
{
    auto const playing = playing_source_.get();
    if (playing != playing_shown_) {
        // Stored before the signal, so a slot that leads back here does not emit the same change
        // twice.
        playing_shown_ = playing;
        Q_EMIT playingChanged(playing);
    }
    auto const position = position_source_.get();
    if (position != position_shown_) {
        position_shown_ = position;
        Q_EMIT playPositionChanged(position);
    }
}

} // namespace zan::qml
