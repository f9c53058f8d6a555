#pragma once

#include "model/arrangement/record_fields.hpp"

namespace zan::model {

// How recorded takes are placed, and whether armed tracks hear their input.
struct recording_settings
{
    // Added to the device's own latency when recorded regions are placed;
    // negative values pull them earlier.
    double user_latency_millis = 0.0;
    bool input_monitoring_enabled = true;

    static constexpr auto fields()
    {
        return field_list{ field("user_latency_millis", &recording_settings::user_latency_millis),
                           field("input_monitoring_enabled",
                                 &recording_settings::input_monitoring_enabled) };
    }
    friend bool operator==(recording_settings const& a, recording_settings const& b)
    {
        return fields_equal(a, b);
    }
};

} // namespace zan::model
