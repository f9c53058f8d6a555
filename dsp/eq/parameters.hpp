#pragma once

#include "lib/persist/map.hpp"

#include <utility>
#include <vector>

namespace zan::dsp::eq {

// Stand-in until the device parameter tables of the model are available.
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

struct param_range
{
    double min;
    double max;
    double def;
};

inline constexpr param_range eq_ranges[] = {
    { 0, 1, 0 },        { 0, 1, 0 },         { 10, 21000, 10 },    { 0, 1, 0 },
    { 20, 1000, 100 },  { -20, 20, 0 },      { 0, 1, 0 },          { 20, 21000, 1000 },
    { 0.1, 10, 1 },     { -20, 20, 0 },      { 0, 1, 0 },          { 20, 21000, 1000 },
    { 0.1, 10, 1 },     { -20, 20, 0 },      { 0, 1, 0 },          { 20, 21000, 1000 },
    { 0.1, 10, 1 },     { -20, 20, 0 },      { 0, 1, 0 },          { 1000, 21000, 10000 },
    { -20, 20, 0 },     { 0, 1, 0 },         { -10, 10, 0 },       { 0, 1, 0 },
    { 0, 4, 0 },        { 20, 21000, 21000 }, { 0, 1, 0 },         { 0, 1, 0 },
    { -20, 20, 0 },     { 0, 1, 0 },
};

// The document's parameter values by id; an absent id stands for its default.
using eq_params_map = persist::map<eq_param_id, double>;

// Every parameter with its default, in id order.
inline std::vector<std::pair<eq_param_id, double>> parameter_defaults()
{
    std::vector<std::pair<eq_param_id, double>> out;
    for (std::size_t i = 0; i < std::size(eq_ranges); ++i)
        out.emplace_back(static_cast<eq_param_id>(i), eq_ranges[i].def);
    return out;
}

} // namespace zan::dsp::eq
