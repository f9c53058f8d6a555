/*
 * Applies edits to the settings of the master equaliser and limiter, reads their values and words
 * the undo texts. Each action is a variant, and a `chain_action` holds one of the two device
 * variants, so `update` and `describe` for the chain first pick the device and then pass the inner
 * action on. The work itself is done by templates that differ only in the parameter table and the
 * device name.
 */
#include "model/arrangement/device_chain.hpp"

#include <fmt/format.h>

namespace zan::model::device {

namespace {

// What the equaliser and the limiter share, told apart by their tables and names.
template<typename Params>
struct device_traits;

template<>
struct device_traits<eq_params>
{
    static constexpr const char* name = "equaliser";
};

template<>
struct device_traits<limiter_params>
{
    static constexpr const char* name = "limiter";
};

template<typename Params, typename Values>
double lookup(const Values& values, typename Params::id_type id)
{
    // A stored value wins even if it equals the default; the table is read only when the device
    // has no entry.
    if (auto* v = values.find(id))
        return *v;
    return Params::parameters.at(id).default_value;
}

// `set` is null when the action is a reset, because the callers get it from `std::get_if`. After a
// reset the map holds the bypass alone, so an equaliser with `ls_gain_db` at 6 reads 0 for it
// again, from the table.
template<typename Params, typename Values, typename SetAction>
Values apply(const Values& values, const SetAction* set)
{
    if (set)
        return values.set(set->param_id, set->value);
    // A reset also bypasses the device rather than running it at defaults.
    return Values{ { Params::id_type::global_bypass, 1.0 } };
}

// Null means a reset here too, as in `apply`.
template<typename Params, typename SetAction>
std::string describe_device(const SetAction* set)
{
    constexpr auto name = device_traits<Params>::name;
    if (set)
        return fmt::format(
          "Set {} parameter '{}' to {:.2f}", name, util::to_string(set->param_id), set->value);
    return fmt::format("Reset all {} param", name);
}

} // namespace

double param_value(const equaliser& device, eq_param_id id)
{
    return lookup<eq_params>(device.values, id);
}

double param_value(const limiter& device, limiter_param_id id)
{
    return lookup<limiter_params>(device.values, id);
}

equaliser update(equaliser device, const equaliser_action& action)
{
    device.values =
      apply<eq_params>(device.values, std::get_if<set_equaliser_param_action>(&action));
    return device;
}

limiter update(limiter device, const limiter_action& action)
{
    device.values =
      apply<limiter_params>(device.values, std::get_if<set_limiter_param_action>(&action));
    return device;
}

chain update(chain c, const chain_action& action)
{
    // The else branch takes the limiter for granted; a third device in `chain_action` would make
    // its `std::get` throw.
    if (auto* eq = std::get_if<equaliser_action>(&action))
        c.equaliser = update(std::move(c.equaliser), *eq);
    else
        c.limiter = update(std::move(c.limiter), std::get<limiter_action>(action));
    return c;
}

// The text depends on the action alone; the device is taken so that the overloads have the same
// form.
std::string describe(const equaliser_action& action, const equaliser&)
{
    return describe_device<eq_params>(std::get_if<set_equaliser_param_action>(&action));
}

std::string describe(const limiter_action& action, const limiter&)
{
    return describe_device<limiter_params>(std::get_if<set_limiter_param_action>(&action));
}

std::string describe(const chain_action& action, const chain& c)
{
    if (auto* eq = std::get_if<equaliser_action>(&action))
        return describe(*eq, c.equaliser);
    return describe(std::get<limiter_action>(action), c.limiter);
}

} // namespace zan::model::device
