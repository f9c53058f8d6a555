#pragma once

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

} // namespace zan::dsp::eq
