#include "qml/limiter_device.hpp"

#include <utility>

namespace zan::qml {

LimiterDevice::LimiterDevice(flux::context<model::device::limiter_action> context,
                             flux::reader<model::device::limiter> device)
  : limiter_device_base{ flux::context<model::device::set_limiter_param_action>{ context },
                         device[&model::device::limiter::values] }
{
}

} // namespace zan::qml
