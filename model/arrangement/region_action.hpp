#pragma once

#include "model/arrangement/region.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

// The edits of one region, their reducer and undo texts, and the region gain
// slider.
namespace zan::model {

struct change_region_probability_action
{
    float probability = 0.0f; // percent

    friend bool operator==(change_region_probability_action const&,
                           change_region_probability_action const&) = default;
};

struct change_region_gain_action
{
    float gain = 1.0f; // linear

    friend bool operator==(change_region_gain_action const&,
                           change_region_gain_action const&) = default;
};

struct change_region_mute_action
{
    bool mute = false;

    friend bool operator==(change_region_mute_action const&,
                           change_region_mute_action const&) = default;
};

struct change_region_group_action
{
    std::int32_t group = 0;

    friend bool operator==(change_region_group_action const&,
                           change_region_group_action const&) = default;
};

struct change_region_fade_in_action
{
    double duration = 0.0; // seconds

    friend bool operator==(change_region_fade_in_action const&,
                           change_region_fade_in_action const&) = default;
};

struct change_region_fade_out_action
{
    double duration = 0.0; // seconds

    friend bool operator==(change_region_fade_out_action const&,
                           change_region_fade_out_action const&) = default;
};

using region_action = std::variant<change_region_probability_action,
                                   change_region_gain_action,
                                   change_region_mute_action,
                                   change_region_group_action,
                                   change_region_fade_in_action,
                                   change_region_fade_out_action>;

region update(region r, region_action const& action);

// The undo text; the region does not enter it.
std::string describe(region_action const& action, region const& r);

// Decibels at slider positions 0, 0.5 and 1.
inline constexpr std::array<double, 3> region_gain_table{ -30.0, 0.0, 30.0 };

// Below -30 dB the position falls below 0; +30 dB and more give 1.
double region_gain_to_slider(double gain);
// The position is clamped to [0, 1].
double region_slider_to_gain(double position);

} // namespace zan::model
