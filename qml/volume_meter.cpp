#include "qml/volume_meter.hpp"

namespace zan::qml {

VolumeMeter::VolumeMeter(flux::reader<std::pair<float, bool>> source)
  : value_{ "value",
            source.map([](std::pair<float, bool> const& m) { return m.first; }),
            this,
            &VolumeMeter::valueChanged }
  , clip_{ "clip",
           source.map([](std::pair<float, bool> const& m) { return m.second; }),
           this,
           &VolumeMeter::clipChanged }
{
}

} // namespace zan::qml
