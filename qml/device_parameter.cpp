/*
 * Converts a device parameter between its value, a control position from 0 to 1 and a display
 * text, and sends writes to the cursor behind it. Positions and texts both go through the clamped
 * mapping in position(), so they agree for a value outside the range.
 */
#include "qml/device_parameter.hpp"

#include "qml/boundary.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan::qml {

DeviceParameter::DeviceParameter(QString name,
                                 model::device::param_properties const& properties,
                                 flux::cursor<double> value)
  : value_{ "value", std::move(value), this, &DeviceParameter::valueChanged }
  , name_{ std::move(name) }
  , properties_{ properties }
{
}

void DeviceParameter::setValue(double value)
{
    guarded("value", [&] {
        if (!std::isfinite(value))
            throw argument_error{ "non-finite value" };
        value_.set(value);
    });
}

double DeviceParameter::position(double v) const
{
    auto const& p = properties_;
    if (p.is_switch)
        return v > 0 ? 1.0 : 0.0;
    // The clamp comes before the logarithm, so on a log range with a positive min a v of 0 or
    // below never reaches log10.
    v = std::clamp(v, p.min, p.max);
    if (p.is_log)
        return (std::log10(v) - p.log_min) / (p.log_max - p.log_min);
    // With min -20 and max 20, a v of 10 gives 30 / 40 = 0.75.
    return (v - p.min) / (p.max - p.min);
}

double DeviceParameter::normalize(double v) const
{
    return guarded("normalize", [&] { return position(require_finite("v", v)); });
}

double DeviceParameter::denormalize(double v) const
{
    return guarded("denormalize",
                   [&] { return properties_.value_from_normalized(require_finite("v", v)); });
}

QString DeviceParameter::display(double v) const
{
    return guarded("display", [&] {
        return QString::fromStdString(
          properties_.get_string_from_normalized_value(position(require_finite("v", v))));
    });
}

} // namespace zan::qml
