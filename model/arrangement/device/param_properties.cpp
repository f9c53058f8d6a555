/*
 * Converts control positions to parameter values and builds the descriptions that the conversion
 * reads. The factories build on each other: `linear` fills the common fields, `logarithmic` and
 * `stepped` add to it, and `switched` adds to `stepped`. Positions outside 0 to 1 are not clamped.
 */
#include "model/arrangement/device/param_properties.hpp"

#include <fmt/format.h>

#include <cmath>

namespace zan::model::device {

// `min` and `max` must differ, as the default's position is divided by their distance.
param_properties param_properties::linear(double min, double max, double default_value)
{
    param_properties p;
    p.min = min;
    p.max = max;
    p.default_value = default_value;
    p.normalized_default = (default_value - min) / (max - min);
    return p;
}

param_properties param_properties::logarithmic(double min, double max, double default_value)
{
    auto p = linear(min, max, default_value);
    p.is_log = true;
    p.log_default = std::log10(default_value);
    p.log_min = std::log10(min);
    p.log_max = std::log10(max);
    // Replaces the linear position: for 10 to 1000 with default 200 it is (2.301 - 1) / 2, about
    // 0.65.
    p.normalized_default = (p.log_default - p.log_min) / (p.log_max - p.log_min);
    return p;
}

param_properties param_properties::stepped(double min, double max, double default_value, int steps)
{
    auto p = linear(min, max, default_value);
    p.is_stepped = true;
    p.steps = steps;
    return p;
}

param_properties param_properties::switched(double default_value)
{
    auto p = stepped(0, 1, default_value, 2);
    p.is_switch = true;
    return p;
}

double param_properties::value_from_normalized(double position) const
{
    // Tested before `is_stepped`, which a switch also sets: rounding would turn a position of 0.3
    // into off.
    if (is_switch)
        return position > 0 ? 1.0 : 0.0;
    if (is_stepped) {
        // With 5 steps, 0.3 * 4 = 1.2 rounds to 1, which gives position 0.25. At least 2 steps are
        // needed to avoid a division by 0.
        double const last = steps - 1;
        position = std::round(position * last) / last;
    }
    return is_log ? std::pow(10.0, position * (log_max - log_min) + log_min)
                  : position * (max - min) + min;
}

std::string param_properties::get_string_from_normalized_value(double position) const
{
    if (is_switch)
        return position > 0 ? "Yes" : "No";
    // fmt formats independently of the locale: a point and no grouping.
    return fmt::format("{:.3f}", value_from_normalized(position));
}

} // namespace zan::model::device
