#include "model/arrangement/device/limiter_params.hpp"

namespace zan::model::device {

namespace {

using id = limiter_param_id;
using p = param_properties;

} // namespace

const persist::map<limiter_param_id, param_properties> limiter_params::parameters = {
    { id::global_bypass, p::switched(0) },
    { id::input_gain_db, p::linear(0, 40, 0) },
    { id::out_ceiling_db, p::linear(-40, 0, 0) },
    { id::lookahead, p::logarithmic(0.1, 5, 1) },
    { id::peak_release, p::logarithmic(1, 500, 30) },
    { id::attack, p::logarithmic(10, 1000, 200) },
    { id::release, p::logarithmic(10, 10000, 400) },
    { id::crest_rms_time, p::logarithmic(1, 1000, 125) },
    { id::slow_env_amount, p::linear(0, 1, 1) },
    { id::punchy, p::switched(0) },
    { id::auto_release_peak, p::switched(1) },
    { id::auto_release_slow, p::switched(1) },
    // An amount, not a switch, although its range is 0 to 1.
    { id::stereo_link, p::linear(0, 1, 1) },
};

const persist::map<limiter_param_id, double> limiter_params::transient_preset = {
    { id::out_ceiling_db, -1 },   { id::lookahead, 1.2 }, { id::peak_release, 30 },
    { id::attack, 275 },          { id::release, 400 },   { id::crest_rms_time, 125 },
    { id::slow_env_amount, 1 },   { id::punchy, 1 },      { id::auto_release_peak, 1 },
    { id::auto_release_slow, 0 },
};

const persist::map<limiter_param_id, double> limiter_params::smooth_preset = {
    { id::out_ceiling_db, -1 },   { id::lookahead, 0.9 }, { id::peak_release, 10 },
    { id::attack, 275 },          { id::release, 400 },   { id::crest_rms_time, 125 },
    { id::slow_env_amount, 0.9 }, { id::punchy, 0 },      { id::auto_release_peak, 1 },
    { id::auto_release_slow, 1 },
};

} // namespace zan::model::device
