/*
 * Builds the source from one reader, copied into `buffer` before `data_` takes it by move, in
 * member declaration order.
 */
#include "qml/waveform_source.hpp"

#include <utility>

namespace zan::qml {

WaveformSource::WaveformSource(waveform_cache& cache_,
                               flux::reader<audio::stereo_buffer> data,
                               QObject* parent)
  : QObject{ parent }
  , cache{ cache_ }
  , buffer{ data }
  , data_{ "data", std::move(data), this, &WaveformSource::dataChanged }
{
}

} // namespace zan::qml
