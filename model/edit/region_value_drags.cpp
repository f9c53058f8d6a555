/*
 * Applies one drag step to every selected region. Each public function turns the pointer or value
 * change into a single delta and hands `change_each` a function that works out one region's new
 * value from it. `change_each` looks up each pick, sends the resulting action through the
 * arrangement's reducer and stores the given selection in the editor. Since the delta covers the
 * drag from its press, a step has to start from the state before the drag; feeding it the previous
 * step's result would add the movement twice.
 */
#include "model/edit/region_value_drags.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/region_action.hpp"
#include "model/edit/pick_order.hpp"
#include "model/editor/finite_time.hpp"
#include "util/conversions.hpp"

#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>

namespace zan::model {

namespace {

using region_value = std::function<region_action(region const&)>;

// Below `low` (and NaN) gives `low`.
double within(double v, double low, double high)
{
    // Every comparison with NaN is false, so `!(v > low)` catches it where `v < low` would let it
    // through. With bounds 0 and 100, 130 gives 100 and -5 gives 0.
    return !(v > low) ? low : (v > high ? high : v);
}

// Sets every selected region, once each, through the arrangement reducer.
std::pair<arrangement, editor> change_each(arrangement a,
                                           editor e,
                                           region_selection const& selection,
                                           region_value const& value)
{
    // The key leaves out the item index, so picks of one region in two occurrences of its section
    // count as the same region.
    std::set<std::tuple<section_id, track_id, std::uint64_t>> changed;
    for (auto const& p : selection.regions) {
        // The lookup comes before the duplicate test, so a repeated pick reads the already changed
        // region; its action is then dropped, or the delta would be added twice.
        auto action = value(picked_region(a, p));
        if (!changed.insert({ p.section_id, p.track_id, p.region_index }).second)
            continue;
        a = update(std::move(a),
                   region_edit{ p.section_id, p.track_id, p.region_index, std::move(action) });
    }
    e.selection = selection;
    return { std::move(a), std::move(e) };
}

constexpr double gain_floor_db = -30.0;
constexpr double gain_ceiling_db = 30.0;

// Decibels for the drag arithmetic: silence would make the steps infinite.
double gain_db(double gain)
{
    // The comparison is made on the linear gain, so zero, negative and NaN gains take the floor
    // and never reach `to_db`.
    return gain > util::from_db(gain_floor_db) ? util::to_db(gain) : gain_floor_db;
}

} // namespace

std::pair<arrangement, editor> drag_region_probability(arrangement a,
                                                       editor e,
                                                       float probability,
                                                       bool reset,
                                                       timeline_pick const& pick,
                                                       region_selection const& selection)
{
    // Read before `a` is moved away below. A pressed region going from 40 to 55 gives +15, which
    // takes another from 20 to 35 and stops one from 90 at 100.
    auto const delta = probability - picked_region(a, pick).probability;
    return change_each(std::move(a), std::move(e), selection, [&](region const& r) {
        auto const v =
          reset ? 100.0f : static_cast<float>(within(r.probability + delta, 0.0, 100.0));
        return change_region_probability_action{ v };
    });
}

std::pair<arrangement, editor> drag_region_gain(arrangement a,
                                                editor e,
                                                float gain,
                                                bool reset,
                                                timeline_pick const& pick,
                                                region_selection const& selection)
{
    // Both ends are floored in decibels first. Going from 0 dB to 6 dB gives +6, so a region at
    // -10 dB goes to -4 dB and a silent one to -24 dB.
    auto const delta = gain_db(gain) - gain_db(picked_region(a, pick).gain);
    auto const low = static_cast<float>(util::from_db(gain_floor_db));
    auto const high = static_cast<float>(util::from_db(gain_ceiling_db));
    return change_each(std::move(a), std::move(e), selection, [&](region const& r) {
        auto const v = static_cast<float>(util::from_db(gain_db(r.gain) + delta));
        // Clamped as a linear gain, the form the action carries, against limits converted once
        // outside the loop.
        return change_region_gain_action{ reset ? 1.0f : static_cast<float>(within(v, low, high)) };
    });
}

std::pair<arrangement, editor> drag_region_fade_in(arrangement a,
                                                   editor e,
                                                   region_selection const& selection,
                                                   double press_time,
                                                   double current_time,
                                                   bool reset)
{
    // The times must be finite: a NaN distance would come out of `within` as 0 and remove every
    // fade.
    require_finite_times({ press_time, current_time });
    auto const d = current_time - press_time;
    return change_each(std::move(a), std::move(e), selection, [&](region const& r) {
        // A press at 2.0 dragged to 2.3 turns a 0.5 s fade into 0.8 s, or into 0.6 s on a region
        // only 0.6 s long.
        return change_region_fade_in_action{
            reset ? 0.0 : within(r.fade_in_duration + d, 0.0, r.duration_raw)
        };
    });
}

std::pair<arrangement, editor> drag_region_fade_out(arrangement a,
                                                    editor e,
                                                    region_selection const& selection,
                                                    double press_time,
                                                    double current_time,
                                                    bool reset)
{
    require_finite_times({ press_time, current_time });
    auto const d = current_time - press_time;
    return change_each(std::move(a), std::move(e), selection, [&](region const& r) {
        // The distance is subtracted because a fade out is measured back from the region's end:
        // dragging from 5.0 to 4.6 makes a 0.2 s fade 0.6 s long.
        return change_region_fade_out_action{
            reset ? 0.0 : within(r.fade_out_duration - d, 0.0, r.duration_raw)
        };
    });
}

} // namespace zan::model
