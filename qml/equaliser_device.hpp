/*
 * Fits the generic device template to the equaliser by naming its parameter struct and the action
 * that sets one parameter; the class adds only its meta-object and constructor.
 */
#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/device_chain.hpp"
#include "qml/device_impl.hpp"

#include <QObject>

namespace zan::qml {

using equaliser_device_base =
  DeviceImpl<model::device::eq_params, model::device::set_equaliser_param_action>;

// The master equaliser's parameters.
class EqualiserDevice : public equaliser_device_base
{
    Q_OBJECT

  public:
    EqualiserDevice(flux::context<model::device::equaliser_action> context,
                    flux::reader<model::device::equaliser> device);
};

} // namespace zan::qml
