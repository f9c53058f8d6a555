#include "qml/equaliser_device.hpp"

#include <utility>

namespace zan::qml {

EqualiserDevice::EqualiserDevice(flux::context<model::device::equaliser_action> context,
                                 flux::reader<model::device::equaliser> device)
  : equaliser_device_base{ flux::context<model::device::set_equaliser_param_action>{ context },
                           device[&model::device::equaliser::values] }
{
}

} // namespace zan::qml
