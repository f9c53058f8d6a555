/*
 * Applies one edit to a copy of a region, words the matching undo text, and maps gain to and from
 * a slider position. Both update and describe pick their branch by the action's type. The fade
 * edits also adjust the opposite fade, so that the two together fit in the region's length.
 */
#include "model/arrangement/region_action.hpp"

#include "util/conversions.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zan::model {

namespace {

// Limited to at most the region's length first, then to at least 0, so that a
// NaN length of fade becomes 0.
double clamp_fade(double value, double length)
{
    return std::max(0.0, std::min(value, length));
}

template<typename... F>
struct overloaded : F...
{
    using F::operator()...;
};

} // namespace

region update(region r, region_action const& action)
{
    // There is no catch-all lambda, so a new alternative in region_action fails to compile until
    // it is handled here and in describe.
    std::visit(overloaded{
                 [&](change_region_probability_action const& a) { r.probability = a.probability; },
                 [&](change_region_gain_action const& a) { r.gain = a.gain; },
                 [&](change_region_mute_action const& a) { r.mute = a.mute; },
                 [&](change_region_group_action const& a) {
                     // The action carries only a number, so any group edit also turns
                     // use_pre_v7_semantics off, even when the number stays the same.
                     r.group = { .use_pre_v7_semantics = false, .value = a.group };
                 },
                 [&](change_region_fade_in_action const& a) {
                     r.fade_in_duration = clamp_fade(a.duration, r.duration_raw);
                     // The edited fade wins and the other gives way: with duration_raw 4, fade out
                     // 3 and a requested fade in of 2, fade in becomes 2 and fade out drops to 2.
                     r.fade_out_duration =
                       std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration);
                 },
                 [&](change_region_fade_out_action const& a) {
                     r.fade_out_duration = clamp_fade(a.duration, r.duration_raw);
                     r.fade_in_duration =
                       std::min(r.fade_in_duration, r.duration_raw - r.fade_out_duration);
                 },
               },
               action);
    return r;
}

// Reads the action alone, so a fade text gives the requested seconds, before update limits them.
std::string describe(region_action const& action, region const& /*r*/)
{
    return std::visit(
      overloaded{
        [](change_region_probability_action const& a) {
            return fmt::format("Change region probability to: {:.0f}", a.probability);
        },
        [](change_region_gain_action const& a) {
            return fmt::format("Change region gain to: {:.2f} dB", util::to_db(a.gain));
        },
        [](change_region_mute_action const& a) {
            return std::string{ a.mute ? "Mute region" : "Unmute region" };
        },
        [](change_region_group_action const& a) {
            return fmt::format("Change region group to: {}", a.group);
        },
        [](change_region_fade_in_action const& a) {
            return fmt::format("Change region fade in to: {:.2f} s", a.duration);
        },
        [](change_region_fade_out_action const& a) {
            return fmt::format("Change region fade out to: {:.2f} s", a.duration);
        },
      },
      action);
}

double region_gain_to_slider(double gain)
{
    // The table is in decibels, so the linear gain is converted first: gain 1 is 0 dB, which sits
    // at position 0.5.
    return util::scale_value_inv(
      util::to_db(gain), region_gain_table.data(), region_gain_table.size());
}

double region_slider_to_gain(double position)
{
    return util::from_db(
      util::scale_value(position, region_gain_table.data(), region_gain_table.size()));
}

} // namespace zan::model
