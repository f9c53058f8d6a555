/*
 * Builds the limiter's parameter table and two sets of ready-made settings. The table gives the
 * range, scale and default of each id, while the presets hold plain values in the parameters' own
 * units, not control positions. Every preset value lies within its range in the table.
 */
#include "model/arrangement/device/limiter_params.hpp"

namespace zan::model::device {

namespace {

using param = limiter_param_id;
using p = param_properties;

} // namespace

// The defaults of the table belong to neither preset: `attack`, for one, is 200 here and 275 in
// both.
const persist::map<limiter_param_id, param_properties> limiter_params::parameters = {
    { param::global_bypass, p::switched(0) },
    { param::input_gain_db, p::linear(0, 40, 0) },
    { param::out_ceiling_db, p::linear(-40, 0, 0) },
    { param::lookahead, p::logarithmic(0.1, 5, 1) },
    { param::peak_release, p::logarithmic(1, 500, 30) },
    { param::attack, p::logarithmic(10, 1000, 200) },
    { param::release, p::logarithmic(10, 10000, 400) },
    { param::crest_rms_time, p::logarithmic(1, 1000, 125) },
    { param::slow_env_amount, p::linear(0, 1, 1) },
    { param::punchy, p::switched(0) },
    { param::auto_release_peak, p::switched(1) },
    { param::auto_release_slow, p::switched(1) },
    // An amount, not a switch, although its range is 0 to 1.
    { param::stereo_link, p::linear(0, 1, 1) },
};

const persist::map<limiter_param_id, double> limiter_params::transient_preset = {
    { param::out_ceiling_db, -1 },   { param::lookahead, 1.2 }, { param::peak_release, 30 },
    { param::attack, 275 },          { param::release, 400 },   { param::crest_rms_time, 125 },
    { param::slow_env_amount, 1 },   { param::punchy, 1 },      { param::auto_release_peak, 1 },
    { param::auto_release_slow, 0 },
};

// Differs from `transient_preset` in `lookahead`, `peak_release`, `slow_env_amount`, `punchy` and
// `auto_release_slow`; the other five values are equal and have to be changed in both places to
// stay so.
const persist::map<limiter_param_id, double> limiter_params::smooth_preset = {
    { param::out_ceiling_db, -1 },   { param::lookahead, 0.9 }, { param::peak_release, 10 },
    { param::attack, 275 },          { param::release, 400 },   { param::crest_rms_time, 125 },
    { param::slow_env_amount, 0.9 }, { param::punchy, 0 },      { param::auto_release_peak, 1 },
    { param::auto_release_slow, 1 },
};

} // namespace zan::model::device
