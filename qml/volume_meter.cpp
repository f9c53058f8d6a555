#include "qml/volume_meter.hpp"

namespace zan::qml {

VolumeMeter::VolumeMeter(flux::reader<std::pair<float, bool>> source)
  : source_{ std::move(source) }
  , shown_{ source_.get() }
{
    source_.watch([this](std::pair<float, bool> const& meter) { show(meter); });
}

// A level that is not a number differs from every level, as in the readers.
void VolumeMeter::show(std::pair<float, bool> const& meter)
{
    if (meter.first != shown_.first) {
        shown_.first = meter.first;
        Q_EMIT valueChanged(meter.first);
    }
    if (meter.second != shown_.second) {
        shown_.second = meter.second;
        Q_EMIT clipChanged(meter.second);
    }
}

} // namespace zan::qml
