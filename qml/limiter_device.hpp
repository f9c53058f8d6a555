/*
 * Gives the interface an object for the limiter by fixing the shared device template to its
 * parameter type and set action.
 */
#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/device_chain.hpp"
#include "qml/device_impl.hpp"

#include <QObject>

namespace zan::qml {

using limiter_device_base =
  DeviceImpl<model::device::limiter_params, model::device::set_limiter_param_action>;

// The master limiter's parameters.
class LimiterDevice : public limiter_device_base
{
    Q_OBJECT

  public:
    // Both arguments are taken by value and moved into the base.
    LimiterDevice(flux::context<model::device::limiter_action> context,
                  flux::reader<model::device::limiter> device);
};

} // namespace zan::qml
