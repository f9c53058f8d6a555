#include "model/edit/split_section.hpp"

#include "model/arrangement/region_queries.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/region_cuts.hpp"
#include "model/edit/section_list.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/naming.hpp"
#include "model/timeline/time_pos.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <ranges>

namespace zan::model {
namespace {

constexpr double min_part_seconds = 0.5;
constexpr float split_link_weight = 100.0f;

// Built anew in one go: changing the regions one by one in a lane that
// shares its nodes with the section's would copy a path for each.
lane shifted(lane const& l, audio::beats_t by)
{
    auto moved = std::views::transform(l, [&](region r) {
        r.start_time = std::max(0.0, r.start_time - by);
        return r;
    });
    return lane(moved.begin(), moved.end());
}

} // namespace

std::pair<lanes, lanes> split_regions_at_point(lanes const& regions,
                                               audio::beats_t point,
                                               double bpm,
                                               util::random_engine& generator)
{
    lanes first;
    lanes second;
    for (auto const& [track, l] : regions) {
        auto const i = region_after(l, point, bpm).index();
        lane before;
        lane after;
        if (i == l.size()) {
            before = l;
        } else if (l[i].start_time >= point - min_piece) {
            // One that starts at most 0.01 beat before the point (a cursor
            // snapped to its start may land an ulp after it) starts the
            // second part rather than leave a sliver in the first.
            before = l.take(i);
            after = l.drop(i);
        } else if (l[i].start_time + l[i].duration_raw * bpm / 60.0 - point <= min_piece) {
            // Ending at most 0.01 beat after the point, it stays whole in the
            // first part rather than leave a sliver for the second.
            before = l.take(i + 1);
            after = l.drop(i + 1);
        } else {
            before = l.take(i).push_back(cut_region_end(bpm, l[i], point, 0.0));
            auto copy = l[i];
            copy.id = region_id::generate(generator);
            after = l.drop(i + 1).push_front(cut_region_start(bpm, copy, point, 0.0));
        }
        if (!before.empty())
            first = std::move(first).set(track, std::move(before));
        if (!after.empty())
            second = std::move(second).set(track, shifted(after, point));
    }
    return { std::move(first), std::move(second) };
}

arrangement split_section(arrangement a, editor const& e)
{
    auto const& items = e.timeline.items;
    auto const t = time_range(items, e.selection).first;
    auto const it = timeline_item_at(items, t);
    if (it == items.end())
        return a;
    auto const k = it.index();
    auto const& item = *it;
    auto const left_s = t - item.start;
    auto const right_s = item.end - t;
    if (left_s < min_part_seconds || right_s < min_part_seconds)
        return a;
    auto const* found = a.sections.find(item.section_id);
    if (!found) {
        logging::warn("Couldn't find section for split with id {}", item.section_id);
        return a;
    }
    auto first = *found;
    auto const n = section_id::generate(a.generator);
    auto const point = left_s * item.bpm / 60.0;
    auto [before, after] = split_regions_at_point(first.regions, point, item.bpm, a.generator);

    // Both parts keep the section's own tempo and signature: dropping the
    // signature would silently turn an odd metre into the arrangement's.
    auto second = first;
    second.id = n;
    second.name = assign_number_to_name(a.sections, first.name);
    second.duration = right_s * item.bpm / 60.0;
    second.regions = std::move(after);
    first.duration = point;
    first.regions = std::move(before);
    auto const s = first.id;
    a.sections = std::move(a.sections).insert(std::move(first)).insert(std::move(second));

    a.forms = std::move(a.forms).update_if_exists(a.current_form, [&](form f) {
        auto const original = f.transition_probabilities;
        for (auto const& [key, weight] : original) {
            if (key.first != s)
                continue;
            f.transition_probabilities = std::move(f.transition_probabilities)
                                           .erase(key)
                                           .set(section_transition{ n, key.second }, weight);
        }
        f.transition_probabilities =
          std::move(f.transition_probabilities).set(section_transition{ s, n }, split_link_weight);
        return f;
    });
    a.section_order =
      std::move(a.section_order).insert(section_position(a.section_order, s) + 1, n);
    auto list = std::move(a.timeline);
    a.timeline = {};
    a.timeline = update(std::move(list), add_timeline_item_action{ k + 1, n }, a);
    return a;
}

} // namespace zan::model
