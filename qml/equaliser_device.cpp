/*
 * Passes the action context and the device reader straight to the shared base, adding no logic
 * here.
 */
#include "qml/equaliser_device.hpp"

#include <utility>

namespace zan::qml {

EqualiserDevice::EqualiserDevice(flux::context<model::device::equaliser_action> context,
                                 flux::reader<model::device::equaliser> device)
  : equaliser_device_base{ std::move(context), std::move(device) }
{
}

} // namespace zan::qml
