#pragma once

#include "lib/persist/map.hpp"

#include <utility>
#include <vector>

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

// The document's parameter values by id; an absent id stands for its default.
using limiter_params_map = persist::map<limiter_param_id, double>;

// Every parameter with its default, in id order.
inline std::vector<std::pair<limiter_param_id, double>> parameter_defaults()
{
    std::vector<std::pair<limiter_param_id, double>> out;
    for (std::size_t i = 0; i < std::size(limiter_ranges); ++i)
        out.emplace_back(static_cast<limiter_param_id>(i), limiter_ranges[i].def);
    return out;
}

} // namespace zan::dsp::limiter
