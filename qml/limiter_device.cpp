/*
 * Hands the dispatch context and the device reader on to the shared base, adding no behaviour.
 */
#include "qml/limiter_device.hpp"

#include <utility>

namespace zan::qml {

LimiterDevice::LimiterDevice(flux::context<model::device::limiter_action> context,
                             flux::reader<model::device::limiter> device)
  : limiter_device_base{ std::move(context), std::move(device) }
{
}

} // namespace zan::qml
