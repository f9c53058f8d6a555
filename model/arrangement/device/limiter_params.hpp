/*
 * Declares the limiter's parameter ids, the table of their ranges and defaults, two presets and
 * the ids' text names. It has the same shape as the equaliser's header, with `id_type` and
 * `parameters`, so that the same templates serve both devices.
 */
#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/device/param_properties.hpp"
#include "util/enum_names.hpp"

#include <array>
#include <string_view>

namespace zan::model::device {

enum class limiter_param_id
{
    global_bypass,
    input_gain_db,
    out_ceiling_db,
    lookahead,
    peak_release,
    attack,
    release,
    crest_rms_time,
    slow_env_amount,
    punchy,
    auto_release_peak,
    auto_release_slow,
    stereo_link,
};

// The limiter's parameters: gains in decibels, times in milliseconds,
// amounts from 0 to 1.
struct limiter_params
{
    using id_type = limiter_param_id;
    static const persist::map<limiter_param_id, param_properties> parameters;

    // Settings for all but bypass, input gain and stereo link.
    static const persist::map<limiter_param_id, double> transient_preset;
    static const persist::map<limiter_param_id, double> smooth_preset;
};

} // namespace zan::model::device

template<>
struct zan::util::enum_names<zan::model::device::limiter_param_id>
{
    // One name for each enumerator, in the same order. An id added in the middle of the
    // enumeration needs its name at the same place here and an entry in `parameters`.
    static constexpr std::array<std::string_view, 13> names = {
        "global_bypass",   "input_gain_db", "out_ceiling_db",    "lookahead",
        "peak_release",    "attack",        "release",           "crest_rms_time",
        "slow_env_amount", "punchy",        "auto_release_peak", "auto_release_slow",
        "stereo_link",
    };
};
