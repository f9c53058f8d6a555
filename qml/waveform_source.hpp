#pragma once

#include "audio/buffer.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux_qt/bound_property.hpp"
#include "qml/views/waveform_cache.hpp"

#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(zan::audio::stereo_buffer)

namespace zan::qml {

// A buffer to draw and the peak cache to draw it with; the waveform item
// reads both members directly.
class WaveformSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(zan::audio::stereo_buffer data READ data NOTIFY dataChanged)

  public:
    WaveformSource(waveform_cache& cache,
                   flux::reader<audio::stereo_buffer> data,
                   QObject* parent = nullptr);

    // A copy that shares the sample arrays.
    audio::stereo_buffer data() const { return data_.get(); }

  Q_SIGNALS:
    void dataChanged(zan::audio::stereo_buffer data);

  public:
    waveform_cache& cache;
    flux::reader<audio::stereo_buffer> buffer;

  private:
    flux::bound_property<audio::stereo_buffer> data_;
};

} // namespace zan::qml
