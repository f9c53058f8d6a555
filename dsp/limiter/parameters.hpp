#pragma once

namespace zan::dsp::limiter {

// Stand-in until the device parameter tables of the model are available.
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

struct param_range
{
    double min;
    double max;
    double def;
};

inline constexpr param_range limiter_ranges[] = {
    { 0, 1, 0 },    { 0, 40, 0 },      { -40, 0, 0 }, { 0.1, 5, 1 },  { 1, 500, 30 },
    { 10, 1000, 200 }, { 10, 10000, 400 }, { 1, 1000, 125 }, { 0, 1, 1 }, { 0, 1, 0 },
    { 0, 1, 1 },    { 0, 1, 1 },       { 0, 1, 1 },
};

} // namespace zan::dsp::limiter
