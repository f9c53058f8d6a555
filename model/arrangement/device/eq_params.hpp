/*
 * Declares the equaliser's parameter ids, the table of their ranges and defaults, and their text
 * names. The three go together: a new id also needs an entry in the table in eq_params.cpp and a
 * name in the array below. Templates shared with the limiter take `eq_params` as their argument
 * and reach the ids through `id_type`.
 */
#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/device/param_properties.hpp"
#include "util/enum_names.hpp"

#include <array>
#include <string_view>

namespace zan::model::device {

enum class eq_param_id
{
    global_bypass,
    hpf_in,
    hpf_freq,
    ls_in,
    ls_freq,
    ls_gain_db,
    bell_1_in,
    bell_1_freq,
    bell_1_q,
    bell_1_gain_db,
    bell_2_in,
    bell_2_freq,
    bell_2_q,
    bell_2_gain_db,
    bell_3_in,
    bell_3_freq,
    bell_3_q,
    bell_3_gain_db,
    hs_in,
    hs_freq,
    hs_gain_db,
    air_in,
    air_gain_db,
    lpf_in,
    lpf_order,
    lpf_freq,
    analog_lf,
    analog_hf,
    out_gain,
    oversampling,
};

// The equaliser's parameters: frequencies in hertz, gains in decibels.
struct eq_params
{
    using id_type = eq_param_id;
    static const persist::map<eq_param_id, param_properties> parameters;
};

} // namespace zan::model::device

template<>
struct zan::util::enum_names<zan::model::device::eq_param_id>
{
    // Listed in the order of the enumerators. The size is written out, so a forgotten name would
    // still compile and leave an empty entry at the end.
    static constexpr std::array<std::string_view, 30> names = {
        "global_bypass", "hpf_in",      "hpf_freq",       "ls_in",          "ls_freq",
        "ls_gain_db",    "bell_1_in",   "bell_1_freq",    "bell_1_q",       "bell_1_gain_db",
        "bell_2_in",     "bell_2_freq", "bell_2_q",       "bell_2_gain_db", "bell_3_in",
        "bell_3_freq",   "bell_3_q",    "bell_3_gain_db", "hs_in",          "hs_freq",
        "hs_gain_db",    "air_in",      "air_gain_db",    "lpf_in",         "lpf_order",
        "lpf_freq",      "analog_lf",   "analog_hf",      "out_gain",       "oversampling",
    };
};
