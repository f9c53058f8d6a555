/*
 * Builds the equaliser's parameter table from the `param_properties` factories, which work out
 * each control position from the range and default. A device stores only the values that were set,
 * and lookups of the others end here, so an id without an entry would have no default to fall back
 * on. All the switches start off.
 */
#include "model/arrangement/device/eq_params.hpp"

namespace zan::model::device {

namespace {

using id = eq_param_id;
using p = param_properties;

} // namespace

// Logarithmic ranges need a minimum above 0. `lpf_order` has 5 steps over 0 to 4, which gives the
// whole numbers 0, 1, 2, 3 and 4.
const persist::map<eq_param_id, param_properties> eq_params::parameters = {
    { id::global_bypass, p::switched(0) },
    { id::hpf_in, p::switched(0) },
    { id::hpf_freq, p::logarithmic(10, 21000, 10) },
    { id::ls_in, p::switched(0) },
    { id::ls_freq, p::logarithmic(20, 1000, 100) },
    { id::ls_gain_db, p::linear(-20, 20, 0) },
    { id::bell_1_in, p::switched(0) },
    { id::bell_1_freq, p::logarithmic(20, 21000, 1000) },
    { id::bell_1_q, p::logarithmic(0.1, 10, 1) },
    { id::bell_1_gain_db, p::linear(-20, 20, 0) },
    { id::bell_2_in, p::switched(0) },
    { id::bell_2_freq, p::logarithmic(20, 21000, 1000) },
    { id::bell_2_q, p::logarithmic(0.1, 10, 1) },
    { id::bell_2_gain_db, p::linear(-20, 20, 0) },
    { id::bell_3_in, p::switched(0) },
    { id::bell_3_freq, p::logarithmic(20, 21000, 1000) },
    { id::bell_3_q, p::logarithmic(0.1, 10, 1) },
    { id::bell_3_gain_db, p::linear(-20, 20, 0) },
    { id::hs_in, p::switched(0) },
    { id::hs_freq, p::logarithmic(1000, 21000, 10000) },
    { id::hs_gain_db, p::linear(-20, 20, 0) },
    { id::air_in, p::switched(0) },
    { id::air_gain_db, p::linear(-10, 10, 0) },
    { id::lpf_in, p::switched(0) },
    { id::lpf_order, p::stepped(0, 4, 0, 5) },
    { id::lpf_freq, p::logarithmic(20, 21000, 21000) },
    { id::analog_lf, p::switched(0) },
    { id::analog_hf, p::switched(0) },
    { id::out_gain, p::linear(-20, 20, 0) },
    { id::oversampling, p::switched(0) },
};

} // namespace zan::model::device
