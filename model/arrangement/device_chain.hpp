#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/device/eq_params.hpp"
#include "model/arrangement/device/limiter_params.hpp"

#include <string>
#include <variant>

namespace zan::model::device {

// Settings of the master equaliser; an absent parameter has its table
// default, and values are kept as given (nothing clamps them).
struct equaliser
{
    persist::map<eq_param_id, double> values;

    friend bool operator==(const equaliser&, const equaliser&) = default;
};

struct limiter
{
    persist::map<limiter_param_id, double> values;

    friend bool operator==(const limiter&, const limiter&) = default;
};

// The master output's fixed chain: equaliser, then limiter.
struct chain
{
    device::equaliser equaliser;
    device::limiter limiter;

    friend bool operator==(const chain&, const chain&) = default;
};

// The value a device runs with: the stored one, else the table default.
double param_value(const equaliser& device, eq_param_id id);
double param_value(const limiter& device, limiter_param_id id);

struct set_equaliser_param_action
{
    eq_param_id param_id;
    double value;
    friend bool operator==(const set_equaliser_param_action&,
                           const set_equaliser_param_action&) = default;
};

// Back to the defaults, with the device bypassed.
struct reset_equaliser_params_action
{
    friend bool operator==(const reset_equaliser_params_action&,
                           const reset_equaliser_params_action&) = default;
};

using equaliser_action = std::variant<set_equaliser_param_action, reset_equaliser_params_action>;

struct set_limiter_param_action
{
    limiter_param_id param_id;
    double value;
    friend bool operator==(const set_limiter_param_action&,
                           const set_limiter_param_action&) = default;
};

struct reset_limiter_params_action
{
    friend bool operator==(const reset_limiter_params_action&,
                           const reset_limiter_params_action&) = default;
};

using limiter_action = std::variant<set_limiter_param_action, reset_limiter_params_action>;

using chain_action = std::variant<equaliser_action, limiter_action>;

equaliser update(equaliser device, const equaliser_action& action);
limiter update(limiter device, const limiter_action& action);
chain update(chain c, const chain_action& action);

// Undo texts.
std::string describe(const equaliser_action& action, const equaliser& device);
std::string describe(const limiter_action& action, const limiter& device);
std::string describe(const chain_action& action, const chain& c);

} // namespace zan::model::device
