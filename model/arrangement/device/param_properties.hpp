#pragma once

#include <string>

namespace zan::model::device {

// How one device parameter maps a control position in [0, 1] to its value.
struct param_properties
{
    double min = 0;
    double max = 1;
    double default_value = 0;
    // Base-10 logarithms for a logarithmic parameter, else 0.
    double log_default = 0;
    double log_min = 0;
    double log_max = 0;
    // The control position of the default.
    double normalized_default = 0;
    // Distinct positions of a stepped parameter, -1 for a continuous one.
    int steps = -1;
    bool is_log = false;
    bool is_stepped = false;
    // A switch is also stepped, with 2 steps; it is on when its value is above 0.
    bool is_switch = false;

    static param_properties linear(double min, double max, double default_value);
    static param_properties logarithmic(double min, double max, double default_value);
    static param_properties stepped(double min, double max, double default_value, int steps);
    static param_properties switched(double default_value);

    // The value at a control position: 1 or 0 for a switch (on above 0), a
    // stepped parameter rounded to its nearest step.
    double value_from_normalized(double position) const;
    // "Yes"/"No" for a switch, else the value with three decimals.
    std::string get_string_from_normalized_value(double position) const;

    friend bool operator==(const param_properties&, const param_properties&) = default;
};

} // namespace zan::model::device
