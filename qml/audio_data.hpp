#pragma once

#include "audio/buffer.hpp"
#include "audio/processors/buffer_player.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "model/app_state/audio_cache.hpp"
#include "qml/waveform_source.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <tuple>

namespace zan::qml {

// The buffer the preview was last given and its read position in frames of
// that buffer, 0 while no voice plays.
using preview_pair = std::tuple<audio::stereo_buffer, std::uint64_t>;

// What every row reads of the preview, derived once for all of them: the
// buffer, whether a voice is inside it, and where as a fraction. Only the
// rows whose audio is the preview's buffer follow the position, so a commit
// of a running preview costs the same for ten rows as for a thousand.
struct preview_readers
{
    flux::reader<audio::stereo_buffer> buffer;
    flux::reader<bool> sounding;
    flux::reader<double> fraction;
    flux::reader<bool> never;
    flux::reader<double> nowhere;
};

preview_readers preview_readers_of(flux::reader<preview_pair> const& pair);
preview_readers preview_readers_of(audio::processors::buffer_player const& player);

// The loading state of one audio file's audio and whether the preview is
// playing it.
class AudioData : public WaveformSource
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(double durationS READ durationS NOTIFY durationSChanged)
    Q_PROPERTY(int sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(int channels READ channels NOTIFY channelsChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double playPosition READ playPosition NOTIFY playPositionChanged)

  public:
    AudioData(waveform_cache& cache,
              flux::reader<model::audio_data> entry,
              preview_readers preview,
              QObject* parent = nullptr);

    bool loading() const { return loading_.get(); }
    QString error() const { return error_.get(); }
    double durationS() const { return duration_s_.get(); }
    int sampleRate() const { return sample_rate_.get(); }
    int channels() const { return channels_.get(); }
    bool playing() const { return playing_source_.get(); }
    double playPosition() const { return position_source_.get(); }

  Q_SIGNALS:
    void loadingChanged(bool loading);
    void errorChanged(QString error);
    void durationSChanged(double durationS);
    void sampleRateChanged(int sampleRate);
    void channelsChanged(int channels);
    void playingChanged(bool playing);
    void playPositionChanged(double playPosition);

  private:
    // Follows the preview's position while the preview holds this buffer,
    // else shows it still.
    void follow_preview(bool previewed);
    void show_preview_state();

    flux::bound_property<bool> loading_;
    flux::bound_property<QString> error_;
    flux::bound_property<double> duration_s_;
    flux::bound_property<int> sample_rate_;
    flux::bound_property<int> channels_;
    preview_readers preview_;
    flux::reader<bool> previewed_;
    flux::reader<bool> playing_source_;
    flux::reader<double> position_source_;
    bool playing_shown_ = false;
    double position_shown_ = 0.0;
};

} // namespace zan::qml
